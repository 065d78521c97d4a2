// The save folder on disk, made crash-safe. Every save file is written to a temporary file in
// the same folder, flushed to the disk and renamed over the old one, so a kill or a power cut
// at any moment leaves either the old file or the new one, whole.
//
// The two rings (quick saves 71..80, automatic saves 81..90) move every file one number up
// before the newest save takes the first slot. That move is made restartable: the new save is
// first written whole under a pending name that records the ring's first slot and the slot the
// move fills ("save71-80.pending"); then the files move up one rename at a time, from the top
// down, so at any moment at most one slot of the move is missing; the pending file's rename
// onto the first slot ends the move. A move cut short is completed at the next start
// (RepairSaveFolder), so no slot is ever lost or left sharing a file with another.
//
// Every operation that fails returns false with errno holding the system's reason (ENOSPC for
// a full disk, EACCES or EPERM for a refused folder, ...), so the caller can tell the player why
// in a word; `error` gets the same reason as a line that names the file.
//
// Touches nothing but the files of the folder it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace koru {

constexpr int kGlobalSlot = 0;
constexpr int kSlotCount = 90;
constexpr int kQuickRingFirst = 71;
constexpr int kAutoRingFirst = 81;
constexpr int kRingLength = 10;

// "<dir>/save00.sav" .. "<dir>/save90.sav".
std::string SaveFilePath(const std::string& directory, int slot);

// Writes `bytes` to `path` through "<path>.koru-tmp<pid>": write, fsync, rename, fsync of the
// folder.
bool WriteSaveBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// Writes `bytes` as the newest save of the ring starting at `first` (71 or 81): the first slot
// without a file, or the ring's last slot when all ten exist, receives the slot below it, and
// so on down to first + 1; then `first` is the new save. A failure before the move leaves every
// slot as it was.
bool WriteRingSave(const std::string& directory, int first, const std::vector<uint8_t>& bytes,
                   std::string* error);

// Copies `source` to `target` whole (through a temporary file, flushed). False when `source`
// cannot be read.
bool CopySaveFile(const std::string& source, const std::string& target, std::string* error);

// Deletes slot file `slot` and makes the removal durable (fsync of the folder), so a deleted
// save does not come back after a power cut. True when the slot has no file afterwards.
bool DeleteSaveFile(const std::string& directory, int slot, std::string* error);

// Moves slot file `from` to slot `to` (both 1..90, different). Onto an empty slot the file is
// renamed. Onto an occupied slot the two files change places through a swap name that records
// both slots ("save03-12.swap", holding the target's old file): the target's file goes to the
// swap name, the source's file to the target, the swap file to the source, each rename made
// durable before the next. A kill in between leaves at most one of the two slots missing and
// RepairSaveFolder finishes the swap, so no file is lost or left holding two slots. False, with
// `error` set, when the source has no file or a rename fails.
bool MoveSaveFile(const std::string& directory, int from, int to, std::string* error);

// Tests only: a stand-in for a disk that refuses writes. While set, every save file about to be
// written (WriteSaveBytes, so the rings and copies too) calls it with the path asked for; a
// non-zero error number it returns fails that write exactly as the system would have, after the
// temporary file was opened, so the clean-up that follows is the real one. Empty: no stand-in.
using SaveWriteFault = std::function<int(const std::string& path)>;
void SetSaveWriteFaultForTests(SaveWriteFault fault);

// Start-up tidying of the save folder: completes every ring move and slot swap a kill cut
// short and removes
// the temporary files of interrupted writes. `notes` receives one line per thing done.
void RepairSaveFolder(const std::string& directory, std::vector<std::string>* notes);

}  // namespace koru
