// Files as the engine sees them: game files are found without regard to case (games are made on
// a case-insensitive file system), "\" in stored names means "/", and a name that comes from
// game data never reaches outside the directory it belongs to. Files the engine writes are
// written to a temporary file and renamed into place, so a crash never leaves half a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace koru {

// True for a relative name made only of plain components: no "..", no "." component, no
// absolute path, no drive ("C:"), no empty name. "\" and "/" both separate components.
bool IsSafeRelativeName(const std::string& name);

// Finds `name` (a relative name, "\" or "/" separated) below `directory`, matching each
// component without regard to ASCII case; an exact match wins over a case-folded one. Returns
// the full path, or an empty string when it does not exist or the name is not safe.
std::string FindFileNoCase(const std::string& directory, const std::string& name);

// `directory` joined with `name`, with "\" turned into "/". No lookup.
std::string JoinPath(const std::string& directory, const std::string& name);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool MakeDirectories(const std::string& path);
// Size of a regular file, or -1.
int64_t FileSize(const std::string& path);

// Reads a whole file. Files larger than `maxBytes` are refused. On failure `error` says why.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data, std::string* error,
                   size_t maxBytes = size_t(1) << 31);

// Whether written files and folder entries are made durable (fsync) before a write reports
// success. On unless turned off; a tool whose files are thrown away when it ends (the route
// explorer's work folder) turns it off for its run: a write is then as complete and atomic (the
// rename) as before, only not forced to the disk. Process-wide.
void SetDurableWrites(bool durable);
bool DurableWrites();

// Makes the folder's entries (new names, renames) durable: fsync of the folder on a desktop; in
// a browser page, every change of the persistent folder committed to IndexedDB.
void SyncDirectoryEntries(const std::string& directory);

// Writes `size` bytes to `path` through a temporary file in the same directory and a rename.
// In a browser page the file is committed to IndexedDB before this returns.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         std::string* error = nullptr);

}  // namespace koru
