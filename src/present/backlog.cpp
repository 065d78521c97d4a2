/*
 * Runs the backlog screen and the page replay, two overlays reached through the routes
 * InstallBacklogRoutes sets. OpenBacklog wraps the recorded page texts into screen lines with
 * BacklogLines, makes memory images for the text layer, base and parts, and makes drawable copies
 * of them. Hover, clicks, wheel and drag change backlogPos or hovered and redraw through
 * DrawBacklogText, and DrawBacklog paints the result each frame. CloseBacklog releases every
 * image. The page replay saves the current scene, shows older pages whole from the backlog lists,
 * and EndPageReplay puts the saved scene back.
 */
#include "present/backlog.h"

#include <algorithm>

#include "core/engine.h"
#include "graphics/layers.h"
#include "graphics/picture_cache.h"
#include "platform/text_encoding.h"
#include "present/font_set.h"
#include "present/message_text.h"
#include "screens/system_menu.h"
#include "sound/sound.h"

namespace koru {
namespace {

// The window parts' backlog pictures, in the order of WindowParts::backlog.
enum Part { kBar, kThumb, kUp1, kUp2, kDown1, kDown2, kVoice1, kVoice2 };

// The backlog's configuration (entries 92..105).
struct Layout {
  // The fields follow config entries 92 to 105 in this order, as LayoutOf fills them.
  int barX, barY, trackStart, trackEnd, thumbX, upY, downY, buttonX;
  int textWidth, textHeight, textX, textY, linePitch, voiceX;
};

Layout LayoutOf(const GameConfig& c) {
  return Layout{c.Entry(92),  c.Entry(93),  c.Entry(94),  c.Entry(95),  c.Entry(96),
                c.Entry(97),  c.Entry(98),  c.Entry(99),  c.Entry(100), c.Entry(101),
                c.Entry(102), c.Entry(103), c.Entry(104), c.Entry(105)};
}

// The character pitch of the window mode in force: the full-screen set's in mode 1, the framed
// set's otherwise.
int WindowPitch(const Engine& engine) {
  const GameConfig& c = engine.state.config;
  return engine.state.vars.s[803] == 1 ? c.Entry(29) : c.Entry(17);
}

// -1 means no image. Drawable images and memory images are deleted by different calls, and the
// handle goes back to -1 so a second release does nothing.
void Release(Platform& platform, int* image, bool drawable) {
  if (*image == -1) return;
  if (drawable) {
    platform.DeleteImage(*image);
  } else {
    platform.DeleteMemoryImage(*image);
  }
  *image = -1;
}

// Gives 0 when the size cannot be read, so a missing part gets no hit area.
int ImageWidth(const Platform& platform, int image) {
  int w = 0, h = 0;
  return platform.GetImageSize(image, &w, &h) == 0 ? w : 0;
}
int ImageHeight(const Platform& platform, int image) {
  int w = 0, h = 0;
  return platform.GetImageSize(image, &w, &h) == 0 ? h : 0;
}

// Rebuilds each drawable picture from its memory image, releasing the old one first, and also
// serves as the remakeBacklogImages hook. The button height and bar width used for hit tests come
// from the first up picture and the bar picture.
void MakeScreenImages(Engine& engine) {
  BacklogScreen& screen = engine.state.backlogScreen;
  Platform& platform = engine.platform;
  const auto& parts = engine.state.message.parts.backlog;
  for (size_t i = 0; i < parts.size(); ++i) {
    Release(platform, &screen.partImages[i], true);
    if (parts[i] != -1) screen.partImages[i] = platform.ImageFromMemoryImage(parts[i]);
  }
  Release(platform, &screen.baseImage, true);
  if (screen.baseMemoryImage != -1) {
    screen.baseImage = platform.ImageFromMemoryImage(screen.baseMemoryImage);
  }
  Release(platform, &screen.textImage, true);
  if (screen.textMemoryImage != -1) {
    screen.textImage = platform.ImageFromMemoryImage(screen.textMemoryImage);
  }
  screen.buttonHeight = ImageHeight(platform, screen.partImages[kUp1]);
  screen.barWidth = ImageWidth(platform, screen.partImages[kBar]);
}

int LineCount(const Engine& engine) {
  return static_cast<int>(engine.state.backlogScreen.lines.size());
}

// backlogPos for the thumb dragged or clicked to `y`.
void ScrollToTrack(Engine& engine, int y) {
  BacklogScreen& screen = engine.state.backlogScreen;
  const Layout layout = LayoutOf(engine.state.config);
  if (layout.trackEnd <= 0) return;
  // t is the pointer's distance below the track start, held within 0..trackEnd.
  const int t = std::clamp(y - (layout.barY + layout.trackStart), 0, layout.trackEnd);
  const int n = LineCount(engine), v = screen.visibleLines;
  // The top of the track gives the oldest lines and the bottom the newest. With 50 lines, 10
  // visible and trackEnd 200: t 0 gives 200*41/200+1 = 42, so the first row is max(0, 50-10-42+1)
  // = 0; t 200 gives 1, so the first row is 40.
  screen.backlogPos = std::max(1, (layout.trackEnd - t) * (n - v + 1) / layout.trackEnd + 1);
}

void StepUp(Engine& engine) {
  BacklogScreen& screen = engine.state.backlogScreen;
  // backlogPos counts back from the newest lines, with 1 showing the last ones; this test lets it
  // rise to LineCount + 1.
  if (LineCount(engine) - screen.backlogPos >= 0) {
    ++screen.backlogPos;
    DrawBacklogText(engine);
  }
}

void StepDown(Engine& engine) {
  BacklogScreen& screen = engine.state.backlogScreen;
  if (screen.backlogPos > 1) {
    --screen.backlogPos;
    DrawBacklogText(engine);
  }
}

// ---- Page replay ----

std::vector<std::string> Fields(const std::string& s) {
  // Splits at every comma with no escaping: an empty string gives one empty field, and "a," gives
  // "a" and "".
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

std::vector<std::string> SplitAtLineFeeds(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

void ShowSceneAtOnce(Engine& engine, const std::string& background,
                     const std::vector<std::string>& sprites) {
  ShowBackground(engine, background, 4);
  StageSprites(engine, sprites);
  ShowSprites(engine, 4);
}

void ShowReplayEntry(Engine& engine) {
  GameState& state = engine.state;
  const BacklogLists& lists = state.message.backlog;
  // Position 1 is the newest page (the last of texts) and position texts.size() is the oldest;
  // with no pages, e is -1 and nothing is shown.
  const int e = static_cast<int>(lists.texts.size()) - state.backlogScreen.replay.position;
  if (e < 0) return;
  RedrawPage(engine, 0xFFFFFF00u, SplitAtLineFeeds(lists.texts[size_t(e)]));
  // scenes and voices may be shorter than texts; a page past their end keeps the scene or speaker
  // already shown.
  if (size_t(e) < lists.scenes.size()) {
    // A scene record is the background name followed by the sprite names.
    std::vector<std::string> fields = Fields(lists.scenes[size_t(e)]);
    const std::string background = fields[0];
    fields.erase(fields.begin());
    // Every slot is cleared first, so sprites of the page shown before do not stay staged.
    for (int i = 0; i < kSpriteSlots; ++i) state.graphics.sprites[i].stagedName.clear();
    ShowSceneAtOnce(engine, background, fields);
  }
  if (size_t(e) < lists.voices.size()) {
    const std::vector<std::string> fields = Fields(lists.voices[size_t(e)]);
    // Field 0 is the speaker name and field 1 the voice, which plays only when present.
    if (fields.size() > 1 && !fields[1].empty()) Call(state.routes.playVoice, engine, fields[1]);
    SetSpeakerName(engine, fields[0], 0xFFFFFF00u);
  }
}

}  // namespace

// A line holds at most limit bytes, twice the characters less 2 and at least 2, so 20 characters
// give 38 bytes. A page with a speaker or voices first gets a line of '>', the speaker, a comma
// and the voice list. Each resize of `pages` gives the lines added since the previous resize the
// index of the page in hand; the final resize gives any remaining lines the last page's index.
std::vector<std::string> BacklogLines(const BacklogLists& lists, int charsPerLine,
                                      std::vector<int>* pages) {
  std::vector<std::string> lines;
  if (pages) pages->clear();
  const size_t limit = static_cast<size_t>(std::max(2 * charsPerLine - 2, 2));
  for (size_t page = 0; page < lists.texts.size(); ++page) {
    if (page < lists.voices.size()) {
      const std::string& voice = lists.voices[page];
      const size_t comma = voice.find(',');
      const std::string speaker = voice.substr(0, comma);
      const std::string voices = comma == std::string::npos ? "" : voice.substr(comma + 1);
      if (!speaker.empty() || !voices.empty()) lines.push_back(">" + speaker + "," + voices);
    }
    if (pages) pages->resize(lines.size(), static_cast<int>(page));
    std::string rest = lists.texts[page];
    while (!rest.empty()) {
      size_t length = rest.size();
      if (length > limit) {
        // Find whether byte `limit` (counted from 1) starts a double-byte character.
        size_t i = 0;
        while (i < limit) {
          // A lead byte at the last position would split its character. The walk starts at the
          // line's start, so trail bytes are never taken for lead bytes.
          if (i == limit - 1 && IsCp932LeadByte(static_cast<unsigned char>(rest[i]))) break;
          i += IsCp932LeadByte(static_cast<unsigned char>(rest[i])) ? 2 : 1;
        }
        // With limit 38, a lead byte at index 37 stops the walk and the line takes 37 bytes,
        // leaving that character whole for the next line; otherwise the line takes all 38.
        length = i < limit ? limit - 1 : limit;
      }
      std::string line = rest.substr(0, length);
      rest.erase(0, length);
      // A line feed inside the piece ends the line there, and what follows goes back in front of
      // the rest so that it starts the next line.
      const size_t feed = line.find('\n');
      if (feed != std::string::npos) {
        rest = line.substr(feed + 1) + rest;
        line.resize(feed);
      }
      lines.push_back(line);
    }
  }
  if (pages) pages->resize(lines.size(), static_cast<int>(lists.texts.size()) - 1);
  return lines;
}

void OpenBacklog(Engine& engine) {
  GameState& state = engine.state;
  BacklogScreen& screen = state.backlogScreen;
  const Layout layout = LayoutOf(state.config);
  state.modes.screenOverlay = kOverlayBacklog;
  RefreshWindowMenu(engine, 3);
  // 1 shows the newest lines.
  screen.backlogPos = 1;
  screen.hovered = 0;
  screen.dragging = false;

  Release(engine.platform, &screen.baseMemoryImage, false);
  screen.baseMemoryImage = LoadPictureEntry(state.archives, engine.platform, "sys_bl_base");
  if (screen.baseMemoryImage >= 0 && !engine.platform.ReadMemoryImage(screen.baseMemoryImage)) {
    screen.baseMemoryImage = -1;  // a name of the JPEG archive: not a picture here
  }
  Release(engine.platform, &screen.textMemoryImage, false);
  // Kept at least 1x1, so a zero size in the configuration still gives a layer.
  screen.textMemoryImage = engine.platform.MakeMemoryImage(std::max(layout.textWidth, 1),
                                                           std::max(layout.textHeight, 1));

  const int pitch = WindowPitch(engine);
  // A width of 600 and a pitch of 20 give 30 characters per line. A pitch of 0 gives 0, which
  // BacklogLines raises to its 2-byte minimum.
  const int charsPerLine = pitch > 0 ? layout.textWidth / pitch : 0;
  screen.visibleLines =
      layout.linePitch > 0 ? std::max((layout.textHeight - 20) / layout.linePitch, 0) : 0;
  screen.lines = BacklogLines(state.message.backlog, charsPerLine, &screen.linePages);
  MakeScreenImages(engine);
  DrawBacklogText(engine);
}

// Clears and redraws the visible rows into the text layer, rebuilds rowVoices for them and remakes
// the drawable text image. It must run after any change of backlogPos or of the lines.
void DrawBacklogText(Engine& engine) {
  GameState& state = engine.state;
  BacklogScreen& screen = state.backlogScreen;
  MemoryImage* layer = engine.platform.GetMemoryImage(screen.textMemoryImage);
  if (!layer) return;
  const Layout layout = LayoutOf(state.config);
  std::fill(layer->pixels.begin(), layer->pixels.end(), 0u);
  const int n = LineCount(engine), v = screen.visibleLines;
  const int first = std::max(0, n - v - screen.backlogPos + 1);
  for (std::string& voice : screen.rowVoices) voice.clear();
  const FontSet& font = MessageFont(engine);
  const int pitch = state.config.Entry(17);
  for (int row = 0; row < v && first + row < n; ++row) {
    const std::string& line = screen.lines[size_t(first + row)];
    if (line.empty()) continue;
    const int y = row * layout.linePitch;
    if (line[0] == '>') {
      const size_t comma = line.find(',');
      // The text between '>' and the comma is the speaker.
      const std::string speaker = line.substr(1, comma == std::string::npos ? comma : comma - 1);
      if (!speaker.empty()) DrawString(font, speaker, 0, y, *layer, pitch);
      if (comma == std::string::npos) continue;
      // One voice per row, from this row down; voices past the last row are dropped.
      int voiceRow = row;
      for (const std::string& voice : Fields(line.substr(comma + 1))) {
        if (voiceRow >= kBacklogVoiceRows) break;
        screen.rowVoices[size_t(voiceRow++)] = voice;
      }
    } else {
      DrawString(font, line, 0, y, *layer, pitch);
    }
  }
  Release(engine.platform, &screen.textImage, true);
  screen.textImage = engine.platform.ImageFromMemoryImage(screen.textMemoryImage);
  // With first 0 the thumb sits at the track start; with first n - v it sits trackEnd - trackStart
  // below it. When every line fits, it stays at 0.
  screen.thumbOffset = n > v ? first * (layout.trackEnd - layout.trackStart) / (n - v) : 0;
}

// Draws in a fixed order, later over earlier: base, bar, buttons (second picture when hovered),
// thumb, text layer, then an icon for each row with a voice. Every position is offset by the
// display origin.
void DrawBacklog(Engine& engine) {
  GameState& state = engine.state;
  const BacklogScreen& screen = state.backlogScreen;
  Platform& platform = engine.platform;
  const Layout layout = LayoutOf(state.config);
  const int ox = state.display.originX, oy = state.display.originY;
  platform.SetDrawBlend(kBlendNone, 255);
  auto draw = [&](int image, int x, int y) {
    if (image != -1) platform.DrawImage(ox + x, oy + y, image, true);
  };
  const auto& parts = screen.partImages;
  draw(screen.baseImage, 0, 0);
  draw(parts[kBar], layout.barX, layout.barY);
  draw(parts[screen.hovered == 1 ? kUp2 : kUp1], layout.barX + layout.buttonX,
       layout.barY + layout.upY);
  draw(parts[screen.hovered == 2 ? kDown2 : kDown1], layout.barX + layout.buttonX,
       layout.barY + layout.downY);
  draw(parts[kThumb], layout.barX + layout.thumbX,
       layout.barY + layout.trackStart + screen.thumbOffset);
  draw(screen.textImage, layout.textX, layout.textY);
  for (int row = 0; row < kBacklogVoiceRows; ++row) {
    if (screen.rowVoices[size_t(row)].empty()) continue;
    draw(parts[screen.hovered == 10 + row ? kVoice2 : kVoice1], layout.voiceX,
         layout.textY + row * layout.linePitch);
  }
}

// Sets hovered to 0 for none, 1 for up, 2 for down, 3 for the track, or 10 + row for a voice icon;
// where areas overlap, the later test wins. While dragging, it scrolls with the pointer instead
// and leaves hovered as it was.
void BacklogMouseMove(Engine& engine) {
  GameState& state = engine.state;
  BacklogScreen& screen = state.backlogScreen;
  const Layout layout = LayoutOf(state.config);
  const int x = state.input.mouseX, y = state.input.mouseY;
  if (screen.dragging) {
    ScrollToTrack(engine, y);
    DrawBacklogText(engine);
    return;
  }
  int hovered = 0;
  if (x >= layout.barX && x < layout.barX + screen.barWidth) {
    const int up = layout.barY + layout.upY, down = layout.barY + layout.downY;
    if (y >= up && y < up + screen.buttonHeight) hovered = 1;
    if (y >= down && y < down + screen.buttonHeight) hovered = 2;
    if (y >= layout.barY + layout.trackStart && y < layout.barY + layout.trackEnd) hovered = 3;
  }
  for (int row = 0; row < kBacklogVoiceRows; ++row) {
    if (screen.rowVoices[size_t(row)].empty()) continue;
    const int top = layout.textY + row * layout.linePitch;
    // The voice hover band is 300 pixels wide from voiceX.
    if (x >= layout.voiceX && x < layout.voiceX + 300 && y >= top && y < top + layout.linePitch) {
      hovered = 10 + row;
    }
  }
  screen.hovered = hovered;
}

// The right button closes the backlog and the middle one asks to return to the pointed page. For
// the left button, the hover is recomputed first, so the press acts on the item at the current
// pointer position.
void BacklogClick(Engine& engine, int pressedButtons) {
  GameState& state = engine.state;
  BacklogScreen& screen = state.backlogScreen;
  if (pressedButtons & kMouseRight) {
    CloseBacklog(engine);
    return;
  }
  if (pressedButtons & kMouseMiddle) {
    BacklogMouseMove(engine);
    Call(state.routes.askReturnToPage, engine);
    return;
  }
  if (!(pressedButtons & kMouseLeft)) return;
  BacklogMouseMove(engine);
  if (screen.hovered >= 10 && screen.hovered < 10 + kBacklogVoiceRows) {
    Call(state.routes.playVoice, engine, screen.rowVoices[size_t(screen.hovered - 10)]);
  } else if ((screen.hovered == 1 || screen.hovered == 2) &&
             (state.input.mouseButtons & kMouseLeft) == 0) {
    // A press with no button held (Enter, a gamepad's A) is one frame of holding: one line.
    if (screen.hovered == 1) StepUp(engine);
    if (screen.hovered == 2) StepDown(engine);
  } else if (screen.hovered == 3) {
    screen.dragging = true;
    // A track click starts a drag that BacklogMouseMove continues and BacklogButtonUp ends; the
    // view jumps at once only when the lines do not all fit.
    if (LineCount(engine) > screen.visibleLines) {
      ScrollToTrack(engine, state.input.mouseY);
      DrawBacklogText(engine);
    }
  }
}

namespace {

// The up and down buttons and the voice icons of the rows shown; the screen opens focused on the
// newest voice, else on the up button.
void BacklogFocusItems(Engine& engine, FocusItems& list) {
  GameState& state = engine.state;
  BacklogScreen& screen = state.backlogScreen;
  const Layout layout = LayoutOf(state.config);
  auto add = [&](int x1, int y1, int x2, int y2, int pointX, int id) {
    // An empty area, as from a missing button picture, gives no item.
    if (x2 <= x1 || y2 <= y1) return;
    // The focus starts on the item that is already hovered.
    if (screen.hovered == id) list.current = static_cast<int>(list.items.size());
    list.items.push_back(FocusItem{x1, y1, x2, y2, pointX, (y1 + y2) / 2, id});
  };
  const int barRight = layout.barX + screen.barWidth;
  const int up = layout.barY + layout.upY, down = layout.barY + layout.downY;
  add(layout.barX, up, barRight, up + screen.buttonHeight, (layout.barX + barRight) / 2, 1);
  add(layout.barX, down, barRight, down + screen.buttonHeight, (layout.barX + barRight) / 2, 2);
  for (int row = 0; row < kBacklogVoiceRows; ++row) {
    if (screen.rowVoices[size_t(row)].empty()) continue;
    const int top = layout.textY + row * layout.linePitch;
    // Each voice row overwrites start, so it ends on the lowest row added.
    list.start = static_cast<int>(list.items.size());
    // The pointer near the icon itself, at the left of the row's wide hover band.
    add(layout.voiceX, top, layout.voiceX + 300, top + layout.linePitch,
        layout.voiceX + std::max(1, layout.linePitch / 2), 10 + row);
  }
}

}  // namespace

void BacklogButtonUp(Engine& engine) { engine.state.backlogScreen.dragging = false; }

// While the left mouse button is held over the up or down button, each call scrolls one line.
// BacklogClick therefore leaves real mouse presses on those buttons to this method.
void BacklogHeldStep(Engine& engine) {
  GameState& state = engine.state;
  if (!(state.input.mouseButtons & kMouseLeft)) return;
  if (state.backlogScreen.hovered == 1) StepUp(engine);
  if (state.backlogScreen.hovered == 2) StepDown(engine);
}

// A positive delta scrolls back one line and a negative delta forward one line.
void BacklogWheel(Engine& engine, int delta) {
  if (delta > 0) StepUp(engine);
  if (delta < 0) StepDown(engine);
}

// Releases the drawable and memory images alike, frees the line storage, and clears the skip mode
// before leaving the overlay.
void CloseBacklog(Engine& engine) {
  GameState& state = engine.state;
  BacklogScreen& screen = state.backlogScreen;
  Platform& platform = engine.platform;
  Release(platform, &screen.textImage, true);
  Release(platform, &screen.textMemoryImage, false);
  Release(platform, &screen.baseImage, true);
  Release(platform, &screen.baseMemoryImage, false);
  for (int& image : screen.partImages) Release(platform, &image, true);
  screen.lines.clear();
  screen.lines.shrink_to_fit();
  screen.linePages.clear();
  screen.linePages.shrink_to_fit();
  for (std::string& voice : screen.rowVoices) voice.clear();
  screen.dragging = false;
  screen.hovered = 0;
  state.modes.skipMode = 0;
  state.modes.screenOverlay = kOverlayNone;
  RefreshWindowMenu(engine, 0);
}

// Saves the layout count, background, speaker, face and staged sprite names for EndPageReplay to
// restore, then shows the newest page.
void StartPageReplay(Engine& engine) {
  GameState& state = engine.state;
  PageReplayState& replay = state.backlogScreen.replay;
  RefreshWindowMenu(engine, 3);
  CompleteLine(engine);
  state.modes.screenOverlay = kOverlayPageReplay;
  replay.spriteLayoutCount = state.graphics.spriteLayoutCount;
  replay.background = state.graphics.background.name;
  replay.speaker = state.message.nameString;
  replay.face = state.graphics.face.name;
  for (size_t i = 0; i < replay.sprites.size(); ++i) {
    replay.sprites[i] = state.graphics.sprites[i].stagedName;
  }
  // The face goes for the replay: the page runs the window's whole width.
  state.graphics.face.shown = 0;
  state.graphics.face.name.clear();
  const int pitch = state.config.Entry(17);
  // With the face gone, the line length is entry 25 divided by the pitch, less one; a pitch of 0
  // gives 0.
  state.vars.s[190] = pitch > 0 ? state.config.Entry(25) / pitch - 1 : 0;
  state.graphics.face.textShift = 0;
  replay.position = 1;
  state.vars.s[14] = 1;
  ShowReplayEntry(engine);
}

// A positive delta goes one page older until position reaches the page count. A negative delta
// goes newer, and from position 1 it ends the replay.
void PageReplayWheel(Engine& engine, int delta) {
  GameState& state = engine.state;
  PageReplayState& replay = state.backlogScreen.replay;
  if (delta > 0) {
    if (static_cast<int>(state.message.backlog.texts.size()) - replay.position > 0) {
      ++replay.position;
      ShowReplayEntry(engine);
    }
  } else if (delta < 0) {
    if (replay.position < 2) {
      EndPageReplay(engine);
    } else {
      --replay.position;
      ShowReplayEntry(engine);
    }
  }
}

void PageReplayClick(Engine& engine, int pressedButtons) {
  if (pressedButtons & kMouseRight) {
    EndPageReplay(engine);
  } else if (pressedButtons & kMouseMiddle) {
    Call(engine.state.routes.askReturnToPage, engine);
  } else if (pressedButtons & kMouseLeft) {
    // A left click is one step newer, or the end of the replay from the newest page.
    PageReplayWheel(engine, -1);
  }
}

// The face comes back only if one was saved; the text shown again is pageLines, the current page.
void EndPageReplay(Engine& engine) {
  GameState& state = engine.state;
  const PageReplayState& replay = state.backlogScreen.replay;
  std::vector<std::string> sprites(replay.sprites.begin(), replay.sprites.end());
  if (!replay.face.empty()) ShowFace(engine, replay.face, 0);
  RedrawPage(engine, 0xFFFFFFFFu, state.message.pageLines);
  if (replay.spriteLayoutCount == kFreeLayout) {
    // Sprites placed one by one come back where they stood.
    for (size_t i = 0; i < sprites.size(); ++i) state.graphics.sprites[i].stagedName = sprites[i];
    ShowBackground(engine, replay.background, 4);
    state.graphics.spriteLayoutCount = kFreeLayout;
    ReplaceSprites(engine);
  } else {
    // Saved names beyond spriteLayoutCount are dropped before the scene is shown at once.
    while (!sprites.empty() && static_cast<int>(sprites.size()) > replay.spriteLayoutCount) {
      sprites.pop_back();
    }
    ShowSceneAtOnce(engine, replay.background, sprites);
  }
  SetSpeakerName(engine, replay.speaker, 0xFFFFFFFFu);
  state.modes.screenOverlay = kOverlayNone;
  state.modes.skipMode = 0;
  RefreshWindowMenu(engine, 0);
}

// In the replay, returns the page shown. In the backlog, returns the page of the line under the
// pointer, or of the top visible line when the pointer is outside the text area. Returns -1 for
// any other overlay or an index outside the pages.
int PointedBacklogPage(const Engine& engine) {
  const GameState& state = engine.state;
  const int pages = static_cast<int>(state.message.backlog.texts.size());
  const BacklogScreen& screen = state.backlogScreen;
  if (state.modes.screenOverlay == kOverlayPageReplay) {
    const int e = pages - screen.replay.position;
    return e >= 0 && e < pages ? e : -1;
  }
  if (state.modes.screenOverlay != kOverlayBacklog) return -1;
  const Layout layout = LayoutOf(state.config);
  const int n = LineCount(engine), v = screen.visibleLines;
  const int first = std::max(0, n - v - screen.backlogPos + 1);
  int line = first;
  const int x = state.input.mouseX, y = state.input.mouseY;
  if (layout.linePitch > 0 && x >= layout.textX && x < layout.textX + layout.textWidth &&
      y >= layout.textY) {
    const int row = (y - layout.textY) / layout.linePitch;
    if (row < v && first + row < n) line = first + row;
  }
  if (line < 0 || line >= n || size_t(line) >= screen.linePages.size()) return -1;
  const int e = screen.linePages[size_t(line)];
  return e >= 0 && e < pages ? e : -1;
}

void InstallBacklogRoutes(Engine& engine) {
  EngineRoutes& routes = engine.state.routes;
  routes.openBacklog = OpenBacklog;
  routes.startPageReplay = StartPageReplay;
  routes.playVoice = PlayVoice;
  ScreenRoute& backlog = routes.overlays[kOverlayBacklog];
  backlog.press = BacklogClick;
  backlog.release = [](Engine& e, int) { BacklogButtonUp(e); };
  backlog.hover = BacklogMouseMove;
  backlog.wheel = BacklogWheel;
  backlog.close = CloseBacklog;
  backlog.step = BacklogHeldStep;
  backlog.focusItems = BacklogFocusItems;
  ScreenRoute& replay = routes.overlays[kOverlayPageReplay];
  replay.press = PageReplayClick;
  replay.wheel = PageReplayWheel;
  replay.close = EndPageReplay;

  SceneHooks& hooks = engine.state.graphics.hooks;
  hooks.drawBacklog = DrawBacklog;
  hooks.remakeBacklogImages = MakeScreenImages;
  // The drawable handles go to -1 without being deleted, so later releases skip them. The memory
  // images stay, so remakeBacklogImages can build new drawables from them.
  hooks.forgetImages.push_back([](Engine& e) {
    BacklogScreen& screen = e.state.backlogScreen;
    screen.textImage = -1;
    screen.baseImage = -1;
    for (int& image : screen.partImages) image = -1;
  });
}

}  // namespace koru
