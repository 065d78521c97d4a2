// A small game for choice, click-map and input tests: a headless 640 x 480 engine whose archives
// (in a temporary directory) hold the given pictures and compiled scripts, the choice hooks
// installed, a font whose every glyph is a solid cell, and a frame step that runs input
// dispatch, the script and the composition in the frame loop's order.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../script/script_builder.h"
#include "archive/archive_file.h"
#include "archive/archives.h"
#include "archive/picture_codec.h"
#include "core/engine.h"
#include "core/input.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "present/choices.h"
#include "present/compose.h"
#include "present/font_set.h"
#include "script/compiled_script.h"
#include "script/interpreter.h"

namespace koru::choice_test {

using script_test::Bytes;
using script_test::Cat;
using script_test::Num;
using script_test::ScriptBuilder;
using script_test::U16;
using script_test::Var;

struct Picture {
  std::string name;
  int width = 1;
  int height = 1;
  std::vector<uint32_t> pixels;  // width x height, 0xAARRGGBB
};

inline Picture Solid(std::string name, int width, int height, uint32_t colour) {
  return Picture{std::move(name), width, height,
                 std::vector<uint32_t>(size_t(width) * height, colour)};
}

inline Bytes True() { return script_test::AlwaysTrue(); }
inline Bytes False() { return Cat(Var(0), kTokNotEqual, Var(0), kTokEnd); }
inline Bytes Set(int v, int value) { return Cat(Var(v), kTokEqual, Num(value), kTokEnd); }

// A case block whose case i has condition conditions[i] (empty: "()") and body V1 := i + 1,
// then V2 := 7 and a record that holds the script. SELECT takes no preset; CLICKMAP names
// `mapName`.
inline ScriptBuilder CaseBlockScript(uint8_t opcode, const std::vector<Bytes>& conditions,
                                     const std::string& mapName = "") {
  ScriptBuilder b;
  const int n = static_cast<int>(conditions.size());
  b.CaseBlock(opcode, opcode == kOpSelect ? U16(kRefNone) : U16(b.Text(mapName)), n);
  size_t open = b.BlockOpen(kBlockCase);
  for (int i = 0; i < n; ++i) {
    b.Case(i, std::string(1, static_cast<char>('A' + i)) + "X",
           conditions[i].empty() ? Bytes{kTokEnd} : conditions[i]);
    b.Assign(Set(1, i + 1));
  }
  b.EndCases(n);
  b.BlockClose(kBlockCase, open);
  b.Assign(Set(2, 7));  // after the block
  b.Add(kOpWhipper);    // stays here
  return b;
}

// A data script: its text table only.
inline ScriptBuilder DataScript(const std::vector<std::string>& lines) {
  ScriptBuilder b;
  for (const std::string& line : lines) b.Text(line);
  return b;
}

class ChoiceGame {
 public:
  ChoiceGame(const std::vector<Picture>& pictures,
             const std::vector<std::pair<std::string, ScriptBuilder>>& scripts,
             std::vector<ScriptedEvent> events = {}, HeadlessOptions backend = {})
      : root_(MakeRoot()),
        platform(std::make_unique<HeadlessBackend>(WithEvents(std::move(events), backend))),
        engine(platform, Options(root_)) {
    engine.reporter.echo = false;
    GameState& state = engine.state;
    state.display.gameWidth = 640;
    state.display.gameHeight = 480;
    EXPECT_EQ(platform.SetScreenMode(640, 480, 32, 60), 0);
    EXPECT_EQ(platform.InitLibrary(), 0);
    state.config.entries[24] = 440;  // framed window y
    state.config.entries[161] = 10;  // y of the choice texts in their bars
    state.vars.g[67] = 255;
    state.vars.s[1] = 1;

    // Every glyph a solid 4 x 4 cell, so drawn text is plain blocks of its colour.
    font.width = 4;
    font.height = 4;
    font.glyphs.assign(font.RecordSize() * kGlyphCount, 255);
    state.choice.font = &font;
    InstallChoiceHooks(engine);
    state.choice.links.clearPage = [this](Engine&) { ++clearPages; };
    state.choice.links.completeLine = [this](Engine&) { ++completedLines; };
    state.choice.links.autoSave = [this](Engine&) { ++autoSaves; };

    std::vector<ArchiveWriteEntry> pictureEntries;
    for (const Picture& p : pictures) {
      pictureEntries.push_back({p.name, EncodePicture(p.pixels.data(), p.width, p.height), 0});
    }
    std::vector<ArchiveWriteEntry> scriptEntries;
    for (const auto& [name, script] : scripts) scriptEntries.push_back({name, script.Entry(), 0});
    std::string error;
    EXPECT_TRUE(ComputeScriptBaseIndexes(&scriptEntries, &error)) << error;
    Write("kr_gra.kru", ArchiveFamily::kPictures, pictureEntries);
    Write("kr_scr.kru", ArchiveFamily::kScripts, scriptEntries);
    ArchivePaths paths{root_, "", root_ + "/"};
    EXPECT_FALSE(OpenArchives(state.archives, paths, engine.reporter));
  }
  ~ChoiceGame() { std::filesystem::remove_all(root_); }

  // Starts script `name` in slot 0 in script mode.
  void Start(const std::string& name = "MAIN") {
    ASSERT_FALSE(LoadScript(engine, name, 0));
    engine.state.modes.gameMode = kModeScript;
  }

  // One frame in the frame loop's order: input (which may consume the frame), the script when
  // nothing holds it, the composition, then the window messages and the presentation.
  void Frame() {
    GameState& state = engine.state;
    state.timing.frameStart = static_cast<int32_t>(platform.CurrentMilliseconds());
    if (!InputStep(engine) && state.modes.busyState == 0 && state.modes.waitTimer == 0 &&
        state.modes.gameMode == kModeScript) {
      RunScriptFrame(engine);
    }
    ComposeFrame(engine);
    platform.ProcessWindowMessages();
    platform.ShowBackBuffer();
    ++state.timing.frameCount;
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }

  // Input as the backend would deliver it for the next InputStep.
  void MoveMouse(int x, int y) {
    platform.Input().mouseX = x;
    platform.Input().mouseY = y;
  }
  void Buttons(int bits) { platform.Input().mouseButtons = bits; }
  void Key(int code, bool down) { platform.Input().keys[size_t(code)] = down ? 0x80 : 0; }
  // A left click at (x, y): pressed in one frame, released in the next.
  void Click(int x, int y) {
    MoveMouse(x, y);
    Buttons(kMouseLeft);
    Frame();
    Buttons(0);
    Frame();
  }

  // The colour of a screen pixel, 0xRRGGBB.
  uint32_t Pixel(int x, int y) const {
    return platform.ScreenPixels()[size_t(y) * 640 + x] & 0xFFFFFFu;
  }
  int16_t V(int n) const { return engine.state.vars.v[size_t(n)]; }
  bool Reported(const std::string& text) const {
    for (const std::string& line : engine.reporter.ErrorLog()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static HeadlessOptions WithEvents(std::vector<ScriptedEvent> events, HeadlessOptions options) {
    options.events = std::move(events);
    return options;
  }
  static std::string MakeRoot() {
    char pattern[] = "/tmp/koru-choice-XXXXXX";
    return mkdtemp(pattern);
  }
  static EngineOptions Options(const std::string& root) {
    EngineOptions options;
    options.gameDirectory = root;
    options.settingsDirectory = root;
    options.developer = true;
    return options;
  }
  void Write(const std::string& name, ArchiveFamily family,
             const std::vector<ArchiveWriteEntry>& entries) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildArchive(family, entries, &bytes, nullptr));
    ASSERT_TRUE(WriteFileAtomically(root_ + "/" + name, bytes.data(), bytes.size()));
  }

  std::string root_;

 public:
  Platform platform;
  Engine engine;
  FontSet font;
  int clearPages = 0;
  int completedLines = 0;
  int autoSaves = 0;
};

}  // namespace koru::choice_test
