// The kill test: a headless game saving in a loop (a slot by hand, a quick save, an automatic
// save and so the global file, over and over) is killed with SIGKILL at random moments, a
// hundred times. After each kill, and the tidying the next start does, every save file must be
// whole and readable, the global file's checksum right, and no save that existed before the
// kill may be lost: the rings stay contiguous, newest first, and never shrink.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "../present/choice_fixture.h"
#include "platform/files.h"
#include "save/save_data.h"
#include "save/save_files.h"
#include "save/save_format.h"

namespace koru {
namespace {

using choice_test::ChoiceGame;

constexpr int kThumbW = 40, kThumbH = 30;

// The generation stored in a slot file (V1), or -1 when the slot has no file. Fails the test
// when the file is not a whole slot file.
int64_t Generation(const std::string& dir, int slot) {
  const std::string path = SaveFilePath(dir, slot);
  if (!FileExists(path)) return -1;
  std::vector<uint8_t> bytes;
  std::string why;
  EXPECT_TRUE(ReadWholeFile(path, &bytes, &why)) << why;
  SlotData data;
  EXPECT_TRUE(ParseSlotFile(bytes.data(), bytes.size(), kThumbW, kThumbH, &data, &why))
      << "slot " << slot << ": " << why;
  return uint16_t(data.vars.v[1]) | int64_t(uint16_t(data.vars.v[2])) << 16;
}

// The slots of a ring that hold a file, which must be its first `count` slots, newest first.
int RingCount(const std::string& dir, int first) {
  int count = 0;
  int64_t previous = INT64_MAX;
  for (int j = first; j < first + kRingLength; ++j) {
    const int64_t g = Generation(dir, j);
    if (g < 0) {
      for (int k = j + 1; k < first + kRingLength; ++k) {
        EXPECT_FALSE(FileExists(SaveFilePath(dir, k))) << "a gap before slot " << k;
      }
      break;
    }
    EXPECT_LT(g, previous) << "slot " << j << " is not older than the slot before it";
    previous = g;
    ++count;
  }
  return count;
}

TEST(SaveKill, EveryKillLeavesEverySaveWhole) {
  char pattern[] = "/tmp/koru-savekill-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  script_test::ScriptBuilder script;
  script.Add(kOpWhipper);
  ChoiceGame game({choice_test::Solid("BG", 320, 240, 0xFF204060u)}, {{"MAIN", script}});
  GameState& state = game.engine.state;
  state.paths.saveDirectory = dir;
  state.config.entries[120] = kThumbW;
  state.config.entries[121] = kThumbH;
  game.Start();
  game.Frame();
  state.vars.s[1] = 1;

  std::mt19937 random(20261216);
  int quickBefore = 0, autoBefore = 0;
  int64_t slotBefore = -1;
  int killsDuringWork = 0;
  for (int kill = 0; kill < 100; ++kill) {
    // The child tells through the pipe when its first save is whole, so that even on a loaded
    // machine every kind of save is written before the kills start landing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      bool told = false;
      // Generations grow across children, so "old" and "new" can be told apart. Each child
      // starts with another kind of save, so that on a slow machine (a sanitizer build under
      // load) every kind is still written and killed many times.
      for (int64_t g = int64_t(kill + 1) << 20;; ++g) {
        state.vars.v[1] = static_cast<int16_t>(g & 0xFFFF);
        state.vars.v[2] = static_cast<int16_t>(g >> 16);
        state.vars.g[0] = static_cast<int32_t>(g);
        SetReadFlag(state.vars, g % 1000);
        for (int k = 0; k < 3; ++k) {
          switch ((kill + k) % 3) {
            case 0:
              WriteSaveFile(game.engine, 1);
              break;
            case 1:
              QuickSave(game.engine);
              break;
            default:
              AutoSave(game.engine);
              break;
          }
          if (!told) {
            told = write(ready[1], "1", 1) == 1;
          }
        }
      }
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    usleep(random() % 40000);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    // What the next start does first.
    std::vector<std::string> notes;
    RepairSaveFolder(dir, &notes);
    killsDuringWork += notes.empty() ? 0 : 1;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename();
      EXPECT_EQ(name.find(".koru-tmp"), std::string::npos) << name;
      EXPECT_EQ(name.find(".pending"), std::string::npos) << name;
    }
    if (FileExists(SaveFilePath(dir, 0))) {
      std::vector<uint8_t> global;
      ASSERT_TRUE(ReadWholeFile(SaveFilePath(dir, 0), &global, nullptr));
      EXPECT_EQ(CheckGlobalFile(global.data(), global.size()), GlobalFileStatus::kOk)
          << "after kill " << kill;
    }
    const int64_t slot = Generation(dir, 1);
    EXPECT_GE(slot, slotBefore) << "slot 1 went back after kill " << kill;
    const int quick = RingCount(dir, kQuickRingFirst);
    const int automatic = RingCount(dir, kAutoRingFirst);
    EXPECT_GE(quick, quickBefore) << "a quick save was lost at kill " << kill;
    EXPECT_GE(automatic, autoBefore) << "an automatic save was lost at kill " << kill;
    slotBefore = slot;
    quickBefore = quick;
    autoBefore = automatic;
    if (HasFailure()) break;
  }
  // The kills did land in the middle of writes and moves, not only between them.
  EXPECT_GT(killsDuringWork, 10);
  EXPECT_GT(quickBefore, 0);
  EXPECT_GT(autoBefore, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace koru
