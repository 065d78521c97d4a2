// Save data of a running engine: the global file read at start-up and written whenever the
// player's own data changes hands, the slot files written by saves (by hand, quick, automatic)
// and restored by loads, the two rings, the slot list and the slot thumbnails.
//
// Owns GameState::save. Reads nearly everything a scene is made of to write a slot (the script
// position and call stack, layers, message page, backlog, name strings, the variable banks) and
// rebuilds all of it when a slot is restored. Writes S196, S197, S800, S801, S804..S807,
// S810..S850 just before a slot's variables are written. Sound state comes and goes through
// the routes soundNamesForSave and restoreSoundAfterLoad.
//
// Files go to paths.saveDirectory (save/save_files.h makes every write crash-safe). A damaged
// slot is never loaded: the player is told and the game goes on untouched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace koru {

class Engine;

// Start-up: completes ring moves a kill cut short, removes stray temporary files, then reads
// the global file (ReadSaveFile(0)) and scans the slots.
void OpenSaveFolder(Engine& engine);

// n = 0: writes the global file. n = 1..90: while S1 is 1, the global file and then slot n;
// otherwise nothing. True when everything asked for was written. A failed save is false with the
// reason in save.lastError and the system's error number in save.lastErrorCode; a refused one
// (S1 not 1) is false with save.lastError empty. Nothing is told to the player here: the callers
// that save for the player follow a failure with TellSaveFailure.
bool WriteSaveFile(Engine& engine, int n);

// n = 0: reads the global file: missing, the defaults; damaged (wrong size or checksum), a copy
// is kept as "save00.sav.damaged" and the global data is reset. n = 1..90: restores slot n. A
// missing slot changes nothing but the cleared sprites and objects; a damaged one is reported
// and changes nothing at all. True when a slot was restored (or the global file read).
bool ReadSaveFile(Engine& engine, int n);

// The current game as the bytes of a slot file without its thumbnail (0 x 0 pixels): what the
// page history and the route explorer keep in memory (save/page_history.h). False, reason in
// save.lastError, when the game cannot be saved; S1 is not consulted. The S entries a save fills
// are put back as they were, so that keeping a game changes nothing in it.
bool SaveGameRecord(Engine& engine, std::vector<uint8_t>* bytes);
// Restores a game from such bytes, as ReadSaveFile(n) restores slot n; the page history is left
// to the caller. Damaged bytes are reported and change nothing (false).
bool RestoreGameRecord(Engine& engine, const std::vector<uint8_t>& bytes);

// The quick-save ring (71..80) while S0 is 0 and S1 is 1; the automatic ring (81..90) while S1
// is 1 and S0 is 0 or less. Both write the global file first.
bool QuickSave(Engine& engine);
bool QuickLoad(Engine& engine);
bool AutoSave(Engine& engine);

// Tells the player that the save just attempted failed, when it did (save.lastError not
// empty): the information panel, OK alone, with "セーブできませんでした" and below it the reason
// in a word from save.lastErrorCode. Never the "saved" notice. A refused or a written save
// shows nothing.
void TellSaveFailure(Engine& engine);
// The same panel with another first line (cp932), for the save/load screen's copy, move and
// delete.
void TellSaveFolderFailure(Engine& engine, const std::string& headlineCp932);
// The reason in a word (cp932) for a system error number: "容量不足" for a full disk,
// "書き込み権限がありません" for a refused folder, ...; empty for 0.
std::string SaveFailureReason(int code);

// The slot list: for 1..100 whether a file exists and its caption.
void ScanSlots(Engine& engine);

// Reads slot n's thumbnail into save.thumbnailImage with every alpha forced to 255 (true). A
// missing or damaged slot clears it to transparent (false); n = 0 changes nothing (false).
bool ReadSlotThumbnail(Engine& engine, int n);

// The save routes of input dispatch and the system menu (core/routes.h) and the automatic save
// before choices and click maps. The quick save, the automatic save and the global file written
// for the player (closing the settings) tell the player when they fail (TellSaveFailure).
void InstallSaveRoutes(Engine& engine);

}  // namespace koru
