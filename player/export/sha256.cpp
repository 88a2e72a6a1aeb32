/*
 * Computes SHA-256 either with the CPU's SHA instructions or through libavutil, and each object
 * makes that choice once, in its constructor. On the instruction path, Update gathers input into
 * 64-byte blocks, keeping a partial block in pending_ and the byte count in total_, and
 * CompressWithShaInstructions folds whole blocks into state_. Final then pads the rest and writes
 * the state out big-endian. On the other path every call goes straight to the av_sha context.
 * HashFile feeds a file through one Sha256 in 1 MiB reads, checking for cancel before each.
 */
#include "player/export/sha256.h"

#include <fcntl.h>
#include <immintrin.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

namespace tkl_export {
namespace {

// Aligned to 16 bytes because the round loop reads it with _mm_load_si128, an aligned load, four
// words per group.
alignas(16) constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The compression function with the SHA extensions: the state lives in two registers as
// (A, B, E, F) and (C, D, G, H); each sha256rnds2 does two rounds, and sha256msg1/msg2
// extend the message schedule four words at a time.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressWithShaInstructions(uint32_t* state,
                                                                             const uint8_t* data,
                                                                             size_t blocks) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // Loads the eight state words and rearranges them into the (A,B,E,F) and (C,D,G,H) layout
  // sha256rnds2 works on; the end of the function undoes this.
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; blocks > 0; --blocks, data += 64) {
    // Kept for the feed-forward: after the 64 rounds, the block's input state is added back.
    const __m128i abefSaved = abef;
    const __m128i cdghSaved = cdgh;
    __m128i w[4];
    for (int i = 0; i < 4; ++i)
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)),
                              byteSwap);
    // Sixteen groups of four rounds make the 64 rounds of a block; w holds only the last four
    // groups, reused as a ring through group & 3.
    for (int group = 0; group < 16; ++group) {
      __m128i& cur = w[group & 3];
      if (group >= 4) {
        // Words 4g..4g+3 from the four groups before: cur still holds group g-4.
        const __m128i prev1 = w[(group - 1) & 3];
        const __m128i prev2 = w[(group - 2) & 3];
        const __m128i prev3 = w[(group - 3) & 3];
        cur = _mm_sha256msg2_epu32(
            _mm_add_epi32(_mm_sha256msg1_epu32(cur, prev3), _mm_alignr_epi8(prev1, prev2, 4)),
            prev1);
      }
      __m128i msg =
          _mm_add_epi32(cur, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * group)));
      // sha256rnds2 uses the two low words of msg for two rounds; the shuffle then moves the two
      // high words down for the next two.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
      msg = _mm_shuffle_epi32(msg, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
    }
    abef = _mm_add_epi32(abef, abefSaved);
    cdgh = _mm_add_epi32(cdgh, cdghSaved);
  }

  // Reverses the setup shuffles so state_ is back in A..H order for the next call or for Final.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

}  // namespace

bool Sha256::CpuHasShaInstructions() {
  // Checked once per process; the static keeps the answer.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1") &&
           __builtin_cpu_supports("ssse3");
  }();
  return has;
}

// The instruction path is taken only when allowed and supported; otherwise a libavutil context is
// allocated and state_ goes unused.
Sha256::Sha256(bool allowCpuInstructions) : cpu_(allowCpuInstructions && CpuHasShaInstructions()) {
  if (cpu_) {
    state_ = kInitialState;
  } else {
    av_ = av_sha_alloc();
    av_sha_init(av_, 256);
  }
}

Sha256::~Sha256() {
  av_free(av_);
}

void Sha256::Blocks(const uint8_t* data, size_t count) {
  // `count` is in 64-byte blocks; data must hold count * 64 bytes.
  CompressWithShaInstructions(state_.data(), data, count);
}

void Sha256::Update(const void* data, size_t size) {
  auto* p = static_cast<const uint8_t*>(data);
  if (!cpu_) {
    // av_sha_update takes an unsigned int length.
    while (size > 0) {
      // Feeds at most 2^30 bytes per call so each length fits the unsigned int parameter.
      const size_t n = std::min<size_t>(size, 1u << 30);
      av_sha_update(av_, p, static_cast<unsigned>(n));
      p += n;
      size -= n;
    }
    return;
  }
  // total_ counts every byte for the length written in the final padding.
  total_ += size;
  if (pendingSize_ > 0) {
    // Tops up a partial block first: with 60 bytes pending and 10 new, it copies 4, compresses the
    // full block and leaves 6 for the steps below.
    const size_t n = std::min(size, 64 - pendingSize_);
    std::memcpy(pending_.data() + pendingSize_, p, n);
    pendingSize_ += n;
    p += n;
    size -= n;
    if (pendingSize_ < 64) return;
    Blocks(pending_.data(), 1);
    pendingSize_ = 0;
  }
  // Whole blocks are compressed straight from the caller's buffer; fewer than 64 bytes remain and
  // go to pending_.
  if (size >= 64) {
    Blocks(p, size / 64);
    p += size / 64 * 64;
    size %= 64;
  }
  std::memcpy(pending_.data(), p, size);
  pendingSize_ = size;
}

Digest Sha256::Final() {
  Digest out{};
  if (!cpu_) {
    av_sha_final(av_, out.data());
    return out;
  }
  // Padding: 0x80, zeros up to 56 mod 64, then the length in bits, big-endian.
  const uint64_t bits = total_ * 8;
  uint8_t tail[128] = {};
  std::memcpy(tail, pending_.data(), pendingSize_);
  tail[pendingSize_] = 0x80;
  // With 56 or more bytes pending, 0x80 and the 8 length bytes no longer fit in one block: 55
  // pending needs one block, 56 needs two.
  const size_t tailSize = pendingSize_ < 56 ? 64 : 128;
  // Writes the bit count into the last 8 bytes of the padded tail, lowest byte last.
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  Blocks(tail, tailSize / 64);
  // Each state word is written most significant byte first, making the 32-byte digest.
  for (size_t i = 0; i < 8; ++i)
    for (size_t b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(state_[i] >> (24 - 8 * b));
  return out;
}

std::string ToHex(const Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(64);
  for (uint8_t b : digest) {
    // Two characters per byte, high nibble first: 64 characters for a digest.
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

std::optional<Digest> HashFile(const std::filesystem::path& path, std::string* error,
                               const std::atomic<bool>* cancel,
                               const std::function<void(uint64_t)>& onBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  // Only a read-ahead hint; its result is not checked.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  Sha256 sha;
  std::vector<uint8_t> buffer(1 << 20);
  bool ok = true;
  for (;;) {
    // Checked before each read, so a cancel takes effect within one 1 MiB chunk and gives nullopt
    // with "cancelled".
    if (cancel && cancel->load(std::memory_order_relaxed)) {
      ok = false;
      if (error) *error = "cancelled";
      break;
    }
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      if (error) *error = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    sha.Update(buffer.data(), static_cast<size_t>(n));
    if (onBytes) onBytes(static_cast<uint64_t>(n));
  }
  ::close(fd);
  // The descriptor is closed on every path first; a failure or cancel discards the partial hash.
  if (!ok) return std::nullopt;
  return sha.Final();
}

}  // namespace tkl_export
