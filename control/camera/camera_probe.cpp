/*
 * Opens the camera once with the caller's transport, time limit and stop check, and describes its
 * streams without reading any media. A failure in either step becomes the report's text through
 * FaultText; success gives the stream summary.
 */
#include "control/camera/camera_probe.h"

#include "control/camera/fault_text.h"
#include "control/camera/rtsp_input.h"
#include "control/camera/stream_remuxer.h"

namespace telvista::camera {

ProbeReport ProbeCamera(const std::string& url, const std::string& transport,
                        std::chrono::milliseconds limit, const std::function<bool()>& stop) {
  InputOptions in;
  in.url = url;
  in.udp = transport == "udp";
  in.openTimeout = limit;
  in.stop = stop;
  RtspInput input;
  FaultInfo fault;
  StreamDescription desc;
  if (!input.Open(in, &fault) ||
      !DescribeStreams(input.Format(), input.VideoIndex(), input.AudioIndex(), &desc, &fault))
    return {false, FaultText(fault, url)};
  return {true, desc.Summary()};
}

}  // namespace telvista::camera
