#include "core/engine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/input.h"
#include "core/settings.h"
#include "debug/log_windows.h"
#include "graphics/movement.h"
#include "graphics/picture_cache.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "present/backlog.h"
#include "present/choices.h"
#include "present/compose.h"
#include "present/font_set.h"
#include "present/glyph_font.h"
#include "present/message_text.h"
#include "present/message_window.h"
#include "save/page_history.h"
#include "save/save_data.h"
#include "save/save_screen.h"
#include "screens/pick_screen.h"
#include "screens/settings_screen.h"
#include "screens/staff_roll.h"
#include "screens/status_screen.h"
#include "screens/system_menu.h"
#include "screens/viewer.h"
#include "screens/window_modes.h"
#include "script/compiled_script.h"
#include "script/interpreter.h"
#include "script/operations.h"
#include "sound/sound.h"

namespace koru {
namespace {

constexpr char kInstanceLockName[] = "KORU_EXEC";

std::string SystemTempDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

// Where a read-only game keeps what it writes: $XDG_DATA_HOME/koru/<registry key name>.
std::string PlayerDataDirectory(const std::string& keyName) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string base =
      xdg && *xdg ? std::string(xdg) : std::string(home && *home ? home : ".") + "/.local/share";
  std::string name =
      IsSafeRelativeName(keyName) && keyName.find_first_of("/\\") == std::string::npos ? keyName
                                                                                       : "game";
  return base + "/koru/" + name;
}

}  // namespace

Engine::Engine(Platform& p, EngineOptions o)
    : platform(p), registry(o.settingsDirectory), options(std::move(o)) {
  reporter.developer = options.developer;
  liveReload.sourceDirectory = options.watchDirectory;
  InstallChoiceHooks(*this);
  InstallSystemMenu(*this);
  InstallSoundRoutes(*this);
  InstallSaveRoutes(*this);
  InstallPageHistory(*this);
  InstallSaveScreen(*this);
  InstallPickScreen(*this);
  InstallStatusScreen(*this);
  InstallSettingsScreen(*this);
  InstallBacklogRoutes(*this);
  InstallStaffRoll(*this);
  InstallViewer(*this);
  if (options.autoplay) StartAutoplay(autoplay_, options.autoplaySeed);
  // Run-time reports name the script in slot 0 and the line of the record being executed.
  reporter.runTimePlace = [this] { return ScriptPlace{state.slots[0].name, state.script.line[0]}; };
  // The log windows letter their lines with the system glyph font, built when first needed.
  reporter.drawLogText = [this](int image, int x, int y, const std::string& text, uint32_t colour) {
    MemoryImage* target = platform.GetMemoryImage(image);
    if (!target) return;
    if (state.glyphFont.cells.empty()) {
      std::string why;
      if (!BuildGlyphFont(state.glyphFont, &why)) return;
    }
    DrawGlyphText(state.glyphFont, text, x, y, *target, colour, target->width - x);
  };
}

Engine::~Engine() {
  // The audio device must stop pulling from the mixer before the mixer goes.
  if (sound && sound->deviceOpen) platform.backend().CloseAudio();
}

bool Engine::Fail(const std::string& message) {
  if (startUpError_.empty()) startUpError_ = message;
  state.timing.quitRequested = 1;
  return false;
}

int Engine::RunEngine() {
  // Step 1: the desktop size.
  platform.DesktopSize(&state.display.desktopWidth, &state.display.desktopHeight);

  // Step 2: one copy of the engine at a time.
  std::string why;
  if (!lock_.Acquire(options.settingsDirectory, kInstanceLockName, &why)) {
    startUpError_ = why;
    return kExitStartUpFailed;
  }

  // Steps 3 and 4: settings, then the window's options. Nothing shows yet.
  if (!ProcessEntryBeforeWindow()) {
    lock_.Release();
    return kExitStartUpFailed;
  }

  // Step 6: the start-up sequence.
  if (!StartUp()) {
    platform.EndLibrary();
    lock_.Release();
    return kExitStartUpFailed;
  }

  // Step 7: when the platform loses its drawable images (a new screen mode), every layer's
  // image is made again from its memory image.
  platform.SetRestoreCallback([this] { RestoreImages(*this, 1); });

  // Step 8: the frame loop.
  bool windowClosed = false;
  while (state.timing.quitRequested == 0) {
    if (options.maxFrames >= 0 && state.timing.frameCount >= options.maxFrames) break;
    if (options.frameHook && !options.frameHook(*this)) break;
    state.timing.frameStart = static_cast<int32_t>(platform.CurrentMilliseconds());
    FrameStep();
    if (platform.ProcessWindowMessages() == -1) {
      windowClosed = true;
      break;
    }
    MeasureLateFrames();
    platform.ShowBackBuffer();
    ++state.timing.frameCount;
  }

  ShutDown(state.timing.quitRequested != 0 && !windowClosed);
  return kExitOk;
}

bool Engine::ProcessEntryBeforeWindow() {
  std::string why;
  if (!registry.Load(&why)) return Fail("cannot read the settings: " + why);

  // The game directory: the one asked for, else the install directory the first registry
  // section names, else the fallback.
  std::string dir = options.gameDirectory;
  if (dir.empty()) {
    dir = registry.ReadString(kEngineRegistryKey, kEngineRegistrySection, "GAME_SET_DIR", "");
  }
  if (dir.empty()) dir = options.fallbackDirectory;
  if (dir.empty()) dir = ".";
  if (!DirectoryExists(dir)) return Fail("the game directory " + dir + " does not exist");
  state.paths.gameDirectory = dir;

  if (!LoadSettings(state, registry, &why)) return Fail(why);

  platform.SetArchiveExtension("KRU");
  if (platform.SetScreenMode(state.display.windowWidth, state.display.windowHeight, 32, 60) != 0) {
    return Fail("the configured screen size " + std::to_string(state.display.windowWidth) + "x" +
                std::to_string(state.display.windowHeight) + " cannot be used");
  }
  platform.SetDrawTarget(0);
  platform.SetWindowIcon(109);
  state.display.windowExtendRate = 1.0;
  platform.ChangeWindowMode(true);
  platform.AllowWindowResize(true);
  platform.SetWindowTitle(state.identity.windowTitle);

  // Step 5: the window menu (window mode 0 has it; the mode switch at start-up may remove it).
  BuildWindowMenu(*this, true);
  return true;
}

namespace {

bool HasScriptEntry(const ArchiveSet& archives, const std::string& upperName) {
  return std::any_of(archives.scripts.begin(), archives.scripts.end(),
                     [&](const ArchiveIndex& a) { return a.Find(upperName) >= 0; });
}

// A game whose message window can hold no text would play silently: the author hears why, once,
// at start-up (the reporter speaks in the developer configuration only).
void ReportSilentMessageWindow(Engine& engine) {
  const GameConfig& c = engine.state.config;
  if (c.Entry(25) <= 0 || c.Entry(26) <= 0) {
    engine.reporter.Report(
        "the message window has no text layer: configuration entries 25 and 26 (its width and "
        "height in pixels) are " +
        std::to_string(c.Entry(25)) + " and " + std::to_string(c.Entry(26)) +
        ", so no text can show (set entry.25 and entry.26 in the configuration)");
  } else if (c.Entry(90) == 0 && (c.Entry(19) <= 0 || c.Entry(20) <= 0)) {
    engine.reporter.Report(
        "the message window holds no text: configuration entries 19 and 20 (characters per line "
        "and lines) are " +
        std::to_string(c.Entry(19)) + " and " + std::to_string(c.Entry(20)) +
        " (set them, or set entry.90 to derive them from the text layer's size)");
  } else if (c.Entry(17) <= 0 || c.Entry(18) <= 0) {
    engine.reporter.Report(
        "the message window's character and line pitch (configuration entries 17 and 18) are " +
        std::to_string(c.Entry(17)) + " and " + std::to_string(c.Entry(18)) +
        ": the text would be drawn in one place");
  }
}

}  // namespace

bool Engine::StartUp() {
  // 1. The game library. The window shows itself with the first presented frame, so a start-up
  //    that fails further down never shows one.
  if (platform.InitLibrary() != 0) return Fail("the game window cannot be opened");

  // 2. The display's refresh rate; a system that does not know it counts as 60 Hz.
  int rate = platform.RefreshRate();
  state.display.refreshRate = rate > 0 ? rate : 60;
  state.vars.s[16] = state.display.refreshRate;

  // 3. Where saves go: the game's "save" folder, or the override. A game installed where the
  //    player cannot write keeps its saves in the player's data directory instead.
  Paths& paths = state.paths;
  if (!options.saveDirectory.empty()) {
    paths.saveDirectory = options.saveDirectory;
  } else if (::access(paths.gameDirectory.c_str(), W_OK) == 0) {
    paths.saveDirectory = JoinPath(paths.gameDirectory, "save");
  } else {
    paths.saveDirectory = JoinPath(PlayerDataDirectory(state.identity.registryKeyName), "save");
  }
  MakeDirectories(paths.saveDirectory);

  // 4. The install source only counts when it is a directory that exists.
  if (!paths.installSourceDirectory.empty() && !DirectoryExists(paths.installSourceDirectory)) {
    paths.installSourceDirectory.clear();
  }

  // 5. The save folder: interrupted writes are finished or tidied away, then the global save
  //    file is read and the slots are listed.
  OpenSaveFolder(*this);

  // 6. The window mode of the last run, unless Shift is held: that starts in a window.
  ReadInputDevices();
  if (state.input.shiftHeld) {
    state.display.windowMode = 0;
  } else if (state.display.windowMode != 0) {
    const int remembered = state.display.windowMode;
    state.display.windowMode = 0;
    SetWindowMode(*this, remembered);
  }

  // 7. The temporary directory.
  paths.tempDirectory = SystemTempDirectory();

  // 8. Sound: empty channels, the default volumes, the audio device.
  InitSound(*this);

  // 9. The archives.
  ArchivePaths archivePaths{paths.gameDirectory, paths.installSourceDirectory, paths.tempDirectory};
  if (OpenArchives(state.archives, archivePaths, reporter)) {
    return Fail("cannot open the archives kr_scr.kru and kr_gra.kru in " + paths.gameDirectory);
  }

  // 10, 11. The script slots exist with the state; the start script goes into slot 0.
  if (LoadScript(*this, "_start", 0)) {
    // A required start-up file is missing: said on a box in the window, and on stderr with
    // the file it is.
    const std::string message = "起動に必要なファイルがみつかりません。";
    ShowBlockingMessage(*this, Cp932Text(message));
    return Fail(message + " (the script archive has no _start script)");
  }

  // The watched script sources (developer configuration): a folder that cannot be watched stops
  // the start, as a missing archive does.
  if (options.developer && !liveReload.sourceDirectory.empty()) {
    std::string why;
    if (!StartWatching(*this, liveReload, &why)) return Fail(why);
  }

  // 13. The message window's pictures and the quick buttons.
  InitWindowParts(*this);
  ReportSilentMessageWindow(*this);

  // 14. The installed fonts, the message font, and its font set: read from _FONTSET.KRU, or
  //     rendered and written there (beside the game, or with the saves when that is read-only).
  {
    const std::string fontDirectory = ::access(paths.gameDirectory.c_str(), W_OK) == 0
                                          ? paths.gameDirectory
                                          : paths.saveDirectory;
    std::string report;
    BuildFontList(state.config, state.machine, fontDirectory, state.vars.g[52] != 0,
                  MessageFont(*this), &report);
    if (!report.empty()) reporter.Report(report);
    if (MessageFont(*this).installedFonts.empty()) {
      reporter.Report(
          "no Japanese font is installed (fontconfig lists none), so the text cannot be drawn: "
          "install one, such as the fonts-ipafont-gothic package");
    }
  }

  // 15. An empty picture cache, and the drawable images of every layer.
  LoadPicture(*this, "");
  RestoreImages(*this, 0);

  // 16. The script owns the game.
  state.modes.gameMode = kModeScript;

  // 17. A new game's variables.
  GameInit(*this);

  // 18. The sprite-set and background-set lists: the text tables of two data scripts.
  //     Both are optional: a game without sets has no lists, and nothing is reported.
  if (HasScriptEntry(state.archives, "_SPRSET") && !LoadScript(*this, "_sprset", 1)) {
    state.spriteSetList = state.slots[1].texts;
  }
  if (HasScriptEntry(state.archives, "_BGSET") && !LoadScript(*this, "_bgset", 1)) {
    state.backgroundSetList = state.slots[1].texts;
  }
  // The gallery's picture list, which numbers the global file's gallery flags.
  BuildGalleryList(*this);

  // 19. The random generator (Q variables and anything else that rolls dice).
  state.randomSeed = options.seedGiven ? options.seed : static_cast<uint32_t>(std::time(nullptr));
  std::srand(state.randomSeed);
  SeedRandom(state.vars, state.randomSeed);

  // The developer's start point, in place of the start script.
  if (options.developer && !options.startTarget.empty() && !StartAt(options.startTarget)) {
    return false;
  }
  return true;
}

// Puts script SCRIPT into slot 0 at label LABEL (its beginning without one), in play (S1 1) with
// the new game's variables already set: an author tries a scene without playing up to it.
bool Engine::StartAt(const std::string& target) {
  const size_t colon = target.find(':');
  const std::string name = target.substr(0, colon);
  const std::string label = colon == std::string::npos ? std::string() : target.substr(colon + 1);
  std::string cp932Name, cp932Label;
  if (name.empty() || !Utf8ToCp932(name, &cp932Name) || !Utf8ToCp932(label, &cp932Label)) {
    return Fail("--start " + target + ": not a script name (SCRIPT or SCRIPT:LABEL)");
  }
  const std::string upper = UpperCaseCp932(cp932Name);
  if (!HasScriptEntry(state.archives, upper) || LoadScript(*this, upper, 0)) {
    return Fail("--start " + target + ": the script archive has no script " + name);
  }
  if (colon != std::string::npos) {
    const int number = FindLabel(state.slots[0], cp932Label);
    if (number < 0) return Fail("--start " + target + ": " + name + " has no label " + label);
    state.script.position[0] = LabelAddress(state.slots[0], number);
  }
  state.vars.s[1] = 1;
  return true;
}

void Engine::ReadInputDevices() {
  InputState& in = state.input;
  platform.GetMousePosition(&in.mouseX, &in.mouseY);
  in.mouseX -= state.display.originX;
  in.mouseY -= state.display.originY;
  in.mouseButtons = platform.GetMouseButtons();
  in.currentKeyState ^= 1;
  platform.GetKeyStates(in.keyStates[in.currentKeyState].data());
  const auto& keys = in.keyStates[in.currentKeyState];
  in.shiftHeld = ((keys[key::kLShift] | keys[key::kRShift]) & 0x80) ? 1 : 0;
  in.ctrlHeld = ((keys[key::kLControl] | keys[key::kRControl]) & 0x80) ? 1 : 0;
  in.wheelDelta = platform.GetWheelNotches();
}

void Engine::FrameStep() {
  Modes& modes = state.modes;
  // Input goes to whatever mode or overlay is in force; when it consumed the frame, only the
  // drawing remains.
  AutoplayStep(*this, autoplay_);
  if (options.developer) LiveReloadStep(*this, liveReload);
  const bool inputConsumed = InputStep(*this);
  SoundStep(*this);
  if (inputConsumed) {
    ComposeFrame(*this);
    DrawLogWindows(*this);
    return;
  }
  ToggleLogWindowsOnKey(*this);

  // A running wait timer holds everything else; it catches up after late frames.
  if (modes.waitTimer != 0) {
    modes.waitTimer -= 16 * (1 + state.timing.lateFrames);
    if (modes.waitTimer < 0) modes.waitTimer = 0;
  } else if (modes.busyState == 0 && modes.confirmOpen == 0) {
    if (modes.screenOverlay == 0 && modes.previousScreenOverlay != 0) UpdateButtonHover(*this);
    modes.previousScreenOverlay = modes.screenOverlay;
    // The open overlay screen's own frame work (held buttons, an input lock running down).
    if (modes.screenOverlay > 0 &&
        modes.screenOverlay < static_cast<int>(state.routes.overlays.size())) {
      Call(state.routes.overlays[size_t(modes.screenOverlay)].step, *this);
    }
    // Overlays 1 to 5 hold the script; the others (and none) let the game mode step.
    const bool overlayHoldsScript = modes.screenOverlay >= 1 && modes.screenOverlay <= 5;
    if (!overlayHoldsScript && modes.gameMode == kModeScript) {
      RunScriptFrame(*this);
      TypeStep(*this);
    } else if (!overlayHoldsScript && modes.gameMode == kModeStaffRoll) {
      Call(state.routes.modes[kModeStaffRoll].step, *this);
    }
  }

  // The whole screen, drawn from GameState (this also sets lateFrames back to 0).
  ComposeFrame(*this);
  DrawLogWindows(*this);
}

int Engine::InnerFrame() {
  state.timing.frameStart = static_cast<int32_t>(platform.CurrentMilliseconds());
  InputStep(*this);
  SoundStep(*this);
  ComposeFrame(*this);
  DrawLogWindows(*this);
  MeasureLateFrames();
  platform.ShowBackBuffer();
  return state.timing.lateFrames;
}

void Engine::MeasureLateFrames() {
  int32_t now = static_cast<int32_t>(platform.CurrentMilliseconds());
  state.timing.lateFrames = LateFramesFor(now - state.timing.frameStart);
}

// The player's global save data (read marks, gallery, settings), written as the program ends. It
// goes first, before the error log and the window mode, so that a failure is in the log and can
// be shown on the screen as the player left it. A failure is said on stderr in every
// configuration (the developer configuration's report says it there already); while the window
// still stands the information panel says it too, and the engine waits for its OK (a minute at
// most, or the frame budget of a headless run), then closes.
void Engine::KeepGlobalSaveData(bool windowStands) {
  if (WriteSaveFile(*this, 0)) return;
  if (!options.developer || !reporter.echo) {
    std::fprintf(stderr, "koru: %s\n", state.save.lastError.c_str());
  }
  if (!windowStands) return;
  TellSaveFailure(*this);
  constexpr int kPanelWaitFrames = 60 * 1000 / 16;
  for (int waited = 0; state.modes.confirmOpen != 0 && waited < kPanelWaitFrames; ++waited) {
    if (options.maxFrames >= 0 && state.timing.frameCount >= options.maxFrames) break;
    state.timing.frameStart = static_cast<int32_t>(platform.CurrentMilliseconds());
    FrameStep();
    if (platform.ProcessWindowMessages() == -1) break;
    MeasureLateFrames();
    platform.ShowBackBuffer();
    ++state.timing.frameCount;
  }
}

void Engine::ShutDown(bool windowStands) {
  // 11, first: the player's global save data.
  KeepGlobalSaveData(windowStands);
  // 9. The developer's error log.
  if (options.developer) {
    // Beside the game, unless saves had to go elsewhere.
    std::string logDir = state.paths.gameDirectory;
    if (::access(logDir.c_str(), W_OK) != 0 || !options.saveDirectory.empty()) {
      logDir = state.paths.saveDirectory;
    }
    reporter.SaveErrorLog(JoinPath(logDir, "ERR_LOG.TXT"));
  }
  // 10. Full screen is left; a game left in window mode 1 starts there again next time.
  if (state.display.windowMode == 1) {
    SetWindowMode(*this, 0);
    registry.WriteInt("Software\\" + state.identity.registryKeyName, state.identity.registrySection,
                      "CFG_SCR", 1);
  }
  // 13, 14. Sound, the library, then the lock.
  ShutDownSound(*this);
  platform.EndLibrary();
  lock_.Release();
}

}  // namespace koru
