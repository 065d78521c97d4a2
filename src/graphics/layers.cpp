/*
 * Carries out the picture commands on the scene layers held in GraphicsState: background, overlay,
 * sprites, objects and face. Plain pictures come through the picture cache, and sprite bodies,
 * sprite parts and background parts come through their slot caches. Each layer makes its drawable
 * image from the memory image kept beside it. A name starting with '#' is a composite from the
 * sprite-set or background-set list: its first line is the base picture and each later line is a
 * part with offsets. Sprites are staged by StageSprites and then shown by ShowSprites in the
 * arranged layout, while PlaceSprite switches to the free layout, which ShowSprites removes first.
 */
#include "graphics/layers.h"

#include <algorithm>

#include "archive/archive_file.h"
#include "archive/archives.h"
#include "graphics/picture_cache.h"
#include "graphics/picture_names.h"
#include "present/transition.h"

namespace koru {
namespace {

// Lines a composite may use after its name line.
constexpr int kBackgroundBlockLines = 5;
// A sprite composite holds the body line and up to six part lines; ShowStagedSprite stores line k
// at parts[k - 1].
constexpr int kSpriteBlockLines = 7;
// A face composite holds the base picture line and an optional second picture line.
constexpr int kFaceBlockLines = 2;

// Start of each layout size's row of positions among S70..S84.
constexpr int kLayoutRowStart[6] = {0, 0, 1, 3, 6, 10};

// Returns a writable reference into the S bank with no bounds check, so callers keep n in range
// through ValidSpriteSlot, ValidObjectSlot or the explicit check in SetObjectVariables.
int32_t& S(Engine& engine, int n) { return engine.state.vars.s[static_cast<size_t>(n)]; }

// Reported as a run-time script error; the caller then returns and leaves the layer as it was.
void ReportMissingComposite(Engine& engine, const std::string& name) {
  engine.reporter.ScriptError(kRunTimeError, "GRA:" + name + kMissingSuffix);
}

// A scene picture (background, overlay, object, face) through the picture cache. One that no
// picture archive holds is reported ("GRA:" + name + " がない") and the scene goes on without it.
int LoadScenePicture(Engine& engine, const std::string& name, int* width = nullptr,
                     int* height = nullptr) {
  const int picture = LoadPicture(engine, name, width, height);
  // The report is made only when the name is not empty and no picture archive lists it, so a
  // listed picture that still fails to load returns -1 without a report.
  if (picture == -1 && !name.empty() && !FindPictureEntry(engine.state.archives, name).found) {
    engine.reporter.ScriptError(kRunTimeError, "GRA:" + name + kMissingSuffix);
  }
  return picture;
}

// A picture by name; an empty name (a malformed definition line) is simply missing, since the
// empty name would empty the cache.
int LoadNamedPicture(Engine& engine, const std::string& name, int* width, int* height) {
  if (name.empty()) return -1;
  return LoadScenePicture(engine, name, width, height);
}

// Replaces the background's drawable image by one made from `memoryImage`.
void ReplaceBackgroundImage(Engine& engine, int memoryImage) {
  BackgroundLayer& background = engine.state.graphics.background;
  // The old drawable image is released before the new one is made. The memory image is not deleted
  // here, because it belongs to the picture cache or to colourMemoryImage.
  ReleaseImage(engine.platform, &background.image);
  background.image = engine.platform.ImageFromMemoryImage(memoryImage);
  background.memoryImage = memoryImage;
}

void MaybeStartTransition(Engine& engine, int transition) {
  // A transition below 0 means none.
  if (transition >= 0) StartTransition(engine, transition);
}

bool ValidSpriteSlot(int slot) { return slot >= 0 && slot < kSpriteSlots; }
bool ValidObjectSlot(int slot) { return slot >= 0 && slot < kObjectSlots; }

// Gives sprite slot `sprite` the body in cache slot `bodySlot`, centred at `centre`, with its
// top at `baseTop`. Every part entry is emptied: parts of an earlier composite must not stay
// drawn over a new body.
void SetSpriteBody(Engine& engine, SpriteSlot& sprite, int bodySlot, int centre, int baseTop) {
  // bodySlot must be a valid cache index; every caller rejects -1 before it gets here.
  const ImageSlot& body = engine.state.graphics.spriteBodySlots[bodySlot];
  sprite.width = body.width;
  sprite.height = body.height;
  sprite.halfWidth = body.width / 2;
  sprite.centreX = centre;
  // Example: a centre of 400 and a body 201 wide give a halfWidth of 100 and a left of 300.
  sprite.left = centre - sprite.halfWidth;
  sprite.baseTop = baseTop;
  sprite.top = baseTop;
  sprite.centreY = baseTop + body.height / 2;
  sprite.moveX = 0;
  sprite.moveY = 0;
  sprite.alpha = 255;
  sprite.zoom = 0;
  sprite.visibleKind = 1;
  // Clears the part entries before the body is put into entry 0, so visibleKind 1 means the body
  // alone.
  sprite.parts.fill(-1);
  sprite.parts[0] = bodySlot;
}

// Shows sprite `i` of an arranged layout of `count` sprites from its staged name.
void ShowStagedSprite(Engine& engine, int count, int i) {
  GraphicsState& graphics = engine.state.graphics;
  SpriteSlot& sprite = graphics.sprites[i];
  // The staged name is upper-cased in place, so later lookups and saved games see the upper-cased
  // form.
  sprite.stagedName = UpperCaseCp932(sprite.stagedName);
  const std::string& name = sprite.stagedName;
  // An empty staged name hides the sprite but releases nothing.
  if (name.empty()) {
    sprite.visibleKind = 0;
    return;
  }
  // Example: sprite 2 of a four-sprite layout reads S(70 + 6 + 2) = S78.
  int centre = S(engine, 70 + SpritePositionIndex(count, i));
  // Layouts beyond the position table place their sprites as the free layout does.
  int yOffset = count > 5 ? S(engine, 85 + i) : 0;
  const GameConfig& config = engine.state.config;
  int gameHeight = engine.state.display.gameHeight;

  if (name[0] != '#') {
    int body = SpriteBodySlot(engine, name);
    if (body == -1) return;  // the sprite keeps its previous body and place
    int h = graphics.spriteBodySlots[body].height;
    SetSpriteBody(engine, sprite, body, centre, SpriteBaseTop(config, gameHeight, h) + yOffset);
    return;
  }
  std::vector<std::string> lines;
  if (!FindCompositeBlock(engine.state.spriteSetList, name, kSpriteBlockLines, &lines)) {
    ReportMissingComposite(engine, name);
    return;
  }
  DefinitionLine bodyLine = lines.empty() ? DefinitionLine{} : ParseDefinitionLine(lines[0]);
  // When a composite's body cannot be loaded, the sprite is hidden. A plain name that fails
  // instead keeps its old body.
  int body = bodyLine.name.empty() ? -1 : SpriteBodySlot(engine, bodyLine.name);
  if (body == -1) {
    sprite.visibleKind = 0;
    return;
  }
  int h = graphics.spriteBodySlots[body].height;
  SetSpriteBody(engine, sprite, body, centre,
                SpriteBaseTop(config, gameHeight, h) + bodyLine.Number(0) + yOffset);
  // Line k goes into parts[k - 1], and visibleKind becomes k, which is one plus the number of part
  // lines. A part that fails to load still takes its entry as -1. Example: three lines fill
  // parts[1] and parts[2] and give visibleKind 3.
  for (size_t k = 2; k <= lines.size(); ++k) {
    DefinitionLine partLine = ParseDefinitionLine(lines[k - 1]);
    int part = partLine.name.empty() ? -1 : SpritePartSlot(engine, partLine.name);
    if (part != -1) {
      // The offsets are stored on the cache slot, not on the sprite, so every sprite using that
      // part slot shares the offsets last written.
      graphics.spritePartSlots[part].x = partLine.Number(0);
      graphics.spritePartSlots[part].y = partLine.Number(1);
    }
    sprite.parts[k - 1] = part;
    sprite.visibleKind = static_cast<int>(k);
  }
}

void ClearObjectSlot(Engine& engine, int slot) {
  ObjectSlot& object = engine.state.graphics.objects[slot];
  ReleaseImage(engine.platform, &object.image);
  object.memoryImage = -1;
  object.name.clear();
  // Setting S(200 + 8 * slot) to zero is what ReloadObjects tests to skip the slot. The memory
  // image is only forgotten, since the picture cache owns it.
  S(engine, 200 + 8 * slot) = 0;
}

void MakeObjectImage(Engine& engine, ObjectSlot& object) {
  ReleaseImage(engine.platform, &object.image);
  object.memoryImage = LoadNamedPicture(engine, object.name, nullptr, nullptr);
  object.image = engine.platform.ImageFromMemoryImage(object.memoryImage);
}

}  // namespace

// ---- Placement ----

int SpriteBaseTop(const GameConfig& config, int gameHeight, int h) {
  // Example with a game height of 720 and h of 400: mode 1 gives 0. Mode 2 with baseline 600 and
  // scale 50 gives 600 - 200 = 400. Any other mode gives 720 - 400 = 320.
  switch (config.SpriteVerticalMode()) {
    case 1:
      return 0;
    case 2:
      return config.SpriteBaseline() - h * config.SpriteScalePercent() / 100;
    default:
      return gameHeight - h;
  }
}

int SpritePositionIndex(int count, int i) {
  // The rows start at 0, 1, 3, 6 and 10, so the five arranged layouts use the fifteen positions
  // S70..S84. Example: count 3 and i 1 give index 4.
  if (count >= 1 && count <= 5) return kLayoutRowStart[count] + i;
  return i;
}

FacePlacement PlaceFace(const GameConfig& config, int windowY, int frameHeight, int w, int h,
                        int lx, int ly) {
  FacePlacement at;
  // Alignment 1 centres the face on the anchor, 2 puts its right edge there, and anything else its
  // left edge. Example: anchor 100, width 200 and lx 0 give 0, -100 and 100.
  switch (config.faceAlignX) {
    case 1:
      at.x = config.faceAnchorX - w / 2 + lx;
      break;
    case 2:
      at.x = config.faceAnchorX - w + lx;
      break;
    default:
      at.x = config.faceAnchorX + lx;
      break;
  }
  switch (config.faceAlignY) {
    case 1:  // centred on a line FaceAnchorY below the window's top edge
      at.y = windowY + config.faceAnchorY - h / 2 + ly;
      break;
    case 2:  // top FaceAnchorY above the window's bottom edge
      at.y = windowY + frameHeight - config.faceAnchorY + ly;
      break;
    default:  // standing on a line FaceAnchorY below the window's bottom edge
      // Example: windowY 500, frame 200, anchor 10 and height 300 give y = 410.
      at.y = windowY + frameHeight + config.faceAnchorY - h + ly;
      break;
  }
  return at;
}

// ---- Background and overlay ----

void ShowBackground(Engine& engine, const std::string& name, int transition) {
  GraphicsState& graphics = engine.state.graphics;
  BackgroundLayer& background = graphics.background;
  Platform& platform = engine.platform;
  // The name is stored before the empty check, so the empty name clears only the name and keeps
  // the picture.
  background.name = name;
  if (name.empty()) return;
  std::string upper = UpperCaseCp932(name);

  // The colour image this layer owns is deleted whatever kind of name follows.
  if (background.colourMemoryImage != -1) {
    platform.DeleteMemoryImage(background.colourMemoryImage);
    background.colourMemoryImage = -1;
  }
  // The gallery hook receives the name as given, not the upper-cased one.
  if (graphics.hooks.markPictureSeen) graphics.hooks.markPictureSeen(engine, name);
  background.parts.clear();

  // The three characters after 'S' give red, green and blue through ColourNameByte, and the colour
  // is fully opaque.
  if (IsBackgroundColourName(upper)) {
    const Display& display = engine.state.display;
    int colour = platform.MakeOpaqueMemoryImage(display.gameWidth, display.gameHeight);
    platform.FillMemoryImage(colour, ColourNameByte(upper[1]), ColourNameByte(upper[2]),
                             ColourNameByte(upper[3]), 255);
    background.colourMemoryImage = colour;
    // The drawable image is replaced only when the new handle differs from the current memory
    // image.
    if (colour != background.memoryImage) {
      // The empty name clears the background-part cache, as RemoveSprites does for sprites, so
      // parts of an earlier composite are not kept.
      BackgroundPartSlot(engine, "");
      ReplaceBackgroundImage(engine, colour);
    }
  } else if (upper[0] == '#') {
    std::vector<std::string> lines;
    if (!FindCompositeBlock(engine.state.backgroundSetList, upper, kBackgroundBlockLines, &lines)) {
      ReportMissingComposite(engine, upper);
      return;
    }
    std::string baseName = lines.empty() ? "" : ParseDefinitionLine(lines[0]).name;
    int base = LoadNamedPicture(engine, baseName, nullptr, nullptr);
    // A non-zero S15, the value the picture cache tints with, forces a new drawable image even
    // when the cache returned the same memory image.
    if (base != background.memoryImage || engine.state.vars.s[15] != 0) {
      ReplaceBackgroundImage(engine, base);
    }
    // Each further line is a part with x and y. A part that fails to load keeps a -1 slot, so the
    // drawing order of the parts stays as listed.
    for (size_t k = 1; k < lines.size(); ++k) {
      DefinitionLine part = ParseDefinitionLine(lines[k]);
      int slot = part.name.empty() ? -1 : BackgroundPartSlot(engine, part.name);
      background.parts.push_back({slot, part.Number(0), part.Number(1)});
    }
  } else {
    int picture = LoadScenePicture(engine, upper);
    if (picture != background.memoryImage) {
      BackgroundPartSlot(engine, "");
      ReplaceBackgroundImage(engine, picture);
    }
  }
  MaybeStartTransition(engine, transition);
}

void ShowOverlay(Engine& engine, const std::string& name, int transition) {
  OverlayLayer& overlay = engine.state.graphics.overlay;
  Platform& platform = engine.platform;
  overlay.name = name;
  if (name.empty()) {
    ReleaseImage(platform, &overlay.image);
    overlay.memoryImage = -1;
    overlay.isColour = false;
  } else if (IsOverlayColourName(name)) {
    // The colour is packed as 0xAARRGGBB: character 4 gives alpha and characters 1 to 3 give red,
    // green and blue.
    uint32_t colour = uint32_t(ColourNameByte(name[4])) << 24 |
                      uint32_t(ColourNameByte(name[1])) << 16 |
                      uint32_t(ColourNameByte(name[2])) << 8 | uint32_t(ColourNameByte(name[3]));
    const Display& display = engine.state.display;
    // A non-opaque memory image is used so the alpha survives. It is deleted once the drawable
    // image exists, which is why memoryImage is set to -1.
    int picture = platform.MakeMemoryImage(display.gameWidth, display.gameHeight);
    platform.FillMemoryImage(picture, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF,
                             colour >> 24);
    ReleaseImage(platform, &overlay.image);
    overlay.image = platform.ImageFromMemoryImage(picture);
    overlay.memoryImage = -1;
    overlay.isColour = true;
    overlay.colour = colour;
    platform.DeleteMemoryImage(picture);
  } else {
    int picture = LoadScenePicture(engine, name);
    // A picture that fails to load returns before any change, and no transition starts.
    if (picture == -1) return;
    ReleaseImage(platform, &overlay.image);
    overlay.image = platform.ImageFromMemoryImage(picture);
    overlay.memoryImage = picture;
    overlay.isColour = false;
  }
  MaybeStartTransition(engine, transition);
}

// ---- Sprites ----

void StageSprites(Engine& engine, const std::vector<std::string>& names) {
  GraphicsState& graphics = engine.state.graphics;
  // Names past the fifteenth are ignored, and the layout count is the number of names actually
  // used.
  size_t count = std::min(names.size(), size_t(kSpriteSlots));
  for (size_t i = 0; i < count; ++i) {
    if (names[i] != "-") graphics.sprites[i].stagedName = names[i];
  }
  graphics.spriteLayoutCount = static_cast<int>(count);
}

void ShowSprites(Engine& engine, int transition) {
  GraphicsState& graphics = engine.state.graphics;
  // Coming from the free layout, every sprite is released first. The count then becomes 0, so
  // nothing is shown, but the transition still starts.
  if (graphics.spriteLayoutCount == kFreeLayout) {
    RemoveSprites(engine, 0);
    graphics.spriteLayoutCount = 0;
  }
  // The clamp keeps the loop inside the 15 slots; the unclamped count still goes to
  // ShowStagedSprite to pick the row.
  int count = std::clamp(graphics.spriteLayoutCount, 0, kSpriteSlots);
  for (int i = 0; i < count; ++i) ShowStagedSprite(engine, graphics.spriteLayoutCount, i);
  MaybeStartTransition(engine, transition);
  if (engine.state.modes.busyState != 0) engine.state.modes.busyState = 3;
}

void PlaceSprite(Engine& engine, int slot, const std::string& name, int x, int y) {
  if (!ValidSpriteSlot(slot) || name.empty()) return;
  GraphicsState& graphics = engine.state.graphics;
  std::string upper = UpperCaseCp932(name);
  // The body is looked up before anything changes, so a missing picture leaves the slot, S70 +
  // slot and S85 + slot untouched.
  int body = SpriteBodySlot(engine, upper);
  if (body == -1) return;
  SpriteSlot& sprite = graphics.sprites[slot];
  sprite.stagedName = upper;
  // The position is kept in S70 + slot and S85 + slot, which ReplaceSprites reads to place the
  // sprite again.
  S(engine, 70 + slot) = x;
  S(engine, 85 + slot) = y;
  int h = graphics.spriteBodySlots[body].height;
  SetSpriteBody(engine, sprite, body, x,
                SpriteBaseTop(engine.state.config, engine.state.display.gameHeight, h));
  // The vertical offset is added after SetSpriteBody. Example: a base top of 320 and y = -20 give
  // top 300, and with h 400 the centreY is 500.
  sprite.top = sprite.baseTop + y;
  sprite.centreY = sprite.top + h / 2;
  graphics.spriteLayoutCount = kFreeLayout;
}

void ClearSprite(Engine& engine, int slot) {
  GraphicsState& graphics = engine.state.graphics;
  if (ValidSpriteSlot(slot)) {
    // Only the body entry and the staged name are dropped here; the cache slots are not released.
    graphics.sprites[slot].parts[0] = -1;
    graphics.sprites[slot].stagedName.clear();
  } else if (slot == 255 || slot == -1) {
    RemoveSprites(engine, 0);
    graphics.spriteLayoutCount = 0;
    for (SpriteSlot& sprite : graphics.sprites) {
      sprite.parts[0] = -1;
      sprite.stagedName.clear();
    }
  }
}

void RemoveSprites(Engine& engine, int transition) {
  GraphicsState& graphics = engine.state.graphics;
  // The empty name is the call that releases each slot of the sprite-body and sprite-part caches.
  SpriteBodySlot(engine, "");
  SpritePartSlot(engine, "");
  graphics.spriteLayoutCount = 0;
  MaybeStartTransition(engine, transition);
}

void SetSpritePosition(Engine& engine, int slot, int x, int y) {
  if (!ValidSpriteSlot(slot)) return;
  SpriteSlot& sprite = engine.state.graphics.sprites[slot];
  // This uses the halfWidth and baseTop from the last SetSpriteBody, so the sprite must have been
  // shown first.
  sprite.left = x - sprite.halfWidth;
  sprite.top = sprite.baseTop + y;
}

void ReplaceSprites(Engine& engine) {
  GraphicsState& graphics = engine.state.graphics;
  for (int slot = 0; slot < kSpriteSlots; ++slot) {
    SpriteSlot& sprite = graphics.sprites[slot];
    if (sprite.stagedName.empty()) {
      sprite.parts[0] = -1;
    } else {
      // The name is copied because PlaceSprite overwrites stagedName. Every placed sprite ends in
      // the free layout.
      std::string name = sprite.stagedName;
      PlaceSprite(engine, slot, name, S(engine, 70 + slot), S(engine, 85 + slot));
    }
  }
}

void SetSpriteAlpha(Engine& engine, int slot, int alpha) {
  if (ValidSpriteSlot(slot)) engine.state.graphics.sprites[slot].alpha = std::clamp(alpha, 0, 255);
}

void SetSpriteZoom(Engine& engine, int slot, int zoom) {
  if (ValidSpriteSlot(slot)) engine.state.graphics.sprites[slot].zoom = zoom;
}

void BringSprites(Engine& engine, const std::vector<int>& numbers) {
  GraphicsState& graphics = engine.state.graphics;
  if (numbers.empty()) {
    // With no numbers, only sprites 0..4 are zoomed and S52 is left as it was.
    for (int i = 0; i < 5; ++i) graphics.sprites[i].zoom = 256;
    return;
  }
  // S52 counts every number given, even past fifteen, but only fifteen sprites are zoomed.
  // Example: number 2 gives 64 * 2 + 256 = 384.
  S(engine, 52) = static_cast<int32_t>(numbers.size());
  for (size_t i = 0; i < numbers.size() && i < size_t(kSpriteSlots); ++i) {
    graphics.sprites[i].zoom = 64 * numbers[i] + 256;
  }
}

// ---- Objects ----

void SetObject(Engine& engine, int slot, const std::string& name, int x, int y) {
  if (!ValidObjectSlot(slot)) return;
  // Each object has eight S variables: +0 depth, +1 x, +2 y, +3 alpha, and +4..+6 set to zero
  // here. Thirty-two objects span S200..S455.
  int base = 200 + 8 * slot;
  S(engine, base) = 2;
  S(engine, base + 1) = x;
  S(engine, base + 2) = y;
  S(engine, base + 3) = 255;
  S(engine, base + 4) = S(engine, base + 5) = S(engine, base + 6) = 0;
  ObjectSlot& object = engine.state.graphics.objects[slot];
  object.name = name;
  MakeObjectImage(engine, object);
}

void ClearObject(Engine& engine, int slot) {
  if (ValidObjectSlot(slot)) {
    ClearObjectSlot(engine, slot);
  } else if (slot == 255 || slot == -1) {
    for (int i = 0; i < kObjectSlots; ++i) ClearObjectSlot(engine, i);
  }
}

void ReloadObjects(Engine& engine) {
  for (int slot = 0; slot < kObjectSlots; ++slot) {
    ObjectSlot& object = engine.state.graphics.objects[slot];
    ReleaseImage(engine.platform, &object.image);
    object.memoryImage = -1;
    if (S(engine, 200 + 8 * slot) != 0 && !object.name.empty()) MakeObjectImage(engine, object);
  }
}

void ResetObjects(Engine& engine) {
  for (int slot = 0; slot < kObjectSlots; ++slot) ClearObjectSlot(engine, slot);
  // This also zeroes the +7 variable of each object, which ClearObjectSlot leaves alone.
  for (int n = 200; n < 200 + 8 * kObjectSlots; ++n) S(engine, n) = 0;
  S(engine, 199) = 0;
}

void SetObjectVariables(Engine& engine, int slot, const std::vector<int32_t>& values) {
  // The arithmetic is done in 64 bits so a huge slot cannot overflow. Values start at +1 (x).
  // Example: slot 3 with three values writes S225..S227. More than seven values spill into the
  // next object, and only the end of the bank is checked.
  int64_t first = 200 + 8 * int64_t(slot) + 1;
  int64_t last = first + int64_t(values.size()) - 1;
  if (slot < 0 || last >= kSBankSize) {
    engine.reporter.ScriptError(kRunTimeError,
                                "OBJ: object " + std::to_string(slot) + " is out of range");
    return;
  }
  for (size_t i = 0; i < values.size(); ++i) S(engine, int(first + int64_t(i))) = values[i];
}

// ---- Face ----

int ShowFace(Engine& engine, const std::string& name, int transition) {
  GraphicsState& graphics = engine.state.graphics;
  FaceLayer& face = graphics.face;
  Platform& platform = engine.platform;
  const GameConfig& config = engine.state.config;
  std::string upper = UpperCaseCp932(name);
  face.name = upper;
  ReleaseImage(platform, &face.image);
  ReleaseImage(platform, &face.secondImage);
  face.memoryImage = -1;
  // Without a face the text gets its full line length back. The engine reset it only for a
  // composite whose picture is missing; a removed face, or a missing plain one, no longer keeps
  // the text beside an empty space either.
  int charPitch = config.Entry(17);
  // With always false, the line length is restored only if a face had narrowed the text.
  auto fullLines = [&](bool always) {
    if (!always && face.textShift == 0) return;
    face.textShift = 0;
    if (charPitch > 0) S(engine, 190) = config.Entry(25) / charPitch - 1;
  };
  if (upper.empty()) {
    face.shown = 0;
    fullLines(false);
    return 0;
  }

  bool composite = upper[0] == '#';
  DefinitionLine base{upper, {}};
  DefinitionLine second;
  if (composite) {
    std::vector<std::string> lines;
    if (!FindCompositeBlock(engine.state.spriteSetList, upper, kFaceBlockLines, &lines)) {
      ReportMissingComposite(engine, upper);
      // This is the only return of 1. The old face images are already released by this point.
      return 1;
    }
    base = lines.empty() ? DefinitionLine{} : ParseDefinitionLine(lines[0]);
    if (lines.size() > 1) second = ParseDefinitionLine(lines[1]);
  }
  int w = 0;
  int h = 0;
  int picture = LoadNamedPicture(engine, base.name, &w, &h);
  if (picture == -1) {
    face.shown = 0;
    // A missing base picture always restores the lines for a composite, but for a plain name only
    // when the text was narrowed. The transition starts either way.
    fullLines(composite);
    MaybeStartTransition(engine, transition);
    return 0;
  }
  face.memoryImage = picture;
  face.image = platform.ImageFromMemoryImage(picture);
  FacePlacement at =
      PlaceFace(config, S(engine, 185), config.Entry(22), w, h, base.Number(0), base.Number(1));
  face.x = at.x;
  face.y = at.y;
  if (config.faceExtra != 0) {
    face.textShift = w;
    if (charPitch > 0) S(engine, 190) = (config.Entry(25) - w) / charPitch - 1;
  }
  if (!second.name.empty()) {
    // The second picture goes through LoadPicture directly, so a missing one is not reported. The
    // face then shows the base alone, because shown depends on secondImage.
    int secondPicture = LoadPicture(engine, second.name);
    face.secondImage = platform.ImageFromMemoryImage(secondPicture);
    face.secondX = second.Number(0);
    face.secondY = second.Number(1);
  }
  face.shown = face.secondImage != -1 ? 2 : 1;
  face.alpha = 255;
  MaybeStartTransition(engine, transition);
  return 0;
}

}  // namespace koru
