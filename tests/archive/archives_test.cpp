/*
 * Tests opening a game's archives and the lookups built on them: scripts into a ScriptSlot,
 * pictures into Platform memory images, movies copied out to the temporary directory, and music
 * offsets. The fixture makes fresh game and temporary directories per test and writes archives
 * with BuildArchive, optionally overwriting the magic. Open() reruns OpenArchives on the same
 * set_, so each test can change files between opens and check that the new open replaces the old
 * state. LoadScriptEntry returns 0 when found and 1 otherwise, LoadPictureEntry returns a handle
 * or -1, and problems are counted through the ErrorReporter's log.
 */
#include "archive/archives.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "archive/picture_codec.h"
#include "debug/error_report.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "script/script_slot.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A label's name and its 16-bit offset into the script's code.
struct Label {
  std::string name;
  uint16_t offset;
};

// A compiled script entry: header, code, label offsets, texts, label names.
std::vector<uint8_t> CompiledScript(const std::vector<uint8_t>& code,
                                    const std::vector<std::string>& texts,
                                    const std::vector<Label>& labels = {}, uint16_t lines = 1) {
  // The body is the code, then each label's offset as two little-endian bytes, then the texts and
  // label names, each NUL-terminated.
  std::vector<uint8_t> body = code;
  for (const Label& l : labels) body.push_back(l.offset & 0xFF), body.push_back(l.offset >> 8);
  for (const std::string& t : texts) body.insert(body.end(), t.c_str(), t.c_str() + t.size() + 1);
  for (const Label& l : labels)
    body.insert(body.end(), l.name.c_str(), l.name.c_str() + l.name.size() + 1);
  // The 16-byte header holds the body size, code size, text count, label count and line count at
  // 0, 4, 8, 10 and 12. For example, code {0} with text "first" gives a 7-byte body and a 23-byte
  // entry.
  std::vector<uint8_t> b(16 + body.size(), 0);
  std::copy(body.begin(), body.end(), b.begin() + 16);
  PutU32(b, 0, static_cast<uint32_t>(b.size() - 16));
  PutU32(b, 4, static_cast<uint32_t>(code.size()));
  PutU16(b, 8, static_cast<uint32_t>(texts.size()));
  PutU16(b, 10, static_cast<uint32_t>(labels.size()));
  PutU16(b, 12, lines);
  return b;
}

std::vector<uint8_t> Picture(uint32_t colour, int width = 2, int height = 2) {
  // Every pixel is the same colour, so any pixel read back shows which archive the picture came
  // from.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, colour);
  return EncodePicture(pixels.data(), width, height);
}

// A game directory, an install-source directory and a temporary directory, removed afterwards.
class ArchivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so `pattern` then holds the created directory's path.
    char pattern[] = "/tmp/koru-archives-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    paths_.gameDirectory = root_ + "/game";
    // The trailing slash matters, because the movie test builds expected paths by appending
    // straight to it.
    paths_.tempDirectory = root_ + "/temp/";
    fs::create_directories(paths_.gameDirectory);
    fs::create_directories(paths_.tempDirectory);
    reporter_.developer = true;
    reporter_.echo = false;
  }
  // remove_all also removes extracted movies and bitmaps written under root_.
  void TearDown() override { fs::remove_all(root_); }

  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(WriteFileAtomically(path, bytes.data(), bytes.size()));
  }

  // Writes an archive into the game directory (or `directory`), with an optional magic.
  void WriteArchive(const std::string& fileName, ArchiveFamily family,
                    std::vector<ArchiveWriteEntry> entries, const char* magic = nullptr,
                    std::string directory = "") {
    // As in the builder tests, script archives need base indexes before building.
    if (family == ArchiveFamily::kScripts) {
      ASSERT_TRUE(ComputeScriptBaseIndexes(&entries, nullptr));
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildArchive(family, entries, &bytes, nullptr));
    // Only the first four bytes change, so the index stays valid apart from its magic.
    if (magic) std::memcpy(bytes.data(), magic, 4);
    WriteFile((directory.empty() ? paths_.gameDirectory : directory) + "/" + fileName, bytes);
  }

  // The two archives every game must have, with one script and one picture.
  void WriteMinimalGame() {
    WriteArchive("kr_scr.kru", ArchiveFamily::kScripts,
                 {{"_START", CompiledScript({0}, {"first"}), 0}});
    WriteArchive("kr_gra.kru", ArchiveFamily::kPictures, {{"BG01", Picture(0xFF112233), 0}});
  }

  // Reopens into the same set_. In these tests it returns true while kr_scr.kru or kr_gra.kru is
  // absent, unless an install source is set, and false otherwise.
  bool Open() { return OpenArchives(set_, paths_, reporter_); }

  std::string root_;
  ArchivePaths paths_;
  ArchiveSet set_;
  ErrorReporter reporter_;
};

TEST_F(ArchivesTest, FirstScriptOrPictureArchiveMissingFails) {
  EXPECT_TRUE(Open());
  WriteArchive("kr_scr.kru", ArchiveFamily::kScripts, {});
  EXPECT_TRUE(Open());  // pictures still missing
  WriteArchive("kr_gra.kru", ArchiveFamily::kPictures, {});
  // Both first archives are present, even with no entries, so opening succeeds.
  EXPECT_FALSE(Open());
  // A wrong magic is not a failure to open: the index just stays empty.
  WriteArchive("kr_scr.kru", ArchiveFamily::kScripts, {{"_START", CompiledScript({0}, {}), 0}},
               "KRN9");
  EXPECT_FALSE(Open());
  ScriptSlot slot;
  // The script archive with a wrong magic is opened but indexes nothing, so _start is not found
  // (1) and nothing is logged.
  EXPECT_EQ(LoadScriptEntry(set_, "_start", slot, reporter_), 1);
  EXPECT_TRUE(reporter_.ErrorLog().empty());
}

TEST_F(ArchivesTest, ScriptLoadsFromTheHighestArchiveAndFillsTheSlot) {
  WriteMinimalGame();
  // The second archive has a wrong third magic byte and is ignored.
  WriteArchive("kr_scr2.kru", ArchiveFamily::kScripts,
               {{"MAIN", CompiledScript({0}, {"from second"}), 0}}, "KRX0");
  const std::vector<uint8_t> code = {0, 0, 2, 7, 9, 0};
  // The upper-case file name is still found, and "main" in this third archive wins over MAIN in
  // the first; lookup of "Main" ignores case.
  WriteArchive("KR_SCR3.KRU", ArchiveFamily::kScripts,
               {{"other", CompiledScript({0}, {}, {}, 40), 0},
                {"main", CompiledScript(code, {"from third", ""}, {{"L0", 0}, {"end", 5}}), 0}});
  WriteArchive(
      "kr_scr.kru", ArchiveFamily::kScripts,
      {{"_START", CompiledScript({0}, {}), 0}, {"MAIN", CompiledScript({0}, {"first"}), 0}});
  ASSERT_FALSE(Open());

  ScriptSlot slot;
  ASSERT_EQ(LoadScriptEntry(set_, "Main", slot, reporter_), 0);
  // The slot takes the upper-cased name, not the stored "main".
  EXPECT_EQ(slot.name, "MAIN");
  EXPECT_EQ(slot.code, code);
  EXPECT_EQ(slot.texts, (std::vector<std::string>{"from third", ""}));
  EXPECT_EQ(slot.labelNames, (std::vector<std::string>{"L0", "end"}));
  EXPECT_EQ(slot.labelOffsets, (std::vector<uint16_t>{0, 5}));
  EXPECT_EQ(slot.baseIndex, 40u);  // the line count of "other", which precedes it
  // A failed lookup returns 1 and leaves the slot as the last load filled it.
  EXPECT_EQ(LoadScriptEntry(set_, "nothing", slot, reporter_), 1);
  EXPECT_EQ(slot.name, "MAIN");
}

TEST_F(ArchivesTest, PictureLookupOrderAndLoading) {
  WriteMinimalGame();
  // A third magic byte of 'z' is still accepted for pictures, so this BG01 hides the first
  // archive's copy.
  WriteArchive("Kr_Gra2.kru", ArchiveFamily::kPictures, {{"BG01", Picture(0xFF445566), 0}}, "KRz1");
  // The third archive is missing; the fourth is still opened.
  WriteArchive("kr_gra4.kru", ArchiveFamily::kPictures, {{"EV02", Picture(0xFF000001, 3, 1), 0}});
  WriteArchive("kr_jpg.kru", ArchiveFamily::kPictures, {{"PHOTO", {1, 2, 3}, 0}});
  ASSERT_FALSE(Open());

  PictureLocation bg = FindPictureEntry(set_, "bg01");
  EXPECT_TRUE(bg.found);
  // Archive indexes follow the file numbers minus one (kr_gra2 is 1, kr_gra4 is 3) even though
  // kr_gra3 is absent.
  EXPECT_EQ(bg.archive, 1);
  EXPECT_EQ(FindPictureEntry(set_, "ev02").archive, 3);

  Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  int image = LoadPictureEntry(set_, platform, "bg01");
  ASSERT_GE(image, 0);
  int w = 0, h = 0;
  platform.GetMemoryImageSize(image, &w, &h);
  EXPECT_EQ(w * h, 4);
  // Pixel 3 carries the second archive's colour, which shows where the picture came from.
  EXPECT_EQ(platform.MemoryImagePixels(image)[3], 0xFF445566u);
  int memoryImages = platform.MemoryImageCount();
  // JPEG-archive entries return the kJpegPictureHandle marker instead of decoding. Neither that
  // call nor the miss adds a memory image.
  EXPECT_EQ(LoadPictureEntry(set_, platform, "photo"), kJpegPictureHandle);
  EXPECT_EQ(LoadPictureEntry(set_, platform, "missing"), -1);
  EXPECT_EQ(platform.MemoryImageCount(), memoryImages);
}

// A memo shared by platforms (the route explorer's runs): each entry is decoded once, a later
// platform copies it without reading the archive, and every load is the caller's own copy.
TEST_F(ArchivesTest, PictureMemoKeepsDecodedPicturesWithinItsLimit) {
  WriteArchive("kr_scr.kru", ArchiveFamily::kScripts, {});
  WriteArchive("kr_gra.kru", ArchiveFamily::kPictures,
               {{"BG01", Picture(0xFF445566), 0}, {"EV02", Picture(0xFF000001, 3, 1), 0}});
  ASSERT_FALSE(Open());
  auto memo = std::make_shared<PictureMemo>();
  // BG01 needs 2 × 2 × 4 = 16 bytes and fits exactly. EV02 would add 3 × 1 × 4 = 12 more, taking
  // the total to 28, so it is not kept.
  memo->limitBytes = 16;  // BG01 (2 x 2 pixels) fits, EV02 after it does not
  {
    Platform first(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
    first.SetPictureMemo(memo);
    const int image = LoadPictureEntry(set_, first, "bg01");
    ASSERT_GE(image, 0);
    // Writing the caller's copy must not change the memo, as the pixels checked below show.
    first.MemoryImagePixels(image)[0] = 0;  // the caller's pixels (a tint writes them in place)
    EXPECT_GE(LoadPictureEntry(set_, first, "ev02"), 0);
  }
  EXPECT_EQ(memo->pictures.size(), 1u);
  EXPECT_EQ(memo->bytes, 16u);

  // With the archive gone, BG01 can only come from the memo.
  fs::remove(paths_.gameDirectory + "/kr_gra.kru");
  Platform second(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  second.SetPictureMemo(memo);
  const int image = LoadPictureEntry(set_, second, "BG01");
  ASSERT_GE(image, 0);
  const MemoryImage& kept = *second.GetMemoryImage(image);
  EXPECT_EQ(kept.width, 2);
  EXPECT_EQ(kept.height, 2);
  EXPECT_EQ(kept.pixels, std::vector<uint32_t>(4, 0xFF445566u));
  EXPECT_EQ(LoadPictureEntry(set_, second, "ev02"), -1);  // not kept, and its archive is gone
}

TEST_F(ArchivesTest, CorruptPictureEntryGivesNoImage) {
  WriteArchive("kr_scr.kru", ArchiveFamily::kScripts, {});
  std::vector<uint8_t> bad = Picture(0xFF000000);
  // Byte 3 is the bytes-per-pixel field; 3 is refused by the decoder. CUT is shorter than the
  // 16-byte picture header.
  bad[3] = 3;  // three bytes per pixel
  WriteArchive("kr_gra.kru", ArchiveFamily::kPictures, {{"BAD", bad, 0}, {"CUT", {1, 2, 3}, 0}});
  ASSERT_FALSE(Open());
  Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  EXPECT_EQ(LoadPictureEntry(set_, platform, "bad"), -1);
  EXPECT_EQ(LoadPictureEntry(set_, platform, "cut"), -1);
  // Refused entries leave no memory image behind.
  EXPECT_EQ(platform.MemoryImageCount(), 0);
}

TEST_F(ArchivesTest, InstallSourceFallback) {
  const std::string source = root_ + "/cdrom";
  WriteArchive("KR_SCR.KRU", ArchiveFamily::kScripts,
               {{"_START", CompiledScript({0}, {"from source"}), 0}}, nullptr, source);
  WriteArchive("kr_gra.kru", ArchiveFamily::kPictures, {});
  fs::create_directories(source + "/kr_cv");
  // KR_SE2 keeps its on-disk case in the path found for it below.
  fs::create_directories(paths_.gameDirectory + "/KR_SE2");
  WriteFile(source + "/kr_cv.kru", {});

  EXPECT_TRUE(Open());  // without the install source the first script archive is missing
  paths_.installSourceDirectory = source;
  ASSERT_FALSE(Open());
  ScriptSlot slot;
  ASSERT_EQ(LoadScriptEntry(set_, "_start", slot, reporter_), 0);
  EXPECT_EQ(slot.texts, std::vector<std::string>{"from source"});
  // A voice directory present under the install source is taken from there. kr_cv2, which exists
  // nowhere, still gets a game-directory path.
  EXPECT_EQ(set_.voiceDirectories[0], source + "/kr_cv/");
  EXPECT_EQ(set_.voiceDirectories[1], paths_.gameDirectory + "/kr_cv2/");
  EXPECT_EQ(set_.effectDirectories[1], paths_.gameDirectory + "/KR_SE2/");

  // Set but holding nothing either: the first script archive is found nowhere, which is left to
  // the start script lookup rather than failing here.
  paths_.installSourceDirectory = root_ + "/empty";
  EXPECT_FALSE(Open());
  EXPECT_EQ(LoadScriptEntry(set_, "_start", slot, reporter_), 1);
}

TEST_F(ArchivesTest, MovieExtraction) {
  WriteMinimalGame();
  // Just over one 16 MiB copy chunk, with a pattern that shows a lost or repeated chunk.
  std::vector<uint8_t> movie((size_t(16) << 20) + 3);
  for (size_t i = 0; i < movie.size(); ++i) movie[i] = static_cast<uint8_t>(i * 7 + (i >> 20));
  WriteArchive("kr_anim.kru", ArchiveFamily::kPlain,
               {{"INTRO", {9}, 0}, {"OP", movie, 0}, {"../EVIL", {1}, 0}, {"A/B", {1}, 0}});
  WriteArchive("kr_ogm.kru", ArchiveFamily::kPlain, {{"M01", {4, 5, 6}, 0}});
  ASSERT_FALSE(Open());

  // The name is upper-cased and its extension dropped, and the file gets the process id and the
  // kind's extension.
  std::string path = ExtractMovieEntry(set_, "op.mpg", kMovieKindMpg, reporter_);
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(path, paths_.tempDirectory + "OP-" + pid + ".mpg");
  EXPECT_EQ(set_.extractedMoviePath, path);
  std::vector<uint8_t> written;
  ASSERT_TRUE(ReadWholeFile(path, &written, nullptr));
  EXPECT_EQ(written, movie);

  // A second extraction replaces the recorded path, but OP's file stays on disk, as the final
  // directory count shows.
  std::string ogg = ExtractMovieEntry(set_, "m01", kMovieKindOgg, reporter_);
  EXPECT_EQ(ogg, paths_.tempDirectory + "M01-" + pid + ".ogg");
  EXPECT_EQ(set_.extractedMoviePath, ogg);
  DeleteExtractedMovie(set_);
  EXPECT_FALSE(FileExists(ogg));
  EXPECT_TRUE(set_.extractedMoviePath.empty());

  // Not found: the movie archive does not hold ogg music and vice versa. Quiet.
  EXPECT_EQ(ExtractMovieEntry(set_, "m01", kMovieKindMpg, reporter_), "");
  EXPECT_EQ(ExtractMovieEntry(set_, "op", kMovieKindOgg, reporter_), "");
  EXPECT_TRUE(reporter_.ErrorLog().empty());

  // Names that would leave the temporary directory are refused even when the entry exists.
  for (const char* name : {"../evil", "a/b", "..", "", "x\\y", "c:z"}) {
    EXPECT_EQ(ExtractMovieEntry(set_, name, kMovieKindMpg, reporter_), "") << name;
  }
  EXPECT_EQ(reporter_.ErrorLog().size(), 6u);
  EXPECT_FALSE(fs::exists(root_ + "/EVIL.mpg"));
  EXPECT_EQ(std::distance(fs::directory_iterator(paths_.tempDirectory), fs::directory_iterator()),
            1);  // OP's copy only
}

TEST_F(ArchivesTest, MusicEntriesAndSource) {
  WriteMinimalGame();
  ASSERT_FALSE(Open());
  // Without kr_bgm.kru the music is not taken from an archive.
  EXPECT_EQ(set_.musicFromArchive, 0);
  WriteArchive("kr_bgm.kru", ArchiveFamily::kPlain,
               {{"M07", {1, 2}, 0}, {"M123", {3}, 0}, {"M7", {4}, 0}});
  ASSERT_FALSE(Open());
  EXPECT_EQ(set_.musicFromArchive, 1);
  std::string path;
  uint32_t offset = 0, size = 0;
  // Number 7 resolves to M07, the first entry, with its size of 2; M7 is never returned for 7
  // here.
  ASSERT_TRUE(FindMusicEntry(set_, 7, &path, &offset, &size));
  EXPECT_EQ(path, set_.music.path);
  EXPECT_EQ(offset, set_.music.offsets[0]);
  EXPECT_EQ(size, 2u);
  // The size output is optional.
  ASSERT_TRUE(FindMusicEntry(set_, 123, &path, &offset));
  EXPECT_EQ(offset, set_.music.offsets[1]);
  EXPECT_FALSE(FindMusicEntry(set_, 8, &path, &offset));
  WriteArchive("kr_ogm.kru", ArchiveFamily::kPlain, {});
  // An empty kr_ogm.kru switches the music source back off on reopen.
  ASSERT_FALSE(Open());
  EXPECT_EQ(set_.musicFromArchive, 0);
}

TEST_F(ArchivesTest, PictureEntryExistsRules) {
  WriteMinimalGame();
  WriteArchive("kr_gra5.kru", ArchiveFamily::kPictures, {{"EV05", Picture(0xFF000000), 0}});
  WriteArchive("kr_jpg.kru", ArchiveFamily::kPictures, {{"PHOTO", {1}, 0}});
  ASSERT_FALSE(Open());
  // '#' names are checked against these lists, ignoring case. A line with commas counts only as a
  // part line, not a set name, so it is not found by itself.
  const std::vector<std::string> sprites = {"#HERO", "HERO_BODY,0,0"};
  const std::vector<std::string> backgrounds = {"#ROOM", "BG01"};
  struct Case {
    const char* name;
    bool exists;
  } cases[] = {
      {"", false},     {"#hero", true},  {"#ROOM", true},          {"#NONE", false}, {"sfff", true},
      {"S000", true},  {"SFFFF", false}, {"SXYZ", true},           {"bg01", true},   {"ev05", true},
      {"photo", true}, {"BG02", false},  {"HERO_BODY,0,0", false},  // a part line, not a set name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureEntryExists(set_, c.name, sprites, backgrounds), c.exists) << c.name;
  }
}

TEST_F(ArchivesTest, RefusesScriptEntriesThatDoNotFitTheSlot) {
  // Each entry breaks one rule: code or labels one past their capacity, a missing final NUL, cut
  // label names, header sizes larger than the body, a label past the code, or an entry shorter
  // than the header.
  auto tooMuchCode = CompiledScript(std::vector<uint8_t>(kScriptCodeCapacity + 1, 0), {});
  std::vector<Label> manyLabels(kScriptLabelCapacity + 1, Label{"L", 0});
  auto tooManyLabels = CompiledScript({0}, {}, manyLabels);
  auto textsCut = CompiledScript({0}, {"abc", "def"});
  textsCut.resize(textsCut.size() - 1);  // last NUL gone
  auto labelNamesCut = CompiledScript({0}, {"t"}, {{"LABEL", 0}});
  labelNamesCut.resize(labelNamesCut.size() - 3);
  auto codeCut = CompiledScript({0, 0, 0}, {});
  // The code size field claims 100 bytes when the body holds only 3.
  PutU32(codeCut, 4, 100);
  auto labelsCut = CompiledScript({0}, {});
  // The label count claims 3, but no label offset bytes follow.
  PutU16(labelsCut, 10, 3);
  // The label points at offset 3 of a 2-byte code.
  auto labelPastCode = CompiledScript({0, 0}, {}, {{"L", 3}});
  auto headerOnly = std::vector<uint8_t>(10, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"CODE", tooMuchCode},        {"LABELS", tooManyLabels}, {"TEXTS", textsCut},
      {"NAMES", labelNamesCut},     {"CODECUT", codeCut},      {"LABELCUT", labelsCut},
      {"LABELPAST", labelPastCode}, {"SHORT", headerOnly},
  };
  std::vector<uint8_t> archive;
  std::vector<ArchiveWriteEntry> entries;
  for (const Case& c : cases) entries.push_back({c.name, c.bytes, 0});
  // Base indexes are not computed for the bad entries, because the 10-byte SHORT would be refused
  // there; they go straight into kr_scr3.kru.
  WriteArchive("kr_scr.kru", ArchiveFamily::kScripts, {});
  ASSERT_TRUE(BuildArchive(ArchiveFamily::kScripts, entries, &archive, nullptr));
  WriteFile(paths_.gameDirectory + "/kr_scr3.kru", archive);
  WriteArchive("kr_gra.kru", ArchiveFamily::kPictures, {});
  ASSERT_FALSE(Open());

  ScriptSlot slot;
  // The slot is filled in advance so each refusal can be shown to leave it untouched.
  slot.name = "KEPT";
  slot.code = {1, 2, 3};
  slot.texts = {"kept"};
  slot.baseIndex = 9;
  for (const Case& c : cases) {
    size_t reports = reporter_.ErrorLog().size();
    EXPECT_EQ(LoadScriptEntry(set_, c.name, slot, reporter_), 1) << c.name;
    // Each refusal adds exactly one report, and that report names the entry.
    ASSERT_EQ(reporter_.ErrorLog().size(), reports + 1) << c.name;
    EXPECT_NE(reporter_.ErrorLog().back().find(c.name), std::string::npos);
    EXPECT_EQ(slot.name, "KEPT");
    EXPECT_EQ(slot.code, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(slot.texts, std::vector<std::string>{"kept"});
    EXPECT_EQ(slot.baseIndex, 9u);
  }
  // The largest entries that do fit are accepted.
  auto fits = CompiledScript(std::vector<uint8_t>(kScriptCodeCapacity, 0), {},
                             std::vector<Label>(kScriptLabelCapacity, Label{"L", 0}));
  // Code and label counts exactly at capacity are accepted, so both limits are inclusive.
  EXPECT_TRUE(InstallScriptEntry(fits.data(), fits.size(), &slot, nullptr));
  EXPECT_EQ(slot.labelNames.size(), kScriptLabelCapacity);
}

TEST_F(ArchivesTest, CorruptIndexesAreReportedAndLeftEmpty) {
  WriteMinimalGame();
  // In the order OpenArchives reads them, which is the order of the reports.
  struct Case {
    const char* file;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"kr_scr2.kru", [](auto& b) { b.resize(8); }},
      {"kr_gra2.kru", [](auto& b) { PutU16(b, 6, 60000); }},
      {"kr_gra3.kru", [](auto& b) { PutU16(b, 4, 8); }},
      {"kr_jpg.kru", [](auto& b) { PutU32(b, 16 + 9, 0xFFFFFFF8u); }},
      {"kr_bgm.kru", [](auto& b) { PutU32(b, 16 + 5, 0xFFFFFFFF); }},
      {"kr_anim.kru", [](auto& b) { b[16 + 3] = 'X', b[16 + 4] = 'Y'; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    // Files other than kr_scr* are built as pictures; only the index damage matters to these
    // cases.
    ASSERT_TRUE(BuildArchive(std::string(c.file).rfind("kr_scr", 0) == 0 ? ArchiveFamily::kScripts
                                                                         : ArchiveFamily::kPictures,
                             {{"ABCD", {1, 2, 3, 4}, 0}}, &bytes, nullptr));
    c.damage(bytes);
    WriteFile(paths_.gameDirectory + "/" + c.file, bytes);
  }
  ASSERT_FALSE(Open());
  // One report per damaged file, each naming its file, in reading order.
  ASSERT_EQ(reporter_.ErrorLog().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_NE(reporter_.ErrorLog()[i].find(cases[i].file), std::string::npos)
        << reporter_.ErrorLog()[i];
  }
  // Damaged indexes stay empty, while the undamaged first archives still serve their entries.
  EXPECT_EQ(set_.scripts[1].entryCount, 0);
  EXPECT_EQ(set_.pictures[1].entryCount, 0);
  EXPECT_EQ(set_.movies.Find("ABCD"), -1);
  EXPECT_FALSE(PictureEntryExists(set_, "ABCD", {}, {}));
  EXPECT_TRUE(PictureEntryExists(set_, "BG01", {}, {}));
}

TEST_F(ArchivesTest, ArchiveShrunkAfterIndexingIsReadSafely) {
  WriteMinimalGame();
  ASSERT_FALSE(Open());
  // The index was read when the file was whole; cutting it to 20 bytes puts _start's data past the
  // end.
  fs::resize_file(paths_.gameDirectory + "/kr_scr.kru", 20);
  ScriptSlot slot;
  // The load fails with one report and leaves the empty slot unfilled.
  EXPECT_EQ(LoadScriptEntry(set_, "_start", slot, reporter_), 1);
  EXPECT_EQ(reporter_.ErrorLog().size(), 1u);
  EXPECT_TRUE(slot.name.empty());
}

TEST_F(ArchivesTest, SavesBottomUpBitmap) {
  MemoryImage image;
  image.width = 2;
  image.height = 2;
  image.pixels = {0x80112233, 0xFF445566, 0x00778899, 0x11AABBCC};
  const std::string path = root_ + "/out.bmp";
  ASSERT_TRUE(SavePictureAsBitmap(path, image));
  std::vector<uint8_t> b;
  ASSERT_TRUE(ReadWholeFile(path, &b, nullptr));
  // A 54-byte header plus 2 × 2 pixels × 4 bytes gives 70 bytes.
  ASSERT_EQ(b.size(), 54u + 16u);
  auto u32 = [&](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24; };
  auto u16 = [&](size_t at) { return b[at] | b[at + 1] << 8; };
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(u32(2), 70);   // file size
  EXPECT_EQ(u32(10), 54);  // pixel data offset
  EXPECT_EQ(u32(14), 40);  // info header size
  EXPECT_EQ(u32(18), 2);
  EXPECT_EQ(u32(22), 2);  // positive height: bottom row first
  EXPECT_EQ(u16(26), 1);
  EXPECT_EQ(u16(28), 32);
  EXPECT_EQ(u32(30), 0);
  // The bottom row (0x00778899, 0x11AABBCC) comes first, bytes blue, green, red, alpha.
  const std::vector<uint8_t> pixels(b.begin() + 54, b.end());
  // Each pixel's bytes are its 32-bit value in little-endian order, and the top row (0x80112233,
  // 0xFF445566) comes last.
  EXPECT_EQ(pixels, (std::vector<uint8_t>{0x99, 0x88, 0x77, 0x00, 0xCC, 0xBB, 0xAA, 0x11, 0x33,
                                          0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0xFF}));
  MemoryImage empty;
  // An empty image is refused before any file is created.
  EXPECT_FALSE(SavePictureAsBitmap(root_ + "/empty.bmp", empty));
  EXPECT_FALSE(FileExists(root_ + "/empty.bmp"));
}

}  // namespace
}  // namespace koru
