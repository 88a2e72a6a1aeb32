/*
 * Every public method takes the player's lock, then forwards to whichever of the stream session or
 * file session is open. Settings (data-driven, speed, every frame, end notification) are kept in
 * the player and applied again to each new session. Opening either kind first calls CloseLocked,
 * so at most one session exists. CloseLocked drops the follower, stream and file in that order.
 */
#include "tkl_player/player.h"

namespace tkl {

bool CanDecode(const common::StreamInfo& info) {
  // The video decoder is checked first; a missing video decoder fails the stream whatever its
  // audio.
  if (avcodec_find_decoder(DecoderId(info.videoCodec)) == nullptr) return false;
  switch (info.audioCodec) {
    case common::AudioCodec::kNone:
      return true;
    case common::AudioCodec::kAac:
      return avcodec_find_decoder(AV_CODEC_ID_AAC) != nullptr;
    case common::AudioCodec::kMp2:
      return avcodec_find_decoder(AV_CODEC_ID_MP2) != nullptr;
  }
  // Reached only for an audio codec value outside the listed cases.
  return false;
}

int32_t Player::StreamType() const {
  std::lock_guard lock(mu_);
  return info_ ? info_->StreamType() : 0;
}

std::optional<common::StreamInfo> Player::Info() const {
  std::lock_guard lock(mu_);
  return info_;
}

bool Player::StreamOpen(const uint8_t* header, size_t size) {
  // The header is parsed and checked before the lock is taken, so a bad header leaves the current
  // stream running.
  std::optional<common::StreamInfo> info = common::ParseStreamHeader(header, size);
  if (!info || !CanDecode(*info)) return false;
  std::lock_guard lock(mu_);
  CloseLocked();
  info_ = info;
  stream_ = std::make_unique<StreamSession>(*info_, video_, audio_);
  stream_->SetDataDriven(dataDriven_);
  return true;
}

bool Player::StreamWrite(const uint8_t* data, size_t size) {
  std::lock_guard lock(mu_);
  return stream_ && stream_->Write(data, size);
}

bool Player::SetDataDriven(bool on) {
  std::lock_guard lock(mu_);
  dataDriven_ = on;
  if (stream_) stream_->SetDataDriven(on);
  return true;
}

bool Player::FileOpen(const std::filesystem::path& path) {
  std::lock_guard lock(mu_);
  CloseLocked();
  file_ = FileSession::Open(path, handle_, video_, audio_);
  if (!file_) return false;
  info_ = file_->Index().Info();
  // This check needs the file's index, so it runs after the old session is already closed; a
  // failure leaves nothing open.
  if (!CanDecode(*info_)) {
    CloseLocked();
    return false;
  }
  file_->SetSpeed(speed_);
  file_->SetEveryFrame(everyFrame_);
  file_->SetEndNotify(notifyWindow_, notifyMessage_);
  return true;
}

bool Player::FileClose() {
  std::lock_guard lock(mu_);
  if (!file_) return false;
  CloseLocked();
  return true;
}

bool Player::Play() {
  std::lock_guard lock(mu_);
  if (stream_) stream_->SetPlaying(true);
  if (file_) file_->Play();
  // False when neither a stream nor a file is open and the call did nothing.
  return stream_ || file_;
}

bool Player::Pause() {
  std::lock_guard lock(mu_);
  if (stream_) stream_->SetPlaying(false);
  if (file_) file_->Pause();
  return stream_ || file_;
}

bool Player::SetSpeed(float speed, float maxSpeed) {
  // The 1e-6 margin lets 0.1f and 9.0f pass despite float rounding; the negated form also rejects
  // NaN.
  if (!(speed >= 0.1f - 1e-6f && speed <= maxSpeed + 1e-6f)) return false;
  std::lock_guard lock(mu_);
  speed_ = speed;
  if (file_) file_->SetSpeed(speed);
  return true;
}

bool Player::SetEveryFrame(bool on) {
  std::lock_guard lock(mu_);
  everyFrame_ = on;
  if (file_) file_->SetEveryFrame(on);
  return true;
}

bool Player::SetEndNotify(platform::Window* window, uint32_t message) {
  std::lock_guard lock(mu_);
  notifyWindow_ = window;
  notifyMessage_ = message;
  if (file_) file_->SetEndNotify(window, message);
  return true;
}

std::optional<StreamStats> Player::Stats() const {
  std::lock_guard lock(mu_);
  if (!stream_) return std::nullopt;
  return stream_->Stats();
}

void Player::Close() {
  std::lock_guard lock(mu_);
  CloseLocked();
}

bool Player::FollowClock(std::shared_ptr<SyncClock> clock, const FollowSpan& span) {
  std::lock_guard lock(mu_);
  // The same clock and placing with another span (a recording that grew): the follower goes
  // on with the new span instead of starting again.
  if (follower_ && clock && follower_->Follows(*clock, span.firstFrameMs)) {
    follower_->SetSpan(span);
    return true;
  }
  // Any other case drops the old follower first, so a null clock, or no open file, ends following.
  follower_.reset();
  if (!file_) return false;
  if (clock) {
    // The file's own playback is paused so that only the follower moves its pictures.
    file_->Pause();
    follower_ = std::make_unique<ClockFollower>(file_->Index(), file_->Locator(), file_->File(),
                                                video_, std::move(clock), span);
  }
  return true;
}

void Player::CloseLocked() {
  const bool had = stream_ || file_;
  follower_.reset();
  stream_.reset();
  file_.reset();
  info_.reset();
  // The window is cleared only when something was open; closing an empty player leaves its
  // picture.
  if (had) video_.Clear();
}

}  // namespace tkl
