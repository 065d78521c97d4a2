// [SECTION] Definition lines
// [SECTION] Start and end
// [SECTION] Composition

#include "present/click_map.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archives.h"
#include "graphics/blend.h"
#include "present/choices.h"
#include "script/compiled_script.h"

namespace koru {
namespace {

constexpr char kMapScript[] = "_MAP";
constexpr char kMapRules[] = "#RULE_MAP_OLD";
// "がない" (is missing), cp932.
constexpr char kMissing[] = "\x82\xaa\x82\xc8\x82\xa2";

// [SECTION] Definition lines

std::string_view StripLeadingBlanks(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(i);
}

// The fields of a line; "," and ":" both separate.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ',' || line[i] == ':') {
      fields.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

std::string_view Field(const std::vector<std::string_view>& fields, size_t i) {
  return i < fields.size() ? fields[i] : std::string_view();
}

// The engine's number reader: leading blanks and tabs, an optional "-", an optional "$" that
// changes nothing, then decimal digits up to the first other character; no digit reads as 0.
int ReadNumber(std::string_view field) {
  field = StripLeadingBlanks(field);
  size_t i = 0;
  const bool negative = i < field.size() && field[i] == '-';
  if (negative) ++i;
  if (i < field.size() && field[i] == '$') ++i;
  int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = std::min<int64_t>(value * 10 + (field[i] - '0'), INT32_MAX);
  }
  return static_cast<int>(negative ? -value : value);
}

void Run(Engine& engine, const std::function<void(Engine&)>& link) {
  if (link) link(engine);
}

// A map picture as a memory image owned by the map. Pictures of the JPEG archive cannot be held
// as memory images and count as missing.
int LoadMapPicture(Engine& engine, std::string_view name) {
  std::string entry(name);
  if (entry.empty() || FindPictureEntry(engine.state.archives, entry).jpeg) return -1;
  return LoadPictureEntry(engine.state.archives, engine.platform, entry);
}

void ReleaseMapPictures(Engine& engine) {
  ChoiceState& choice = engine.state.choice;
  Platform& platform = engine.platform;
  ReleaseImage(platform, &choice.mapBaseImage);
  ReleaseImage(platform, &choice.mapHighlightImage);
  ReleaseMemoryImage(platform, &choice.mapBaseMemoryImage);
  ReleaseMemoryImage(platform, &choice.mapHighlightMemoryImage);
}

}  // namespace

// [SECTION] Start and end

void StartClickMap(Engine& engine, const std::string& name, int caseCount) {
  GameState& state = engine.state;
  ChoiceState& choice = state.choice;
  if (state.vars.s[1] == 1) Run(engine, choice.links.autoSave);
  if (LoadScript(engine, kMapScript, 1)) return;

  const std::vector<std::string>& lines = state.slots[1].texts;
  const std::string header = ":" + UpperCaseCp932(name);
  const auto found = std::find(lines.begin(), lines.end(), header);
  if (found == lines.end()) {
    engine.reporter.ScriptError(kRunTimeError, "CMAP " + name + kMissing);
    choice.hoveredItem = 0;
    return;
  }

  ReleaseMapPictures(engine);  // whatever an earlier map left
  const bool rulesKnown = lines.front() == kMapRules;
  const ScriptState& script = state.script;
  const int depth = script.blockDepth;
  const int visible =
      depth >= 0 && depth < kCaseDepths ? std::clamp(script.choiceCount[depth], 0, kMaxCases) : 0;
  const int cases = std::clamp(caseCount, 0, kMaxCases);
  int nextCase = 0;
  int accepted = 0;
  for (auto it = found + 1; it != lines.end() && (it->empty() || (*it)[0] != ':'); ++it) {
    const std::string_view line = StripLeadingBlanks(*it);
    const std::vector<std::string_view> fields = SplitFields(line);
    if (line.substr(0, 4) == "GRA:") {
      ReleaseMapPictures(engine);
      choice.mapBaseMemoryImage = LoadMapPicture(engine, Field(fields, 1));
      choice.mapHighlightMemoryImage = LoadMapPicture(engine, Field(fields, 2));
      continue;
    }
    // Every other line takes the next case of the block, whether it becomes a region or not.
    const int thisCase = nextCase++;
    if (!rulesKnown || line.empty() || line[0] != '*') continue;
    if (thisCase >= cases || script.caseEnabled[thisCase] == 0) continue;
    if (accepted >= visible || accepted >= kMaxMapRegions) continue;
    MapRegion& region = choice.regions[accepted++];
    region.x1 = ReadNumber(Field(fields, 1));
    region.y1 = ReadNumber(Field(fields, 2));
    region.x2 = ReadNumber(Field(fields, 3));
    region.y2 = ReadNumber(Field(fields, 4));
    region.sourceX = Field(fields, 5).empty() ? region.x1 : ReadNumber(Field(fields, 5));
    region.sourceY = Field(fields, 6).empty() ? region.y1 : ReadNumber(Field(fields, 6));
  }
  choice.regionCount = accepted;
  for (MapRegion& region : choice.regions) region.level = 0;
  if (accepted == 0) {
    engine.reporter.ScriptError(
        kRunTimeError, "CMAP " + name + ": no clickable region (" +
                           (rulesKnown ? std::string("every case disabled or no region line")
                                       : std::string("_MAP does not begin with ") + kMapRules) +
                           ")");
  }
  state.modes.gameMode = kModeClickMap;
  UpdateItemHover(engine);  // a region under the resting pointer is hovered at once
  RemakeClickMapImages(engine);
}

void EndClickMap(Engine& engine) {
  GameState& state = engine.state;
  ChoiceState& choice = state.choice;
  Platform& platform = engine.platform;
  choice.hoveredItem = 0;
  for (MapRegion& region : choice.regions) region.level = 0;
  // The map stays on screen as the background until the next background is shown.
  BackgroundLayer& background = state.graphics.background;
  ReleaseImage(platform, &background.image);
  if (choice.mapBaseMemoryImage != -1) {
    background.image = platform.ImageFromMemoryImage(choice.mapBaseMemoryImage);
  }
  background.memoryImage = -1;  // no picture of the cache: the next background replaces it
  ReleaseMapPictures(engine);
  choice.regionCount = 0;
}

// [SECTION] Composition

void DrawClickMapBase(Engine& engine) {
  const Display& display = engine.state.display;
  engine.platform.DrawImage(display.originX, display.originY, engine.state.choice.mapBaseImage,
                            false);
}

void DrawClickMapHighlights(Engine& engine) {
  ChoiceState& choice = engine.state.choice;
  const Display& display = engine.state.display;
  Platform& platform = engine.platform;
  for (int i = 0; i < std::min(choice.regionCount, kMaxMapRegions); ++i) {
    MapRegion& region = choice.regions[i];
    if (i + 1 == choice.hoveredItem) {
      region.level = kFullHighlight;
      platform.SetDrawBlend(kBlendAlpha, 255);
    } else if (region.level != 0) {
      // Level 16 asks for 256, which the blend takes as full opacity.
      platform.SetDrawBlend(kBlendAlpha, 16 * region.level);
      --region.level;
    } else {
      continue;
    }
    const int w = region.x2 - region.x1;
    const int h = region.y2 - region.y1;
    if (w <= 0 || h <= 0) continue;
    platform.DrawImageRect(display.originX + region.x1, display.originY + region.y1, region.sourceX,
                           region.sourceY, w, h, choice.mapHighlightImage, true);
  }
}

void CaptureClickMapBase(Engine& engine, int capture) {
  BlendMemoryImage(engine.platform, capture, 0, 0, engine.state.choice.mapBaseMemoryImage);
}

void RemakeClickMapImages(Engine& engine) {
  ChoiceState& choice = engine.state.choice;
  Platform& platform = engine.platform;
  ReleaseImage(platform, &choice.mapBaseImage);
  ReleaseImage(platform, &choice.mapHighlightImage);
  if (choice.mapBaseMemoryImage != -1) {
    choice.mapBaseImage = platform.ImageFromMemoryImage(choice.mapBaseMemoryImage);
  }
  if (choice.mapHighlightMemoryImage != -1) {
    choice.mapHighlightImage = platform.ImageFromMemoryImage(choice.mapHighlightMemoryImage);
  }
}

}  // namespace koru
