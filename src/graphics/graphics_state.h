// The scene's pictures as GameState holds them: the picture cache and its three slot caches,
// the layers (background, sprites, objects, face, overlay), the message-window images the frame
// composition draws, the shake, the movie image, the transition in progress and the captured
// scene. Written by the graphics unit (layers, movements, rebuild) and the frame-composition
// unit (composition, transitions); units built later fill their own images in and register the
// drawing they own through `SceneHooks`.
//
// Handles are the platform's: integers, -1 for none. A layer's drawable image always has its
// memory image beside it, so that every drawable image can be rebuilt.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace koru {

class Engine;

// ---- Picture cache ----

constexpr int kPictureCacheEntries = 50;
constexpr int kPictureBudgetKiB = 20000;
constexpr int kPictureBudgetSmallKiB = 10000;  // while G64 is non-zero
// The name a tinted picture is stored under, so that it is never found again by name.
constexpr const char* kTintedPictureName = "$$$$$";

struct PictureCacheEntry {
  std::string name;
  int memoryImage = -1;
  int width = 0;
  int height = 0;
  int sizeKiB = 0;  // width * height * 4 / 1024, truncated
};

struct PictureCache {
  std::array<PictureCacheEntry, kPictureCacheEntries> entries;
  int cacheCount = 0;     // entries searched by name
  int cacheCursor = 0;    // where the next picture goes
  int cacheTotalKiB = 0;  // sum of the sizes of every entry holding a picture
  int32_t tint = 0;       // the S15 the cache was filled with
};

// ---- Slot caches of drawable images ----

constexpr int kBackgroundPartSlots = 5;
constexpr int kSpriteBodySlots = 15;
constexpr int kSpritePartSlots = 15;
constexpr int kBackgroundPartAge = 10;
constexpr int kSpriteBodyAge = 10;
constexpr int kSpritePartAge = 14;
// Ages the composition gives pictures it drew, so that pictures on screen survive.
constexpr int kDrawnBodyAge = 4;
constexpr int kDrawnPartAge = 8;
constexpr int kRetriedPartAge = 9;

struct ImageSlot {
  std::string name;
  int image = -1;
  int memoryImage = -1;  // the picture cache's memory image (the cache owns it)
  int width = 0;
  int height = 0;
  int age = 0;  // 0: free
  int x = 0;    // sprite parts: offset from the body
  int y = 0;
};

// ---- Layers ----

constexpr int kMaxBackgroundParts = 4;
constexpr int kSpriteSlots = 15;
constexpr int kSpritePartEntries = 8;  // entry 0 the body, 1..7 parts
constexpr int kObjectSlots = 32;
constexpr int kFreeLayout = -1;  // spriteLayoutCount of sprites placed one by one

struct BackgroundPart {
  int slot = -1;  // background-part cache slot, -1: not drawn
  int x = 0;
  int y = 0;
};

struct BackgroundLayer {
  std::string name;                   // as given (saved with a game)
  int image = -1;                     // backgroundImage
  int memoryImage = -1;               // the memory image `image` was made from
  int colourMemoryImage = -1;         // owned here while the background is a colour
  std::vector<BackgroundPart> parts;  // in drawing order, at most kMaxBackgroundParts
};

struct SpriteSlot {
  std::string stagedName;  // upper-cased once shown
  int visibleKind = 0;     // 0 hidden, else 1 + number of parts
  int left = 0;
  int top = 0;
  int alpha = 255;
  int moveX = 0;  // movement offset
  int moveY = 0;
  int width = 0;  // the body's size
  int height = 0;
  int halfWidth = 0;
  int centreX = 0;  // zoom centre
  int centreY = 0;
  int baseTop = 0;  // top from the vertical placement, before a position's y
  int zoom = 0;     // percent, 0 = none
  // Entry 0: sprite-body cache slot; 1..7: sprite-part cache slots; -1 none.
  std::array<int, kSpritePartEntries> parts{-1, -1, -1, -1, -1, -1, -1, -1};
};

struct ObjectSlot {
  std::string name;
  int image = -1;
  int memoryImage = -1;  // the picture cache's
};

struct OverlayLayer {
  std::string name;
  int image = -1;        // overlayImage
  int memoryImage = -1;  // the picture cache's; -1 for a colour (freed once made)
  // A colour overlay (0xAARRGGBB) is drawn as a filled rectangle, which gives the same pixels
  // as its image without reading a screen-sized picture every frame.
  bool isColour = false;
  uint32_t colour = 0;
};

struct FaceLayer {
  std::string name;  // upper-cased
  int shown = 0;     // 0 hidden, 1 base picture, 2 base and second picture
  int memoryImage = -1;
  int image = -1;
  int secondImage = -1;
  int secondX = 0;  // offset of the second picture from the base
  int secondY = 0;
  int x = 0;
  int y = 0;
  int alpha = 255;
  int textShift = 0;  // the face width while the face narrows the text, else 0
};

// ---- What the message window draws (its images are made by the window and text units) ----

constexpr int kQuickButtons = 16;

struct QuickButton {
  int state = -1;  // -1 hidden, 0 normal, 1 hover, 2 pressed
  std::array<int, 3> images{-1, -1, -1};
  std::array<int, 3> memoryImages{-1, -1, -1};
};

struct WindowImages {
  int textImage = -1;
  int textMemoryImage = -1;
  // The text layer's drawable image must be made again: 1 from the whole layer, 2 only where
  // `textChanged` says (the cells typed since, and the ruby drawn above them).
  int textDirty = 0;
  // What changed in the text layer since its image was last made: x1, y1, x2, y2 (exclusive),
  // empty when x1 >= x2. Grows with every glyph and ruby cell drawn, whatever textDirty is.
  std::array<int, 4> textChanged{0, 0, 0, 0};
  int windowImage = -1;
  int windowMemoryImage = -1;
  int namePlateImage = -1;
  int namePlateMemoryImage = -1;
  int nameTextImage = -1;
  int nameTextMemoryImage = -1;
  int clickCursorImage = -1;
  int clickCursorMemoryImage = -1;
  int cursorCellWidth = 0;
  int cursorCellHeight = 0;
  int cursorTick = 0;
  int cursorCell = 0;
  // The fade itself runs while Modes::windowOpenStep or windowCloseStep is not 0.
  int windowFadeSpeed = 0;  // 0: 50 of alpha per frame, 2: 20
  int nameState = 0;        // a speaker name is shown when not 0
  int panicImage = -1;
  std::array<QuickButton, kQuickButtons> quickButtons;
};

// ---- Shake, transition ----

struct Shake {
  int shakeType = 0;  // 0 none, 1 horizontal, 2 vertical, 3 both at random
  int shakeAmplitude = 0;
  int shakeCount = 0;
  int shakeTick = 0;
  int shakeDivisor = 0;
  int shakeX = 0;
  int shakeY = 0;
};

constexpr int kTransitionRulePicture = 126;
constexpr int kTransitionTimedFade = 127;

struct Transition {
  int transitionType = 0;  // 0 none
  int transitionProgress = 0;
  int transitionTotal = 0;  // types 126 and 127: the starting duration in milliseconds
  int oldScreenImage = -1;
  int ruleMemoryImage = -1;
  int ruleImage = -1;
  std::string rulePictureName;
};

// ---- Work owned by units built later ----

// Each hook is empty until the unit that owns the work sets it; an empty hook does nothing.
// `captureImage` arguments are the memory image a scene capture is being blended onto.
struct SceneHooks {
  std::function<void(Engine&, const std::string& name)> markPictureSeen;  // gallery
  std::function<void(Engine&, int state)> refreshWindowMenu;              // system menu
  // The movie player: whether the movie playing into `movieImage` still plays.
  std::function<bool(Engine&, int movieImage)> moviePlaying;
  // Drawing, in the places the composition gives them.
  std::function<void(Engine&)> drawClickMapBase;
  std::function<void(Engine&)> drawClickMapHighlights;
  std::function<void(Engine&)> drawChoiceItems;
  std::function<void(Engine&)> drawPickScreen;
  std::function<void(Engine&)> drawViewer;
  std::function<void(Engine&)> drawRoll;
  std::function<void(Engine&)> drawBacklog;
  std::function<void(Engine&)> drawSettingsScreen;
  std::function<void(Engine&)> drawSaveScreen;
  std::function<void(Engine&)> drawStatusScreen;
  std::function<void(Engine&)> drawPanel;  // called while confirmOpen is not 0
  std::function<void(Engine&)> drawPopup;  // draws only while a popup menu or bar is open
  // Scene capture.
  std::function<void(Engine&, int captureImage)> captureClickMapBase;
  std::function<void(Engine&, int captureImage)> captureChoices;
  std::function<void(Engine&, int captureImage)> capturePickScreen;
  // Image rebuild: after every drawable image was released, the owners forget theirs
  // (choices, click map, the system screens), each through its own entry, in the order the
  // owners were installed; and, where asked, make them again.
  std::vector<std::function<void(Engine&)>> forgetImages;
  std::function<void(Engine&)> remakePanelImages;
  std::function<void(Engine&)> remakeBacklogImages;
  std::function<void(Engine&)> remakeSettingsImages;
  std::function<void(Engine&)> remakeSaveScreenImages;
  std::function<void(Engine&)> remakeStatusImage;
  std::function<void(Engine&)> remakeChoiceImages;
  std::function<void(Engine&)> remakeClickMapImages;
  std::function<void(Engine&)> remakePickImages;
  std::function<void(Engine&)> remakeViewerImages;
};

struct GraphicsState {
  PictureCache pictureCache;
  std::array<ImageSlot, kBackgroundPartSlots> backgroundPartSlots;
  std::array<ImageSlot, kSpriteBodySlots> spriteBodySlots;
  std::array<ImageSlot, kSpritePartSlots> spritePartSlots;

  BackgroundLayer background;
  std::array<SpriteSlot, kSpriteSlots> sprites;
  int spriteLayoutCount = 0;  // sprites in the arranged layout, or kFreeLayout
  std::array<ObjectSlot, kObjectSlots> objects;
  OverlayLayer overlay;
  FaceLayer face;

  WindowImages window;
  Shake shake;
  Transition transition;
  int movieImage = -1;
  int captureImage = -1;  // memory image of the last scene capture

  SceneHooks hooks;
};

}  // namespace koru
