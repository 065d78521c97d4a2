// [SECTION] Pictures
// [SECTION] Window modes and fades
// [SECTION] Quick buttons
// [SECTION] Button actions
#include "present/message_window.h"

#include <algorithm>
#include <cstdio>

#include "archive/archives.h"
#include "graphics/picture_cache.h"
#include "graphics/picture_names.h"
#include "platform/files.h"
#include "present/choices.h"
#include "present/message_text.h"
#include "screens/system_menu.h"

namespace koru {
namespace {

// Returns a reference into vars.s, so callers both read and write script variables through it; n
// is used directly as the index.
int32_t& S(Engine& engine, int n) { return engine.state.vars.s[static_cast<size_t>(n)]; }

constexpr int kSkipButton = 1;
constexpr int kAutoButton = 4;
// Button n's x comes from configuration entry 52 + n - 1 and its y from entry 68 + n - 1; button
// 3, for example, reads entries 54 and 70.
constexpr int kFirstButtonXEntry = 52;
constexpr int kFirstButtonYEntry = 68;

// [SECTION] Pictures

// Loads the frame picture `name` into the window images; its size places the face.
void LoadFrame(Engine& engine, const std::string& name, bool reportMissing) {
  WindowImages& window = engine.state.graphics.window;
  // The old frame is released before loading, so a missing picture leaves no frame rather than the
  // previous one.
  ReleaseImage(engine.platform, &window.windowImage);
  ReleaseMemoryImage(engine.platform, &window.windowMemoryImage);
  window.windowMemoryImage = LoadOwnedPicture(engine, name);
  // On a failed load this returns before entries 21 and 22 are written, so they keep the previous
  // frame's size.
  if (window.windowMemoryImage == -1) {
    if (reportMissing && !name.empty()) {
      engine.reporter.ScriptError(kRunTimeError, "GRA:" + name + kMissingSuffix);
    }
    return;
  }
  int width = 0;
  int height = 0;
  engine.platform.GetMemoryImageSize(window.windowMemoryImage, &width, &height);
  // Entries 21 and 22 take the frame's width and height, which is what places the face.
  engine.state.config.entries[21] = width;
  engine.state.config.entries[22] = height;
  window.windowImage = engine.platform.ImageFromMemoryImage(window.windowMemoryImage);
}

// The text layer, made anew at S188 x S189 and cleared.
void MakeTextLayer(Engine& engine) {
  WindowImages& window = engine.state.graphics.window;
  // The old layer is released first, so a layer of the previous size never lingers beside the new
  // one.
  ReleaseImage(engine.platform, &window.textImage);
  ReleaseMemoryImage(engine.platform, &window.textMemoryImage);
  const int width = S(engine, 188);
  const int height = S(engine, 189);
  window.textMemoryImage = engine.platform.MakeMemoryImage(width, height);
  // The layer is marked dirty even when it could not be made.
  window.textDirty = 1;
  // A game without a text layer (a zero size) simply draws no text; only a size that cannot be
  // made is worth a report.
  if (window.textMemoryImage == -1 && width != 0 && height != 0) {
    engine.reporter.ScriptError(kRunTimeError, "the text layer of " + std::to_string(width) +
                                                   " x " + std::to_string(height) +
                                                   " cannot be made; text is not drawn");
  }
}

// The window geometry of one mode, and the frame and text layer that go with it.
void ApplyWindowMode(Engine& engine, int mode) {
  const GameConfig& config = engine.state.config;
  // set copies configuration entry `entry` into script variable `variable`.
  auto set = [&](int variable, int entry) { S(engine, variable) = config.Entry(entry); };
  // With the derive flag the counts follow from the sizes and pitches of the set.
  auto derive = [&](int widthEntry, int heightEntry, int pitchEntry, int linePitchEntry) {
    // Entry 90 is the derive flag; without it the counts copied from the configuration stand.
    if (config.Entry(90) == 0) return;
    const int pitch = config.Entry(pitchEntry);
    const int linePitch = config.Entry(linePitchEntry);
    // Characters per row are the layer width over the pitch, less one: a width of 600 at a pitch
    // of 24 gives 600 / 24 - 1 = 24. A pitch of zero or less leaves S190 as set.
    if (pitch > 0) S(engine, 190) = config.Entry(widthEntry) / pitch - 1;
    // Rows are the height less 10 over the line pitch: a height of 130 at a line pitch of 30 gives
    // (130 - 10) / 30 = 4.
    if (linePitch > 0) S(engine, 191) = (config.Entry(heightEntry) - 10) / linePitch;
  };
  switch (mode) {
    case 0:
      set(184, 23), set(185, 24), set(186, 27), set(187, 28), set(188, 25), set(189, 26);
      set(190, 19), set(191, 20), set(192, 17), set(193, 18), set(194, 45), set(195, 46);
      derive(25, 26, 17, 18);
      // Mode 0's frame is "sys_tw", and its absence is not reported.
      LoadFrame(engine, "sys_tw", false);
      break;
    case 1:
      // The frame stays as it was and is drawn at the window position 0, 0.
      S(engine, 184) = 0;
      S(engine, 185) = 0;
      set(186, 39), set(187, 40), set(188, 37), set(189, 38);
      set(190, 31), set(191, 32), set(192, 29), set(193, 30);
      derive(37, 38, 29, 30);
      break;
    // Mode 2, since SetTextWindowMode only passes 0 to 2; S184 to S189, S194 and S195 keep the
    // values SetCustomFrame stored.
    default:
      // The custom frame: the command stored its geometry; the pitches are the framed set's.
      set(192, 17), set(193, 18);
      LoadFrame(engine, engine.state.message.customFrameName, true);
      break;
  }
  // S803 records the mode in force; SetTextWindowMode compares against it to skip a repeated
  // request.
  S(engine, 803) = mode;
  // Every mode may change S188 and S189, so the text layer is always remade.
  MakeTextLayer(engine);
}

}  // namespace

std::string QuickButtonPictureName(int n, char look) {
  char name[16];
  // For example, n = 3 with look 'B' gives "SYS_QB03B".
  std::snprintf(name, sizeof name, "SYS_QB%02d%c", n, look);
  return name;
}

void InitWindowParts(Engine& engine) {
  GameState& state = engine.state;
  WindowImages& window = state.graphics.window;
  MessageState& message = state.message;
  Platform& platform = engine.platform;
  const GameConfig& config = state.config;

  for (int i = 0; i < kQuickButtons; ++i) {
    QuickButton& button = window.quickButtons[static_cast<size_t>(i)];
    for (size_t look = 0; look < button.images.size(); ++look) {
      ReleaseImage(engine.platform, &button.images[look]);
      ReleaseMemoryImage(engine.platform, &button.memoryImages[look]);
    }
    // Sizes are zeroed first, so a button without pictures keeps an empty hit box.
    message.buttonWidth[static_cast<size_t>(i)] = 0;
    message.buttonHeight[static_cast<size_t>(i)] = 0;
    const std::string normal = QuickButtonPictureName(i + 1, 'A');
    // Only the normal look 'A' decides whether a button exists; state -1 marks it absent, and
    // hover, focus and clicks skip it.
    if (!PictureEntryExists(state.archives, normal, state.spriteSetList, state.backgroundSetList)) {
      button.state = -1;
      continue;
    }
    button.state = 0;
    // Each image slot loads the next look letter, 'A', 'B', 'C' and so on; ClickButton shows slot
    // 2 as the pressed look.
    for (size_t look = 0; look < button.images.size(); ++look) {
      const int picture =
          LoadOwnedPicture(engine, QuickButtonPictureName(i + 1, static_cast<char>('A' + look)));
      button.memoryImages[look] = picture;
      RemakeImage(engine.platform, &button.images[look], picture);
    }
    // The hit box takes the size of the normal look.
    platform.GetMemoryImageSize(button.memoryImages[0],
                                &message.buttonWidth[static_cast<size_t>(i)],
                                &message.buttonHeight[static_cast<size_t>(i)]);
  }

  WindowParts& parts = message.parts;
  ReleaseMemoryImage(engine.platform, &parts.winParts);
  parts.winParts = LoadOwnedPicture(engine, "win_parts");
  if (parts.winParts == -1) {
    // Without "win_parts", a grey sheet at half alpha (64, 64, 64, 128) stands in, so the choice
    // bars can still be built from it.
    parts.winParts = platform.MakeMemoryImage(kFallbackSheetSize, kFallbackSheetSize);
    platform.FillMemoryImage(parts.winParts, 64, 64, 64, 128);
  }

  ReleaseImage(engine.platform, &window.clickCursorImage);
  ReleaseMemoryImage(engine.platform, &window.clickCursorMemoryImage);
  window.cursorCellWidth = 0;
  window.cursorCellHeight = 0;
  // Entry 84 is the number of cells across "sys_clickw": a picture 240 wide with 8 cells gives
  // cells 30 wide. Zero loads no cursor.
  const int cells = config.Entry(84);
  if (cells != 0) {
    window.clickCursorMemoryImage = LoadOwnedPicture(engine, "sys_clickw");
    int width = 0;
    int height = 0;
    // The cell size is set only when the size can be read; otherwise both stay 0.
    if (platform.GetMemoryImageSize(window.clickCursorMemoryImage, &width, &height) == 0) {
      window.cursorCellWidth = width / cells;
      window.cursorCellHeight = height;
    }
    RemakeImage(engine.platform, &window.clickCursorImage, window.clickCursorMemoryImage);
  }

  ReleaseImage(engine.platform, &window.namePlateImage);
  ReleaseMemoryImage(engine.platform, &window.namePlateMemoryImage);
  window.namePlateMemoryImage = LoadOwnedPicture(engine, "sys_np");
  RemakeImage(engine.platform, &window.namePlateImage, window.namePlateMemoryImage);

  static const char* const kBacklogParts[] = {"sys_bl_bar", "sys_bl_cur",   "sys_bl_up1",
                                              "sys_bl_up2", "sys_bl_down1", "sys_bl_down2",
                                              "sys_bl_vr1", "sys_bl_vr2"};
  // The pictures fill parts.backlog in the order of kBacklogParts.
  for (size_t i = 0; i < parts.backlog.size(); ++i) {
    ReleaseMemoryImage(engine.platform, &parts.backlog[i]);
    parts.backlog[i] = LoadOwnedPicture(engine, kBacklogParts[i]);
  }
  // The choice bars ("sys_sel", "sys_sel2", or a bar built from the sheet).
  InitChoiceBars(engine, parts.winParts);

  ReleaseImage(engine.platform, &window.nameTextImage);
  ReleaseMemoryImage(engine.platform, &window.nameTextMemoryImage);
  // The speaker-name image takes its size from configuration entries 47 and 48.
  window.nameTextMemoryImage = platform.MakeMemoryImage(config.Entry(47), config.Entry(48));
  if (window.nameTextMemoryImage == -1 && config.Entry(47) != 0 && config.Entry(48) != 0) {
    engine.reporter.ScriptError(kRunTimeError, "the speaker-name image of " +
                                                   std::to_string(config.Entry(47)) + " x " +
                                                   std::to_string(config.Entry(48)) +
                                                   " cannot be made; names are not drawn");
  }

  LinkMessageUnits(engine);
  // Setting -1 defeats SetTextWindowMode's same-mode check, so mode 0 is always applied here, even
  // when it was already in force.
  S(engine, 803) = -1;
  SetTextWindowMode(engine, 0);
  // The page is cleared after the mode, once the new text layer exists.
  ClearPage(engine);
}

void LinkMessageUnits(Engine& engine) {
  ChoiceState& choice = engine.state.choice;
  // The choice unit reaches this unit's font and functions only through these links.
  choice.font = &MessageFont(engine);
  PresentLinks& links = choice.links;
  links.clearPage = ClearPage;
  links.completeLine = CompleteLine;
  links.clearNameString = [](Engine& e) { e.state.message.nameString.clear(); };
  links.clickButton = ClickButton;
  links.updateButtonHover = UpdateButtonHover;
}

// [SECTION] Window modes and fades

void SetTextWindowMode(Engine& engine, int mode) {
  // A repeated mode reloads nothing; SetCustomFrame works round this when the frame itself
  // changes.
  if (mode == S(engine, 803)) return;
  if (mode < 0 || mode > 2) {
    engine.reporter.ScriptError(kRunTimeError, "window mode " + std::to_string(mode) +
                                                   " does not exist (0 to 2); nothing changes");
    return;
  }
  ApplyWindowMode(engine, mode);
}

void SetCustomFrame(Engine& engine, const std::string& pictureName,
                    const std::array<int, 8>& values) {
  // The eight values go, in order, to the window's place (S184, S185), S186, S187, the text
  // layer's size (S188, S189), and S194, S195.
  static constexpr int kVariables[8] = {184, 185, 186, 187, 188, 189, 194, 195};
  MessageState& message = engine.state.message;
  // `changed` notes whether the picture name or any value differs from what is stored.
  bool changed = message.customFrameName != pictureName;
  for (size_t i = 0; i < values.size(); ++i) {
    changed = changed || S(engine, kVariables[i]) != values[i];
    S(engine, kVariables[i]) = values[i];
  }
  message.customFrameName = pictureName;
  // A second custom frame must take effect although mode 2 is already in force.
  if (S(engine, 803) == 2 && changed) {
    ApplyWindowMode(engine, 2);
  } else {
    SetTextWindowMode(engine, 2);
  }
}

void StartWindowOpen(Engine& engine) {
  // S14 is 0 while the window is hidden; opening starts only then, and closing only while S14 is
  // 1.
  if (S(engine, 14) == 0) engine.state.modes.windowOpenStep = 1;
}

void StartWindowClose(Engine& engine) {
  if (S(engine, 14) == 1) engine.state.modes.windowCloseStep = 1;
}

// [SECTION] Quick buttons

namespace {

// Button n's hit box in game pixels: its configured place, relative to the window unless the
// configuration places the buttons absolutely, the size of its normal picture.
struct ButtonBox {
  int x1, y1, x2, y2;
};
// n counts from 1. With entry 51 at 0, the box is offset by the window's place: an entry of 10 and
// an S184 of 100 give a left edge of 110.
ButtonBox ButtonBoxOf(Engine& engine, int n) {
  const GameConfig& config = engine.state.config;
  const MessageState& message = engine.state.message;
  const size_t i = static_cast<size_t>(n - 1);
  int left = config.Entry(kFirstButtonXEntry + n - 1);
  int top = config.Entry(kFirstButtonYEntry + n - 1);
  if (config.Entry(51) == 0) {
    left += S(engine, 184);
    top += S(engine, 185);
  }
  return {left, top, left + message.buttonWidth[i], top + message.buttonHeight[i]};
}

// Buttons that cannot act now do not light: skipping unread text when only read text may be
// skipped, saving outside normal play, loading where the script forbids it, and every button
// while the script forces auto mode.
bool ButtonRefused(Engine& engine, int n) {
  // Skip is refused under skip style 0 on unread text (S809 is 0). Buttons 5 and 7 are refused
  // when S0 is 2 or S1 is not 1. Buttons 6 and 8 are refused when S0 is above 0. Every button is
  // refused while S20 is not 0.
  const Variables& vars = engine.state.vars;
  const int32_t s0 = vars.s[0];
  const int32_t s1 = vars.s[1];
  return (n == kSkipButton && vars.g[65] == 0 && vars.s[809] == 0) ||
         ((n == 5 || n == 7) && (s0 == 2 || s1 != 1)) || ((n == 6 || n == 8) && s0 > 0) ||
         vars.s[20] != 0;
}

}  // namespace

void QuickButtonFocusItems(Engine& engine, FocusItems& list, int idBase) {
  const GameState& state = engine.state;
  const Modes& modes = state.modes;
  // Nothing is offered outside script and choice modes, while busyState is 1, or while the window
  // is hidden.
  if ((modes.gameMode != kModeScript && modes.gameMode != kModeChoice) || modes.busyState == 1 ||
      S(engine, 14) == 0) {
    return;  // the buttons take no click now
  }
  for (int n = 1; n <= kQuickButtons; ++n) {
    if (state.graphics.window.quickButtons[static_cast<size_t>(n - 1)].state < 0) continue;
    if (ButtonRefused(engine, n)) continue;
    const ButtonBox box = ButtonBoxOf(engine, n);
    // A button with no readable picture size has an empty box and is left out.
    if (box.x2 <= box.x1 || box.y2 <= box.y1) continue;
    // `current` takes the index this item is about to get, so it has to be set before the push.
    if (state.message.hoveredButton == n) list.current = static_cast<int>(list.items.size());
    // Each item carries its box, its centre and the id idBase + n.
    list.items.push_back(FocusItem{box.x1, box.y1, box.x2, box.y2, (box.x1 + box.x2) / 2,
                                   (box.y1 + box.y2) / 2, idBase + n});
  }
}

void UpdateButtonHover(Engine& engine) {
  GameState& state = engine.state;
  const Modes& modes = state.modes;
  MessageState& message = state.message;
  auto& buttons = state.graphics.window.quickButtons;
  // With an overlay above 2 open, the button looks are left as they are.
  if (modes.screenOverlay > 2) return;
  for (QuickButton& button : buttons) {
    // Lit states fall back to 0, while absent buttons keep -1.
    if (button.state > 0) button.state = 0;
  }
  auto activate = [&](int n) {
    QuickButton& button = buttons[static_cast<size_t>(n - 1)];
    if (button.state >= 0) button.state = 2;
  };
  // Skip stays lit while skipping or while a deferred skip request waits, and auto stays lit while
  // auto mode runs.
  if (modes.skipMode != 0 || modes.skipResume != 0) activate(kSkipButton);
  if (modes.autoMode != 0) activate(kAutoButton);
  if ((modes.gameMode != kModeScript && modes.gameMode != kModeChoice) || modes.busyState != 0) {
    return;
  }

  const int x = state.input.mouseX;
  const int y = state.input.mouseY;
  int hovered = 0;
  for (int n = 1; n <= kQuickButtons; ++n) {
    if (buttons[static_cast<size_t>(n - 1)].state < 0) continue;
    const ButtonBox box = ButtonBoxOf(engine, n);
    // The first button whose box holds the mouse wins; the right and bottom edges lie outside the
    // box.
    if (box.x1 <= x && x < box.x2 && box.y1 <= y && y < box.y2) {
      hovered = n;
      break;
    }
  }
  if (hovered != 0 && ButtonRefused(engine, hovered)) hovered = 0;
  message.hoveredButton = hovered;
  // The hover look (1) replaces the active look (2) of a hovered skip or auto button.
  if (hovered != 0) buttons[static_cast<size_t>(hovered - 1)].state = 1;
}

bool ClickButton(Engine& engine) {
  GameState& state = engine.state;
  const Modes& modes = state.modes;
  const int n = state.message.hoveredButton;
  if (modes.gameMode != kModeScript && modes.gameMode != kModeChoice) return false;
  if (modes.busyState == 1 || S(engine, 14) == 0 || n < 1 || n > kQuickButtons) return false;
  QuickButton& button = state.graphics.window.quickButtons[static_cast<size_t>(n - 1)];
  // The pressed look shows only when the third picture was loaded.
  if (button.memoryImages[2] != -1) button.state = 2;
  // True means the action was dispatched, even when ButtonAction then does nothing.
  ButtonAction(engine, n);
  return true;
}

// [SECTION] Button actions

namespace {

void ReportMissingRoute(Engine& engine, int n, const std::string& what) {
  engine.reporter.ScriptError(kRunTimeError, "quick button " + std::to_string(n) + ": " + what +
                                                 " is not installed in this engine");
}

// A button whose screen or service belongs to another unit: runs it through its route, or says
// that this engine was made without it (an engine put together for a test).
template <typename Route, typename... Args>
void RunRoute(Engine& engine, int n, const Route& route, const char* what, Args... args) {
  // The route counts as present when it tests true.
  if (route) {
    route(engine, args...);
  } else {
    ReportMissingRoute(engine, n, what);
  }
}

void ToggleSkip(Engine& engine) {
  Modes& modes = engine.state.modes;
  const Variables& vars = engine.state.vars;
  const bool read = vars.s[809] != 0;
  // Skipping turns auto mode off.
  modes.autoMode = 0;
  auto toggled = [](int32_t v) { return v != 0 ? 0 : 1; };
  // G65 picks the skip style: 0 or less skips read text only, 1 also defers a request made on
  // unread text, and 2 or more skips anything.
  const int32_t style = vars.g[65];
  if (style <= 0) {
    // Only text read before may be skipped.
    modes.skipMode = read ? toggled(modes.skipMode) : 0;
    modes.skipResume = 0;
  } else if (style == 1) {
    // The same, but a request made on unread text waits for the next read text.
    if (read) {
      modes.skipMode = toggled(modes.skipMode);
      modes.skipResume = modes.skipMode;
    } else {
      // Under style 1 on unread text, a first press sets skipResume to 1 and a second press clears
      // it; UpdateButtonHover keeps the skip button lit meanwhile.
      modes.skipResume = toggled(modes.skipResume);
      modes.skipMode = 0;
    }
  } else {
    modes.skipMode = toggled(modes.skipMode);
    modes.skipResume = 0;
  }
}

void HideWindow(Engine& engine) {
  Modes& modes = engine.state.modes;
  // Hiding works only while the story waits for a click and no open or close is under way.
  if (modes.windowOpenStep != 0 || modes.windowCloseStep != 0 || modes.waitState == 0) return;
  if (S(engine, 14) == 1) modes.windowCloseStep = 1;
  CompleteLine(engine);
  // The line is completed and the fade speed set to 2 before overlay 1 takes over.
  engine.state.graphics.window.windowFadeSpeed = 2;
  modes.screenOverlay = 1;
}

void ToggleAuto(Engine& engine) {
  Modes& modes = engine.state.modes;
  modes.skipMode = 0;
  if (modes.autoMode != 0) {
    modes.autoMode = 0;
    modes.autoCountdown = 0;
    // A line being typed moves from typingState 1 to 2 when auto mode ends.
    if (modes.typingState == 1) modes.typingState = 2;
    return;
  }
  // G69 is clamped to 0..255, and a larger G69 gives a smaller autoMode: 255 gives 0 / 16 + 1 = 1,
  // and 0 gives 255 / 16 + 1 = 16. AutoAdvanceDelay multiplies by autoMode + 1.
  modes.autoMode = (255 - std::clamp(engine.state.vars.g[69], 0, 255)) / 16 + 1;
  // When the story already waits, the countdown starts at once: n = 10 gives (10 / 15 + 5) x
  // (autoMode + 1), which is 10 frames at autoMode 1.
  if (modes.waitState != 0) AutoAdvanceDelay(engine, 10);
}

// The panic screen: the game's own picture over everything until the next click.
void ShowPanicScreen(Engine& engine) {
  GameState& state = engine.state;
  CompleteLine(engine);
  // The overlay is set before the volumes are applied, so the volume route sees the panic screen.
  state.modes.screenOverlay = 7;
  Call(state.routes.applyVolumes, engine);  // every channel falls silent under the panic screen
  const std::string path = FindFileNoCase(state.paths.gameDirectory, kPanicPictureName);
  const int image = path.empty() ? -1 : engine.platform.LoadImageFile(path);
  if (image == -1) {
    // Without the picture, the overlay is lifted again and the volumes are applied anew.
    state.modes.screenOverlay = 0;
    Call(state.routes.applyVolumes, engine);
    return;
  }
  WindowImages& window = state.graphics.window;
  // Only a loaded picture replaces the previous panic image.
  ReleaseImage(engine.platform, &window.panicImage);
  window.panicImage = image;
}

}  // namespace

void ButtonAction(Engine& engine, int n) {
  GameState& state = engine.state;
  const Modes& modes = state.modes;
  // No button acts over an open overlay, in idle mode, or in the gallery modes and above.
  if (modes.screenOverlay != 0 || modes.gameMode == kModeIdle || modes.gameMode >= kModeGallery) {
    return;
  }
  const int32_t s0 = S(engine, 0);
  const int32_t s1 = S(engine, 1);
  const EngineRoutes& routes = state.routes;
  switch (n) {
    case 1:
      ToggleSkip(engine);
      break;
    case 2:
      HideWindow(engine);
      break;
    case 3:
      CompleteLine(engine);
      RunRoute(engine, n, routes.openBacklog, "the backlog screen");
      break;
    case 4:
      ToggleAuto(engine);
      break;
    case 5:
      // Quick save acts only when S0 is 0 and S1 is 1.
      if (s0 != 0 || s1 != 1) break;
      CompleteLine(engine);
      if (!routes.quickSave) {
        ReportMissingRoute(engine, n, "quick save");
        break;
      }
      // The notice only for a save that was written: a failed one shows why instead.
      if (routes.quickSave(engine)) {
        AskPanel(engine, PanelText(kPanelSavedNotice), kPanelSavedNotice);
      }
      break;
    case 6:
      if (s0 > 1) break;
      CompleteLine(engine);
      RunRoute(engine, n, routes.quickLoad, "quick load");
      break;
    case 7:
      if (s0 == 0) RunRoute(engine, n, routes.openSaveScreen, "the save screen", kSaveScreenSave);
      break;
    case 8:
      CompleteLine(engine);
      if (s0 <= 1) RunRoute(engine, n, routes.openSaveScreen, "the load screen", kSaveScreenLoad);
      break;
    case 9:
      if (s0 <= 2) RunRoute(engine, n, routes.openSettingsScreen, "the settings screen");
      break;
    case 10:
      RunRoute(engine, n, routes.replayLastVoice, "voice replay");
      break;
    case 11:
    case 12:
      RunRoute(engine, n, routes.openStatusScreen, "the status screen");
      break;
    case 13:
    case 14:
    case 15: {
      // With S1 at 2 the panel asks to end the recollection; otherwise it asks to quit.
      const int kind = s1 == 2 ? kPanelEndRecollection : kPanelQuit;
      AskPanel(engine, PanelText(kind), kind);
      break;
    }
    case 16:
      ShowPanicScreen(engine);
      break;
    default:
      // An unknown button returns here and leaves the hover state untouched.
      return;
  }
  UpdateButtonHover(engine);
  // hoveredButton is zeroed after the refresh, so ClickButton refuses until the next
  // UpdateButtonHover finds the mouse over a button again.
  state.message.hoveredButton = 0;
}

}  // namespace koru
