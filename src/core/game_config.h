// The game configuration file "_CONFIG.KRU": a fixed 2048-byte little-endian record that the
// game's author ships beside the archives. It fixes the screen size, the registry names, the
// window title and the layout of every built-in screen. Pure code: bytes in, GameConfig out, and
// back again for the author's tool.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace koru {

constexpr size_t kConfigFileSize = 2048;
constexpr int kConfigEntryCount = 172;
constexpr int kSettingsRectCount = 82;

struct ConfigRect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct GameConfig {
  // Identity strings (cp932).
  std::string fallbackKeyName;  // used when registryKeyName is empty
  std::string windowTitle;
  std::string registryKeyName;
  std::string registrySection;
  // Default character names 0..3 (entries 0..3 and 10..13 start as these).
  std::array<std::string, 4> defaultNames;
  std::array<int, 32> musicLoopStart{};  // milliseconds, for ogg music 1..32
  // The size as stored, and the game size after the preset byte (0 640x480, 1 800x600,
  // 2 1024x768, 3 1280x720, any other value keeps the stored size).
  int storedWidth = 640;
  int storedHeight = 480;
  int sizePreset = 255;
  int gameWidth = 640;
  int gameHeight = 480;
  int spriteBaselinePercent = 0;  // stored byte of entry 165
  // Numbered integer entries; entries 0..3 and 10..13 are names and stay 0 here.
  std::array<int, kConfigEntryCount> entries{};
  // Face placement (named fields without an entry number).
  int faceAlignX = 0, faceAlignY = 0, faceAnchorX = 0, faceAnchorY = 0, faceExtra = 0;
  std::array<ConfigRect, kSettingsRectCount> settingsRects{};
  std::array<std::string, 16> voiceCodes;  // character codes of settings rectangles 32..47
  std::array<int, 4> settingsGroupVariable{};
  std::array<int, 6> settingsExtras{};

  int Entry(int n) const { return n >= 0 && n < kConfigEntryCount ? entries[n] : 0; }
  // A settings rectangle counts only when all four values are above 0 (and, for 32..47, the
  // voice code is not empty).
  bool SettingsRectPresent(int n) const;

  // Named entries.
  int DefaultFontFamily() const { return entries[14]; }
  int PreferMeiryo() const { return entries[15]; }
  int FontSizeStep() const { return entries[16]; }
  int SpriteVerticalMode() const { return entries[163]; }
  int SpriteScalePercent() const { return entries[164]; }
  int SpriteBaseline() const { return entries[165]; }  // already scaled to pixels
  int SlotWidth() const { return entries[106]; }
  int SlotHeight() const { return entries[107]; }
  int SlotX() const { return entries[108]; }
  int SlotY() const { return entries[109]; }
  int SlotPitchX() const { return entries[110]; }
  int SlotPitchY() const { return entries[111]; }
  int SlotTextX() const { return entries[112]; }
  int SlotTextY() const { return entries[113]; }
  int PageTabWidth() const { return entries[114]; }
  int PageTabHeight() const { return entries[115]; }
  int PageTabX() const { return entries[116]; }
  int PageTabY() const { return entries[117]; }
  int PageTabPitchX() const { return entries[118]; }
  int PageTabPitchY() const { return entries[119]; }
  int ThumbWidth() const { return entries[120]; }
  int ThumbHeight() const { return entries[121]; }
  int ThumbX() const { return entries[122]; }
  int ThumbY() const { return entries[123]; }
  int ThumbInSlot() const { return entries[124]; }
  ConfigRect CloseRect() const { return RectAt(125); }
  ConfigRect DeleteRect() const { return RectAt(129); }
  ConfigRect CopyRect() const { return RectAt(133); }
  ConfigRect MoveRect() const { return RectAt(137); }
  ConfigRect PagePrevRect() const { return RectAt(141); }
  ConfigRect PageNextRect() const { return RectAt(145); }
  ConfigRect SaveTabRect() const { return RectAt(149); }
  ConfigRect LoadTabRect() const { return RectAt(153); }

 private:
  ConfigRect RectAt(int first) const {
    return ConfigRect{entries[first], entries[first + 1], entries[first + 2], entries[first + 3]};
  }
};

// Reads a configuration record. Refuses (false, with a one-line reason) a record shorter than
// 2048 bytes; bytes past 2048 are ignored.
bool ParseGameConfig(const uint8_t* data, size_t size, GameConfig* config, std::string* error);

// Writes a configuration record; unused ranges are zero. Strings longer than their field are
// cut on a character boundary, leaving room for the terminator.
std::vector<uint8_t> WriteGameConfig(const GameConfig& config);

// The readable form used by `koru-tool config dump` and `config make`: "key = value" lines,
// UTF-8. Reading refuses unknown keys, a key given twice and bad values with "line N: reason".
std::string GameConfigToText(const GameConfig& config);
bool GameConfigFromText(const std::string& text, GameConfig* config, std::string* error);

// Every key of the record in record order with its value as the readable form writes it
// (empty values and zero numbers included).
std::vector<std::pair<std::string, std::string>> GameConfigFields(const GameConfig& config);

}  // namespace koru
