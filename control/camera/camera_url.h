// Camera URLs as the operator types them (GBK bytes) and as they are shown and used: the
// password is never shown, and the text handed to the RTSP client is plain ASCII.
#pragma once

#include <string>

namespace telvista::camera {

// The URL with its password replaced by "***": the password of "user:password@" and the
// values of password-like query parameters (password, passwd, pwd, pass). What a log line, a
// message box or the channel information shows. Works on any text, well-formed or not.
std::string RedactCameraUrl(const std::string& url);

enum class UrlProblem {
  kNone,
  kTooLong,    // more than kMaxCameraUrl bytes
  kNotRtsp,    // does not begin with rtsp:// or rtsps://
  kBadHost,    // empty host, characters no host name has, or a bad port
};

// Checks a URL and gives the form the RTSP client is given: characters beyond ASCII (GBK in
// the path, the query or the credentials) become UTF-8 and are percent-encoded, as are blanks
// and control characters; everything else is left as typed.
UrlProblem PrepareCameraUrl(const std::string& url, std::string* prepared);

// The host and port of a URL ("" when it has none; port 554 when none is given).
struct UrlHost {
  std::string host;
  int port = 554;
};
UrlHost CameraUrlHost(const std::string& url);

}  // namespace telvista::camera

namespace telvista::camera {

// The URL with its host replaced by `address` (a numeric address; IPv6 gets brackets).
std::string ReplaceUrlHost(const std::string& url, const std::string& address);

}  // namespace telvista::camera
