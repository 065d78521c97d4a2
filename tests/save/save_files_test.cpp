// The save folder on disk: crash-safe writes, the two rings and the start-up repair of a ring
// move that a kill cut short at any of its steps.
#include "save/save_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/files.h"

namespace koru {
namespace {

class SaveFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/koru-savefiles-XXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void Put(int slot, const std::string& content) {
    ASSERT_TRUE(WriteSaveBytes(SaveFilePath(dir, slot), Bytes(content), nullptr));
  }
  static std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
  // The content of a slot, "" when it has no file.
  std::string Get(int slot) const {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(SaveFilePath(dir, slot), &bytes, nullptr)) return "";
    return std::string(bytes.begin(), bytes.end());
  }
  std::vector<std::string> Ring(int first) const {
    std::vector<std::string> out;
    for (int j = first; j < first + kRingLength; ++j) out.push_back(Get(j));
    return out;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      names.push_back(e.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir;
};

TEST_F(SaveFolder, WriteReplacesWholeAndLeavesNoTemporaryFile) {
  Put(5, "old");
  Put(5, "new");
  EXPECT_EQ(Get(5), "new");
  EXPECT_EQ(Entries(), std::vector<std::string>{"save05.sav"});
  std::string why;
  EXPECT_FALSE(WriteSaveBytes(dir + "/missing/save01.sav", Bytes("x"), &why));
  EXPECT_FALSE(why.empty());
}

// A disk that refuses the write (full, or the folder not writable): every kind of save write
// fails with the system's reason in errno, and leaves the earlier files whole and nothing
// half-written behind.
TEST_F(SaveFolder, ARefusedWriteKeepsEverySlotAndSaysWhy) {
  for (int code : {ENOSPC, EACCES, EROFS}) {
    for (int j = 71; j <= 73; ++j) Put(j, std::to_string(j));
    Put(5, "five");
    const std::vector<std::string> before = Entries();
    SetSaveWriteFaultForTests([code](const std::string&) { return code; });
    std::string why;
    errno = 0;
    EXPECT_FALSE(WriteSaveBytes(SaveFilePath(dir, 5), Bytes("new"), &why)) << code;
    EXPECT_EQ(errno, code);
    EXPECT_NE(why.find(std::strerror(code)), std::string::npos) << why;
    errno = 0;
    EXPECT_FALSE(WriteRingSave(dir, kQuickRingFirst, Bytes("new"), &why)) << code;
    EXPECT_EQ(errno, code);
    errno = 0;
    EXPECT_FALSE(CopySaveFile(SaveFilePath(dir, 5), SaveFilePath(dir, 6), &why)) << code;
    EXPECT_EQ(errno, code);
    SetSaveWriteFaultForTests(nullptr);
    EXPECT_EQ(Entries(), before) << code;
    EXPECT_EQ(Get(5), "five");
    EXPECT_EQ(Ring(71)[0], "71");
    EXPECT_EQ(Ring(71)[2], "73");
  }
}

TEST_F(SaveFolder, DeleteRemovesOnlyThatSlotAndAnEmptySlotIsNoError) {
  Put(3, "three");
  Put(4, "four");
  std::string why;
  EXPECT_TRUE(DeleteSaveFile(dir, 3, &why)) << why;
  EXPECT_TRUE(DeleteSaveFile(dir, 3, &why)) << why;
  EXPECT_EQ(Entries(), std::vector<std::string>{"save04.sav"});
}

TEST_F(SaveFolder, RingFillsTheFirstGapThenDiscardsTheOldest) {
  std::string why;
  ASSERT_TRUE(WriteRingSave(dir, kQuickRingFirst, Bytes("a"), &why)) << why;
  ASSERT_TRUE(WriteRingSave(dir, kQuickRingFirst, Bytes("b"), &why)) << why;
  EXPECT_EQ(Get(71), "b");
  EXPECT_EQ(Get(72), "a");
  EXPECT_EQ(Get(73), "");

  // A full ring: the old slot 80 goes, the others move up one, the new save is 71.
  for (int j = 71; j <= 80; ++j) Put(j, std::to_string(j));
  ASSERT_TRUE(WriteRingSave(dir, kQuickRingFirst, Bytes("new"), &why)) << why;
  std::vector<std::string> expected = {"new"};
  for (int j = 71; j <= 79; ++j) expected.push_back(std::to_string(j));
  EXPECT_EQ(Ring(71), expected);
  EXPECT_EQ(Entries().size(), 10u);

  // A gap stops the move there: the slots after it stay.
  std::filesystem::remove(SaveFilePath(dir, 74));
  ASSERT_TRUE(WriteRingSave(dir, kQuickRingFirst, Bytes("newer"), &why));
  EXPECT_EQ(Ring(71), (std::vector<std::string>{"newer", "new", "71", "72", "74", "75", "76", "77",
                                                "78", "79"}));
  // The automatic ring is separate.
  ASSERT_TRUE(WriteRingSave(dir, kAutoRingFirst, Bytes("auto"), &why));
  EXPECT_EQ(Get(81), "auto");
  EXPECT_EQ(Get(71), "newer");
}

// A kill after any number of the move's steps: the next start completes the move, and the ring
// ends exactly as an uninterrupted save leaves it.
TEST_F(SaveFolder, RepairCompletesAMoveCutShortAtEveryStep) {
  for (bool full : {true, false}) {
    const int fill = full ? 80 : 76;  // without a file in 76, the move fills 76
    const int steps = fill - 71;      // renames before the new save takes 71
    for (int done = 0; done <= steps; ++done) {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directory(dir);
      for (int j = 71; j <= 80; ++j) {
        if (full || j != fill) Put(j, std::to_string(j));
      }
      // The state a kill leaves: the pending save written, `done` renames made from the top.
      ASSERT_TRUE(WriteSaveBytes(dir + "/save71-" + std::to_string(fill) + ".pending", Bytes("new"),
                                 nullptr));
      for (int k = 0; k < done; ++k) {
        const int to = fill - k;
        std::filesystem::rename(SaveFilePath(dir, to - 1), SaveFilePath(dir, to));
      }
      // An unfinished temporary file of another write.
      ASSERT_TRUE(WriteSaveBytes(dir + "/save03.sav.koru-tmp", Bytes("junk"), nullptr));

      std::vector<std::string> notes;
      RepairSaveFolder(dir, &notes);
      std::vector<std::string> expected = {"new"};
      for (int j = 71; j <= 79; ++j) expected.push_back(j < fill ? std::to_string(j) : "");
      if (!full) {
        for (int j = fill + 1; j <= 80; ++j) expected[j - 71] = std::to_string(j);
      }
      EXPECT_EQ(Ring(71), expected) << "full " << full << ", renames done " << done;
      for (const std::string& name : Entries()) {
        EXPECT_EQ(name.find(".pending"), std::string::npos) << name;
        EXPECT_EQ(name.find(".koru-tmp"), std::string::npos) << name;
      }
      EXPECT_EQ(notes.size(), 2u);
    }
  }
}

TEST_F(SaveFolder, RepairIgnoresNamesItDidNotMake) {
  Put(71, "a");
  for (const char* name : {"save71-95.pending", "save05-06.pending", "notes.txt", "save71-80x"}) {
    ASSERT_TRUE(WriteSaveBytes(dir + "/" + name, Bytes("x"), nullptr));
  }
  std::vector<std::string> notes;
  RepairSaveFolder(dir, &notes);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(Get(71), "a");
  EXPECT_EQ(Entries().size(), 5u);
}

TEST_F(SaveFolder, CopyKeepsTheWholeFile) {
  Put(0, "global bytes");
  std::string why;
  ASSERT_TRUE(CopySaveFile(SaveFilePath(dir, 0), dir + "/save00.sav.damaged", &why)) << why;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(dir + "/save00.sav.damaged", &bytes, nullptr));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "global bytes");
  EXPECT_FALSE(CopySaveFile(dir + "/none", dir + "/x", &why));
}

// A move onto an empty slot renames; onto an occupied one the files change places, and a kill
// after either of the swap's first two renames is finished by the start-up repair.
TEST_F(SaveFolder, MoveRenamesOrSwapsAndRepairFinishesASwap) {
  Put(3, "three");
  ASSERT_TRUE(MoveSaveFile(dir, 3, 7, nullptr));
  EXPECT_EQ(Entries(), std::vector<std::string>{"save07.sav"});
  Put(12, "twelve");
  ASSERT_TRUE(MoveSaveFile(dir, 7, 12, nullptr));
  EXPECT_EQ(Get(7), "twelve");
  EXPECT_EQ(Get(12), "three");
  EXPECT_EQ(Entries().size(), 2u);
  EXPECT_FALSE(MoveSaveFile(dir, 40, 12, nullptr));  // no source: nothing changes
  EXPECT_EQ(Get(12), "three");

  // The folder as a kill leaves it after rename 1 (target to the swap name) and after rename 2
  // (source to target): slot 3 -> 12, slot 12 held "B".
  const struct { bool sourceStillThere; } cuts[] = {{true}, {false}};
  for (const auto& cut : cuts) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    ASSERT_TRUE(WriteSaveBytes(dir + "/save03-12.swap", Bytes("B"), nullptr));
    if (cut.sourceStillThere) {
      Put(3, "A");
    } else {
      Put(12, "A");
    }
    std::vector<std::string> notes;
    RepairSaveFolder(dir, &notes);
    EXPECT_EQ(Get(3), "B") << cut.sourceStillThere;
    EXPECT_EQ(Get(12), "A") << cut.sourceStillThere;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"save03.sav", "save12.sav"}));
    EXPECT_EQ(notes.size(), 1u);
  }
}

}  // namespace
}  // namespace koru
