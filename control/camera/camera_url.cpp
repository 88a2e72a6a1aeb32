/*
 * Splits a camera URL into scheme, authority and the rest by plain position search, then builds on
 * those positions. From them it makes a display form with the userinfo password and password-like
 * query values masked, the host and port as parsed (bracketed IPv6 included), the URL with a new
 * host spliced in, and a checked, percent-encoded form for the RTSP client. Each function calls
 * Split afresh, so nothing keeps state between calls. Split accepts any text and starts the
 * authority at 0 when there is no "://".
 */
#include "control/camera/camera_url.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>

#include "control/settings/ex_settings.h"
#include "platform/gbk.h"

namespace telvista::camera {
namespace {

// Positions of the parts of "scheme://userinfo@host:port/path?query".
struct Parts {
  size_t authority = 0;  // first character after "://" (0 without a scheme)
  size_t hostStart = 0;  // after the last '@' of the authority
  size_t authorityEnd = 0;
};

Parts Split(const std::string& url) {
  Parts p;
  const size_t scheme = url.find("://");
  p.authority = scheme == std::string::npos ? 0 : scheme + 3;
  p.authorityEnd = url.find_first_of("/?#", p.authority);
  if (p.authorityEnd == std::string::npos) p.authorityEnd = url.size();
  const size_t at = url.rfind('@', p.authorityEnd == 0 ? 0 : p.authorityEnd - 1);
  // An '@' found ahead of the authority, such as in text before "://", is not userinfo, so the
  // host starts at the authority.
  p.hostStart = (at == std::string::npos || at < p.authority) ? p.authority : at + 1;
  return p;
}

bool IsPasswordName(const std::string& name) {
  for (const char* n : {"password", "passwd", "pwd", "pass"})
    if (strcasecmp(name.c_str(), n) == 0) return true;
  return false;
}

// Walks the '&'-separated items, empty ones included. The loop runs while pos <= size, so a
// trailing '&' yields an empty last item and every separator is reproduced. Example:
// "user=a&pwd=x" becomes "user=a&pwd=***". An item without '=' is kept as it is.
std::string RedactQuery(const std::string& query) {
  std::string out;
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    std::string item = query.substr(pos, end - pos);
    const size_t eq = item.find('=');
    if (eq != std::string::npos && IsPasswordName(item.substr(0, eq))) item.replace(eq + 1, std::string::npos, "***");
    out += item;
    if (end < query.size()) out += '&';
    pos = end + 1;
  }
  return out;
}

bool HostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

}  // namespace

std::string RedactCameraUrl(const std::string& url) {
  const Parts p = Split(url);
  std::string out = url.substr(0, p.authority);
  if (p.hostStart > p.authority) {
    const std::string userinfo = url.substr(p.authority, p.hostStart - 1 - p.authority);
    const size_t colon = userinfo.find(':');
    out += colon == std::string::npos ? userinfo : userinfo.substr(0, colon) + ":***";
    out += '@';
  }
  out += url.substr(p.hostStart, p.authorityEnd - p.hostStart);
  std::string rest = url.substr(p.authorityEnd);
  const size_t q = rest.find('?');
  if (q != std::string::npos) {
    // The query runs from the '?' to the first '#' after it. The fragment is appended unchanged.
    const size_t hash = rest.find('#', q);
    const std::string query = rest.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
    rest = rest.substr(0, q + 1) + RedactQuery(query) + (hash == std::string::npos ? "" : rest.substr(hash));
  }
  return out + rest;
}

// A bracketed host is an IPv6 literal, and only a ':' right after ']' starts its port. Without
// brackets the last ':' splits host and port, so "cam:8554" gives "cam" and 8554, while "cam"
// keeps 554. A port that is empty, not all digits, or outside 1..65535 gives -1, which
// PrepareCameraUrl rejects.
UrlHost CameraUrlHost(const std::string& url) {
  const Parts p = Split(url);
  UrlHost h;
  std::string hostPort = url.substr(p.hostStart, p.authorityEnd - p.hostStart);
  size_t portColon = std::string::npos;
  if (!hostPort.empty() && hostPort[0] == '[') {
    const size_t close = hostPort.find(']');
    // An unclosed '[' gives the whole authority text as the host, with the default port.
    if (close == std::string::npos) return {hostPort, 554};
    h.host = hostPort.substr(1, close - 1);
    if (close + 1 < hostPort.size() && hostPort[close + 1] == ':') portColon = close + 1;
  } else {
    portColon = hostPort.rfind(':');
    h.host = hostPort.substr(0, portColon);
  }
  if (portColon != std::string::npos) {
    const std::string port = hostPort.substr(portColon + 1);
    char* end = nullptr;
    const long v = std::strtol(port.c_str(), &end, 10);
    h.port = (port.empty() || *end != '\0' || v < 1 || v > 65535) ? -1 : static_cast<int>(v);
  }
  return h;
}

std::string ReplaceUrlHost(const std::string& url, const std::string& address) {
  const Parts p = Split(url);
  size_t hostEnd;
  if (p.hostStart < url.size() && url[p.hostStart] == '[') {
    hostEnd = url.find(']', p.hostStart);
    hostEnd = hostEnd == std::string::npos ? p.authorityEnd : hostEnd + 1;
  } else {
    hostEnd = url.find(':', p.hostStart);
    if (hostEnd == std::string::npos || hostEnd > p.authorityEnd) hostEnd = p.authorityEnd;
  }
  // An address containing ':' is taken as IPv6 and bracketed, so that its colons are not read as a
  // port separator.
  const bool v6 = address.find(':') != std::string::npos;
  return url.substr(0, p.hostStart) + (v6 ? "[" + address + "]" : address) + url.substr(hostEnd);
}

UrlProblem PrepareCameraUrl(const std::string& url, std::string* prepared) {
  // The length limit applies to the typed bytes, before the GBK to UTF-8 conversion can lengthen
  // them.
  if (url.size() > kMaxCameraUrl) return UrlProblem::kTooLong;
  if (strncasecmp(url.c_str(), "rtsp://", 7) != 0 && strncasecmp(url.c_str(), "rtsps://", 8) != 0)
    return UrlProblem::kNotRtsp;
  const UrlHost host = CameraUrlHost(url);
  if (host.host.empty() || host.port < 0) return UrlProblem::kBadHost;
  const bool ipv6 = url[Split(url).hostStart] == '[';
  for (char c : host.host)
    if (!HostChar(c) && !(ipv6 && (c == ':' || std::isxdigit(static_cast<unsigned char>(c)))))
      return UrlProblem::kBadHost;
  // The typed text is GBK; what goes on the wire is UTF-8, percent-encoded.
  const std::string utf8 = platform::GbkToUtf8(url);
  std::string out;
  out.reserve(utf8.size());
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    // Each byte at or below a space, or from 0x7F up, becomes %XX in upper-case hex. A space
    // becomes "%20", and each byte of a multi-byte UTF-8 character is encoded on its own. All
    // other ASCII, '%' included, stays as typed.
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  // A null pointer for prepared makes this a check only.
  if (prepared != nullptr) *prepared = out;
  return UrlProblem::kNone;
}

}  // namespace telvista::camera
