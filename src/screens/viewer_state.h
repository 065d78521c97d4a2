// ViewerState: the gallery viewer's group of GameState. The page read from the "_view"
// definition script (header keys, set blocks, entry states and counts), what the open page shows
// (current set, hovered item, fades, the picture view, the music room's track, the character
// viewer's selection), the gallery picture list behind the global file's seen flags, and what a
// recollection needs to come back to the page it was started from.
//
// Written by the gallery viewer (screens/viewer.h). Plain data only.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace koru {

constexpr int kViewerEntries = 50;      // entry numbers 1..50
constexpr int kViewerSetButtons = 40;   // "P1".."P40"
constexpr int kViewerPageButtons = 10;  // "M0".."M9"
constexpr int kViewerFieldLimit = 50;   // picture names read per entry
constexpr int kViewerPairLimit = 30;    // background, body and face pairs
constexpr int kViewerCharaLimit = 40;   // characters of the character viewer

// Page types.
constexpr int kViewerPictures = 0;
constexpr int kViewerRecollection = 1;
constexpr int kViewerList = 2;
constexpr int kViewerMusicRoom = 3;
constexpr int kViewerCharacters = 4;

// Entry states.
constexpr int kEntryAbsent = 0;
constexpr int kEntryLocked = 1;
constexpr int kEntryPartlySeen = 2;
constexpr int kEntryComplete = 3;

// Hovered items: 0 nothing, 1..50 an entry, then the buttons, page buttons, set buttons and the
// character viewer's arrows.
constexpr int kViewerNext = 51;
constexpr int kViewerPrev = 52;
constexpr int kViewerExit = 53;
constexpr int kViewerPause = 54;
constexpr int kViewerPlay = 55;
constexpr int kViewerHide = 56;
constexpr int kViewerPageButton = 60;  // + page digit
constexpr int kViewerSetButton = 70;   // + set number (0..39)
constexpr int kViewerArrow = 110;      // + 2 x row (left) or + 2 x row + 1 (right)
constexpr int kViewerItems = 118;

struct ViewerRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool present = false;
};

// A label shown in the character viewer with the name part or picture it stands for.
using ViewerPair = std::pair<std::string, std::string>;

struct ViewerEntry {
  std::vector<std::string> fields;  // as written; empty when the set has no such entry
  int state = kEntryAbsent;
};

struct ViewerSet {
  std::vector<std::string> gra;  // the set's own base, lit and second lit picture
  std::array<ViewerEntry, kViewerEntries + 1> entries;  // by entry number
  std::vector<ViewerPair> bodies, faces;                // character viewer: set o = character o
};

// A page as its header and set blocks describe it.
struct ViewerPage {
  int number = -1;
  int type = kViewerPictures;
  std::vector<std::string> gra;         // types 0-3: base, lit [, lit2]
  std::vector<ViewerPair> backgrounds;  // type 4: the header's "GRA" pairs
  std::vector<ViewerPair> characters;   // type 4: "CHARA"
  std::array<int, 4> selX{};            // x-left, x-label, x-right, arrow width
  std::array<int, 2> selY{};            // first row, pitch
  std::string plate, plate2, digits;
  int setCount = 0;
  int music = 0;
  int thumbWidth = 0, thumbHeight = 0;
  std::array<ViewerRect, 6> buttons;  // NEXT, PREV, EXIT, PAUSE, PLAY, HIDE
  std::array<ViewerRect, kViewerPageButtons> pageButtons;
  std::array<ViewerRect, kViewerSetButtons + 1> setButtons;  // by "P" number
  std::array<std::pair<int, int>, kViewerEntries + 1> cells{};
  std::array<bool, kViewerEntries + 1> hasCell{};
  int lastTrack = 0;  // the highest entry number the header places
  int captionX = 0, captionY = 0;
  int countX = 0, countY = 0, totalX = 0, totalY = 0;
  bool hasCount = false, hasTotal = false;
  std::vector<ViewerSet> sets;
  int seen = 0, total = 0;
};

// The picture view of a type-0 entry.
struct PictureView {
  bool open = false;
  int entry = 0;
  int field = 0;      // the field shown
  int zoomStep = 16;  // 1..16: the first picture grows out of the entry's cell
  bool scrolling = false;
  int mark = 0;  // 0 plain, else the scroll direction (1 up, 2 down, 3 right, 4 left)
  int scrollFrame = 0;
  bool panHeld = false;  // the player pans it with a stick: it no longer pans by itself
  int memoryImage = -1;
  int image = -1;
};

// The viewer's pictures: the page picture, its lit and second lit versions, the digit strip,
// the caption image; the character viewer's ten pictures and four row images.
constexpr int kViewerBase = 0;
constexpr int kViewerLit = 1;
constexpr int kViewerLit2 = 2;
constexpr int kViewerDigits = 3;
constexpr int kViewerCaption = 4;
constexpr int kViewerCharPictures = 5;  // left, item, right, hide, back, then their "_on"
constexpr int kViewerRows = 15;         // the four row images
constexpr int kViewerPictureCount = 19;

struct ViewerState {
  bool open = false;
  ViewerPage page;
  int currentSet = 0;
  int drawCounter = 0;
  int hovered = 0;
  std::array<int, kViewerItems> fades{};
  PictureView view;
  int track = 0;  // the music room's chosen track; 0 none yet
  // The character viewer: character, body, face, background, and the hidden controls.
  int character = 0, body = 0, face = 0, background = 0;
  bool hidden = false;
  std::array<int, kViewerPictureCount> memoryImages;
  std::array<int, kViewerPictureCount> images;

  // The set each page last showed, kept while the program runs.
  std::array<int, 256> lastSet{};
  // Every picture name of the picture pages, in file order (upper-cased, marks removed): flag k
  // of the global file's gallery flags belongs to name k.
  std::vector<std::string> pictureList;

  // Where the script stands while a page is open, and what a recollection returns to.
  std::string viewerScript;
  int viewerPosition = 0;
  int viewerBlockDepth = 0;
  int recollectionPage = -1;

  ViewerState() {
    memoryImages.fill(-1);
    images.fill(-1);
  }
};

}  // namespace koru
