/*
 * Decodes the best video stream of a file and scales each picture into a caller's frame. Open sets
 * up the demuxer and a single-threaded decoder. Next asks Decode for one decoded picture and
 * converts it to YUV 4:2:0 at the requested size with a cached swscale context. Decode pulls
 * packets until the decoder yields a frame and, when looping, seeks back to the start once the
 * file is drained.
 */
#include "tools/mediasource/file_pictures.h"

#include "tools/mediasource/ffmpeg_encode.h"

namespace mediasource {

std::unique_ptr<FilePictures> FilePictures::Open(const std::string& path, int width, int height,
                                                 bool loop, std::string* error) {
  // The partial state belongs to `f`, so each early return through `fail` releases what was opened
  // by way of the destructor.
  auto f = std::make_unique<FilePictures>();
  f->width_ = width;
  f->height_ = height;
  f->loop_ = loop;
  const auto fail = [&](const std::string& what, int rc) -> std::unique_ptr<FilePictures> {
    if (error) *error = path + ": " + what + (rc < 0 ? ": " + AvErrorText(rc) : "");
    return nullptr;
  };
  if (int rc = avformat_open_input(&f->fmt_, path.c_str(), nullptr, nullptr); rc < 0)
    return fail("cannot open", rc);
  if (int rc = avformat_find_stream_info(f->fmt_, nullptr); rc < 0) return fail("no streams", rc);
  const AVCodec* codec = nullptr;
  f->stream_ = av_find_best_stream(f->fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  // When no video stream exists, av_find_best_stream returns a negative code, and `fail` appends
  // it as text.
  if (f->stream_ < 0 || codec == nullptr) return fail("no video stream", f->stream_);
  f->dec_ = avcodec_alloc_context3(codec);
  f->pkt_ = av_packet_alloc();
  f->frame_ = av_frame_alloc();
  if (!f->dec_ || !f->pkt_ || !f->frame_) return fail("out of memory", 0);
  avcodec_parameters_to_context(f->dec_, f->fmt_->streams[f->stream_]->codecpar);
  f->dec_->thread_count = 1;
  if (int rc = avcodec_open2(f->dec_, codec, nullptr); rc < 0) return fail("decoder", rc);
  return f;
}

FilePictures::~FilePictures() {
  sws_freeContext(sws_);
  av_frame_free(&frame_);
  av_packet_free(&pkt_);
  avcodec_free_context(&dec_);
  avformat_close_input(&fmt_);
}

bool FilePictures::Decode() {
  // Up to two passes: the rest of the file, then (looping) the file again from its start.
  for (int pass = 0; pass < 2; ++pass) {
    while (true) {
      const int got = avcodec_receive_frame(dec_, frame_);
      if (got == 0) return true;
      if (got == AVERROR_EOF) break;
      const int rc = av_read_frame(fmt_, pkt_);
      if (rc < 0) {
        // After this null packet the loop keeps calling receive until the decoder reports EOF,
        // which ends the pass.
        avcodec_send_packet(dec_, nullptr);  // drain what the decoder holds
        continue;
      }
      if (pkt_->stream_index == stream_) avcodec_send_packet(dec_, pkt_);
      av_packet_unref(pkt_);
    }
    // Without looping, or when the seek fails, the end is final. After a seek, the flushed decoder
    // accepts packets again, so the second pass starts at the file's first picture.
    if (!loop_ || av_seek_frame(fmt_, stream_, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(dec_);
  }
  return false;
}

bool FilePictures::Next(AVFrame* out) {
  if (!Decode()) return false;
  // The scaler is rebuilt only when the decoded size or format changes; Next succeeds only when
  // all height_ output rows were produced.
  sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height,
                              static_cast<AVPixelFormat>(frame_->format), width_, height_,
                              AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  const bool ok = sws_ != nullptr && sws_scale(sws_, frame_->data, frame_->linesize, 0,
                                               frame_->height, out->data, out->linesize) == height_;
  av_frame_unref(frame_);
  return ok;
}

}  // namespace mediasource
