// The system menu and the window modes: greying by SAVECTRL in the three menus, the right click
// and the popup, the recollection's items, the "saved" notice's frames, the hero-name entry, the
// window-scale item, dropped script files, WEB's address check, the frames and hover fills of
// the menu's own pictures, and the mode switches (W among them) with their stored setting.
#include "screens/system_menu.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../present/choice_fixture.h"
#include "graphics/blend.h"
#include "graphics/layers.h"
#include "platform/text_encoding.h"
#include "screens/window_modes.h"
#include "script/opcodes.h"

namespace koru {
namespace {

using choice_test::ChoiceGame;
using script_test::ScriptBuilder;
using script_test::U16;

bool MenuEnabled(const Platform& platform, int id) {
  for (const MenuItem& item : platform.Menu().items) {
    if (item.id == id) return item.enabled;
  }
  return false;
}
bool MenuHas(const Platform& platform, int id) {
  for (const MenuItem& item : platform.Menu().items) {
    if (item.id == id) return true;
  }
  return false;
}
HeadlessBackend& Backend(ChoiceGame& game) {
  return static_cast<HeadlessBackend&>(game.platform.backend());
}
int StoredMode(ChoiceGame& game) {
  const Identity& id = game.engine.state.identity;
  return game.engine.registry.ReadInt("Software\\" + id.registryKeyName, id.registrySection,
                                      "CFG_SCR", -1);
}

TEST(SystemMenuTest, SaveControlGreysTheThreeMenus) {
  const struct {
    int s0;
    bool popupSave, popupLoad;              // "Ｑセーブ", "Ｑロード"
    bool barSave, barLoad, barSettings;     // command bar
    bool menuSave, menuLoad, menuSettings;  // window menu ("終了" follows "設定")
  } cases[] = {
      {0, true, true, true, true, true, true, true, true},
      {1, false, true, false, true, true, false, true, true},
      {2, false, false, false, false, true, false, false, true},
      {3, false, false, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    ChoiceGame game({}, {});
    Engine& engine = game.engine;
    engine.state.vars.s[0] = c.s0;
    BuildWindowMenu(engine, true);
    EXPECT_EQ(MenuEnabled(game.platform, kMenuSave), c.menuSave) << c.s0;
    EXPECT_EQ(MenuEnabled(game.platform, kMenuLoad), c.menuLoad) << c.s0;
    EXPECT_EQ(MenuEnabled(game.platform, kMenuSettings), c.menuSettings) << c.s0;
    EXPECT_EQ(MenuEnabled(game.platform, kMenuQuit), c.menuSettings) << c.s0;
    OpenPopup(engine, kPopupMenu);
    const PopupState& popup = engine.state.menu.popup;
    EXPECT_EQ(popup.enabled[4], c.popupSave) << c.s0;
    EXPECT_EQ(popup.enabled[5], c.popupLoad) << c.s0;
    OpenPopup(engine, kPopupCommandBar);
    EXPECT_EQ(popup.enabled[2], c.barSave) << c.s0;
    EXPECT_EQ(popup.enabled[3], c.barLoad) << c.s0;
    EXPECT_EQ(popup.enabled[4], c.barSettings) << c.s0;
    EXPECT_TRUE(popup.enabled[0] && popup.enabled[1] && popup.enabled[5]) << c.s0;
  }
  // An open overlay screen greys them whatever S0 says.
  ChoiceGame game({}, {});
  BuildWindowMenu(game.engine, true);
  game.engine.state.modes.screenOverlay = kOverlayStatus;
  RefreshWindowMenu(game.engine, 0);
  EXPECT_FALSE(MenuEnabled(game.platform, kMenuLoad));
}

TEST(SystemMenuTest, ARightClickOpensThePopupOnlyInARunningGame) {
  ChoiceGame game({}, {});
  Engine& engine = game.engine;
  GameState& state = engine.state;
  state.modes.gameMode = kModeScript;
  state.modes.waitState = kWaitPageClick;

  // No game running (S1 0): the menu does not take the click and the story's logic goes on.
  state.vars.s[1] = 0;
  game.MoveMouse(100, 100);
  game.Buttons(kMouseRight);
  EXPECT_FALSE(InputStep(engine));
  EXPECT_EQ(state.menu.popup.kind, kPopupNone);
  game.Buttons(0);
  InputStep(engine);

  // A running game: the popup opens at the pointer, kept inside the screen.
  state.vars.s[1] = 1;
  game.MoveMouse(600, 470);
  game.Buttons(kMouseRight);
  EXPECT_TRUE(InputStep(engine));
  EXPECT_EQ(state.menu.popup.kind, kPopupMenu);
  EXPECT_EQ(state.menu.popup.x, 640 - 80);
  EXPECT_EQ(state.menu.popup.y, 480 - 122);
  game.Buttons(0);
  InputStep(engine);

  // "スキップ" is greyed on an unread line and does not light up; "オート" does, and a click runs
  // it and closes the popup.
  game.MoveMouse(570, 358 + 25);
  InputStep(engine);
  EXPECT_EQ(state.menu.popup.hovered, 0);
  game.MoveMouse(570, 358 + 45);
  InputStep(engine);
  EXPECT_EQ(state.menu.popup.hovered, 3);
  game.Buttons(kMouseLeft);
  EXPECT_TRUE(InputStep(engine));
  EXPECT_EQ(state.menu.popup.kind, kPopupNone);
  EXPECT_NE(state.modes.autoMode, 0);
  EXPECT_EQ(state.modes.waitState, kWaitPageClick) << "the click went to the menu only";

  // G66 3: the right click toggles auto mode instead.
  game.Buttons(0);
  InputStep(engine);
  state.vars.g[66] = 3;
  game.Buttons(kMouseRight);
  EXPECT_TRUE(InputStep(engine));
  EXPECT_EQ(state.modes.autoMode, 0);
  EXPECT_EQ(state.menu.popup.kind, kPopupNone);
}

TEST(SystemMenuTest, ARecollectionEndsThroughTheCommandBarAndTheMenu) {
  ChoiceGame game({}, {});
  Engine& engine = game.engine;
  GameState& state = engine.state;
  state.modes.gameMode = kModeScript;
  state.vars.s[1] = 2;
  BuildWindowMenu(engine, true);
  EXPECT_TRUE(MenuHas(game.platform, kMenuEndRecollection));

  // In a covering mode the top edge brings the command bar; its second item ends the replay.
  state.display.windowMode = 3;
  game.MoveMouse(130, 5);
  InputStep(engine);
  ASSERT_EQ(state.menu.popup.kind, kPopupCommandBar);
  game.MoveMouse(131, 5);
  InputStep(engine);
  EXPECT_EQ(state.menu.popup.hovered, 2);
  game.Buttons(kMouseLeft);
  EXPECT_TRUE(InputStep(engine));
  EXPECT_EQ(state.modes.confirmOpen, kPanelEndRecollection);
  EXPECT_EQ(state.menu.panel.text, PanelText(kPanelEndRecollection));
  ClosePanel(engine);

  // The window menu's "回想終了" asks the same; it goes once the replay is over.
  game.Buttons(0);
  game.platform.Input().menuPicks.push_back(kMenuEndRecollection);
  EXPECT_TRUE(InputStep(engine));
  EXPECT_EQ(state.modes.confirmOpen, kPanelEndRecollection);
  state.vars.s[1] = 1;
  RefreshWindowMenu(engine, 0);
  EXPECT_FALSE(MenuHas(game.platform, kMenuEndRecollection));
}

TEST(SystemMenuTest, TheSavedNoticeShowsForThirtyOneFramesAndAClickEndsItEarly) {
  ChoiceGame game({}, {});
  Engine& engine = game.engine;
  AskPanel(engine, PanelText(kPanelSavedNotice), kPanelSavedNotice);
  const PanelState& panel = engine.state.menu.panel;
  const int x = panel.x + 5;
  const int y = panel.y + 5;
  std::vector<uint32_t> seen;
  int frames = 0;
  while (engine.state.modes.confirmOpen != 0 && frames < 100) {
    game.Frame();
    ++frames;
    seen.push_back(game.Pixel(x, y));
  }
  EXPECT_EQ(frames, 32);
  // Fading in over seven frames, steady from the 8th to the 23rd, fading out, gone at the 32nd.
  EXPECT_NE(seen[0], seen[7]);
  EXPECT_EQ(seen[7], seen[22]);
  EXPECT_NE(seen[22], seen[30]);
  EXPECT_EQ(seen[31], 0u);

  AskPanel(engine, PanelText(kPanelSavedNotice), kPanelSavedNotice);
  game.Frames(3);
  game.Buttons(kMouseRight);  // a cancel click
  game.engine.state.vars.s[1] = 0;
  game.Frame();
  EXPECT_EQ(engine.state.modes.confirmOpen, 0);
}

TEST(SystemMenuTest, TheHeroNameTakesDoubleByteCharactersOnly) {
  ChoiceGame game({}, {});
  Engine& engine = game.engine;
  GameState& state = engine.state;
  state.config.defaultNames[0] = Cp932Text("陽向");
  const struct {
    const char* typed;
    bool accepted;
    const char* name;
    int changed;
  } cases[] = {
      {"花子", true, "花子", 1}, {"", true, "陽向", 0},
      {"陽向", true, "陽向", 0}, {"A花", false, "", 0},
      {"花a", false, "", 0},     {"ｱｲ", false, "", 0},  // half-width kana are single bytes
  };
  for (const auto& c : cases) {
    state.machine.names[0] = Cp932Text("前");
    EXPECT_EQ(AcceptHeroName(engine, Cp932Text(c.typed)), c.accepted) << c.typed;
    if (!c.accepted) continue;
    EXPECT_EQ(state.machine.names[0], Cp932Text(c.name)) << c.typed;
    EXPECT_EQ(state.vars.s[6], c.changed) << c.typed;
    EXPECT_EQ(state.identity.nameChanged, c.changed) << c.typed;
  }
}

TEST(SystemMenuTest, TheHeroNamePanelStartsAgainAfterARefusedName) {
  std::vector<ScriptedEvent> events;
  std::string error;
  ASSERT_TRUE(
      ParseInputScript("1 type ab\n"
                       "2 key RETURN    # refused: a fresh, empty input\n"
                       "5 type 花子\n"
                       "6 key RETURN    # accepted\n",
                       &events, &error))
      << error;
  ChoiceGame game({}, {}, events);
  GameState& state = game.engine.state;
  AskPanel(game.engine, PanelText(kPanelHeroName), kPanelHeroName);
  game.Frames(4);
  EXPECT_EQ(state.modes.confirmOpen, kPanelHeroName);
  EXPECT_EQ(game.platform.GetTextInputText(state.menu.panel.textInput), "");
  game.Frames(4);
  EXPECT_EQ(state.modes.confirmOpen, 0);
  EXPECT_EQ(state.machine.names[0], Cp932Text("花子"));
  EXPECT_EQ(state.vars.s[6], 1);
}

TEST(SystemMenuTest, KeysNeedARunningGameAndWSwitchesModes) {
  ChoiceGame game({}, {});
  Engine& engine = game.engine;
  GameState& state = engine.state;
  state.modes.gameMode = kModeScript;
  state.display.desktopWidth = 1920;
  state.display.desktopHeight = 1080;
  state.vars.s[1] = 0;
  game.Key(key::kUp, true);
  EXPECT_FALSE(InputStep(engine)) << "Up does nothing outside a running game";
  game.Key(key::kUp, false);
  InputStep(engine);

  game.Key(key::kW, true);
  EXPECT_TRUE(InputStep(engine));
  EXPECT_EQ(state.display.windowMode, 3);
  EXPECT_EQ(StoredMode(game), 3);
  EXPECT_EQ(Backend(game).FrameStyle(), 4);
  game.Key(key::kW, false);
  InputStep(engine);
  game.Key(key::kW, true);
  EXPECT_TRUE(InputStep(engine));
  EXPECT_EQ(state.display.windowMode, 0);
  EXPECT_EQ(StoredMode(game), 0);
  EXPECT_TRUE(MenuHas(game.platform, kMenuMaximise));
}

// W leaves every full-screen mode for the window, whichever way it was entered (W and
// "最大化" give the covering window 3, the settings full screen 1 or 2), and enters the covering
// window from the window.
TEST(SystemMenuTest, WLeavesAnyFullScreenModeForTheWindow) {
  const struct { int from, to; } cases[] = {{0, 3}, {3, 0}, {1, 0}, {2, 0}};
  for (const auto& c : cases) {
    ChoiceGame game({}, {});
    Engine& engine = game.engine;
    Display& display = engine.state.display;
    display.desktopWidth = 1920;
    display.desktopHeight = 1080;
    engine.state.machine.fullScreenWidth = 640;
    engine.state.machine.fullScreenHeight = 480;
    engine.state.modes.gameMode = kModeScript;
    BuildWindowMenu(engine, true);
    ASSERT_EQ(SetWindowMode(engine, c.from), 0) << c.from;
    ASSERT_EQ(display.windowMode, c.from);
    game.Key(key::kW, true);
    EXPECT_TRUE(InputStep(engine));
    EXPECT_EQ(display.windowMode, c.to) << "from " << c.from;
    EXPECT_EQ(StoredMode(game), c.to) << "from " << c.from;
    EXPECT_EQ(Backend(game).Fullscreen(), false) << "from " << c.from;
    EXPECT_EQ(MenuHas(game.platform, kMenuMaximise), c.to == 0) << "from " << c.from;
  }
}

// The frames the menu draws around its own pictures close on all four sides (the popup's black
// one, the built-in panel's and its buttons' white ones), and a hovered row or cell is filled to
// its last column and row, inside the popup's frame.
TEST(SystemMenuTest, FramesAndHoverFillsReachTheLastColumnAndRow) {
  ChoiceGame game({}, {});
  Engine& engine = game.engine;
  GameState& state = engine.state;
  Platform& platform = game.platform;
  // The border pixels of a memory image that are not `colour`.
  auto gaps = [&](int image) {
    const MemoryImage* m = platform.GetMemoryImage(image);
    if (m == nullptr) return -1;
    const uint32_t colour = m->pixels[0];
    int count = 0;
    for (int x = 0; x < m->width; ++x) {
      count += GetMemoryImagePixel(*m, x, 0) != colour;
      count += GetMemoryImagePixel(*m, x, m->height - 1) != colour;
    }
    for (int y = 0; y < m->height; ++y) {
      count += GetMemoryImagePixel(*m, 0, y) != colour;
      count += GetMemoryImagePixel(*m, m->width - 1, y) != colour;
    }
    return count;
  };

  state.input.mouseX = state.input.mouseY = 0;
  OpenPopup(engine, kPopupMenu);
  const PopupState& popup = state.menu.popup;
  EXPECT_EQ(platform.GetMemoryImage(popup.memoryImage)->pixels[0], 0xFF000000u);
  EXPECT_EQ(gaps(popup.memoryImage), 0) << "popup";
  // Each row: the pointer, the pixels the hover fills (the item's last column and row), the
  // frame pixels beside them that stay black.
  const struct {
    int kind, x, y;
    int filledX, filledY;
    int outsideX, outsideY;
    uint32_t fill;
  } hovers[] = {
      {kPopupMenu, 10, 105, 78, 120, 79, 120, 0xFF3030FFu},       // "Ｑロード", row 5
      {kPopupMenu, 10, 5, 78, 20, 78, 21, 0xFF3030FFu},           // "窓消", row 0
      {kPopupCommandBar, 485, 5, 599, 23, 600, 23, 0xFF3030C0u},  // "設定", cell 4
  };
  for (const auto& h : hovers) {
    if (h.kind != popup.kind) OpenPopup(engine, h.kind);
    state.input.mouseX = h.x;
    state.input.mouseY = h.y;
    UpdatePopupHover(engine);
    ASSERT_NE(popup.hovered, 0) << h.x << "," << h.y;
    const MemoryImage& m = *platform.GetMemoryImage(popup.memoryImage);
    EXPECT_EQ(GetMemoryImagePixel(m, h.filledX, h.filledY), h.fill) << h.x << "," << h.y;
    EXPECT_NE(GetMemoryImagePixel(m, h.outsideX, h.outsideY), h.fill) << h.x << "," << h.y;
    if (h.kind == kPopupMenu) {
      EXPECT_EQ(gaps(popup.memoryImage), 0);
    }
  }
  ClosePopup(engine);

  // Without the panel's pictures the built-in panel and buttons serve.
  AskPanel(engine, PanelText(kPanelQuit), kPanelQuit);
  for (int picture : {kPanelBack, kPanelYes, kPanelYes + 1, kPanelNo, kPanelOk}) {
    const int image = state.menu.panel.pictures[size_t(picture)].memoryImage;
    ASSERT_NE(platform.GetMemoryImage(image), nullptr) << picture;
    EXPECT_EQ(platform.GetMemoryImage(image)->pixels[0], 0xFFFFFFFFu) << picture;
    EXPECT_EQ(gaps(image), 0) << picture;
  }
}

// "タイトルへ戻る" answered yes after the story stopped (an END with nothing to return to): a
// game with a title script goes there; one without says so and starts over from _start, with a
// new game's variables and an empty screen, instead of leaving the player on a stopped scene.
TEST(SystemMenuTest, TheTitleReturnStartsTheTitleScriptOrElseTheGameAnew) {
  using choice_test::Set;
  using choice_test::Solid;
  for (bool withTitle : {true, false}) {
    ScriptBuilder main, start, title;
    main.Assign(Set(1, 5));
    main.Add(kOpEnd);  // the script stops
    start.Assign(Set(2, 1));
    start.Add(kOpWhipper);
    title.Assign(Set(3, 1));
    title.Add(kOpWhipper);
    std::vector<std::pair<std::string, ScriptBuilder>> scripts = {{"MAIN", main},
                                                                  {"_start", start}};
    if (withTitle) scripts.push_back({"STITLE", title});
    ChoiceGame game({Solid("BG", 640, 480, 0xFFFF0000)}, scripts);
    Engine& engine = game.engine;
    GameState& state = engine.state;
    game.Start();
    ShowBackground(engine, "BG", -1);
    game.Frames(2);
    ASSERT_EQ(state.modes.gameMode, kModeIdle) << withTitle;
    ASSERT_EQ(game.Pixel(10, 10), 0xFF0000u);

    game.platform.Input().menuPicks.push_back(kMenuTitle);
    EXPECT_TRUE(InputStep(engine));
    ASSERT_EQ(state.modes.confirmOpen, kPanelTitle);
    state.menu.panel.hovered = 1;  // yes
    ClickPanel(engine, kMouseLeft);
    EXPECT_EQ(state.modes.confirmOpen, 0);
    EXPECT_EQ(state.vars.s[1], 0);
    game.Frames(2);
    EXPECT_EQ(state.modes.gameMode, kModeScript) << withTitle;
    EXPECT_EQ(state.slots[0].name, withTitle ? "STITLE" : "_START");
    EXPECT_EQ(game.V(3), withTitle ? 1 : 0);
    EXPECT_EQ(game.V(2), withTitle ? 0 : 1);
    EXPECT_EQ(game.V(1), withTitle ? 5 : 0) << "a new game's variables only when starting over";
    EXPECT_EQ(game.Reported("_start"), !withTitle);
    EXPECT_EQ(game.Pixel(10, 10), withTitle ? 0xFF0000u : 0u);
  }
}

// The cleared game holds on its GAMECLR record with an empty scene: a click there goes to the
// title script (a game without one starts anew), while the hold itself waits for nothing else.
TEST(SystemMenuTest, AClickOnTheClearedGameGoesToTheTitle) {
  using choice_test::Set;
  for (bool withTitle : {true, false}) {
    ScriptBuilder main, start, title;
    main.Assign(Set(1, 5));
    main.Add(kOpGameClr);
    start.Assign(Set(2, 1));
    start.Add(kOpWhipper);
    title.Assign(Set(3, 1));
    title.Add(kOpWhipper);
    std::vector<std::pair<std::string, ScriptBuilder>> scripts = {{"MAIN", main},
                                                                  {"_start", start}};
    if (withTitle) scripts.push_back({"STITLE", title});
    ChoiceGame game({}, scripts);
    Engine& engine = game.engine;
    GameState& state = engine.state;
    game.Start();
    game.Frames(5);
    ASSERT_TRUE(HeldOnGameClear(state)) << withTitle;
    ASSERT_EQ(game.V(1), 5);

    game.Click(100, 100);
    game.Frames(2);
    EXPECT_FALSE(HeldOnGameClear(state)) << withTitle;
    EXPECT_EQ(state.slots[0].name, withTitle ? "STITLE" : "_START");
    EXPECT_EQ(game.V(3), withTitle ? 1 : 0);
    EXPECT_EQ(game.V(2), withTitle ? 0 : 1);
    EXPECT_EQ(state.vars.s[1], 0) << "the title is outside a running game";
  }
}

// W while the story has stopped: the window-mode switch rebuilds every drawable image, and the
// scene left on screen must come back with them rather than turn black.
TEST(SystemMenuTest, AStoppedStoryKeepsItsPictureThroughAWindowModeSwitch) {
  using choice_test::Solid;
  ScriptBuilder main;
  main.Add(kOpEnd);
  ChoiceGame game({Solid("BG", 640, 480, 0xFF00FF00)}, {{"MAIN", main}});
  Engine& engine = game.engine;
  GameState& state = engine.state;
  state.display.desktopWidth = 640;
  state.display.desktopHeight = 480;
  game.Start();
  ShowBackground(engine, "BG", -1);
  game.Frames(2);
  ASSERT_EQ(state.modes.gameMode, kModeIdle);
  for (int mode : {3, 0}) {
    game.Key(key::kW, true);
    game.Frame();
    game.Key(key::kW, false);
    game.Frame();
    EXPECT_EQ(state.display.windowMode, mode);
    EXPECT_EQ(game.Pixel(state.display.originX + 10, state.display.originY + 10), 0x00FF00u)
        << "window mode " << mode;
  }
}

TEST(SystemMenuTest, AScaledWindowOffersStandardSizeOnce) {
  ChoiceGame game({}, {});
  Engine& engine = game.engine;
  BuildWindowMenu(engine, true);
  Backend(game).SetWindowScale(1.5);
  InputStep(engine);
  InputStep(engine);
  int items = 0;
  for (const MenuItem& item : game.platform.Menu().items) items += item.id == kMenuStandardSize;
  EXPECT_EQ(items, 1);
  EXPECT_DOUBLE_EQ(engine.state.display.windowExtendRate, 1.5);

  game.platform.Input().menuPicks.push_back(kMenuStandardSize);
  InputStep(engine);
  EXPECT_FALSE(MenuHas(game.platform, kMenuStandardSize));
  EXPECT_DOUBLE_EQ(Backend(game).WindowScale(), 1.0);
  EXPECT_DOUBLE_EQ(engine.state.display.windowExtendRate, 1.0);
  EXPECT_EQ(engine.state.display.restoreSizeItemShown, 0);
}

TEST(SystemMenuTest, ADroppedFileStartsTheScriptOfItsName) {
  ScriptBuilder intro;
  intro.Add(kOpWhipper);
  ScriptBuilder main;
  main.Add(kOpWhipper);
  ChoiceGame game({}, {{"MAIN", main}, {"INTRO", intro}});
  game.Start();
  char pattern[] = "/tmp/koru-drop-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string path = dir + "/intro.txt";
  std::ofstream(path) << "anything";
  game.platform.Input().droppedFiles.push_back(path);
  EXPECT_TRUE(InputStep(game.engine));
  EXPECT_EQ(game.engine.state.slots[0].name, "INTRO");
  EXPECT_EQ(game.platform.DroppedFileCount(), 0);
  std::filesystem::remove_all(dir);
}

TEST(SystemMenuTest, WebOpensOnlyWebAndMailAddressesAsOneArgument) {
  const struct {
    const char* address;
    bool opened;
  } cases[] = {
      {"https://example.org/a?b=1;c=$(x)", true},
      {"HTTP://example.org", true},
      {"mailto:someone@example.org", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https:", false},
      {"-https://example.org", false},
      {"https://example.org/\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    ScriptBuilder main;
    main.Add(kOpWeb, U16(main.Text(c.address)));
    main.Add(kOpWhipper);
    ChoiceGame game({}, {{"MAIN", main}});
    game.engine.state.display.windowMode = 0;
    game.Start();
    game.Frame();
    const auto& opened = Backend(game).OpenedAddresses();
    if (c.opened) {
      ASSERT_EQ(opened.size(), 1u) << c.address;
      EXPECT_EQ(opened[0], c.address);
    } else {
      EXPECT_TRUE(opened.empty()) << c.address;
      EXPECT_TRUE(game.Reported("was not opened")) << c.address;
    }
  }
}

TEST(WindowModesTest, FullScreenSizesFollowTheDesktopShape) {
  const std::vector<DisplayMode> modes = {
      {640, 480, 32}, {800, 600, 32}, {854, 480, 16}, {1280, 720, 32}, {1920, 1080, 32}};
  const struct {
    int gameWidth, gameHeight, desktopWidth, desktopHeight;
    bool found;
    int width, height;
  } cases[] = {
      {640, 480, 1024, 768, true, 640, 480},     // same shape: the game's own size
      {640, 480, 1920, 1080, true, 854, 480},    // widened to 16:9, found at 16 bits
      {1280, 720, 1920, 1080, true, 1280, 720},  // exact
      {1000, 700, 1000, 700, true, 1280, 720},   // none exact: the smallest at most twice
      {3000, 2000, 3000, 2000, false, 0, 0},     // nothing large enough
  };
  for (const auto& c : cases) {
    int w = 0;
    int h = 0;
    EXPECT_EQ(ChooseFullScreenSize(c.gameWidth, c.gameHeight, c.desktopWidth, c.desktopHeight,
                                   modes, &w, &h),
              c.found)
        << c.gameWidth << "x" << c.gameHeight;
    if (!c.found) continue;
    EXPECT_EQ(w, c.width) << c.gameWidth << "x" << c.gameHeight;
    EXPECT_EQ(h, c.height) << c.gameWidth << "x" << c.gameHeight;
  }
}

TEST(WindowModesTest, CoveringAndFullScreenModesPlaceTheGameAndComeBack) {
  HeadlessOptions desktop;
  desktop.desktopWidth = 1920;
  desktop.desktopHeight = 1080;
  desktop.workAreaHeight = 500;  // lower than the game and its frame
  ChoiceGame game({}, {}, {}, desktop);
  Engine& engine = game.engine;
  Display& display = engine.state.display;
  display.desktopWidth = 1920;
  display.desktopHeight = 1080;
  BuildWindowMenu(engine, true);

  // A 4:3 game on a 16:9 desktop: the covering window is widened and the game centred in it.
  EXPECT_EQ(SetWindowMode(engine, 3), 0);
  EXPECT_EQ(display.windowWidth, 853);
  EXPECT_EQ(display.windowHeight, 480);
  EXPECT_EQ(display.originX, 106);
  EXPECT_EQ(game.platform.ScreenWidth(), 853);
  EXPECT_NEAR(display.windowExtendRate, 1920.0 / 853, 1e-9);
  EXPECT_TRUE(game.platform.Menu().items.empty());
  EXPECT_EQ(StoredMode(game), 3);
  // The pointer in the back buffer maps to the game through the origin.
  game.MoveMouse(106 + 10, 20);
  InputStep(engine);
  EXPECT_EQ(engine.state.input.mouseX, 10);

  // Back to a window on a low work area: a smaller window, and "標準サイズ" in the menu.
  EXPECT_EQ(SetWindowMode(engine, 0), 0);
  EXPECT_EQ(display.windowWidth, 640);
  EXPECT_EQ(display.originX, 0);
  EXPECT_NEAR(display.windowExtendRate, 500.0 / 544, 1e-9);
  EXPECT_TRUE(MenuHas(game.platform, kMenuStandardSize));

  // Full screen (the size the settings give, the game's by default) and back.
  engine.state.machine.fullScreenWidth = 640;
  engine.state.machine.fullScreenHeight = 480;
  EXPECT_EQ(SetWindowMode(engine, 1), 0);
  EXPECT_TRUE(Backend(game).Fullscreen());
  EXPECT_EQ(StoredMode(game), 1);
  EXPECT_EQ(SetWindowMode(engine, 0), 0);
  EXPECT_FALSE(Backend(game).Fullscreen());
  EXPECT_EQ(StoredMode(game), 0);

  // On a desktop of the game's own size full screen is the covering window.
  display.desktopWidth = 640;
  display.desktopHeight = 480;
  EXPECT_EQ(SetWindowMode(engine, 2), 0);
  EXPECT_EQ(display.windowMode, 3);
}

}  // namespace
}  // namespace koru
