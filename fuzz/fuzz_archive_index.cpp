// Parses arbitrary bytes as an archive of every family. An accepted index must keep every entry
// inside the bytes; each entry is then read from memory, script entries are installed into a
// slot, and the archive is written again and must parse to the same index.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archives.h"
#include "script/script_slot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace koru;
  for (ArchiveFamily family :
       {ArchiveFamily::kScripts, ArchiveFamily::kPictures, ArchiveFamily::kPlain}) {
    std::vector<ArchiveEntry> entries;
    std::string error;
    if (!ParseArchive(family, data, size, &entries, &error)) {
      if (error.empty()) std::abort();
      continue;
    }
    std::vector<ArchiveWriteEntry> rewrite;
    uint64_t total = 0;
    for (const ArchiveEntry& e : entries) {
      if (static_cast<uint64_t>(e.offset) + e.size > size) std::abort();
      const uint8_t* bytes = data + e.offset;
      if (family == ArchiveFamily::kScripts) {
        ScriptSlot slot;
        std::string reason;
        if (InstallScriptEntry(bytes, e.size, &slot, &reason)) {
          if (slot.code.size() > kScriptCodeCapacity) std::abort();
          if (slot.labelNames.size() != slot.labelOffsets.size()) std::abort();
          if (slot.labelNames.size() > kScriptLabelCapacity) std::abort();
        } else if (reason.empty()) {
          std::abort();
        }
      }
      (void)UpperCaseCp932(e.name);
      total += e.size;
      // Entries may overlap; copying them all could grow far beyond the input.
      if (!e.name.empty() && total <= (1u << 20))
        rewrite.push_back({e.name, {bytes, bytes + e.size}, e.baseIndex});
    }
    // Empty names are readable but not writable.
    if (rewrite.size() != entries.size()) continue;
    std::vector<uint8_t> written;
    if (!BuildArchive(family, rewrite, &written, &error)) std::abort();
    std::vector<ArchiveEntry> again;
    if (!ParseArchive(family, written.data(), written.size(), &again, &error)) std::abort();
    if (again.size() != entries.size()) std::abort();
    for (size_t i = 0; i < again.size(); ++i) {
      if (again[i].name != entries[i].name || again[i].size != entries[i].size ||
          again[i].baseIndex != entries[i].baseIndex) {
        std::abort();
      }
    }
  }
  return 0;
}
