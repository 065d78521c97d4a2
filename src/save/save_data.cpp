#include "save/save_data.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/archives.h"
#include "core/engine.h"
#include "core/input.h"
#include "graphics/layers.h"
#include "graphics/movement.h"
#include "graphics/picture_cache.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "present/choices.h"
#include "present/click_map.h"
#include "present/compose.h"
#include "present/message_text.h"
#include "present/message_window.h"
#include "present/transition.h"
#include "save/page_history.h"
#include "save/save_files.h"
#include "save/save_format.h"
#include "screens/system_menu.h"
#include "screens/system_menu_state.h"
#include "script/compiled_script.h"
#include "sound/sound.h"

namespace koru {
namespace {

// Slot files of a few megabytes at most (a thumbnail as large as a whole screen); anything far
// larger is not a save file and is not read into memory.
constexpr size_t kMaxSlotFileBytes = size_t(64) << 20;
constexpr char kDamagedSuffix[] = ".damaged";
constexpr char kDamagedSaveText[] =
    "\x83\x5A\x81\x5B\x83\x75\x83\x66\x81\x5B\x83\x5E\x82\xAA\x89\xF3\x82\xEA\x82\xC4\x82\xA2\x82"
    "\xDC\x82\xB7";

const std::string& SaveDir(const Engine& engine) { return engine.state.paths.saveDirectory; }

int ThumbWidth(const Engine& engine) { return std::max(engine.state.config.ThumbWidth(), 0); }
int ThumbHeight(const Engine& engine) { return std::max(engine.state.config.ThumbHeight(), 0); }

// A save that failed: the reason kept for the player's panel and the tests, and reported. `code`
// is the system's error number when the disk refused (the file layer leaves it in errno).
void Fail(Engine& engine, const std::string& why, int code = 0) {
  engine.state.save.lastError = why;
  engine.state.save.lastErrorCode = code;
  engine.reporter.Report(why);
}

// A new attempt: whatever failed before is forgotten, so that a refused save (S0, S1) is told
// apart from a failed one.
void BeginSave(Engine& engine) {
  engine.state.save.lastError.clear();
  engine.state.save.lastErrorCode = 0;
}

// ---- Writing ----

bool WriteGlobalFile(Engine& engine) {
  const std::string path = SaveFilePath(SaveDir(engine), kGlobalSlot);
  std::vector<uint8_t> previous;
  if (FileExists(path)) {
    std::string why;
    // Only a whole, valid file is merged: the flags of a damaged one would be noise (its copy
    // was kept beside it at start-up).
    if (!ReadWholeFile(path, &previous, &why, kGlobalFileSize + 1) ||
        CheckGlobalFile(previous.data(), previous.size()) != GlobalFileStatus::kOk) {
      previous.clear();
    }
  }
  std::vector<uint8_t> bytes = BuildGlobalFile(engine.state.vars, previous);
  // Nothing new to keep (GAMECLR writes every frame while the cleared game waits): the file on
  // disk already says it all.
  if (bytes == previous) return true;
  std::string why;
  if (!WriteSaveBytes(path, bytes, &why)) {
    Fail(engine, "the global save file cannot be written: " + why, errno);
    return false;
  }
  return true;
}

std::vector<uint32_t> MakeThumbnail(Engine& engine) {
  GameState& state = engine.state;
  const int w = ThumbWidth(engine), h = ThumbHeight(engine);
  if (w == 0 || h == 0) return {};
  if (!engine.options.sceneThumbnails) return std::vector<uint32_t>(size_t(w) * h, 0);
  // A game can prepare a thumbnail picture per background; else the scene is captured.
  const std::string prepared = "thm1_" + state.graphics.background.name;
  if (!state.graphics.background.name.empty() &&
      PictureEntryExists(state.archives, prepared, state.spriteSetList, state.backgroundSetList)) {
    const int image = LoadPictureEntry(state.archives, engine.platform, prepared);
    if (const MemoryImage* source = image >= 0 ? engine.platform.GetMemoryImage(image) : nullptr) {
      std::vector<uint32_t> out =
          SampleThumbnail(source->pixels.data(), source->width, source->height, w, h, 256);
      engine.platform.DeleteMemoryImage(image);
      return out;
    }
  }
  CaptureScene(engine);
  std::vector<uint32_t> out(size_t(w) * h, 0);
  if (const MemoryImage* capture = engine.platform.ReadMemoryImage(state.graphics.captureImage)) {
    out = SampleThumbnail(capture->pixels.data(), capture->width, capture->height, w, h, 16);
  }
  if (state.graphics.captureImage != -1)
    engine.platform.DeleteMemoryImage(state.graphics.captureImage);
  state.graphics.captureImage = -1;
  return out;
}

// The engine state a save keeps in S, filled just before the variables are written.
void FillSaveState(Engine& engine) {
  GameState& state = engine.state;
  auto& s = state.vars.s;
  const ScriptState& script = state.script;
  s[196] = state.message.textColumn;
  s[197] = state.message.textRow;
  s[800] = script.callDepth;
  // A choice or click map that waits has opened its block already; the record that opened it
  // runs again after a load and opens it anew.
  const int gameMode = state.modes.gameMode;
  s[801] = script.blockDepth - (gameMode == kModeChoice || gameMode == kModeClickMap ? 1 : 0);
  s[804] = state.graphics.window.nameState;
  s[805] = gameMode;
  s[806] = state.modes.waitState;
  s[807] = state.graphics.spriteLayoutCount;
  for (int i = 0; i < 10; ++i) {
    s[810 + i] = 0;
    s[820 + i] = script.callStack[i].returnPosition;
    s[830 + i] = script.savedBlockDepth[i];
    s[840 + i] = script.breakPosition[i];
  }
  s[850] = script.line[0];
}

SlotData CollectSlot(Engine& engine, std::vector<uint32_t> thumbnail) {
  GameState& state = engine.state;
  SlotData slot;
  const LocalDateTime now = engine.platform.ReadLocalDateTime();
  slot.caption = MakeSlotCaption(now.year, now.month, now.day, now.hour, now.minute, now.second,
                                 state.save.captionText);
  auto& strings = slot.strings;
  strings[kSlotStringScript] = state.slots[0].name;
  for (int i = 0; i < kMaxCallDepth; ++i) {
    strings[kSlotStringCallStack + i] = state.script.callStack[i].scriptName;
  }
  strings[kSlotStringBackground] = state.graphics.background.name;
  strings[kSlotStringOverlay] = state.graphics.overlay.name;
  strings[kSlotStringRule] = state.graphics.transition.rulePictureName;
  for (int i = 0; i < 15; ++i)
    strings[kSlotStringSprites + i] = state.graphics.sprites[i].stagedName;
  strings[kSlotStringSpeaker] = state.message.nameString;
  std::string lastVoice, loopEffect;
  Call(state.routes.soundNamesForSave, engine, &lastVoice, &loopEffect);
  strings[kSlotStringLastVoice] = lastVoice;
  std::string lines;
  for (size_t i = 0; i < state.message.pageLines.size(); ++i) {
    if (i) lines += '\n';
    lines += state.message.pageLines[i];
  }
  strings[kSlotStringMessage] = lines;
  for (int i = 0; i < 4; ++i) strings[kSlotStringNames + i] = state.machine.names[i];
  for (int i = 0; i < 5; ++i) strings[kSlotStringNames + 4 + i] = state.save.spareNames[i];
  strings[kSlotStringNames + 9] = state.save.captionText;
  strings[kSlotStringLoopEffect] = loopEffect;
  for (int i = 0; i < 32; ++i) strings[kSlotStringObjects + i] = state.graphics.objects[i].name;
  strings[kSlotStringFace] = state.graphics.face.name;
  strings[kSlotStringTextWindow] = state.message.customFrameName;

  const BacklogLists& log = state.message.backlog;
  const size_t entries = std::min({log.texts.size(), log.scenes.size(), log.voices.size()});
  for (size_t k = entries; k-- > 0;)
    slot.backlog.push_back({log.scenes[k], log.voices[k], log.texts[k]});

  slot.thumbWidth = ThumbWidth(engine);
  slot.thumbHeight = ThumbHeight(engine);
  slot.thumbnail = std::move(thumbnail);

  FillSaveState(engine);
  const Variables& v = state.vars;
  slot.vars.v = v.v;
  slot.vars.b = v.b;
  slot.vars.f = v.f;
  slot.vars.d = v.d;
  slot.vars.r = v.r;
  slot.vars.l = v.l;
  slot.vars.s = v.s;
  return slot;
}

// The bytes of a new save of the current game, or false (reason in save.lastError).
// Without `thumbnail` the slot has none (0 x 0), and no scene is captured.
bool BuildCurrentSlot(Engine& engine, std::vector<uint8_t>* bytes, SlotData* slot,
                      bool thumbnail = true) {
  // The configuration's thumbnail size is a game's own number: one that would make a slot file
  // too large to read back is refused before anything is captured.
  if (thumbnail && SlotFileSize(ThumbWidth(engine), ThumbHeight(engine)) > kMaxSlotFileBytes) {
    Fail(engine, "the game cannot be saved: a " + std::to_string(ThumbWidth(engine)) + "x" +
                     std::to_string(ThumbHeight(engine)) + " thumbnail is too large");
    return false;
  }
  *slot = CollectSlot(engine, thumbnail ? MakeThumbnail(engine) : std::vector<uint32_t>{});
  if (!thumbnail) slot->thumbWidth = slot->thumbHeight = 0;
  std::string why;
  if (!BuildSlotFile(*slot, bytes, &why)) {
    Fail(engine, "the game cannot be saved: " + why);
    return false;
  }
  return true;
}

void NoteSlotWritten(Engine& engine, int n, const std::string& caption) {
  if (n < 1 || n >= kSlotListSize) return;
  engine.state.save.slotExists[n] = 1;
  engine.state.save.slotCaptions[n] = caption;
}

bool WriteRing(Engine& engine, int first) {
  if (!WriteGlobalFile(engine)) return false;
  std::vector<uint8_t> bytes;
  SlotData slot;
  if (!BuildCurrentSlot(engine, &bytes, &slot)) return false;
  std::string why;
  if (!WriteRingSave(SaveDir(engine), first, bytes, &why)) {
    Fail(engine, "the game cannot be saved: " + why, errno);
    ScanSlots(engine);
    return false;
  }
  ScanSlots(engine);  // every slot of the ring moved
  return true;
}

// ---- Reading ----

void ReadGlobalFile(Engine& engine) {
  GameState& state = engine.state;
  Variables& vars = state.vars;
  // Read before any script runs: the clearing must not leave a request to rerun the
  // interpreter behind for the first frame.
  const int32_t rerun = state.modes.rerunInterpreter;
  ClearObject(engine, -1);
  ClearSprite(engine, -1);
  state.modes.rerunInterpreter = rerun;
  const std::string path = SaveFilePath(SaveDir(engine), kGlobalSlot);
  auto resetGlobal = [&vars] {
    vars.readFlags.fill(0);
    vars.galleryFlags.fill(0);
    vars.reservedFlags.fill(0);
    vars.e.fill(0);
    vars.g.fill(0);
  };
  if (!FileExists(path)) {
    resetGlobal();
    vars.g[67] = state.config.Entry(166);
    vars.g[69] = 127;
    vars.g[58] = 100;
    return;
  }
  std::vector<uint8_t> bytes;
  std::string why;
  const bool read = ReadWholeFile(path, &bytes, &why, kGlobalFileSize + 1);
  const GlobalFileStatus status =
      read ? CheckGlobalFile(bytes.data(), bytes.size()) : GlobalFileStatus::kWrongSize;
  if (status == GlobalFileStatus::kOk) {
    ApplyGlobalFile(bytes.data(), vars);
    return;
  }
  // The player's global data is reset, but the damaged file is kept beside it first, so that
  // nothing is destroyed silently.
  std::string copyWhy;
  const std::string damaged = path + kDamagedSuffix;
  if (!CopySaveFile(path, damaged, &copyWhy)) {
    engine.reporter.Report("the damaged global save file cannot be kept: " + copyWhy);
  }
  engine.reporter.Report("the global save file is damaged (" +
                         std::string(read ? GlobalFileStatusText(status) : why.c_str()) +
                         "); kept as " + damaged + ", global data reset");
  resetGlobal();
  std::memset(vars.b.data() + kBGameBankSize, 0, kBBankSize - kBGameBankSize);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

void RestoreSlot(Engine& engine, const SlotData& slot) {
  GameState& state = engine.state;
  Variables& vars = state.vars;
  ScriptState& script = state.script;
  GraphicsState& graphics = state.graphics;

  // Step 3: an empty picture cache and fresh images, and the game state in force ended.
  LoadPicture(engine, "");
  RestoreImages(engine, 0);
  ReturnToScript(engine);

  // Step 5: the per-game banks; B20000.. belong to the player and stay.
  vars.v = slot.vars.v;
  std::copy(slot.vars.b.begin(), slot.vars.b.begin() + kBGameBankSize, vars.b.begin());
  vars.f = slot.vars.f;
  vars.d = slot.vars.d;
  vars.r = slot.vars.r;
  vars.l = slot.vars.l;
  vars.s = slot.vars.s;

  // Step 6: the header strings.
  const auto& strings = slot.strings;
  for (int i = 0; i < kMaxCallDepth; ++i) {
    script.callStack[i].scriptName = strings[kSlotStringCallStack + i];
  }
  for (int i = 0; i < 15; ++i) graphics.sprites[i].stagedName = strings[kSlotStringSprites + i];
  state.message.nameString = strings[kSlotStringSpeaker];
  state.message.pageLines = SplitLines(strings[kSlotStringMessage]);
  for (int i = 0; i < 4; ++i) state.machine.names[i] = strings[kSlotStringNames + i];
  for (int i = 0; i < 5; ++i) state.save.spareNames[i] = strings[kSlotStringNames + 4 + i];
  state.save.captionText = strings[kSlotStringNames + 9];
  for (int i = 0; i < 32; ++i) graphics.objects[i].name = strings[kSlotStringObjects + i];
  state.message.customFrameName = strings[kSlotStringTextWindow];
  BacklogLists& log = state.message.backlog;
  log = BacklogLists{};
  // The backlog never holds more pages than it records; a save with a larger count (a damaged
  // header reads its zero bytes as empty entries) gives its newest pages only.
  const size_t kept = std::min(slot.backlog.size(), kBacklogLimit);
  for (auto it = slot.backlog.rbegin() + std::ptrdiff_t(slot.backlog.size() - kept);
       it != slot.backlog.rend(); ++it) {
    log.scenes.push_back(it->scene);
    log.voices.push_back(it->voice);
    log.texts.push_back(it->text);
  }

  // Step 7: the screen and the interpreter, in this order.
  ShowBackground(engine, strings[kSlotStringBackground], -1);
  ShowOverlay(engine, strings[kSlotStringOverlay], -1);
  graphics.spriteLayoutCount = vars.s[807];
  if (vars.s[807] == kFreeLayout) {
    ReplaceSprites(engine);
  } else {
    ShowSprites(engine, -1);
  }
  ReloadObjects(engine);
  const int windowMode = vars.s[803];
  vars.s[803] = -1;
  SetTextWindowMode(engine, windowMode);
  const std::string& face = strings[kSlotStringFace];
  if (!face.empty()) {
    ShowFace(engine, face, 0);
  } else {
    ShowFace(engine, "", -1);
    graphics.face.textShift = 0;
    const int pitch = state.config.Entry(17);
    vars.s[190] = pitch != 0 ? state.config.Entry(25) / pitch - 1 : 0;
  }
  Transition& transition = graphics.transition;
  if (transition.ruleMemoryImage != -1)
    engine.platform.DeleteMemoryImage(transition.ruleMemoryImage);
  transition.ruleMemoryImage = -1;
  transition.rulePictureName = strings[kSlotStringRule];
  if (!transition.rulePictureName.empty()) {
    const int image = LoadPictureEntry(state.archives, engine.platform, transition.rulePictureName);
    if (image >= 0 && engine.platform.ReadMemoryImage(image)) transition.ruleMemoryImage = image;
  }

  const int32_t callDepth = vars.s[800];
  script.callDepth = std::clamp<int32_t>(callDepth, 0, kMaxCallDepth);
  LoadScript(engine, strings[kSlotStringScript], 0);
  script.callDepth = std::clamp<int32_t>(callDepth, 0, kMaxCallDepth);
  script.blockDepth = std::clamp<int32_t>(vars.s[801], 0, kCaseDepths - 1);
  script.position[0] = vars.s[802];
  // A save made before the script was rebuilt: the stored position may now fall inside another
  // record. The line index tells; the script resumes at the next line that still exists.
  if (vars.s[850] != 0) {
    RecordHeader header;
    const auto& code = state.slots[0].code;
    const bool matches = vars.s[802] >= 0 &&
                         ReadRecordHeader(code, static_cast<size_t>(vars.s[802]), &header) &&
                         header.line == vars.s[850];
    if (!matches) SeekLine(engine, vars.s[850] + 1);
  }
  state.graphics.window.nameState = vars.s[804];
  state.modes.waitState = kWaitNone;
  state.modes.gameMode = kModeScript;
  state.modes.autoMode = 0;
  state.modes.typingState = 0;
  for (int i = 0; i < 10; ++i) {
    script.callStack[i].returnPosition = vars.s[820 + i];
    script.savedBlockDepth[i] = vars.s[830 + i];
    script.breakPosition[i] = vars.s[840 + i];
  }

  Call(state.routes.restoreSoundAfterLoad, engine, strings[kSlotStringLastVoice],
       strings[kSlotStringLoopEffect]);

  // The page on screen was shown when the game was saved, so it has been read now, even when
  // it was new then: the read colour, Ctrl, the skip button and the popup all take it so.
  if (!state.message.pageLines.empty()) vars.s[809] = 1;
  script.lastReadState = vars.s[809];
  const uint32_t colour = vars.s[809] != 0 && vars.g[54] != 0 ? 0xFFC0FFFFu : 0xFFFFFFFFu;
  const std::vector<std::string> lines = state.message.pageLines;
  RedrawPage(engine, colour, lines);
  state.message.pageLines = lines;
  if (!state.message.nameString.empty()) {
    SetSpeakerName(engine, state.message.nameString, 0xFFFFFF);
  }
  // The page on screen goes to the backlog with its speaker when it ends: the name it shows is
  // the one the save kept (a stale name belongs to a page already recorded).
  state.message.speakerName.clear();
  if (vars.s[804] == 1 && !state.message.pageLines.empty()) {
    state.message.speakerName = state.message.nameString;
  }
  state.message.textColumn = vars.s[196];
  state.message.textRow = vars.s[197];
  StartTransition(engine, 15);
}

}  // namespace

void OpenSaveFolder(Engine& engine) {
  std::vector<std::string> notes;
  RepairSaveFolder(SaveDir(engine), &notes);
  for (const std::string& note : notes) engine.reporter.Report("save folder: " + note);
  ReadSaveFile(engine, 0);
  ScanSlots(engine);
}

bool WriteSaveFile(Engine& engine, int n) {
  GameState& state = engine.state;
  BeginSave(engine);
  if (n < 0 || n > kSlotCount) return false;
  if (n == 0) return WriteGlobalFile(engine);
  if (state.vars.s[1] != 1) return false;
  if (!WriteGlobalFile(engine)) return false;
  std::vector<uint8_t> bytes;
  SlotData slot;
  if (!BuildCurrentSlot(engine, &bytes, &slot)) return false;
  std::string why;
  if (!WriteSaveBytes(SaveFilePath(SaveDir(engine), n), bytes, &why)) {
    Fail(engine, "the game cannot be saved: " + why, errno);
    return false;
  }
  NoteSlotWritten(engine, n, slot.caption);
  return true;
}

bool ReadSaveFile(Engine& engine, int n) {
  GameState& state = engine.state;
  if (n == 0) {
    ReadGlobalFile(engine);
    return true;
  }
  if (n < 1 || n > kSlotCount) return false;
  const std::string path = SaveFilePath(SaveDir(engine), n);
  const bool exists = FileExists(path);
  // The whole file is read and checked before anything changes: a damaged save is reported
  // and the game in progress goes on as it was.
  SlotData slot;
  if (exists) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadWholeFile(path, &bytes, &why, kMaxSlotFileBytes) ||
        !ParseSlotFile(bytes.data(), bytes.size(), ThumbWidth(engine), ThumbHeight(engine), &slot,
                       &why)) {
      Fail(engine, "the save in slot " + std::to_string(n) + " is damaged: " + why);
      // "セーブデータが壊れています" (the save data is damaged), with the panel's OK alone.
      AskPanel(engine, kDamagedSaveText, kPanelNoSavePage);
      return false;
    }
  }
  ClearObject(engine, -1);
  ClearSprite(engine, -1);
  if (state.modes.gameMode == kModeGallery) Call(state.routes.closeViewer, engine);
  if (!exists) return false;
  RestoreSlot(engine, slot);
  ClearPageHistory(engine);  // the pages read before the load lead elsewhere
  state.save.lastError.clear();
  return true;
}

bool SaveGameRecord(Engine& engine, std::vector<uint8_t>* bytes) {
  BeginSave(engine);
  auto& s = engine.state.vars.s;
  const auto live = s;
  SlotData slot;
  const bool built = BuildCurrentSlot(engine, bytes, &slot, false);
  s = live;
  return built;
}

bool RestoreGameRecord(Engine& engine, const std::vector<uint8_t>& bytes) {
  GameState& state = engine.state;
  SlotData slot;
  std::string why;
  if (!ParseSlotFile(bytes.data(), bytes.size(), 0, 0, &slot, &why)) {
    Fail(engine, "the saved game is damaged: " + why);
    return false;
  }
  ClearObject(engine, -1);
  ClearSprite(engine, -1);
  if (state.modes.gameMode == kModeGallery) Call(state.routes.closeViewer, engine);
  RestoreSlot(engine, slot);
  state.save.lastError.clear();
  return true;
}

bool QuickSave(Engine& engine) {
  const auto& s = engine.state.vars.s;
  BeginSave(engine);
  if (s[0] != 0 || s[1] != 1) return false;
  return WriteRing(engine, kQuickRingFirst);
}

bool QuickLoad(Engine& engine) { return ReadSaveFile(engine, kQuickRingFirst); }

bool AutoSave(Engine& engine) {
  const auto& s = engine.state.vars.s;
  BeginSave(engine);
  if (s[1] != 1 || s[0] > 0) return false;
  return WriteRing(engine, kAutoRingFirst);
}

void ScanSlots(Engine& engine) {
  SaveState& save = engine.state.save;
  for (int n = 1; n < kSlotListSize; ++n) {
    save.slotExists[n] = 0;
    save.slotCaptions[n].clear();
    if (n > kSlotCount) continue;
    const std::string path = SaveFilePath(SaveDir(engine), n);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) continue;
    uint8_t prefix[256] = {};
    const size_t got = std::fread(prefix, 1, sizeof prefix, f);
    std::fclose(f);
    save.slotExists[n] = 1;
    save.slotCaptions[n] = SlotCaptionFromPrefix(prefix, got);
  }
}

bool ReadSlotThumbnail(Engine& engine, int n) {
  if (n == 0) return false;
  GameState& state = engine.state;
  const int w = ThumbWidth(engine), h = ThumbHeight(engine);
  MemoryImage* image = engine.platform.GetMemoryImage(state.save.thumbnailImage);
  if (!image || image->width != w || image->height != h) {
    if (image) engine.platform.DeleteMemoryImage(state.save.thumbnailImage);
    state.save.thumbnailImage = engine.platform.MakeMemoryImage(std::max(w, 1), std::max(h, 1));
    image = engine.platform.GetMemoryImage(state.save.thumbnailImage);
    if (!image) return false;
  }
  std::fill(image->pixels.begin(), image->pixels.end(), 0u);
  if (n < 1 || n > kSlotCount) return false;
  const std::string path = SaveFilePath(SaveDir(engine), n);
  const size_t pixels = size_t(w) * h;
  if (FileSize(path) != static_cast<int64_t>(SlotFileSize(w, h))) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> bytes(pixels * 4);
  const bool ok = std::fseek(f, static_cast<long>(kSlotHeaderSize), SEEK_SET) == 0 &&
                  std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  if (!ok) return false;
  for (size_t i = 0; i < pixels && i < image->pixels.size(); ++i) {
    const uint8_t* p = &bytes[4 * i];
    image->pixels[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u;
  }
  return true;
}

std::string SaveFailureReason(int code) {
  switch (code) {
    case 0:
      return std::string();
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return Cp932Text("容量不足");
    case EACCES:
    case EPERM:
      return Cp932Text("書き込み権限がありません");
    case EROFS:
      return Cp932Text("読み取り専用です");
    case ENOENT:
    case ENOTDIR:
      return Cp932Text("セーブフォルダがありません");
    default:
      return Cp932Text("書き込みエラー");
  }
}

void TellSaveFailure(Engine& engine) {
  TellSaveFolderFailure(engine, Cp932Text("セーブできませんでした"));
}

void TellSaveFolderFailure(Engine& engine, const std::string& headlineCp932) {
  const SaveState& save = engine.state.save;
  if (save.lastError.empty()) return;  // refused or written: nothing to tell
  std::string text = headlineCp932;
  const std::string reason = SaveFailureReason(save.lastErrorCode);
  if (!reason.empty()) text += "\n" + reason;
  AskPanel(engine, text, kPanelNoSavePage);  // the information panel: OK alone
}

void InstallSaveRoutes(Engine& engine) {
  EngineRoutes& routes = engine.state.routes;
  // Saves made for the player tell the player when they fail; the script's own writes of the
  // global file (GAMECLR, which retries every frame) only report.
  routes.writeGlobalFile = [](Engine& e) {
    if (!WriteSaveFile(e, 0)) TellSaveFailure(e);
  };
  routes.quickSave = [](Engine& e) {
    if (QuickSave(e)) return true;
    TellSaveFailure(e);
    return false;
  };
  routes.quickLoad = [](Engine& e) { QuickLoad(e); };
  engine.state.choice.links.autoSave = [](Engine& e) {
    if (!AutoSave(e)) TellSaveFailure(e);
  };
  // The sound state a save keeps: the music number rides in S808, the rest by name.
  routes.soundNamesForSave = [](Engine& e, std::string* lastVoice, std::string* loopEffect) {
    *lastVoice = LastVoice(e);
    *loopEffect = LoopEffectName(e);
  };
  routes.restoreSoundAfterLoad = [](Engine& e, const std::string& lastVoice,
                                    const std::string& loopEffect) {
    SetLastVoice(e, lastVoice);
    RestoreSound(e, e.state.vars.s[808], loopEffect);
  };
}

}  // namespace koru
