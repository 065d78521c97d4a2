// The window backend in a real X server (run under Xvfb): frames reach the window, scaled and
// letterboxed; the menu strip takes its presses; SDL events become input state.
//
// Set KORU_SDL_SHOT=FILE.png to keep a picture of the window with its menu open.

#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/png_file.h"
#include "platform/text_encoding.h"

namespace koru {
namespace {

constexpr int kW = 320;
constexpr int kH = 240;
constexpr uint32_t kQuadrants[4] = {0xFFE03030u, 0xFF30C040u, 0xFF3050E0u, 0xFFF0E020u};

std::string Cp932(const char* utf8) {
  std::string out;
  Utf8ToCp932(utf8, &out);
  return out;
}

class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    std::unique_ptr<Backend> backend = MakeSdlBackend(&error);
    if (backend == nullptr) GTEST_SKIP() << "no display to test the window on: " << error;
    sdl = static_cast<SdlBackend*>(backend.get());
    platform = std::make_unique<Platform>(std::move(backend));
    ASSERT_EQ(platform->SetScreenMode(kW, kH, 32, 60), 0);
    platform->SetWindowTitle(Cp932("KORU テスト"));
    ASSERT_EQ(platform->InitLibrary(), 0) << sdl->LastError();
    // Out of the way of the X server's pointer, which rests in the middle of the screen.
    platform->MoveWindowTo(0, 0);
    for (int q = 0; q < 4; ++q) {
      platform->DrawRectangle(q % 2 * kW / 2, q / 2 * kH / 2, (q % 2 + 1) * kW / 2,
                              (q / 2 + 1) * kH / 2, kQuadrants[q] & 0xFFFFFF, true);
    }
    Settle();
  }

  // Runs frames until the X server has applied size changes (it does so asynchronously).
  void Settle() {
    for (int i = 0; i < 6; ++i) {
      platform->ProcessWindowMessages();
      platform->ShowBackBuffer();
    }
    platform->Input().menuPicks.clear();
  }

  // Every window pixel must be the game pixel it shows, or black outside the picture.
  void ExpectWindowShowsScreen() {
    std::vector<uint32_t> window;
    int w = 0, h = 0;
    ASSERT_TRUE(sdl->ReadWindowPixels(&window, &w, &h));
    WindowRect game = sdl->GameRect();
    const uint32_t* screen = platform->ScreenPixels();
    for (int y = sdl->MenuStripHeight(); y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        bool inside = x >= game.x && x < game.x + game.w && y >= game.y && y < game.y + game.h;
        uint32_t expected = 0xFF000000u;
        if (inside) {
          expected = screen[(y - game.y) * kH / game.h * kW + (x - game.x) * kW / game.w];
        }
        ASSERT_EQ(window[size_t(y) * w + x], expected)
            << "window pixel " << x << "," << y << " of " << w << "x" << h << ", game " << game.x
            << "," << game.y << " " << game.w << "x" << game.h;
      }
    }
  }

  void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  void PushButton(uint32_t type, int x, int y, uint8_t button = SDL_BUTTON_LEFT) {
    SDL_Event event{};
    event.type = type;
    event.button.windowID = sdl->WindowId();
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    Push(event);
  }
  // A left click at window point (x, y), handled in one pass of window messages.
  void Click(int x, int y) {
    PushButton(SDL_MOUSEBUTTONDOWN, x, y);
    PushButton(SDL_MOUSEBUTTONUP, x, y);
    ASSERT_EQ(platform->ProcessWindowMessages(), 0);
    platform->ShowBackBuffer();
  }
  WindowRect Item(int id) {
    WindowRect rect;
    EXPECT_TRUE(sdl->MenuItemRect(id, &rect)) << "menu item " << id << " not shown";
    return rect;
  }

  std::unique_ptr<Platform> platform;
  SdlBackend* sdl = nullptr;
};

TEST_F(SdlWindowTest, FramesAreShownScaledAndLetterboxed) {
  // A window of the game's size shows the frame pixel for pixel.
  WindowRect game = sdl->GameRect();
  EXPECT_EQ(game.x, 0);
  EXPECT_EQ(game.y, 0);
  EXPECT_EQ(game.w, kW);
  EXPECT_EQ(game.h, kH);
  ExpectWindowShowsScreen();

  // Twice the size: every game pixel becomes a sharp 2 x 2 block.
  platform->SetWindowScale(2.0);
  Settle();
  EXPECT_DOUBLE_EQ(platform->GetWindowScale(), 2.0);
  EXPECT_EQ(sdl->GameRect().w, 2 * kW);
  ExpectWindowShowsScreen();

  // A wide window keeps the aspect: black bars left and right, the picture centred.
  SDL_SetWindowSize(SDL_GetWindowFromID(sdl->WindowId()), 3 * kW, kH);
  Settle();
  game = sdl->GameRect();
  EXPECT_EQ(game.w, kW);
  EXPECT_EQ(game.x, kW);
  ExpectWindowShowsScreen();

  // The mouse is reported in game pixels whatever the scale.
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = sdl->WindowId();
  motion.motion.x = game.x + 30;
  motion.motion.y = 50;
  Push(motion);
  ASSERT_EQ(platform->ProcessWindowMessages(), 0);
  int x = -1, y = -1;
  platform->GetMousePosition(&x, &y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 50);
}

// The backend uploads only the boxes that changed since the last frame and skips unchanged
// frames: whatever the frames drew, the window's texture must hold the whole last frame.
TEST_F(SdlWindowTest, ChangedBoxesReachTheWindowAndUnchangedFramesKeepIt) {
  ExpectWindowShowsScreen();
  // A draw over the frame: only its box changed.
  platform->DrawRectangle(10, 10, 40, 30, 0x102030, true);
  platform->ShowBackBuffer();
  ExpectWindowShowsScreen();
  // Whole frames that differ from the last in two places, then not at all.
  for (int step = 0; step < 3; ++step) {
    platform->ClearScreen();
    for (int q = 0; q < 4; ++q) {
      platform->DrawRectangle(q % 2 * kW / 2, q / 2 * kH / 2, (q % 2 + 1) * kW / 2,
                              (q / 2 + 1) * kH / 2, kQuadrants[q] & 0xFFFFFF, true);
    }
    int shift = step == 2 ? 1 : step;
    platform->DrawRectangle(100 + 20 * shift, 50, 130 + 20 * shift, 70, 0xFFFFFF, true);
    platform->DrawRectangle(5, 200 - shift, 25, 220, 0x000000, true);
    platform->ShowBackBuffer();
    ExpectWindowShowsScreen();
  }
  platform->ShowBackBuffer();
  ExpectWindowShowsScreen();
}

TEST_F(SdlWindowTest, FullScreenScalesTheFrameToTheDesktopAndComesBack) {
  // The test's X server has no window manager, so the X window itself never takes the
  // full-screen size and an OpenGL drawable stays small; SDL's software renderer draws what the
  // backend lays out, which is what is checked here.
  platform->EndLibrary();
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  ASSERT_EQ(platform->InitLibrary(), 0) << sdl->LastError();
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
  Settle();
  int desktopW = 0, desktopH = 0;
  platform->DesktopSize(&desktopW, &desktopH);
  ASSERT_EQ(platform->ChangeWindowMode(false), 0) << sdl->LastError();
  Settle();
  // The desktop keeps its mode; the 4:3 frame fills its height (or width), bars on the rest.
  int w = 0, h = 0;
  SDL_GetWindowSize(SDL_GetWindowFromID(sdl->WindowId()), &w, &h);
  EXPECT_EQ(w, desktopW);
  EXPECT_EQ(h, desktopH);
  WindowRect game = sdl->GameRect();
  const double scale = std::min(double(desktopW) / kW, double(desktopH) / kH);
  EXPECT_EQ(game.w, int(std::lround(kW * scale)));
  EXPECT_EQ(game.x, (desktopW - game.w) / 2);
  EXPECT_EQ(game.y, (desktopH - game.h) / 2);
  ExpectWindowShowsScreen();

  // The pointer still lands on the game pixel under it.
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = sdl->WindowId();
  motion.motion.x = game.x + game.w / 2;
  motion.motion.y = game.y + game.h / 4;
  Push(motion);
  ASSERT_EQ(platform->ProcessWindowMessages(), 0);
  int x = -1, y = -1;
  platform->GetMousePosition(&x, &y);
  EXPECT_EQ(x, kW / 2);
  EXPECT_EQ(y, kH / 4);

  ASSERT_EQ(platform->ChangeWindowMode(true), 0);
  Settle();
  SDL_GetWindowSize(SDL_GetWindowFromID(sdl->WindowId()), &w, &h);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  ExpectWindowShowsScreen();
}

TEST_F(SdlWindowTest, PresentIsPacedByTheDisplay) {
  EXPECT_GT(platform->RefreshRate(), 0);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 12; ++i) platform->ShowBackBuffer();
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  double period = 1000.0 / platform->RefreshRate();
  EXPECT_GT(ms, 11 * period - 2) << "12 frames took " << ms << " ms";
}

TEST_F(SdlWindowTest, MenuStripTakesItsPresses) {
  platform->AddWindowMenuItem(1, 0, Cp932("終了"));
  platform->AddWindowMenuItem(11, 1, Cp932("タイトルへ戻る"));
  platform->AddWindowMenuItem(12, 1, Cp932("ゲーム終了"));
  platform->AddWindowMenuItem(2, 0, Cp932("セーブ"));
  platform->AddWindowMenuItem(3, 0, Cp932("ロード"));
  platform->EnableWindowMenuItem(12, false);
  platform->EnableWindowMenuItem(3, false);
  Settle();
  EXPECT_EQ(sdl->MenuStripHeight(), 20);
  // The window grew by the strip, so the picture keeps its size below it.
  WindowRect game = sdl->GameRect();
  EXPECT_EQ(game.y, 20);
  EXPECT_EQ(game.w, kW);
  EXPECT_EQ(game.h, kH);
  ExpectWindowShowsScreen();
  std::vector<uint32_t> window;
  int w = 0, h = 0;
  ASSERT_TRUE(sdl->ReadWindowPixels(&window, &w, &h));
  WindowRect exitItem = Item(1);
  int dark = 0;  // label ink in the strip
  for (int y = 0; y < 20; ++y)
    for (int x = exitItem.x; x < exitItem.x + exitItem.w; ++x)
      dark += (window[y * w + x] & 0xFF) < 0x80;
  EXPECT_GT(dark, 20) << "the label of the first item is not drawn";

  // Pointer above the picture: negative game rows; a press there is no game press.
  Click(Item(2).x + 5, 10);
  EXPECT_EQ(platform->Input().menuPicks, std::vector<int>{2});
  int x = 0, y = 0;
  platform->GetMousePosition(&x, &y);
  EXPECT_LT(y, 0);
  PushButton(SDL_MOUSEBUTTONDOWN, Item(2).x + 5, 10);
  ASSERT_EQ(platform->ProcessWindowMessages(), 0);
  EXPECT_EQ(platform->GetMouseButtons(), 0);
  PushButton(SDL_MOUSEBUTTONUP, Item(2).x + 5, 10);

  // A disabled leaf picks nothing; an item with children opens its drop-down.
  platform->Input().menuPicks.clear();
  Click(Item(3).x + 5, 10);
  EXPECT_TRUE(platform->Input().menuPicks.empty());
  Click(Item(1).x + 5, 10);
  WindowRect title = Item(11);
  WindowRect quit = Item(12);
  EXPECT_GE(title.y, 20);
  EXPECT_EQ(quit.y, title.y + title.h);
  if (const char* shot = std::getenv("KORU_SDL_SHOT")) {
    ASSERT_TRUE(sdl->ReadWindowPixels(&window, &w, &h));
    std::string error;
    EXPECT_TRUE(WritePng(shot, window.data(), w, h, false, &error)) << error;
  }
  Click(quit.x + 5, quit.y + 5);  // disabled: the drop-down stays
  EXPECT_TRUE(platform->Input().menuPicks.empty());
  EXPECT_EQ(platform->GetMouseButtons(), 0);
  Click(title.x + 5, title.y + 5);
  EXPECT_EQ(platform->Input().menuPicks, std::vector<int>{11});
  WindowRect gone;
  EXPECT_FALSE(sdl->MenuItemRect(11, &gone)) << "the drop-down closes after a pick";

  // An open drop-down swallows the press that closes it; after that the game gets presses.
  Click(Item(1).x + 5, 10);
  Click(200, 200);
  EXPECT_FALSE(sdl->MenuItemRect(11, &gone));
  PushButton(SDL_MOUSEBUTTONDOWN, 200, 200);
  ASSERT_EQ(platform->ProcessWindowMessages(), 0);
  EXPECT_EQ(platform->GetMouseButtons(), kMouseLeft);
  platform->GetMousePosition(&x, &y);
  EXPECT_EQ(x, 200 - game.x);
  EXPECT_EQ(y, 200 - game.y);

  // Hiding the menu gives the strip's rows back to the picture.
  platform->ShowWindowMenu(false);
  Settle();
  EXPECT_EQ(sdl->MenuStripHeight(), 0);
  EXPECT_EQ(sdl->GameRect().y, 0);
  EXPECT_EQ(sdl->GameRect().h, kH);
}

// A tap quicker than a frame (down and up in one pass of window messages) is still seen down by
// that frame and let go by the next, for a button as for a key.
TEST_F(SdlWindowTest, QuickTapsAreSeenForOneFrame) {
  PushButton(SDL_MOUSEBUTTONDOWN, 300, 200);
  PushButton(SDL_MOUSEBUTTONUP, 300, 200);
  SDL_Event key{};
  key.key.windowID = sdl->WindowId();
  key.key.keysym.scancode = SDL_SCANCODE_S;
  key.type = SDL_KEYDOWN;
  Push(key);
  key.type = SDL_KEYUP;
  Push(key);
  ASSERT_EQ(platform->ProcessWindowMessages(), 0);
  EXPECT_EQ(platform->GetMouseButtons() & kMouseLeft, kMouseLeft);
  EXPECT_TRUE(platform->KeyDown(key::kS));
  ASSERT_EQ(platform->ProcessWindowMessages(), 0);
  EXPECT_EQ(platform->GetMouseButtons() & kMouseLeft, 0);
  EXPECT_FALSE(platform->KeyDown(key::kS));
}

TEST_F(SdlWindowTest, KeysTextDropsFocusAndClose) {
  struct KeyCase {
    SDL_Scancode sdl;
    int code;
  };
  const KeyCase keys[] = {
      {SDL_SCANCODE_A, key::kA},
      {SDL_SCANCODE_Z, key::kZ},
      {SDL_SCANCODE_0, key::k0},
      {SDL_SCANCODE_1, key::k1},
      {SDL_SCANCODE_F1, key::kF1},
      {SDL_SCANCODE_F10, key::kF10},
      {SDL_SCANCODE_F12, key::kF12},
      {SDL_SCANCODE_RETURN, key::kReturn},
      {SDL_SCANCODE_KP_ENTER, key::kNumpadEnter},
      {SDL_SCANCODE_ESCAPE, key::kEscape},
      {SDL_SCANCODE_SPACE, key::kSpace},
      {SDL_SCANCODE_BACKSPACE, key::kBack},
      {SDL_SCANCODE_UP, key::kUp},
      {SDL_SCANCODE_PAGEDOWN, key::kPageDown},
      {SDL_SCANCODE_DELETE, key::kDelete},
      {SDL_SCANCODE_RCTRL, key::kRControl},
      {SDL_SCANCODE_LSHIFT, key::kLShift},
      {SDL_SCANCODE_RALT, key::kRAlt},
  };
  for (const KeyCase& k : keys) {
    SCOPED_TRACE(SDL_GetScancodeName(k.sdl));
    for (uint32_t type : {uint32_t(SDL_KEYDOWN), uint32_t(SDL_KEYUP)}) {
      SDL_Event event{};
      event.type = type;
      event.key.windowID = sdl->WindowId();
      event.key.keysym.scancode = k.sdl;
      Push(event);
      ASSERT_EQ(platform->ProcessWindowMessages(), 0);
      EXPECT_EQ(platform->KeyDown(k.code), type == SDL_KEYDOWN);
    }
  }

  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = sdl->WindowId();
  std::strcpy(text.text.text, "あa");
  Push(text);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -2;
  Push(wheel);
  SDL_Event drop{};
  drop.type = SDL_DROPFILE;
  drop.drop.file = SDL_strdup("/tmp/セーブ.txt");
  Push(drop);
  ASSERT_EQ(platform->ProcessWindowMessages(), 0);
  EXPECT_EQ(platform->Input().typedText, Cp932("あa"));
  EXPECT_EQ(platform->GetWheelNotches(), -2);
  ASSERT_EQ(platform->DroppedFileCount(), 1);
  EXPECT_EQ(platform->GetDroppedFile(0), Cp932("/tmp/セーブ.txt"));

  // Losing the focus lets go of held keys.
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.scancode = SDL_SCANCODE_LCTRL;
  Push(down);
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.windowID = sdl->WindowId();
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(focus);
  ASSERT_EQ(platform->ProcessWindowMessages(), 0);
  EXPECT_FALSE(platform->WindowIsActive());
  EXPECT_FALSE(platform->KeyDown(key::kLControl));
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  Push(focus);
  ASSERT_EQ(platform->ProcessWindowMessages(), 0);
  EXPECT_TRUE(platform->WindowIsActive());

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  EXPECT_EQ(platform->ProcessWindowMessages(), -1);
  EXPECT_TRUE(platform->Input().closeRequested);
  InputDevice later;
  EXPECT_FALSE(sdl->PumpEvents(later)) << "a closed window stays closed";
}

// A game controller plugged in while the window runs (SDL's virtual pad stands in for one): it
// is opened, its buttons and axes reach the input state, a tap is seen for one frame, and
// unplugging it lets everything go.
TEST_F(SdlWindowTest, AGamepadIsPluggedInReadAndUnplugged) {
  // Xvfb has no window manager to give the window the focus, and SDL holds back a pad's events
  // from a window without it.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  const int index = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  if (index < 0) GTEST_SKIP() << "no virtual pad: " << SDL_GetError();
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  ASSERT_NE(stick, nullptr) << SDL_GetError();
  const GamepadState& pad = platform->Input().pad;
  const int connections = pad.connections;
  auto pump = [&] {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(platform->ProcessWindowMessages(), 0);
  };
  pump();
  ASSERT_TRUE(pad.connected) << "SDL did not announce the virtual pad as a game controller";
  EXPECT_EQ(pad.connections, connections + 1);

  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -20000);
  pump();
  EXPECT_TRUE(pad.Held(PadButton::kA));
  EXPECT_FALSE(pad.Held(PadButton::kB));
  // A trigger's whole travel is 0..32767 (SDL maps the virtual axis's full range onto it).
  EXPECT_GT(pad.Axis(PadAxis::kTriggerRight), 30000);
  EXPECT_EQ(pad.Axis(PadAxis::kLeftX), -20000);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 0);
  pump();
  EXPECT_FALSE(pad.Held(PadButton::kA));

  // Down and up within one pass: held for that pass, let go by the next.
  SDL_Event tap{};
  tap.cbutton.which = SDL_JoystickInstanceID(stick);
  tap.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
  tap.type = SDL_CONTROLLERBUTTONDOWN;
  Push(tap);
  tap.type = SDL_CONTROLLERBUTTONUP;
  Push(tap);
  ASSERT_EQ(platform->ProcessWindowMessages(), 0);
  EXPECT_TRUE(pad.Held(PadButton::kDpadDown));
  ASSERT_EQ(platform->ProcessWindowMessages(), 0);
  EXPECT_FALSE(pad.Held(PadButton::kDpadDown));

  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(index);
  pump();
  EXPECT_FALSE(pad.connected);
  EXPECT_EQ(pad.Axis(PadAxis::kTriggerRight), 0);
}

}  // namespace
}  // namespace koru
