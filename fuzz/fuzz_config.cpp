// Fuzz target: the game configuration record, and the readable form the author's tool reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/game_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  koru::GameConfig config;
  std::string error;
  if (koru::ParseGameConfig(data, size, &config, &error)) {
    // What was read writes back and reads again to the same values.
    std::vector<uint8_t> record = koru::WriteGameConfig(config);
    koru::GameConfig again;
    if (!koru::ParseGameConfig(record.data(), record.size(), &again, &error)) std::abort();
    if (koru::GameConfigToText(again) != koru::GameConfigToText(config)) std::abort();
  }
  koru::GameConfig fromText;
  koru::GameConfigFromText(std::string(reinterpret_cast<const char*>(data), size), &fromText,
                           &error);
  return 0;
}
