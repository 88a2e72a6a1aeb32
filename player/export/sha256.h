// SHA-256 of byte streams and files, for the evidence record of an export. Uses the CPU's
// SHA instructions when it has them (several times faster than plain code, which matters for
// recordings of hundreds of megabytes) and libavutil's av_sha otherwise.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct AVSHA;

namespace tkl_export {

using Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  // `allowCpuInstructions` false forces the portable path (tests compare both).
  explicit Sha256(bool allowCpuInstructions = true);
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, size_t size);
  Digest Final();

  // Whether this machine's CPU has the SHA instructions.
  static bool CpuHasShaInstructions();

 private:
  void Blocks(const uint8_t* data, size_t count);

  bool cpu_ = false;
  AVSHA* av_ = nullptr;
  std::array<uint32_t, 8> state_{};
  std::array<uint8_t, 64> pending_{};
  size_t pendingSize_ = 0;
  uint64_t total_ = 0;
};

// Lower-case hexadecimal, as sha256sum prints it.
std::string ToHex(const Digest& digest);

// Hashes a whole file; nullopt when it cannot be read (or `cancel` turned true), with the
// reason in `error`. `onBytes` is told of every block read.
std::optional<Digest> HashFile(const std::filesystem::path& path, std::string* error = nullptr,
                               const std::atomic<bool>* cancel = nullptr,
                               const std::function<void(uint64_t)>& onBytes = {});

}  // namespace tkl_export
