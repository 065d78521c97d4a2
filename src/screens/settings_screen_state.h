// SettingsScreenState: the settings screen's group of GameState. The open screen's pictures,
// the hovered control, the input lock that lets the display settle after a window-mode change,
// the backup that cancel restores, and the font chooser inside the screen.
//
// Written by the settings screen (screens/settings_screen.h). Plain data only.
#pragma once

#include <array>
#include <cstdint>

namespace koru {

// Controls 0..81: a control exists when its configured rectangle does.
constexpr int kSettingsControls = 82;
// The settings that cancel puts back: G55..G99.
constexpr int kSettingsBackupFirst = 55;
constexpr int kSettingsBackupLast = 99;
// Clicks and hovering are ignored for this many frames after a window-mode change.
constexpr int kSettingsInputLockFrames = 10;

// The part of a slider under the pointer.
constexpr int kStepNone = 0;
constexpr int kStepLeft = 1;
constexpr int kStepRight = 2;

// The screen's pictures: three composites over the scene, and the slider knob.
enum SettingsPicture {
  kSettingsPicBase,
  kSettingsPicLit,
  kSettingsPicHover,
  kSettingsPicKnob,
  kSettingsPicCount
};

// Items of the font chooser's header line; names are 0..47 on the page.
constexpr int kChooserNone = -1;
constexpr int kChooserBold = 100;
constexpr int kChooserSizeNormal = 101;  // G53 = 0, 1, 2 for normal, larger, smaller
constexpr int kChooserSizeLarge = 102;
constexpr int kChooserSizeSmall = 103;
constexpr int kChooserApply = 104;
constexpr int kChooserPrevPage = 105;
constexpr int kChooserNextPage = 106;

struct FontChooserState {
  bool open = false;
  int columns = 1, rows = 0, pages = 1, page = 0;
  int x = 0, y = 0, width = 0, height = 0;  // the panel on the screen
  int selected = -1;                        // index into the installed-font list
  int hovered = kChooserNone;
  int32_t boldAtOpening = 0, sizeAtOpening = 0;  // G52, G53
  int memoryImage = -1, image = -1;
};

struct SettingsScreenState {
  bool open = false;
  int hovered = -1;  // control 0..81, -1 for none
  int stepPart = kStepNone;
  int inputLock = 0;  // frames left
  int knobWidth = 0;
  bool stepButtons = false;
  bool hoverFromLit = false;  // no hover picture: the lit one serves, drawn half transparent
  std::array<int32_t, kSettingsBackupLast - kSettingsBackupFirst + 1> backup{};
  int32_t backupWindowMode = 0;
  std::array<int, kSettingsPicCount> memoryImages{-1, -1, -1, -1};
  std::array<int, kSettingsPicCount> images{-1, -1, -1, -1};
  FontChooserState chooser;
  // While the message font is being rebuilt: glyphs done of total (total 0 when no rebuild).
  int buildDone = 0, buildTotal = 0;
  int buildCaptionImage = -1;  // the words above the progress bar, while it shows
};

}  // namespace koru
