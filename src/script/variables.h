// The variable banks that scripts read and write. So far only the banks the engine core sets
// at start-up: S (engine state saved with a game) and G (the player's settings).
#pragma once

#include <array>
#include <cstdint>

namespace koru {

constexpr int kSBankSize = 1000;  // S0..S999
constexpr int kGBankSize = 100;   // G0..G99

struct Variables {
  std::array<int32_t, kSBankSize> s{};
  std::array<int32_t, kGBankSize> g{};
};

}  // namespace koru
