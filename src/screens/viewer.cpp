// [SECTION] index: reading "_view" · the gallery picture list · opening and composing a page ·
// hover and clicks · the picture view · the music room · the character viewer · recollections ·
// drawing · closing, image rebuild and installation
#include "screens/viewer.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archives.h"
#include "core/engine.h"
#include "graphics/blend.h"
#include "graphics/layers.h"
#include "graphics/picture_cache.h"
#include "graphics/picture_names.h"
#include "graphics/set_export.h"
#include "present/font_set.h"
#include "present/message_text.h"
#include "present/transition.h"
#include "screens/system_menu.h"
#include "script/compiled_script.h"
#include "script/variables.h"
#include "sound/sound.h"

namespace koru {
namespace {

// The script entry holding the gallery definitions; OpenViewer loads it into script slot 1 and
// BuildGalleryList reads it separately to number the gallery pictures.
constexpr char kViewScript[] = "_view";
// The background shown when a recollection starts and shown again with another argument when it
// ends, so the replay begins and ends on the same picture.
constexpr char kRecollectionBackground[] = "S000";
// The caption image is this wide and kCaptionHeight tall; captions longer than that are cut off by
// the image's edge.
constexpr int kCaptionWidth = 700;
constexpr int kCaptionHeight = 40;
// Upper bound on a page's "SET" count; ReadPage drops a count outside 0..100 and BuildGalleryList
// stops at it, so a broken count cannot drive unbounded block reading.
constexpr int kMaxSets = 100;
// Sixteen steps serve both the zoom of the picture view (1..16, 16 being full screen) and the
// hover fade, whose opacity is 16 times the remaining steps.
constexpr int kFullFade = 16;

// The scroll marks of picture names (cp932): "↑", "↓", "→", "←".
constexpr unsigned char kMarks[4][2] = {{0x81, 0xAA}, {0x81, 0xAB}, {0x81, 0xA8}, {0x81, 0xA9}};

// Order matters: OpenViewer loads picture i % 5 for i in 0..9 and adds "_on" from i = 5, so image
// kViewerCharPictures + i + 5 is the hovered form of picture i, and DrawCharacterViewer picks by
// that offset.
const char* const kCharPictureNames[5] = {"charview_left", "charview_item", "charview_right",
                                          "charview_hide", "charview_back"};

// Shorthand for the script's S variables, indexed by number; the reference lets callers both read
// and assign.
int32_t& S(Engine& engine, int n) { return engine.state.vars.s[static_cast<size_t>(n)]; }
ViewerState& Viewer(Engine& engine) { return engine.state.viewer; }

// Every run-time complaint about the gallery definitions is prefixed with "_view: " so the
// developer knows which script is at fault.
void Report(Engine& engine, const std::string& what) {
  engine.reporter.ScriptError(kRunTimeError, "_view: " + what);
}

// [SECTION] Reading "_view"

std::string Trim(const std::string& text) {
  // Only spaces are trimmed; a line of nothing but spaces becomes empty, which ReadBlock and the
  // key tests treat as an ordinary empty line.
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Splits at every comma, keeping empty fields, so "a,,b" gives three fields and a trailing comma
// adds an empty last field; PairsOf and PictureFields stop at the first empty one.
std::vector<std::string> SplitFields(const std::string& value) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (true) {
    const size_t comma = value.find(',', at);
    // When no comma is left, substr is given npos and takes the rest of the text; otherwise it
    // takes exactly the span up to the comma.
    fields.push_back(Trim(value.substr(at, comma == std::string::npos ? comma : comma - at)));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return fields;
}

// Numbers of the definitions are kept within a million either way, so that positions and sizes
// added together never overflow whatever a broken "_view" says.
constexpr long kNumberLimit = 1000000;

// Text that is not a number reads as 0; out-of-range values are clamped, so "2000000" becomes
// 1000000 and "-5000000" becomes -1000000.
int ParseNumber(const std::string& text) {
  return static_cast<int>(
      std::clamp(std::strtol(text.c_str(), nullptr, 10), -kNumberLimit, kNumberLimit));
}

// A missing field counts as 0, so "SEL_Y: 100" leaves the row pitch at 0 rather than failing.
int Number(const std::vector<std::string>& fields, size_t i) {
  return i < fields.size() ? ParseNumber(fields[i]) : 0;
}

// An empty string is not digits, so a bare "P" key or an empty key never matches the numbered
// branches.
bool IsDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct KeyLine {
  std::string key;
  std::vector<std::string> fields;
};

// A line without a colon becomes a key with no fields; its key alone is then tested, so "{" or
// stray text matches no branch.
KeyLine SplitKeyLine(const std::string& line) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return KeyLine{Trim(line), {}};
  return KeyLine{Trim(line.substr(0, colon)), SplitFields(line.substr(colon + 1))};
}

// Page lines are compared after trimming, so ":VIEW_3" with spaces around it is still found.
std::string PageLine(int n) { return ":VIEW_" + std::to_string(n); }

// The lines of the next block from *at: after the next "{", up to its "}". A page line before
// the "{" (the page has fewer blocks than it says) or a missing "}" ends the reading: false.
bool ReadBlock(const std::vector<std::string>& texts, size_t* at, std::vector<std::string>* lines) {
  // The output is cleared first so a failed read never leaves lines from an earlier block.
  lines->clear();
  size_t i = *at;
  // Skips everything up to the next trimmed "{", including comments or blank lines between blocks.
  while (i < texts.size() && Trim(texts[i]) != "{") {
    // Reaching another page's line before a "{" means this page ran out of blocks; reading stops
    // rather than taking the next page's header as a set.
    if (texts[i].rfind(":VIEW_", 0) == 0) return false;
    ++i;
  }
  // The end of the texts with no "{" found means there is no block.
  if (i == texts.size()) return false;
  // The "{" line itself is stepped over; lines are stored trimmed, and on the closing "}" *at
  // moves past it so the next call starts after this block.
  for (++i; i < texts.size(); ++i) {
    const std::string line = Trim(texts[i]);
    if (line == "}") {
      *at = i + 1;
      return true;
    }
    lines->push_back(line);
  }
  return false;
}

// The index just after the line of page n, or npos.
size_t FindPage(const std::vector<std::string>& texts, int n) {
  // Searches from the top each time, so with duplicate page lines the first one wins.
  const std::string wanted = PageLine(n);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (Trim(texts[i]) == wanted) return i + 1;
  }
  return std::string::npos;
}

// Fields are x0, y0, x1, y1 (right and bottom excluded, as Inside tests them); missing fields are
// 0, giving an empty rectangle that ItemRect still marks present but Inside never matches.
ViewerRect RectOf(const std::vector<std::string>& fields) {
  return ViewerRect{Number(fields, 0), Number(fields, 1), Number(fields, 2), Number(fields, 3),
                    true};
}

// Fields are read two at a time as (label, value): "A,a1,B,b1" gives (A,a1) and (B,b1); an odd
// last label gets an empty value, and an empty label ends the list.
std::vector<ViewerPair> PairsOf(const std::vector<std::string>& fields, size_t limit) {
  std::vector<ViewerPair> pairs;
  for (size_t i = 0; i < fields.size() && pairs.size() < limit; i += 2) {
    // An empty label ends the pairs even when later fields follow, matching how PictureFields
    // treats an empty field.
    if (fields[i].empty()) break;
    // The pair keeps the raw label text and value text; the value is later joined into sprite or
    // background names.
    pairs.emplace_back(fields[i], i + 1 < fields.size() ? fields[i + 1] : std::string());
  }
  return pairs;
}

// Page 0's header may only give page buttons.
void ReadPageButtons(const std::vector<std::string>& lines, ViewerPage* page) {
  for (const std::string& line : lines) {
    const KeyLine k = SplitKeyLine(line);
    // Only M0..M9 are taken from page 0; any other key of its header is ignored there.
    if (k.key.size() == 2 && k.key[0] == 'M' && k.key[1] >= '0' && k.key[1] <= '9') {
      page->pageButtons[size_t(k.key[1] - '0')] = RectOf(k.fields);
    }
  }
}

// Keys are compared after trimming and in any order; a repeated key overwrites the earlier one,
// except numbered cells and buttons, which replace only their own slot.
void ReadHeader(Engine& engine, const std::vector<std::string>& lines, ViewerPage* page) {
  std::vector<std::string> gra;
  // Index b is the offset from kViewerNext that ItemRect and DrawCharacterViewer use, so this key
  // order must match the order of those item ids.
  const char* const buttonKeys[6] = {"NEXT", "PREV", "EXIT", "PAUSE", "PLAY", "HIDE"};
  for (const std::string& line : lines) {
    const KeyLine k = SplitKeyLine(line);
    const std::string& key = k.key;
    const auto& f = k.fields;
    if (key == "TYPE") {
      page->type = Number(f, 0);
    } else if (key == "GRA") {
      gra = f;
    } else if (key == "CHARA") {
      page->characters = PairsOf(f, kViewerCharaLimit);
    } else if (key == "SEL_X") {
      // SEL_X gives the left arrow's x, the plate's x, the right arrow's x and the arrows' width,
      // as ItemRect and DrawCharacterViewer read them.
      for (size_t i = 0; i < 4; ++i) page->selX[i] = Number(f, i);
    } else if (key == "SEL_Y") {
      page->selY = {Number(f, 0), Number(f, 1)};
    } else if (key == "PLATE") {
      page->plate = f.empty() ? "" : f[0];
    } else if (key == "PLATE2") {
      page->plate2 = f.empty() ? "" : f[0];
    } else if (key == "SET") {
      page->setCount = Number(f, 0);
    } else if (key == "MUSIC") {
      page->music = Number(f, 0);
    } else if (key == "THM_SIZE") {
      page->thumbWidth = Number(f, 0);
      page->thumbHeight = Number(f, 1);
    } else if (key == "CAPTION") {
      page->captionX = Number(f, 0);
      page->captionY = Number(f, 1);
    } else if (key == "PER_NUM") {
      page->digits = f.empty() ? "" : f[0];
    } else if (key == "PER_POS") {
      page->countX = Number(f, 0);
      page->countY = Number(f, 1);
      page->hasCount = true;
    } else if (key == "PER_MPOS") {
      page->totalX = Number(f, 0);
      page->totalY = Number(f, 1);
      page->hasTotal = true;
    } else if (key.size() == 2 && key[0] == 'M' && key[1] >= '0' && key[1] <= '9') {
      // A page's own M key overwrites the same slot filled from page 0, which is how a page
      // replaces an inherited page button.
      page->pageButtons[size_t(key[1] - '0')] = RectOf(f);
    } else if (key.size() >= 2 && key[0] == 'P' && IsDigits(key.substr(1))) {
      // "P3" gives 3; the button of set 0 is stored at index 1, so ItemRect reads set + 1.
      const int n = ParseNumber(key.substr(1));
      if (n >= 1 && n <= kViewerSetButtons) {
        page->setButtons[size_t(n)] = RectOf(f);
      } else {
        Report(engine, "set button " + key + " is outside P1..P40 and is left out");
      }
    } else if (IsDigits(key)) {
      const int n = ParseNumber(key);
      if (n >= 1 && n <= kViewerEntries) {
        page->cells[size_t(n)] = {Number(f, 0), Number(f, 1)};
        page->hasCell[size_t(n)] = true;
        // With cells 1, 2 and 7 defined, lastTrack is 7, so Next from track 7 plays track 1 even
        // though 3..6 have no cell.
        page->lastTrack = std::max(page->lastTrack, n);
      } else {
        Report(engine, "cell " + key + " is outside 1..50 and is left out");
      }
    } else {
      // Unknown keys fall through here and match none of the six names, so they are silently
      // ignored.
      for (size_t b = 0; b < 6; ++b) {
        if (key == buttonKeys[b]) page->buttons[b] = RectOf(f);
      }
    }
  }
  // The character viewer reads GRA as (label, background name) pairs; the other types take up to
  // three picture names in order: base, lit and hover-lit.
  if (page->type == kViewerCharacters) {
    page->backgrounds = PairsOf(gra, kViewerPairLimit);
  } else {
    // Empty names are skipped, so "GRA: a,,c" gives two pictures, base "a" and lit "c", not a gap.
    for (size_t i = 0; i < gra.size() && i < 3; ++i) {
      if (!gra[i].empty()) page->gra.push_back(gra[i]);
    }
  }
}

// A set block gives its own pictures, the character viewer's bodies and faces, and numbered
// entries whose fields depend on the page type.
void ReadSet(Engine& engine, const std::vector<std::string>& lines, ViewerSet* set) {
  for (const std::string& line : lines) {
    const KeyLine k = SplitKeyLine(line);
    if (k.key == "GRA") {
      for (size_t i = 0; i < k.fields.size() && i < 3; ++i) {
        if (!k.fields[i].empty()) set->gra.push_back(k.fields[i]);
      }
    } else if (k.key == "BODY") {
      // Bodies and faces of a set belong to one character: the set index equals the character
      // index in CharacterSet.
      set->bodies = PairsOf(k.fields, kViewerPairLimit);
    } else if (k.key == "FACE") {
      set->faces = PairsOf(k.fields, kViewerPairLimit);
    } else if (IsDigits(k.key)) {
      const int n = ParseNumber(k.key);
      if (n >= 1 && n <= kViewerEntries) {
        // The whole field list is kept raw; ComputeStates, ComposeSet and StartRecollection each
        // read the fields their page type uses.
        set->entries[size_t(n)].fields = k.fields;
      } else {
        Report(engine, "entry " + k.key + " is outside 1..50 and is left out");
      }
    }
  }
}

// Reads page n (with page 0's page buttons) from the texts of "_view". False when page 0 or
// page n is not there, or the page's type is unknown.
bool ReadPage(Engine& engine, const std::vector<std::string>& texts, int n, ViewerPage* page) {
  *page = ViewerPage{};
  // The page is reset first, so a failed read leaves an empty page with only its number, and
  // nothing from an earlier page leaks in.
  page->number = n;
  std::vector<std::string> lines;
  // Page 0 must exist even when page n is another page, because it supplies the shared page
  // buttons.
  size_t at = FindPage(texts, 0);
  if (at == std::string::npos) {
    Report(engine, "there is no page line " + PageLine(0));
    return false;
  }
  // A page 0 without a block is tolerated: only its buttons are missing.
  if (ReadBlock(texts, &at, &lines)) ReadPageButtons(lines, page);
  // For n = 0 the header is found again and read in full by ReadHeader below, so page 0 can also
  // be shown.
  at = FindPage(texts, n);
  if (at == std::string::npos) {
    Report(engine, "there is no page line " + PageLine(n));
    return false;
  }
  // `at` now points just after page n's line; the header must be the first block after it.
  if (!ReadBlock(texts, &at, &lines)) {
    Report(engine, "page " + std::to_string(n) + " has no header block");
    return false;
  }
  // Page 0's buttons come first; a page's own "M" keys replace them.
  ReadHeader(engine, lines, page);
  // The check comes after the header is read, because TYPE is only known from it; a missing TYPE
  // reads as 0 and is refused when 0 is outside the known types.
  if (page->type < kViewerPictures || page->type > kViewerCharacters) {
    Report(engine,
           "page " + std::to_string(n) + " has the unknown TYPE " + std::to_string(page->type));
    return false;
  }
  // A refused count becomes 0, so the page still opens but with no sets.
  if (page->setCount < 0 || page->setCount > kMaxSets) {
    Report(engine, "page " + std::to_string(n) + ": SET " + std::to_string(page->setCount) +
                       " is outside 0.." + std::to_string(kMaxSets) + "; none are read");
    page->setCount = 0;
  }
  // Sets follow the header block one after another; `at` moves past each, so set o is the o-th
  // block after the header.
  for (int o = 0; o < page->setCount; ++o) {
    ViewerSet set;
    // When blocks run out, setCount is cut to the blocks actually read, so later code that indexes
    // sets by setCount stays within the vector.
    if (!ReadBlock(texts, &at, &lines)) {
      Report(engine, "page " + std::to_string(n) + " gives " + std::to_string(page->setCount) +
                         " sets but only " + std::to_string(o) + " blocks");
      page->setCount = o;
      break;
    }
    ReadSet(engine, lines, &set);
    page->sets.push_back(std::move(set));
  }
  return true;
}

// A picture name without its scroll mark; *mark := 1..4 for "↑", "↓", "→", "←", else 0.
std::string StripMark(const std::string& field, int* mark) {
  // *mark is cleared first so a name without a mark always reports 0.
  if (mark) *mark = 0;
  for (size_t i = 0; i < field.size(); ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    // Lead bytes of cp932 double-byte characters; the trail byte is stepped over below so a trail
    // byte that happens to equal a mark's lead byte is not misread.
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (lead && i + 1 < field.size()) {
      const auto c2 = static_cast<unsigned char>(field[i + 1]);
      for (int m = 0; m < 4; ++m) {
        if (c == kMarks[m][0] && c2 == kMarks[m][1]) {
          if (mark) *mark = m + 1;
          return field.substr(0, i) + field.substr(i + 2);
        }
      }
      // Skips the trail byte of a double-byte character that is not a mark.
      ++i;
    }
  }
  return field;
}

// The fields of a picture entry that are pictures: from the second one when the first is the
// thumbnail, up to the first empty field, at most kViewerFieldLimit.
std::vector<size_t> PictureFields(const ViewerEntry& entry, bool thumbnailFirst) {
  // Example: fields "thumb,p1,p2,,p3" with thumbnailFirst give indices 1 and 2; the empty field
  // stops the list before p3.
  std::vector<size_t> fields;
  for (size_t i = thumbnailFirst ? 1 : 0;
       i < entry.fields.size() && fields.size() < size_t(kViewerFieldLimit); ++i) {
    if (entry.fields[i].empty()) break;
    fields.push_back(i);
  }
  return fields;
}

// [SECTION] The gallery picture list

int PictureIndex(Engine& engine, const std::string& name) {
  // Names are compared upper-cased and without their scroll mark, so "ev01" and "EV01" with a mark
  // are one picture.
  const std::string upper = UpperCaseCp932(StripMark(name, nullptr));
  const std::vector<std::string>& list = Viewer(engine).pictureList;
  // The index in pictureList is the gallery flag number, so the list's order decides which flag
  // each picture uses.
  const auto found = std::find(list.begin(), list.end(), upper);
  return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

void SetPictureSeen(Engine& engine, const std::string& name) {
  // Names the list lacks are ignored; no flag is set for them.
  const int k = PictureIndex(engine, name);
  if (k >= 0) SetGalleryFlag(engine.state.vars, k);
}

// Entry states and the page's counts. Without "PLATE2", seeing one picture of an entry unlocks
// all of it: its other pictures are marked seen too.
void ComputeStates(Engine& engine, ViewerPage& page) {
  // The counts are rebuilt from zero on each call, so reopening a page never adds to old totals.
  page.seen = 0;
  page.total = 0;
  // Thumbnails occupy the first field only when the page has its own GRA and its type is numbered
  // below the music room.
  const bool thumbnails = !page.gra.empty() && page.type < kViewerMusicRoom;
  for (ViewerSet& set : page.sets) {
    for (int n = 1; n <= kViewerEntries; ++n) {
      ViewerEntry& entry = set.entries[size_t(n)];
      const bool present = !entry.fields.empty();
      switch (page.type) {
        case kViewerPictures: {
          if (!present) break;
          const std::vector<size_t> fields = PictureFields(entry, thumbnails);
          int seen = 0;
          for (size_t i : fields) seen += PictureSeen(engine, entry.fields[i]) ? 1 : 0;
          const int count = static_cast<int>(fields.size());
          // Example: an entry of three pictures with one seen and no PLATE2 becomes complete after
          // the other two are marked; with PLATE2 it stays partly seen and its cell gets that
          // plate.
          if (seen == 0) {
            entry.state = kEntryLocked;
          } else if (seen == count) {
            entry.state = kEntryComplete;
          } else if (page.plate2.empty()) {
            for (size_t i : fields) SetPictureSeen(engine, entry.fields[i]);
            // A picture the gallery list lacks is never counted as seen.
            seen = 0;
            for (size_t i : fields) seen += PictureSeen(engine, entry.fields[i]) ? 1 : 0;
            entry.state = kEntryComplete;
          } else {
            entry.state = kEntryPartlySeen;
          }
          page.seen += seen;
          page.total += count;
          break;
        }
        case kViewerRecollection: {
          if (!present) break;
          // Field 0 of a recollection entry is the number of the E flag that records whether the
          // scene has been seen.
          const bool seen = TestFlagE(engine.state.vars, Number(entry.fields, 0));
          entry.state = seen ? kEntryComplete : kEntryLocked;
          page.seen += seen ? 1 : 0;
          page.total += 1;
          break;
        }
        case kViewerList:
          // List pages keep each defined entry complete and an undefined one absent; they add
          // nothing to the page's counts.
          entry.state = present ? kEntryComplete : kEntryAbsent;
          break;
        case kViewerMusicRoom:
          entry.state = kEntryComplete;  // every track of the room can be played
          break;
        default:
          entry.state = kEntryAbsent;
          break;
      }
    }
  }
}

// [SECTION] Pictures

// A picture of the archives as a memory image, -1 when it cannot be read. Missing pictures draw
// nothing; the developer is told.
int LoadViewerPicture(Engine& engine, const std::string& name) {
  // An empty name means no picture was asked for, so nothing is reported; a named picture that
  // cannot be loaded is reported.
  if (name.empty()) return -1;
  const int image = LoadOwnedPicture(engine, name);
  if (image == -1) Report(engine, "picture " + name + kMissingSuffix);
  return image;
}

// Both the drawable and the memory image of the picture view are released before the view's state
// is reset to closed.
void ReleaseViewView(Engine& engine) {
  PictureView& view = Viewer(engine).view;
  ReleaseImage(engine.platform, &view.image);
  ReleaseMemoryImage(engine.platform, &view.memoryImage);
  // Resetting the view also sets open to false, so the next click goes back to the page.
  view = PictureView{};
}

// Releases every viewer image and memory image by the handles in the arrays; ReleaseImage and
// ReleaseMemoryImage are given pointers so the handles can be reset.
void ReleaseAll(Engine& engine) {
  ViewerState& viewer = Viewer(engine);
  for (int& image : viewer.images) ReleaseImage(engine.platform, &image);
  for (int& image : viewer.memoryImages) ReleaseMemoryImage(engine.platform, &image);
  ReleaseViewView(engine);
}

// [SECTION] Opening and composing a page

void UpdateCaption(Engine& engine, int item);
void ComposeCharacter(Engine& engine);
void ComposeBackground(Engine& engine);

// Config entry 17 is the pitch used to letter captions and row labels; 0 or less falls back to 24.
int CaptionPitch(Engine& engine) {
  const int pitch = engine.state.config.Entry(17);
  return pitch > 0 ? pitch : 24;
}

}  // namespace

// Rebuilds the list from "_view" each call; a picture's place in the list is its gallery flag, so
// the same definitions always map a name to the same flag.
void BuildGalleryList(Engine& engine) {
  ViewerState& viewer = Viewer(engine);
  viewer.pictureList.clear();
  // A game without a gallery has no "_view": nothing to list and nothing to report.
  ScriptSlot definitions;
  if (LoadScriptEntry(engine.state.archives, UpperCaseCp932(kViewScript), definitions,
                      engine.reporter) != 0) {
    return;
  }
  const std::vector<std::string>& texts = definitions.texts;
  // The thumbnail switch turns on at the first picture page whose header has "GRA" and stays
  // on for every later picture page, with or without a "GRA" of its own: the global file's flag
  // numbers have always been counted this way, so the quirk is kept.
  bool skipFirst = false;
  // Scans every page line of "_view" in order; page numbers themselves play no part, only their
  // order in the file.
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string line = Trim(texts[i]);
    // A line must be ":VIEW_" followed by digits only; ":VIEW_x" or ":VIEW_" alone is skipped.
    if (line.rfind(":VIEW_", 0) != 0 || !IsDigits(line.substr(6))) continue;
    size_t at = i + 1;
    std::vector<std::string> lines;
    if (!ReadBlock(texts, &at, &lines)) continue;
    // A page without TYPE reads as -1 and without SET as 0, so it lists nothing.
    int type = -1, sets = 0;
    bool gra = false;
    for (const std::string& header : lines) {
      const KeyLine k = SplitKeyLine(header);
      if (k.key == "TYPE") type = Number(k.fields, 0);
      if (k.key == "SET") sets = Number(k.fields, 0);
      if (k.key == "GRA") gra = true;
    }
    // Only picture pages have gallery flags; recollections use E flags and the other types none.
    if (type != kViewerPictures) continue;
    // skipFirst is never turned off again, which is what the comment above describes.
    if (gra) skipFirst = true;
    // Negative SET counts give no iterations; counts above kMaxSets stop at 100 blocks.
    for (int o = 0; o < std::min(sets, kMaxSets); ++o) {
      if (!ReadBlock(texts, &at, &lines)) break;
      for (const std::string& entryLine : lines) {
        const KeyLine k = SplitKeyLine(entryLine);
        if (!IsDigits(k.key)) continue;
        ViewerEntry entry;
        entry.fields = k.fields;
        // Each picture field of each entry is appended, duplicates included, so a name listed
        // twice takes two places but PictureIndex finds the first.
        for (size_t f : PictureFields(entry, skipFirst)) {
          viewer.pictureList.push_back(UpperCaseCp932(StripMark(entry.fields[f], nullptr)));
        }
      }
    }
  }
  // Pictures beyond the flag count are cut from the list, so PictureIndex returns -1 for them and
  // they are never marked or counted as seen.
  if (viewer.pictureList.size() > size_t(kGalleryFlagCount)) {
    Report(engine, "more pictures than the " + std::to_string(kGalleryFlagCount) +
                       " gallery flags; the rest are never marked");
    viewer.pictureList.resize(size_t(kGalleryFlagCount));
  }
}

void MarkPictureSeen(Engine& engine, const std::string& name) { SetPictureSeen(engine, name); }

bool PictureSeen(Engine& engine, const std::string& name) {
  const int k = PictureIndex(engine, name);
  return k >= 0 && TestGalleryFlag(engine.state.vars, k);
}

// Opens page n of the gallery: loads "_view", reads and composes the page, and switches the game
// to the gallery mode.
void OpenViewer(Engine& engine, int n) {
  GameState& state = engine.state;
  ViewerState& viewer = state.viewer;
  Platform& platform = engine.platform;
  // The calling script and position are kept so EndRecollection can jump back into the viewer's
  // script after a replayed scene.
  viewer.viewerScript = state.slots[0].name;
  viewer.viewerPosition = state.script.position[0];
  // A nonzero result from LoadScript ends the opening before sprites, transition or the page are
  // touched.
  if (LoadScript(engine, kViewScript, 1)) return;
  RemoveSprites(engine, -1);
  // The transition starts before the page is composed, so the new page appears through it.
  StartTransition(engine, 2);
  ViewerPage page;
  // When the page cannot be read, the old page and its images stay as they were; ReleaseAll runs
  // only after a successful read.
  if (!ReadPage(engine, state.slots[1].texts, n, &page)) return;
  // Images of the previous page are released only now, so page buttons that reopen the viewer do
  // not leak them.
  ReleaseAll(engine);
  viewer.page = std::move(page);
  ViewerPage& p = viewer.page;
  ComputeStates(engine, p);

  // The last set shown on this page is restored, then clamped; with setCount 0 the clamp range is
  // 0..0.
  const int remembered = n >= 0 && n < int(viewer.lastSet.size()) ? viewer.lastSet[size_t(n)] : 0;
  // Example: a remembered set 5 on a page now giving 3 sets is clamped to 2.
  viewer.currentSet = std::clamp(remembered, 0, std::max(0, p.setCount - 1));
  if (p.type != kViewerMusicRoom && p.music > 0) PlayMusic(engine, p.music);

  viewer.hovered = 0;
  viewer.fades.fill(0);
  viewer.hidden = false;
  viewer.track = 0;
  viewer.drawCounter = 0;
  // The character viewer loads ten control pictures and makes four row images, one per selector
  // row, lettered by LetterRow.
  if (p.type == kViewerCharacters) {
    for (int i = 0; i < 10; ++i) {
      // i = 7 gives "charview_right_on", the hovered form of picture 2.
      const std::string name = std::string(kCharPictureNames[i % 5]) + (i >= 5 ? "_on" : "");
      viewer.memoryImages[size_t(kViewerCharPictures + i)] = LoadViewerPicture(engine, name);
    }
    // The rows take the size of "charview_item", the plate drawn behind each row; when it is
    // missing the size stays 1 by 1.
    int w = 1, h = 1;
    platform.GetMemoryImageSize(viewer.memoryImages[kViewerCharPictures + 1], &w, &h);
    for (int r = 0; r < 4; ++r) {
      viewer.memoryImages[size_t(kViewerRows + r)] =
          platform.MakeMemoryImage(std::max(w, 1), std::max(h, 1));
    }
    // All four selections start at their first choice each time a character page opens.
    viewer.character = viewer.body = viewer.face = viewer.background = 0;
    ComposeCharacter(engine);
    ComposeBackground(engine);
  }
  // `open` must be set before ComposeSet, which does nothing while the viewer is closed.
  viewer.open = true;
  ComposeSet(engine);
  // The caption image is blank until UpdateCaption letters a hovered scene into it.
  viewer.memoryImages[kViewerCaption] = platform.MakeMemoryImage(kCaptionWidth, kCaptionHeight);
  RemakeImage(platform, &viewer.images[kViewerCaption], viewer.memoryImages[kViewerCaption]);
  // The mode switch routes presses, hover and focus to the viewer's handlers installed by
  // InstallViewer.
  state.modes.gameMode = kModeGallery;
  // Reason 2 tells RefreshWindowMenu that the gallery is open, greying the save and load items.
  RefreshWindowMenu(engine, 2);
  UpdateViewerHover(engine);
}

// Composes the current set into the base, lit and hover-lit pictures of the page and rebuilds
// their drawables; a character page only rebuilds.
void ComposeSet(Engine& engine) {
  ViewerState& viewer = Viewer(engine);
  Platform& platform = engine.platform;
  ViewerPage& page = viewer.page;
  if (!viewer.open) return;
  // The current set is remembered per page number, so OpenViewer can return to it.
  if (page.number >= 0 && page.number < int(viewer.lastSet.size())) {
    viewer.lastSet[size_t(page.number)] = viewer.currentSet;
  }
  // Character pages draw from the scene layers and their own ten pictures, so there is nothing to
  // compose here.
  if (page.type == kViewerCharacters) {
    RemakeViewerImages(engine);
    return;
  }
  const ViewerSet* set =
      viewer.currentSet < int(page.sets.size()) ? &page.sets[size_t(viewer.currentSet)] : nullptr;
  std::vector<std::string> gra = page.gra;
  // A set's own GRA replaces the page's, except in the music room, whose pictures stay the page's.
  if (set && !set->gra.empty() && page.type != kViewerMusicRoom) gra = set->gra;
  if (gra.empty()) Report(engine, "page " + std::to_string(page.number) + " has no pictures");
  // Each of the three picture slots is released and reloaded from the fresh GRA; a slot beyond the
  // names given stays -1, so a missing lit picture simply draws nothing.
  for (int i = kViewerBase; i <= kViewerLit2; ++i) {
    ReleaseMemoryImage(platform, &viewer.memoryImages[size_t(i)]);
    if (size_t(i) < gra.size()) {
      viewer.memoryImages[size_t(i)] = LoadViewerPicture(engine, gra[size_t(i)]);
    }
  }
  // The digit strip is reloaded too; PER_NUM left empty gives -1 and the counts are not drawn.
  ReleaseMemoryImage(platform, &viewer.memoryImages[kViewerDigits]);
  viewer.memoryImages[kViewerDigits] = LoadViewerPicture(engine, page.digits);

  const int base = viewer.memoryImages[kViewerBase];
  const int lit = viewer.memoryImages[kViewerLit];
  const int lit2 = viewer.memoryImages[kViewerLit2];
  // Only sets of non-music pages have entries to draw; the plates are loaded once per compose and
  // deleted after.
  if (set && page.type != kViewerMusicRoom) {
    const int plate = LoadViewerPicture(engine, page.plate);
    const int plate2 = LoadViewerPicture(engine, page.plate2);
    // Unlike ComputeStates, this tests only the page's own GRA.
    const bool thumbnails = !page.gra.empty();
    for (int n = 1; n <= kViewerEntries; ++n) {
      const ViewerEntry& entry = set->entries[size_t(n)];
      if (!page.hasCell[size_t(n)] || entry.state == kEntryAbsent) continue;
      const auto [x, y] = page.cells[size_t(n)];
      // Partly seen and complete entries get their thumbnail; locked ones get the plate instead.
      if (thumbnails && entry.state >= kEntryPartlySeen && !entry.fields.empty()) {
        // A recollection's thumbnail is field 3 (field 0 is its flag number); other types use
        // field 0.
        const int thumb = page.type == kViewerRecollection
                              ? LoadViewerPicture(engine, entry.fields.size() > 3 ? entry.fields[3]
                                                                                  : std::string())
                              : LoadViewerPicture(engine, entry.fields[0]);
        if (thumb != -1) {
          // The thumbnail goes into all three pictures so it shows whether the cell is plain, lit
          // or hovered.
          for (int target : {lit, lit2, base}) {
            if (target != -1) BlendMemoryImage(platform, target, x, y, thumb);
          }
          platform.DeleteMemoryImage(thumb);
        }
      }
      // The locked plate goes onto the base only; locked cells never hover, so the lit pictures
      // are never shown there.
      if (entry.state == kEntryLocked && plate != -1 && base != -1) {
        BlendMemoryImage(platform, base, x, y, plate);
      }
      // The partly-seen plate goes onto all three pictures, covering the thumbnail in every state.
      if (entry.state == kEntryPartlySeen && plate2 != -1) {
        for (int target : {base, lit, lit2}) {
          if (target != -1) BlendMemoryImage(platform, target, x, y, plate2);
        }
      }
    }
    if (plate != -1) platform.DeleteMemoryImage(plate);
    if (plate2 != -1) platform.DeleteMemoryImage(plate2);
  }
  // The page's pictures are done: their drawable images share their pixels.
  for (int image : {base, lit, lit2}) platform.SealMemoryImage(image);
  // Rebuilds the drawables from the newly composed memory images.
  RemakeViewerImages(engine);
}

namespace {

// [SECTION] Hover and clicks

bool Inside(int x, int y, const ViewerRect& r) {
  // The right and bottom edges are excluded: a rectangle 0,0,10,10 contains x 0..9.
  return r.present && x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

const ViewerSet* CurrentSet(const ViewerState& viewer) {
  const ViewerPage& page = viewer.page;
  if (viewer.currentSet < 0 || viewer.currentSet >= int(page.sets.size())) return nullptr;
  return &page.sets[size_t(viewer.currentSet)];
}

// In the music room every cell counts as complete, with or without a set.
int EntryState(const ViewerState& viewer, int n) {
  // Music pages do not depend on sets, so their cells react even on a page with SET 0.
  if (viewer.page.type == kViewerMusicRoom) return kEntryComplete;
  const ViewerSet* set = CurrentSet(viewer);
  return set ? set->entries[size_t(n)].state : kEntryAbsent;
}

// The rectangle of an item on the page (absent when the page has none).
ViewerRect ItemRect(const ViewerState& viewer, int item) {
  // Entries 1..kViewerEntries, the six buttons, page buttons, set buttons and the eight arrows
  // each map to their own rectangle; any other id has none.
  const ViewerPage& page = viewer.page;
  if (item >= 1 && item <= kViewerEntries) {
    if (!page.hasCell[size_t(item)]) return ViewerRect{};
    const auto [x, y] = page.cells[size_t(item)];
    return ViewerRect{x, y, x + page.thumbWidth, y + page.thumbHeight, true};
  }
  // The six buttons are indexed by their offset from kViewerNext, the order ReadHeader stores them
  // in.
  if (item >= kViewerNext && item <= kViewerHide) return page.buttons[size_t(item - kViewerNext)];
  if (item >= kViewerPageButton && item < kViewerPageButton + kViewerPageButtons) {
    return page.pageButtons[size_t(item - kViewerPageButton)];
  }
  // Set button k is shown only while k is below setCount, so P buttons for missing sets never
  // react.
  if (item >= kViewerSetButton && item < kViewerSetButton + kViewerSetButtons) {
    const int set = item - kViewerSetButton;
    if (set >= page.setCount) return ViewerRect{};
    return page.setButtons[size_t(set + 1)];
  }
  // Arrows come in pairs per row: even offsets are the left arrow, odd the right.
  if (item >= kViewerArrow && item < kViewerArrow + 8 && page.type == kViewerCharacters) {
    const int row = (item - kViewerArrow) / 2;
    const bool right = (item - kViewerArrow) % 2 == 1;
    // Example: selY 100,40 and item kViewerArrow + 5 give row 2, the right arrow, from y 180 to
    // 220.
    const int top = page.selY[0] + row * page.selY[1];
    const int bottom = page.selY[0] + (row + 1) * page.selY[1];
    const int left = right ? page.selX[2] : page.selX[0];
    return ViewerRect{left, top, left + page.selX[3], bottom, true};
  }
  return ViewerRect{};
}

int ArrowCount(const ViewerState& viewer, int row);

// Returns the item under the pointer, 0 for none; cells are tested first, so a cell overlapping a
// button wins.
int HoveredItem(Engine& engine) {
  const ViewerState& viewer = engine.state.viewer;
  const int x = engine.state.input.mouseX, y = engine.state.input.mouseY;
  // Only partly seen or complete entries react; locked and absent cells are passed over.
  for (int n = 1; n <= kViewerEntries; ++n) {
    if (EntryState(viewer, n) >= kEntryPartlySeen && Inside(x, y, ItemRect(viewer, n))) return n;
  }
  // Every id from kViewerNext up to the last arrow is tested; ItemRect returns nothing for ids it
  // does not know, so gaps between id ranges are harmless.
  for (int item = kViewerNext; item < kViewerArrow + 8; ++item) {
    const int row = (item - kViewerArrow) / 2;
    // Body and face rows with fewer than two choices have no arrows drawn, so their arrows must
    // not react either.
    if (item >= kViewerArrow && (row == 1 || row == 2) && ArrowCount(viewer, row) < 2) continue;
    if (Inside(x, y, ItemRect(viewer, item))) return item;
  }
  return 0;
}

// Shows set `set`, wrapping both ways; pages without sets ignore it.
void ShowSet(Engine& engine, int set) {
  ViewerState& viewer = Viewer(engine);
  if (viewer.page.setCount <= 0) return;
  // Example: three sets and set -1 give ((-1 % 3) + 3) % 3 = 2, the last set.
  viewer.currentSet = (set % viewer.page.setCount + viewer.page.setCount) % viewer.page.setCount;
  ComposeSet(engine);
  UpdateViewerHover(engine);
}

// [SECTION] The picture view

// Shows field `field` of the viewed entry; `first` zooms it out of the entry's cell.
void ShowViewPicture(Engine& engine, int field, bool first) {
  // Replaces the picture shown in the open view with field `field` of the viewed entry.
  ViewerState& viewer = Viewer(engine);
  PictureView& view = viewer.view;
  Platform& platform = engine.platform;
  const ViewerSet* set = CurrentSet(viewer);
  if (!set) return;
  const ViewerEntry& entry = set->entries[size_t(view.entry)];
  ReleaseImage(platform, &view.image);
  ReleaseMemoryImage(platform, &view.memoryImage);
  view.field = field;
  // The mark decides both whether the picture pans and which way.
  const std::string name = StripMark(entry.fields[size_t(field)], &view.mark);
  view.scrolling = view.mark != 0;
  view.scrollFrame = 0;
  view.panHeld = false;
  // Step 1 starts the zoom from the cell; a later picture appears full screen at once.
  view.zoomStep = first ? 1 : kFullFade;
  // Panning pictures are loaded as they are; others go through ComposeBackgroundSet, which builds
  // a background by its upper-cased name.
  view.memoryImage = view.scrolling ? LoadViewerPicture(engine, name)
                                    : ComposeBackgroundSet(engine, UpperCaseCp932(name));
  RemakeImage(platform, &view.image, view.memoryImage);
}

// The next seen picture after the current one, wrapping; -1 when the entry has none.
int NextSeenField(Engine& engine, const ViewerEntry& entry, int after) {
  // Uses the same thumbnail rule as ComposeSet's page GRA test, so the thumbnail field is never
  // shown as a picture.
  const std::vector<size_t> fields = PictureFields(entry, !Viewer(engine).page.gra.empty());
  if (fields.empty()) return -1;
  // Starting after the current field; when `after` is not found, as with -1, the search begins at
  // the first field.
  size_t start = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (int(fields[i]) == after) start = i + 1;
  }
  // Example: fields 1, 2, 3 and after = 2 try 3, then 1, then 2; when only field 2 is seen, it is
  // shown again.
  for (size_t step = 0; step < 2 * fields.size(); ++step) {
    const size_t f = fields[(start + step) % fields.size()];
    if (PictureSeen(engine, entry.fields[f])) return int(f);
  }
  return -1;
}

// Opens the full-screen view of entry n on its first seen picture.
void OpenPictureView(Engine& engine, int n) {
  ViewerState& viewer = Viewer(engine);
  const ViewerSet* set = CurrentSet(viewer);
  if (!set) return;
  // The view opens on the entry's first picture that has been seen: a partly seen entry never
  // shows a picture the player has not reached.
  const int field = NextSeenField(engine, set->entries[size_t(n)], -1);
  // An entry with no seen picture does not open; only partly seen or complete entries are hovered
  // anyway.
  if (field < 0) return;
  viewer.view.open = true;
  viewer.view.entry = n;
  ShowViewPicture(engine, field, true);
}

// In the picture view the right button closes it and the left button moves to the next seen
// picture.
void ClickPictureView(Engine& engine, int pressed) {
  ViewerState& viewer = Viewer(engine);
  // Closing releases the view's images and clears `open`, returning to the page.
  if (pressed & kMouseRight) {
    ReleaseViewView(engine);
    return;
  }
  if (!(pressed & kMouseLeft)) return;
  const ViewerSet* set = CurrentSet(viewer);
  if (!set) return;
  // With one seen picture, the left button shows it again from full size.
  const int next =
      NextSeenField(engine, set->entries[size_t(viewer.view.entry)], viewer.view.field);
  if (next >= 0) ShowViewPicture(engine, next, false);
}

}  // namespace

// Pans a marked picture by a stick position; true when the viewer consumed it, false otherwise so
// the caller may use the stick elsewhere.
bool ScrollPictureView(Engine& engine, int x, int y) {
  GameState& state = engine.state;
  PictureView& view = state.viewer.view;
  // Only an open, panning view with a loaded picture takes the stick.
  if (state.modes.gameMode != kModeGallery || !view.open || !view.scrolling || view.image == -1) {
    return false;
  }
  // The way each mark pans, as a stick direction: "↑" shows more of the top, "↓" of the left,
  // "→" of the bottom, "←" of the right.
  int forward = 0;
  // Marks 1..3 map to their own direction; 4, and any other value, falls to the default.
  switch (view.mark) {
    case 1:
      forward = -y;
      break;
    case 2:
      forward = -x;
      break;
    case 3:
      forward = y;
      break;
    default:
      forward = x;
      break;
  }
  // The picture's drawable size gives how far it can pan.
  int pw = 0, ph = 0;
  engine.platform.GetImageSize(view.image, &pw, &ph);
  // The pan moves 4 pixels a step vertically and 8 across; it ends where the picture's far edge
  // meets the screen's.
  const bool vertical = view.mark == 1 || view.mark == 3;
  // Example: a picture 1200 high on a 600-high screen has an extent of 600.
  const int extent = vertical ? ph - state.display.gameHeight : pw - state.display.gameWidth;
  // The extent is divided by the step and rounded up: 600 gives 150 vertical steps; a picture no
  // larger than the screen gives 0.
  const int last = std::max(0, (extent + (vertical ? 3 : 7)) / (vertical ? 4 : 8));
  // One to four steps a frame, by how far the stick is pushed.
  const int steps = forward * 3 / 32767 + (forward > 0 ? 1 : forward < 0 ? -1 : 0);
  // While the stick is held, DrawPictureView stops advancing the pan on its own.
  view.panHeld = true;
  // The frame count may have run past `last` in DrawPictureView, so it is first brought back to
  // `last` and then kept within 0..last.
  view.scrollFrame = std::clamp(std::min(view.scrollFrame, last) + steps, 0, last);
  return true;
}

namespace {

// [SECTION] The music room

MusicStream* Stream(Engine& engine) { return engine.sound ? &engine.sound->stream : nullptr; }

// Without a sound system the music reads as stopped, so Play always starts a track.
int PlayState(Engine& engine) {
  const MusicStream* stream = Stream(engine);
  return stream ? stream->musicPlayState : kMusicStopped;
}

// The room's current track is recorded before playing, so Next and Prev step from it.
void PlayTrack(Engine& engine, int track) {
  Viewer(engine).track = track;
  PlayMusic(engine, track);
}

// Handles Next, Prev, Pause and Play of the music room; other items do nothing.
void ClickMusicButton(Engine& engine, int item) {
  ViewerState& viewer = Viewer(engine);
  // A room without cells still has track 1 to play.
  const int last = std::max(1, viewer.page.lastTrack);
  const int state = PlayState(engine);
  SoundSystem* sound = engine.sound.get();
  switch (item) {
    case kViewerNext:
      // Next wraps from the last cell to 1; from track 0, before anything has played, it plays
      // track 1.
      PlayTrack(engine, viewer.track >= last ? 1 : viewer.track + 1);
      break;
    case kViewerPrev:
      // Prev from track 1 or 0 wraps to the last track.
      PlayTrack(engine, viewer.track <= 1 ? last : viewer.track - 1);
      break;
    // Pause toggles: the state is read once before, so a track just paused here is not resumed by
    // the next line.
    case kViewerPause:
      if (sound && state == kMusicPlaying) PauseWady(sound->stream, sound->mixer);
      if (sound && state == kMusicPaused) ResumeWady(sound->stream, sound->mixer);
      break;
    case kViewerPlay:
      // Play stops a playing track with PlayMusic track 0, resumes a paused one, and otherwise
      // starts the current track or track 1.
      if (state == kMusicPlaying) {
        PlayMusic(engine, 0);
      } else if (state == kMusicPaused) {
        if (sound) ResumeWady(sound->stream, sound->mixer);
      } else {
        // After a stop the room replays the track last chosen, not the first one.
        PlayTrack(engine, viewer.track > 0 ? viewer.track : 1);
      }
      break;
    default:
      break;
  }
}

// [SECTION] The character viewer

const ViewerSet* CharacterSet(const ViewerState& viewer) {
  // The set of the chosen character: set index and character index are the same.
  if (viewer.character < 0 || viewer.character >= int(viewer.page.sets.size())) return nullptr;
  return &viewer.page.sets[size_t(viewer.character)];
}

// How many choices row r offers: characters, bodies, faces, backgrounds.
int ArrowCount(const ViewerState& viewer, int row) {
  // Row 0 counts the page's characters, rows 1 and 2 the bodies and faces of the character's set,
  // row 3 the page's backgrounds.
  const ViewerSet* set = CharacterSet(viewer);
  switch (row) {
    case 0:
      return int(viewer.page.characters.size());
    case 1:
      return set ? int(set->bodies.size()) : 0;
    case 2:
      return set ? int(set->faces.size()) : 0;
    case 3:
      return int(viewer.page.backgrounds.size());
    default:
      return 0;
  }
}

// The sprite name joins the character's value with the chosen body's and face's values,
// upper-cased; a missing body or face adds nothing.
std::string SpriteName(const ViewerState& viewer) {
  const ViewerSet* set = CharacterSet(viewer);
  if (!set || viewer.character >= int(viewer.page.characters.size())) return "";
  std::string name = viewer.page.characters[size_t(viewer.character)].second;
  // Example: values "CH1", "B2" and "F3" give "CH1B2F3".
  if (viewer.body < int(set->bodies.size())) name += set->bodies[size_t(viewer.body)].second;
  if (viewer.face < int(set->faces.size())) name += set->faces[size_t(viewer.face)].second;
  return UpperCaseCp932(name);
}

// A combination is shown only when the game's sprite set list holds exactly that name; an empty
// name never matches.
bool SpriteExists(Engine& engine, const std::string& name) {
  const std::vector<std::string>& list = engine.state.spriteSetList;
  return !name.empty() && std::find(list.begin(), list.end(), name) != list.end();
}

// Clears row image `row` and letters `label` into it, centred.
void LetterRow(Engine& engine, int row, const std::string& label) {
  ViewerState& viewer = Viewer(engine);
  MemoryImage* image =
      engine.platform.GetMemoryImage(viewer.memoryImages[size_t(kViewerRows + row)]);
  if (!image) return;
  std::fill(image->pixels.begin(), image->pixels.end(), 0u);
  const int cw = CaptionPitch(engine);
  // Each byte is counted as half the pitch: a 200-wide row, 8 bytes and pitch 24 give (200 - 96) /
  // 2 = 52.
  const int x = (image->width - static_cast<int>(label.size()) * cw / 2) / 2;
  DrawString(MessageFont(engine), label, x, 0, *image, cw);
}

// An out-of-range index gives an empty label, so the row is left blank rather than failing.
std::string PairLabel(const std::vector<ViewerPair>& pairs, int i) {
  return i >= 0 && i < int(pairs.size()) ? pairs[size_t(i)].first : std::string();
}

// Shows the chosen combination and letters the character, body and face rows; the background row
// is lettered by ComposeBackground.
void ComposeCharacter(Engine& engine) {
  ViewerState& viewer = Viewer(engine);
  const ViewerSet* set = CharacterSet(viewer);
  const std::string name = SpriteName(viewer);
  // A combination without a sprite leaves the previous sprite on screen; the labels still change.
  if (SpriteExists(engine, name)) {
    StageSprites(engine, {name});
    ShowSprites(engine, -1);
  }
  // The rows are lettered even with no set, then bodies and faces read blank.
  LetterRow(engine, 0, PairLabel(viewer.page.characters, viewer.character));
  LetterRow(engine, 1, set ? PairLabel(set->bodies, viewer.body) : "");
  LetterRow(engine, 2, set ? PairLabel(set->faces, viewer.face) : "");
}

void ComposeBackground(Engine& engine) {
  ViewerState& viewer = Viewer(engine);
  const auto& backgrounds = viewer.page.backgrounds;
  LetterRow(engine, 3, PairLabel(backgrounds, viewer.background));
  if (viewer.background < int(backgrounds.size())) {
    ShowBackground(engine, backgrounds[size_t(viewer.background)].second, -1);
  }
}

// A count of 0 or less gives 0, so arrows on an empty row leave the choice at 0; -1 with 4 choices
// gives 3.
int Wrap(int value, int count) { return count <= 0 ? 0 : (value % count + count) % count; }

// Row 1 or 2 steps in `direction` until the combination has a sprite; when a full turn finds
// none, body and face fall back to their first entries.
void StepPart(Engine& engine, int row, int direction) {
  // The reference chooses the body or the face for row 1 or 2.
  ViewerState& viewer = Viewer(engine);
  int& part = row == 1 ? viewer.body : viewer.face;
  const int count = ArrowCount(viewer, row);
  // At most count - 1 steps are tried, so the loop never comes back to the starting choice; a row
  // of one choice tries none.
  for (int step = 1; step < count; ++step) {
    part = Wrap(part + direction, count);
    if (SpriteExists(engine, SpriteName(viewer))) return;
  }
  // Both reset even when only one row was stepped; SpriteName is not tested again here.
  viewer.body = 0;
  viewer.face = 0;
}

// Handles one arrow: odd offsets step forward, even ones back.
void ClickArrow(Engine& engine, int item) {
  ViewerState& viewer = Viewer(engine);
  const int row = (item - kViewerArrow) / 2;
  // Example: kViewerArrow + 3 is row 1, right arrow, direction +1.
  const int direction = (item - kViewerArrow) % 2 == 1 ? 1 : -1;
  if (row == 0) {
    // A new character resets body and face, because their lists belong to the previous character's
    // set.
    viewer.character = Wrap(viewer.character + direction, ArrowCount(viewer, 0));
    viewer.body = 0;
    viewer.face = 0;
  } else if (row == 3) {
    // The background row only changes the background and its label; the sprite is not recomposed.
    viewer.background = Wrap(viewer.background + direction, ArrowCount(viewer, 3));
    ComposeBackground(engine);
    RemakeViewerImages(engine);
    return;
  } else {
    // Body and face move to the next choice that has a sprite.
    StepPart(engine, row, direction);
  }
  ComposeCharacter(engine);
  RemakeViewerImages(engine);
}

// [SECTION] Recollections

void StartRecollection(Engine& engine, int n) {
  // Starts the scene of recollection entry n: fields 1 and 2 are its script and caption.
  GameState& state = engine.state;
  ViewerState& viewer = state.viewer;
  const ViewerSet* set = CurrentSet(viewer);
  if (!set) return;
  // The fields are copied because CloseViewer below releases the viewer while they are still
  // needed.
  const std::vector<std::string> fields = set->entries[size_t(n)].fields;
  // Field 1 names the script to jump to; without it nothing changes and the gallery stays open.
  const std::string target = fields.size() > 1 ? fields[1] : std::string();
  const int page = viewer.page.number;
  if (target.empty()) {
    Report(engine, "the scene of entry " + std::to_string(n) + " names no script");
    return;
  }
  // The backlog is cleared so the replay does not scroll back into earlier text.
  ClearBacklog(engine);
  CloseViewer(engine);
  // S1 becomes 2 only after CloseViewer, which sets it to 0.
  S(engine, 1) = 2;
  // The block depth and page are kept for EndRecollection, which restores the depth and reopens
  // this page.
  viewer.viewerBlockDepth = state.script.blockDepth;
  viewer.recollectionPage = page;
  // A nonzero result from Jump means the scene could not be entered.
  if (Jump(engine, target, true)) {
    // No such scene: the gallery comes back instead of leaving the player in the viewer's
    // script with a replay that never started.
    S(engine, 1) = 0;
    viewer.recollectionPage = -1;
    OpenViewer(engine, page);
    return;
  }
  // The replay starts on the recollection background, and the window menu is refreshed for the
  // running replay.
  ShowBackground(engine, kRecollectionBackground, 2);
  RefreshWindowMenu(engine, 0);  // "回想終了" joins "終了" while S1 is 2
}

// [SECTION] Drawing

void DrawPart(Engine& engine, int image, const ViewerRect& r, int opacity) {
  // Nothing is drawn for a missing image, an absent or empty rectangle or no opacity.
  if (image == -1 || !r.present || r.x1 <= r.x0 || r.y1 <= r.y0 || opacity <= 0) return;
  Platform& platform = engine.platform;
  const Display& display = engine.state.display;
  // Opacity is capped at 255, so a fade of 16 steps gives 256 and draws as 255.
  platform.SetDrawBlend(kBlendAlpha, std::min(opacity, 255));
  // The source rectangle equals the place on the page, so the lit pictures must be laid out at the
  // same coordinates as the base.
  platform.DrawImageRect(display.originX + r.x0, display.originY + r.y0, r.x0, r.y0, r.x1 - r.x0,
                         r.y1 - r.y0, image, true);
  platform.SetDrawBlend(kBlendNone, 255);
}

// A number with the digit strip: `width` digits, right-aligned, leading blanks skipped.
void DrawNumber(Engine& engine, int value, int width, int x, int y) {
  // The digit strip holds 0..9 from top to bottom, each a tenth of its height, and is as wide as
  // one digit.
  const ViewerState& viewer = engine.state.viewer;
  Platform& platform = engine.platform;
  const int strip = viewer.images[kViewerDigits];
  int w = 0, h = 0;
  if (strip == -1 || platform.GetImageSize(strip, &w, &h) != 0 || h < 10) return;
  // A strip 200 high has 20-pixel cells; digit 7 is read from y 140.
  const int cell = h / 10;
  const std::string text = std::to_string(value);
  // Example: value 7 with width 3 gives pad 2, so it is drawn two digits to the right and the
  // blanks before it are not drawn.
  const int pad = width - static_cast<int>(text.size());
  const Display& display = engine.state.display;
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    const int digit = text[size_t(i)] - '0';
    // Each digit is taken from the strip's cell and placed at its column within the width.
    platform.DrawImageRect(display.originX + x + (pad + i) * w, display.originY + y, 0,
                           digit * cell, w, cell, strip, true);
  }
}

// Draws the seen count, either as a percentage or as seen against total; nothing when the page has
// no PER_POS or nothing to count.
void DrawCounts(Engine& engine) {
  const ViewerPage& page = engine.state.viewer.page;
  if (!page.hasCount || page.total <= 0) return;
  if (!page.hasTotal) {
    // Without PER_MPOS a percentage is shown: 5 of 8 gives 62, drawn in three digit places.
    DrawNumber(engine, page.seen * 100 / page.total, 3, page.countX, page.countY);
    return;
  }
  // Both numbers get the width of the total: a total of 120 gives three places, so seen 7 is drawn
  // as "7" two places in.
  const int total = std::min(page.total, 9999);
  const int width = static_cast<int>(std::to_string(total).size());
  DrawNumber(engine, std::min(page.seen, total), width, page.countX, page.countY);
  DrawNumber(engine, total, width, page.totalX, page.totalY);
}

// Draws the open picture view: a panning picture at its scroll position, else a picture growing
// from its cell.
void DrawPictureView(Engine& engine) {
  GameState& state = engine.state;
  PictureView& view = state.viewer.view;
  Platform& platform = engine.platform;
  const int ox = state.display.originX, oy = state.display.originY;
  const int W = state.display.gameWidth, H = state.display.gameHeight;
  if (view.image == -1) return;
  platform.SetDrawBlend(kBlendNone, 255);
  // Panning pictures are drawn at full size and moved; the others are stretched to the screen.
  if (view.scrolling) {
    int pw = 0, ph = 0;
    platform.GetImageSize(view.image, &pw, &ph);
    const int t = view.scrollFrame;
    int x = 0, y = 0;
    switch (view.mark) {
      case 1:  // "↑"
        // At t = 0 the picture's bottom meets the screen's; every step shows 4 more pixels of the
        // top, up to y = 0.
        y = std::min(0, H - ph + 4 * t);
        break;
      case 2:  // "↓"
        x = std::min(0, W - pw + 8 * t);
        break;
      case 3:  // "→"
        // "→" starts at the top and moves up 4 pixels a step until the bottom edge reaches the
        // screen's.
        y = std::max(H - ph, -4 * t);
        break;
      default:  // "←"
        x = std::max(W - pw, -8 * t);
        break;
    }
    // Drawn without alpha, so the picture replaces what is behind it.
    platform.DrawImage(ox + x, oy + y, view.image, false);
    // The pan stops where it ends; the count stops growing with it.
    if (t < std::max(pw, ph) && !view.panHeld) ++view.scrollFrame;
    return;
  }
  // The zoom starts from the viewed entry's cell.
  const ViewerPage& page = state.viewer.page;
  const auto [x, y] = page.cells[size_t(view.entry)];
  const int w = page.thumbWidth, h = page.thumbHeight, s = view.zoomStep;
  // Each edge moves from the cell towards the screen edge by s/16: at s = 16 the picture covers
  // the screen exactly, at s = 1 it is one sixteenth of the way.
  platform.DrawImageStretched(ox + (16 - s) * x / 16, oy + (16 - s) * y / 16,
                              ox + (W - x - w) * s / 16 + x + w, oy + (H - y - h) * s / 16 + y + h,
                              view.image, false);
  // The zoom grows one step a frame until it reaches full screen.
  if (view.zoomStep < kFullFade) ++view.zoomStep;
}

// Draws the background, its parts, and every visible sprite's body and parts, the layers the
// character viewer stages into.
void DrawSceneLayers(Engine& engine) {
  GameState& state = engine.state;
  GraphicsState& graphics = state.graphics;
  Platform& platform = engine.platform;
  const int ox = state.display.originX, oy = state.display.originY;
  platform.SetDrawBlend(kBlendNone, 255);
  // The background is drawn opaque; the parts and sprites on top use alpha.
  platform.DrawImage(ox, oy, graphics.background.image, false);
  platform.SetDrawBlend(kBlendAlpha, 255);
  // Parts and sprite slots outside their tables are skipped.
  for (const BackgroundPart& part : graphics.background.parts) {
    if (part.slot < 0 || part.slot >= kBackgroundPartSlots) continue;
    platform.DrawImage(ox + part.x, oy + part.y, graphics.backgroundPartSlots[part.slot].image,
                       true);
  }
  // Part entry 0 is the body; entries 1 onwards are drawn at their offsets from the sprite's
  // top-left.
  for (const SpriteSlot& sprite : graphics.sprites) {
    if (sprite.visibleKind == 0) continue;
    const int bodySlot = sprite.parts[0];
    if (bodySlot < 0 || bodySlot >= kSpriteBodySlots) continue;
    const int x = ox + sprite.left, y = oy + sprite.top;
    platform.DrawImage(x, y, graphics.spriteBodySlots[size_t(bodySlot)].image, true);
    for (int entry = 1; entry < kSpritePartEntries; ++entry) {
      const int partSlot = sprite.parts[size_t(entry)];
      if (partSlot < 0 || partSlot >= kSpritePartSlots) continue;
      const ImageSlot& part = graphics.spritePartSlots[size_t(partSlot)];
      platform.DrawImage(x + part.x, y + part.y, part.image, true);
    }
  }
}

// Draws the staged scene, then the selector rows, the hide and exit buttons unless the controls
// are hidden.
void DrawCharacterViewer(Engine& engine) {
  GameState& state = engine.state;
  ViewerState& viewer = state.viewer;
  Platform& platform = engine.platform;
  DrawSceneLayers(engine);
  if (viewer.hidden) return;
  const int ox = state.display.originX, oy = state.display.originY;
  const ViewerPage& page = viewer.page;
  platform.SetDrawBlend(kBlendAlpha, 255);
  // Picture i of the ten, with its hovered form five places later.
  auto picture = [&](int i, bool on) {
    return viewer.images[size_t(kViewerCharPictures + i + (on ? 5 : 0))];
  };
  // Each row is drawn at the first SEL_Y value plus row times the pitch, the same places ItemRect
  // uses for the arrows.
  for (int row = 0; row < 4; ++row) {
    const int y = oy + page.selY[0] + row * page.selY[1];
    platform.DrawImage(ox + page.selX[1], y, picture(1, false), true);
    platform.DrawImage(ox + page.selX[1], y, viewer.images[size_t(kViewerRows + row)], true);
    // Like the hover test, body and face rows with fewer than two choices get no arrows.
    if ((row == 1 || row == 2) && ArrowCount(viewer, row) < 2) continue;
    const int left = kViewerArrow + 2 * row;
    platform.DrawImage(ox + page.selX[0], y, picture(0, viewer.hovered == left), true);
    platform.DrawImage(ox + page.selX[2], y, picture(2, viewer.hovered == left + 1), true);
  }
  // Hide and exit are drawn with their own pictures at their rectangles' top-left.
  const ViewerRect& hide = page.buttons[kViewerHide - kViewerNext];
  const ViewerRect& exit = page.buttons[kViewerExit - kViewerNext];
  if (hide.present) {
    platform.DrawImage(ox + hide.x0, oy + hide.y0, picture(3, viewer.hovered == kViewerHide), true);
  }
  if (exit.present) {
    platform.DrawImage(ox + exit.x0, oy + exit.y0, picture(4, viewer.hovered == kViewerExit), true);
  }
}

// The caption of the hovered scene (recollection pages).
void UpdateCaption(Engine& engine, int item) {
  // Letters field 2 of the hovered entry into the caption image; any other item leaves the caption
  // blank.
  ViewerState& viewer = Viewer(engine);
  MemoryImage* image = engine.platform.GetMemoryImage(viewer.memoryImages[kViewerCaption]);
  if (!image) return;
  std::fill(image->pixels.begin(), image->pixels.end(), 0u);
  const ViewerSet* set = CurrentSet(viewer);
  // The caption is cleared first so a shorter caption leaves nothing of the longer one behind.
  if (set && item >= 1 && item <= kViewerEntries) {
    const auto& fields = set->entries[size_t(item)].fields;
    if (fields.size() > 2) {
      DrawString(MessageFont(engine), fields[2], 0, 0, *image, CaptionPitch(engine));
    }
  }
  RemakeImage(engine.platform, &viewer.images[kViewerCaption], viewer.memoryImages[kViewerCaption]);
}

}  // namespace

// Recomputes the hovered item; nothing changes while the viewer is closed, a picture is viewed or
// the controls are hidden.
void UpdateViewerHover(Engine& engine) {
  ViewerState& viewer = Viewer(engine);
  if (!viewer.open || viewer.view.open || viewer.hidden) return;
  const int item = HoveredItem(engine);
  // The caption is redrawn only when the hovered item changes, since lettering rebuilds an image.
  if (item != viewer.hovered && viewer.page.type == kViewerRecollection) {
    UpdateCaption(engine, item);
  }
  viewer.hovered = item;
}

namespace {

// The entries that react to the pointer and the page's buttons, in the order the hover tests
// them; nothing while a picture is viewed or the controls are hidden (any click goes on then).
void ViewerFocusItems(Engine& engine, FocusItems& list) {
  // Each item's focus point is the centre of its rectangle, and the hovered item becomes the
  // list's current one.
  const ViewerState& viewer = Viewer(engine);
  if (!viewer.open || viewer.view.open || viewer.hidden) return;
  auto add = [&](int item) {
    const ViewerRect r = ItemRect(viewer, item);
    if (!r.present || r.x1 <= r.x0 || r.y1 <= r.y0) return;
    // The index recorded is the place the item is about to take in the list.
    if (viewer.hovered == item) list.current = static_cast<int>(list.items.size());
    list.items.push_back(
        FocusItem{r.x0, r.y0, r.x1, r.y1, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, item});
  };
  // Entries first, then buttons and arrows, in the same order and with the same skips as
  // HoveredItem.
  for (int n = 1; n <= kViewerEntries; ++n) {
    if (EntryState(viewer, n) >= kEntryPartlySeen) add(n);
  }
  for (int item = kViewerNext; item < kViewerArrow + 8; ++item) {
    const int row = (item - kViewerArrow) / 2;
    if (item >= kViewerArrow && (row == 1 || row == 2) && ArrowCount(viewer, row) < 2) continue;
    add(item);
  }
}

// Left or Right on a selector row of the character viewer turns that row, as its arrow would.
bool ViewerFocusAdjust(Engine& engine, int step) {
  // Only a hovered arrow of the character viewer takes Left or Right; false lets the caller handle
  // the key.
  ViewerState& viewer = Viewer(engine);
  const int item = viewer.hovered;
  if (!viewer.open || viewer.hidden || item < kViewerArrow || item >= kViewerArrow + 8) {
    return false;
  }
  // Either arrow of the row is turned into that row's left or right arrow: step > 0 gives the
  // right one.
  const int arrow = kViewerArrow + 2 * ((item - kViewerArrow) / 2) + (step > 0 ? 1 : 0);
  ClickArrow(engine, arrow);
  // Focus moves to the arrow used, so repeated presses keep turning the same row.
  viewer.hovered = arrow;
  return true;
}

}  // namespace

// Handles a press in the gallery mode, in order: hidden controls, the picture view, the right
// button, then the hovered item.
void ClickViewer(Engine& engine, int pressed) {
  ViewerState& viewer = Viewer(engine);
  if (!viewer.open) return;
  // Any press while the controls are hidden only shows them again.
  if (viewer.hidden) {
    viewer.hidden = false;
    UpdateViewerHover(engine);
    return;
  }
  // While a picture is viewed, presses go to the view, so the right button closes the view rather
  // than the gallery.
  if (viewer.view.open) {
    ClickPictureView(engine, pressed);
    return;
  }
  // The right button closes the gallery.
  if (pressed & kMouseRight) {
    CloseViewer(engine);
    return;
  }
  if (!(pressed & kMouseLeft)) return;
  // The hover is recomputed so the press acts on what is under the pointer now.
  UpdateViewerHover(engine);
  const int item = viewer.hovered;
  const int type = viewer.page.type;
  if (item >= 1 && item <= kViewerEntries) {
    if (type == kViewerPictures) OpenPictureView(engine, item);
    if (type == kViewerRecollection) StartRecollection(engine, item);
    if (type == kViewerMusicRoom) PlayTrack(engine, item);
    return;
  }
  // A page button closes the viewer and opens the page of its number, M0 opening page 0.
  if (item >= kViewerPageButton && item < kViewerPageButton + kViewerPageButtons) {
    CloseViewer(engine);
    OpenViewer(engine, item - kViewerPageButton);
    return;
  }
  // The offset from kViewerSetButton is the set shown, matching set button P(k+1).
  if (item >= kViewerSetButton && item < kViewerSetButton + kViewerSetButtons) {
    ShowSet(engine, item - kViewerSetButton);
    return;
  }
  if (item >= kViewerArrow && item < kViewerArrow + 8) {
    ClickArrow(engine, item);
    return;
  }
  // Next and Prev step sets on picture pages and tracks in the music room; Exit also stops the
  // room's music.
  switch (item) {
    case kViewerNext:
    case kViewerPrev:
      if (type == kViewerMusicRoom) {
        ClickMusicButton(engine, item);
      } else {
        ShowSet(engine, viewer.currentSet + (item == kViewerNext ? 1 : -1));
      }
      break;
    case kViewerExit:
      // Exit from the music room first asks PlayMusic for track 0.
      if (type == kViewerMusicRoom) PlayMusic(engine, 0);
      CloseViewer(engine);
      break;
    case kViewerPause:
    case kViewerPlay:
      if (type == kViewerMusicRoom) ClickMusicButton(engine, item);
      break;
    // Only the character viewer hides its controls; the hover is cleared so nothing draws as
    // hovered when they return.
    case kViewerHide:
      if (type == kViewerCharacters) {
        viewer.hidden = true;
        viewer.hovered = 0;
      }
      break;
    default:
      break;
  }
}

// Draws the page: the base, counts, caption, then the view or the hover highlights and the music
// room's state.
void DrawViewer(Engine& engine) {
  GameState& state = engine.state;
  ViewerState& viewer = state.viewer;
  if (!viewer.open) return;
  Platform& platform = engine.platform;
  // The counter times the music room's pulse.
  ++viewer.drawCounter;
  if (viewer.page.type == kViewerCharacters) {
    DrawCharacterViewer(engine);
    return;
  }
  const int ox = state.display.originX, oy = state.display.originY;
  const ViewerPage& page = viewer.page;
  platform.SetDrawBlend(kBlendNone, 255);
  // The base picture covers the screen opaque; everything else is drawn on it.
  platform.DrawImage(ox, oy, viewer.images[kViewerBase], false);
  DrawCounts(engine);
  if (page.type == kViewerRecollection) {
    platform.SetDrawBlend(kBlendAlpha, 255);
    platform.DrawImage(ox + page.captionX, oy + page.captionY, viewer.images[kViewerCaption], true);
    platform.SetDrawBlend(kBlendNone, 255);
  }
  // The open view is drawn over the page, without highlights.
  if (viewer.view.open) {
    DrawPictureView(engine);
    platform.SetDrawBlend(kBlendAlpha, 255);
    return;
  }
  const int lit = viewer.images[kViewerLit];
  // When the page has no hover-lit picture, the lit one serves for hovering too.
  const int hoverLit = viewer.images[kViewerLit2] != -1 ? viewer.images[kViewerLit2] : lit;
  // Every item id before the arrows is drawn lit while hovered and then fades over 16 frames.
  for (int item = 1; item < kViewerArrow; ++item) {
    const ViewerRect r = ItemRect(viewer, item);
    if (!r.present) continue;
    int& fade = viewer.fades[size_t(item)];
    // The hovered item is drawn at full and its fade restarts at 16.
    if (item == viewer.hovered) {
      DrawPart(engine, hoverLit, r, 255);
      fade = kFullFade;
    } else if (fade > 0) {
      // A fade of 16 draws at 256, capped to 255, then 240, down to 16.
      DrawPart(engine, lit, r, 16 * fade);
      --fade;
    }
  }
  // The current set's button stays lit.
  if (page.setCount > 0) {
    DrawPart(engine, lit, ItemRect(viewer, kViewerSetButton + viewer.currentSet), 255);
  }
  if (page.type == kViewerMusicRoom) {
    // S808 is read as the cell number of the playing track; a value outside the cells draws no
    // pulse.
    const int playing = S(engine, 808);
    if (playing >= 1 && playing <= kViewerEntries) {
      // The pulse rises to 248 over 32 frames and falls back to 0 over the next 32.
      const int c = viewer.drawCounter % 64;
      DrawPart(engine, lit, ItemRect(viewer, playing), c < 32 ? 8 * c : 8 * (63 - c));
    }
    const int state808 = PlayState(engine);
    if (state808 == kMusicPlaying) DrawPart(engine, lit, ItemRect(viewer, kViewerPlay), 255);
    if (state808 == kMusicPaused) DrawPart(engine, lit, ItemRect(viewer, kViewerPause), 255);
  }
  platform.SetDrawBlend(kBlendAlpha, 255);
}

// Closes the gallery: removes the character viewer's sprites, releases all images, and returns the
// script's mode.
void CloseViewer(Engine& engine) {
  GameState& state = engine.state;
  ViewerState& viewer = state.viewer;
  // Sprites are removed only when a character page was open, since only it stages them.
  if (viewer.open && viewer.page.type == kViewerCharacters) RemoveSprites(engine, -1);
  // The view's images go too, so a picture view open at closing is closed with the gallery.
  ReleaseAll(engine);
  viewer.open = false;
  viewer.hovered = 0;
  viewer.hidden = false;
  S(engine, 0) = 2;  // saving and loading stay barred after the gallery
  // Only the viewer's own mode returns to the script: closing from ReturnToScript during a
  // replayed scene leaves a choice or click map to be ended there.
  if (state.modes.gameMode == kModeGallery) state.modes.gameMode = kModeScript;
  // S1 is cleared on every close; StartRecollection sets it to 2 only after calling here.
  S(engine, 1) = 0;
  RefreshWindowMenu(engine, 2);
}

// Rebuilds the drawables from the kept memory images; nothing while the viewer is closed.
void RemakeViewerImages(Engine& engine) {
  ViewerState& viewer = Viewer(engine);
  if (!viewer.open) return;
  Platform& platform = engine.platform;
  if (viewer.page.type == kViewerCharacters) {
    // The character viewer rebuilds its ten pictures and four rows, the range from
    // kViewerCharPictures to kViewerPictureCount.
    for (int i = kViewerCharPictures; i < kViewerPictureCount; ++i) {
      RemakeImage(platform, &viewer.images[size_t(i)], viewer.memoryImages[size_t(i)]);
    }
    return;
  }
  for (int i : {kViewerBase, kViewerLit, kViewerLit2, kViewerDigits, kViewerCaption}) {
    RemakeImage(platform, &viewer.images[size_t(i)], viewer.memoryImages[size_t(i)]);
  }
  // The view's drawable is rebuilt too; with no view its memory image is -1.
  RemakeImage(platform, &viewer.view.image, viewer.view.memoryImage);
}

// Ends a replayed scene and returns to the gallery page it was started from; nothing when no
// replay runs.
void EndRecollection(Engine& engine) {
  GameState& state = engine.state;
  ViewerState& viewer = state.viewer;
  const int page = viewer.recollectionPage;
  // recollectionPage is -1 outside a replay, so this runs once per replay.
  if (page < 0) return;
  viewer.recollectionPage = -1;
  // Back in the gallery the replay is over: S1 returns to 0 so that "回想終了" leaves the
  // window menu and the right button closes the gallery again.
  S(engine, 1) = 0;
  RefreshWindowMenu(engine, 2);
  // The recollection background is shown again and sprites removed before the viewer returns.
  ShowBackground(engine, kRecollectionBackground, -1);
  RemoveSprites(engine, 1);
  state.modes.skipMode = 0;
  state.modes.skipResume = 0;
  // When the viewer's script cannot be entered, the replay is still marked over but the gallery is
  // not reopened.
  if (Jump(engine, viewer.viewerScript, false)) return;
  // The saved block depth and position put the script back where the viewer was opened.
  state.script.blockDepth = viewer.viewerBlockDepth;
  state.script.position[0] = viewer.viewerPosition;
  OpenViewer(engine, page);
  // Any wait left by the replayed scene is cleared so the reopened gallery is not held by it.
  state.modes.waitState = kWaitNone;
  S(engine, 14) = 0;
}

// Script op: opens the gallery page given by one byte.
bool OpViewer(Engine& engine, Record& record) {
  const int page = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  // The position is stored after the record before opening, so the viewer's saved position resumes
  // after this op.
  engine.state.script.position[record.slot] = static_cast<int32_t>(record.pos);
  OpenViewer(engine, page);
  // The frame ends here so the gallery is drawn before the script goes on.
  return EndFrame(engine, record);
}

// Script op: marks the picture named by a text of the script as seen in the gallery.
bool OpGraEntry(Engine& engine, Record& record) {
  const int index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  MarkPictureSeen(engine, TextOf(engine.state.slots[record.slot], index, engine.reporter));
  return EndRecord(engine, record);
}

// Routes the gallery mode's input to the viewer and hands the scene its drawing, rebuild and
// picture-marking hooks.
void InstallViewer(Engine& engine) {
  EngineRoutes& routes = engine.state.routes;
  routes.closeViewer = CloseViewer;
  routes.endRecollection = EndRecollection;
  // Presses, hover, closing and focus in the gallery mode all reach the viewer through this route.
  ScreenRoute& route = routes.modes[kModeGallery];
  route.press = ClickViewer;
  route.hover = UpdateViewerHover;
  route.close = CloseViewer;
  route.focusItems = ViewerFocusItems;
  route.focusAdjust = ViewerFocusAdjust;

  // The scene calls these hooks to draw the gallery, rebuild its images and mark pictures seen.
  SceneHooks& hooks = engine.state.graphics.hooks;
  hooks.drawViewer = DrawViewer;
  hooks.remakeViewerImages = RemakeViewerImages;
  hooks.markPictureSeen = MarkPictureSeen;
  // The drawable handles are set to -1 while the memory images stay, so RemakeViewerImages can
  // make them again from those.
  hooks.forgetImages.push_back([](Engine& e) {
    ViewerState& viewer = e.state.viewer;
    viewer.images.fill(-1);
    viewer.view.image = -1;
  });
}

}  // namespace koru
