// GameState: the one engine-wide record, made of per-subsystem groups. It lives for the whole
// run inside an Engine; nothing about it is global, so a test can build as many engines as it
// likes. Each group says which unit writes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archives.h"
#include "core/game_config.h"
#include "core/pad_state.h"
#include "core/routes.h"
#include "graphics/graphics_state.h"
#include "present/backlog_state.h"
#include "present/choice_state.h"
#include "present/glyph_font.h"
#include "present/message_state.h"
#include "save/page_history_state.h"
#include "save/save_screen_state.h"
#include "save/save_state.h"
#include "screens/kana_grid_state.h"
#include "screens/pick_screen_state.h"
#include "screens/settings_screen_state.h"
#include "screens/staff_roll_state.h"
#include "screens/status_screen_state.h"
#include "screens/system_menu_state.h"
#include "screens/viewer_state.h"
#include "script/script_slot.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace koru {

// Written by the frame loop.
struct FrameTiming {
  int32_t frameStart = 0;  // library clock (ms) at the start of the current frame
  int32_t frameCount = 0;  // +1 per outer frame
  int32_t lateFrames = 0;  // 0..8 extra 16 ms periods the last frame took
  int32_t quitRequested = 0;
};

// Written by the process entry, the settings and the window modes.
struct Display {
  int32_t desktopWidth = 0, desktopHeight = 0;
  int32_t gameWidth = 640, gameHeight = 480;
  int32_t windowWidth = 640, windowHeight = 480;
  int32_t windowMode = 0;  // registry CFG_SCR
  int32_t originX = 0, originY = 0;
  double windowExtendRate = 1.0;
  int32_t restoreSizeItemShown = 0;
  int32_t refreshRate = 60;  // as read at start-up; 0 from the system counts as 60
};

// Written by input dispatch.
struct InputState {
  int32_t mouseButtons = 0;  // 1 left, 2 right, 4 middle
  int32_t mouseX = 0, mouseY = 0;
  int32_t wheelDelta = 0;
  int32_t shiftHeld = 0, ctrlHeld = 0;
  std::array<std::array<uint8_t, 256>, 2> keyStates{};
  int32_t currentKeyState = 0;
  // Where the system last put the pointer (window pixels, before the origin): only a real
  // movement of it takes the pointer back from the keyboard or gamepad focus.
  int32_t systemMouseX = 0, systemMouseY = 0;
  // The focus (core/focus.h) has placed mouseX, mouseY; and the screen it placed them on.
  bool focusDrivesPointer = false;
  int32_t focusScreen = -1;
};

// gameMode values.
constexpr int kModeIdle = 0;
constexpr int kModeScript = 1;
constexpr int kModeChoice = 2;
constexpr int kModeClickMap = 3;
constexpr int kModePick = 4;
constexpr int kModeGallery = 5;
constexpr int kModeStaffRoll = 7;

// Who receives input and drawing, and what the script waits for.
struct Modes {
  int32_t gameMode = kModeIdle;
  int32_t screenOverlay = 0;
  int32_t previousScreenOverlay = 0;
  int32_t confirmOpen = 0;
  int32_t waitState = 0;
  int32_t busyState = 0;
  int32_t rerunInterpreter = 0;
  int32_t skipMode = 0;
  int32_t skipResume = 0;  // the skip request kept while skipping pauses at unread text
  int32_t autoMode = 0;
  int32_t autoCountdown = 0;
  int32_t waitTimer = 0;  // milliseconds
  // Waits of the message presentation that hold the interpreter: non-zero while a message is
  // still being typed out, and while the message window fades in or out.
  int32_t typingState = 0;
  int32_t windowOpenStep = 0;
  int32_t windowCloseStep = 0;
};

// waitState values.
constexpr int kWaitNone = 0;
constexpr int kWaitPageClick = 1;
constexpr int kWaitClick = 2;
constexpr int kWaitVoice = 3;
constexpr int kWaitEffect = 4;
constexpr int kWaitVoiceAndEffect = 5;

// Written at start-up.
struct Paths {
  std::string gameDirectory;
  std::string saveDirectory;
  std::string installSourceDirectory;
  std::string tempDirectory;  // ends in "/"
};

// From the configuration file and the registry.
struct Identity {
  std::string windowTitle;
  std::string registryKeyName;
  std::string registrySection;
  int32_t nameChanged = 0;  // a player name differs from its default
};

// The player's machine settings read from the registry at start-up.
struct MachineSettings {
  int32_t soundGlobal = 0;
  int32_t fullScreenWidth = 0, fullScreenHeight = 0;
  int32_t fontPrimitive = 0;
  std::string fontName;  // cp932; empty = the default font
  int32_t fontAdjust = 0;
  int32_t fontStep = 0;
  std::array<std::string, 4> names;  // character names 0..3
};

struct GameState {
  FrameTiming timing;
  Display display;
  InputState input;
  PadState pad;  // the gamepad's mapping and last reading
  Modes modes;
  Paths paths;
  Identity identity;
  MachineSettings machine;
  GameConfig config;
  ArchiveSet archives;
  std::array<ScriptSlot, kScriptSlotCount> slots;
  ScriptState script;  // slot positions, call stack, blocks, choice tables, read tracking
  Variables vars;
  std::vector<std::string> spriteSetList;
  std::vector<std::string> backgroundSetList;
  GraphicsState graphics;       // picture cache, layers, transition
  GlyphFont glyphFont;          // the system glyph font (save/load captions, panels, log windows)
  ChoiceState choice;           // choices, click maps, the item under the mouse
  MessageState message;         // message text, speaker name, backlog records, window parts
  SaveState save;               // the slot list, the thumbnail, the caption text
  SaveScreenState saveScreen;   // the save/load screen
  BacklogScreen backlogScreen;  // the backlog screen and the page replay
  PageHistory pageHistory;      // the pages the player can return to
  EngineRoutes routes;          // the screens and services of other units (core/routes.h)
  SystemMenuState menu;         // the popup, the command bar and the confirmation panel
  KanaGridState kanaGrid;       // the hero-name entry's kana grid for the gamepad
  StaffRollState roll;          // the staff roll (gameMode 7)
  // The pick screens (gameMode 4) and the status screen (screenOverlay 6).
  PickScreenState pick;
  StatusScreenState status;
  SettingsScreenState settingsScreen;  // the settings screen and its font chooser
  ViewerState viewer;                  // the gallery viewer and the return from a recollection
  uint32_t randomSeed = 0;
};

// lateFrames from the time one frame took: 0 under 16 ms, else whole 16 ms periods, and 0 again
// when that exceeds 8 (a frame of 144 ms or more counts as on time rather than being caught up).
int LateFramesFor(int32_t elapsedMilliseconds);

}  // namespace koru
