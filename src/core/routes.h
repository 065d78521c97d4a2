// Routing points: how input dispatch, the system menu and the script reach the screens and
// services owned by other units (sound, save files, backlog, settings, pick and status screens,
// gallery viewer, staff roll) without knowing them.
//
// Each owner fills in its own entries once, when the engine is made (its Install*Routes
// function, called from the Engine's constructor). An empty entry is an owner this engine does
// not have: input dispatch then treats the event as the table of each handler says (see
// core/input.cpp), and a service call does nothing.
//
// Written by: the owners' install functions. Read by: core/input.cpp, screens/system_menu.cpp,
// the script operations.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace koru {

class Engine;

// An item the keyboard or a gamepad can put the focus on (core/focus.h): its rectangle in game
// pixels, which the search for the nearest item in a direction measures, and the point where
// the pointer hovers it. `id` is the screen's own number for the item.
struct FocusItem {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // x2, y2 exclusive
  int pointX = 0, pointY = 0;
  int id = 0;
};

// A screen's focusable items in their Tab order, the one it opens focused on, and the one its
// hover state shows now (-1 for none).
struct FocusItems {
  std::vector<FocusItem> items;
  int start = 0;
  int current = -1;
};

// One screen's share of input dispatch and of the frame. For an overlay screen (screenOverlay
// 2..6) and for the game modes with a screen of their own (gameMode 4, 5, 7).
struct ScreenRoute {
  std::function<void(Engine&, int pressedButtons)> press;     // a new press (left or right bits)
  std::function<void(Engine&, int releasedButtons)> release;  // a button let go
  std::function<void(Engine&)> hover;                         // the pointer moved
  std::function<void(Engine&, int wheelDelta)> wheel;         // notches, positive away
  std::function<void(Engine&)> close;  // ReturnToScript closes the screen (overlays)
  std::function<void(Engine&)> step;   // the screen's own logic, once per frame
  // Keyboard and gamepad focus: the items of the screen as it stands; Left (-1) or Right (+1)
  // on the hovered item's own value (a slider, a choice group), true when it took the move.
  std::function<void(Engine&, FocusItems&)> focusItems;
  std::function<bool(Engine&, int step)> focusAdjust;
};

// screenOverlay values.
constexpr int kOverlayNone = 0;
constexpr int kOverlayWindowHidden = 1;
constexpr int kOverlayBacklog = 2;
constexpr int kOverlayPageReplay = 3;
constexpr int kOverlaySettings = 4;
constexpr int kOverlaySaveLoad = 5;
constexpr int kOverlayStatus = 6;
constexpr int kOverlayPanic = 7;

// Save/load screen modes.
constexpr int kSaveScreenSave = 0;
constexpr int kSaveScreenLoad = 1;

struct EngineRoutes {
  std::array<ScreenRoute, 8> overlays;  // by screenOverlay
  std::array<ScreenRoute, 8> modes;     // by gameMode

  // Sound.
  std::function<void(Engine&)> stopVoice;
  std::function<void(Engine&)> replayLastVoice;  // quick button 10 and the R key
  std::function<void(Engine&)> applyVolumes;     // the panic screen silences, leaving restores
  // The movie playing, if any, is stopped and its temporary file deleted. True when one was.
  std::function<bool(Engine&)> stopMovie;
  // ReturnToScript's sound reset: voice and effect stopped, music stopped, the loop effect
  // faded out and its kept name emptied.
  std::function<void(Engine&)> stopSceneSounds;

  // Save data.
  std::function<void(Engine&)> writeGlobalFile;
  // True when the quick save was written; a failed one has told the player itself.
  std::function<bool(Engine&)> quickSave;
  std::function<void(Engine&)> quickLoad;
  std::function<void(Engine&, int mode)> openSaveScreen;  // kSaveScreenSave / kSaveScreenLoad
  std::function<void(Engine&)> remakeSaveScreenImages;
  // The confirmation panel's Yes for the save screen's questions (kinds 4, 5, 7, 9).
  std::function<void(Engine&, int kind)> confirmSaveScreen;

  // Backlog.
  std::function<void(Engine&)> openBacklog;
  std::function<void(Engine&)> startPageReplay;

  // System screens.
  std::function<void(Engine&)> openSettingsScreen;
  std::function<void(Engine&)> openStatusScreen;
  std::function<void(Engine&)> closeViewer;
  std::function<void(Engine&)> endRecollection;

  // Added by the save unit: the sound state a save carries and a load brings back. The names
  // of the last voice (for the replay button) and of the looping effect, for the save header.
  std::function<void(Engine&, std::string* lastVoice, std::string* loopEffect)> soundNamesForSave;
  // After a load: the voice kept for the replay button; the music stopped and restarted from
  // S808 (PlayMusic 0, then the kept number); the looping effect started by name, or stopped
  // when the name is empty.
  std::function<void(Engine&, const std::string& lastVoice, const std::string& loopEffect)>
      restoreSoundAfterLoad;

  // Added by the backlog unit: plays a voice by name (the backlog screen's voice icons and the
  // page replay's first voice).
  std::function<void(Engine&, const std::string& name)> playVoice;

  // Added by the staff roll: while gameMode is 7 a text line (or an empty one) becomes a line
  // of the roll, and a background command changes the roll's background.
  std::function<void(Engine&, const std::string& text)> addRollLine;
  std::function<void(Engine&, const std::string& name)> setRollBackground;

  // Added by the page history: a page starts (its first line goes to typing) and is kept; the
  // J key and the middle button ask, in the page replay and the backlog screen, to return to
  // the page shown; the confirmation panel's Yes to that question returns.
  std::function<void(Engine&)> pageStarted;
  std::function<void(Engine&)> askReturnToPage;
  std::function<void(Engine&)> returnToPage;
};

// Runs a service when its owner is built; does nothing otherwise.
template <typename F, typename... Args>
void Call(const F& route, Args&&... args) {
  if (route) route(std::forward<Args>(args)...);
}

}  // namespace koru
