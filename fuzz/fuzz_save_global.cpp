// Feeds arbitrary bytes to the global save file reader: the check must hold for any input, and
// a file that passes must come back byte for byte when the data read from it is written again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "save/save_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  koru::CheckGlobalFile(data, size);
  // The input as the start of a whole file, with its checksum made right.
  std::vector<uint8_t> file(koru::kGlobalFileSize, 0);
  std::memcpy(file.data(), data, std::min(size, file.size()));
  const uint32_t sum = koru::SaveChecksum(file.data(), koru::kGlobalChecksumOffset);
  for (int k = 0; k < 4; ++k) file[koru::kGlobalChecksumOffset + k] = uint8_t(sum >> (8 * k));
  if (koru::CheckGlobalFile(file.data(), file.size()) != koru::GlobalFileStatus::kOk) std::abort();
  auto vars = std::make_unique<koru::Variables>();
  koru::ApplyGlobalFile(file.data(), *vars);
  if (koru::BuildGlobalFile(*vars, file) != file) std::abort();
  // Without the old file only the reserved first bytes (and so the checksum) can differ.
  std::vector<uint8_t> fresh = koru::BuildGlobalFile(*vars, {});
  if (std::memcmp(fresh.data() + 4, file.data() + 4, koru::kGlobalChecksumOffset - 4) != 0 ||
      std::memcmp(fresh.data() + koru::kGlobalBOffset, file.data() + koru::kGlobalBOffset,
                  file.size() - koru::kGlobalBOffset) != 0) {
    std::abort();
  }
  return 0;
}
