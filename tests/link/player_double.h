// A double of the media library at its C interface, for the link tests that must control
// the player (hold a call, refuse a header): every RODIVODOD_* call the link makes is
// recorded. Handles count up from 1; the double accepts any header except one whose first
// 16 bytes are zero (what dvr-sim sends as a refused header).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player_double {

struct Call {
  std::string name;  // without the RODIVODOD_ prefix
  int32_t handle = -1;
  int32_t a = 0, b = 0, c = 0;  // the further arguments, in order
  const void* window = nullptr;
  std::vector<uint8_t> data;  // StreamOpen's header (StreamWriteToBuf's bytes: StreamBytes)
};

void Reset();
std::vector<Call> Calls();
std::vector<Call> Calls(const std::string& name);
// All bytes given to StreamWriteToBuf, in order.
std::vector<uint8_t> StreamBytes();
size_t StreamWrites();

// Results of the next calls.
void SetCreateResult(int32_t handle);  // 0 = count up as usual
void SetVideoWindowResult(int32_t result);
void SetStreamType(int32_t type);

// Blocks every call of `name` until Release (or 10 s pass, so no test can hang).
void Hold(const std::string& name);
void Release(const std::string& name);
// True once a call of `name` is waiting in Hold.
bool Waiting(const std::string& name);

}  // namespace player_double
