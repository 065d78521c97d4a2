// Feeds arbitrary bytes to the slot file reader, both as a whole file and as the header of a
// slot file with no thumbnail. What reads must write again and read back the same strings.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "save/save_format.h"

namespace {

void Check(const uint8_t* data, size_t size, int w, int h) {
  koru::SlotData slot;
  std::string error;
  if (!koru::ParseSlotFile(data, size, w, h, &slot, &error)) {
    if (error.empty()) std::abort();
    return;
  }
  std::vector<uint8_t> again;
  if (!koru::BuildSlotFile(slot, &again, &error)) std::abort();  // it fitted before
  if (again.size() != koru::SlotFileSize(w, h)) std::abort();
  koru::SlotData back;
  if (!koru::ParseSlotFile(again.data(), again.size(), w, h, &back, &error)) std::abort();
  if (back.caption != slot.caption || back.strings != slot.strings || back.vars.s != slot.vars.s ||
      back.thumbnail != slot.thumbnail || back.backlog.size() > slot.backlog.size()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(data, size, 0, 0);
  std::vector<uint8_t> file(koru::SlotFileSize(2, 1), 0);
  std::memcpy(file.data(), data, std::min(size, koru::kSlotHeaderSize));
  Check(file.data(), file.size(), 2, 1);
  koru::SlotCaptionFromPrefix(data, size);
  return 0;
}
