// Pictures taken from a video file: decoded, scaled to the stream's size, one per call,
// starting the file again at its end when asked to loop.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace mediasource {

class FilePictures {
 public:
  static std::unique_ptr<FilePictures> Open(const std::string& path, int width, int height,
                                            bool loop, std::string* error);
  ~FilePictures();
  // Fills `out` (writable, YUV 4:2:0 at the size given) with the next picture; false at the
  // end (without looping) or on an error.
  bool Next(AVFrame* out);

 private:
  bool Decode();

  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* dec_ = nullptr;
  SwsContext* sws_ = nullptr;
  AVPacket* pkt_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  int width_ = 0, height_ = 0;
  bool loop_ = true;
};

}  // namespace mediasource
