// The choice and click-map group of GameState: the bars of a choice with their text images, the
// pictures and regions of a click map with their highlight levels, the item under the mouse,
// and the links to the message units that choices and input dispatch call.
//
// Written by the choice unit (choices.h), the click-map unit (click_map.h) and input dispatch
// (core/input.h); read by the frame composition through the hooks those units install.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace koru {

class Engine;
struct FontSet;

constexpr int kMaxChoiceItems = 20;  // the interpreter's choice tables hold this many per block
constexpr int kMaxMapRegions = 20;
constexpr int kFullHighlight = 16;  // highlight level under the mouse; one less per drawn frame

// The bar of a choice without "sys_sel": built from the "win_parts" sheet at this size.
constexpr int kFallbackBarWidth = 500;
constexpr int kFallbackBarHeight = 40;

struct ChoiceItem {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // hit box and drawing position; x2, y2 exclusive
  // The item text on a transparent image of the bar's size: normal, then highlighted.
  std::array<int, 2> textMemoryImages{-1, -1};
  std::array<int, 2> textImages{-1, -1};
};

struct MapRegion {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // hit box and drawing destination; x2, y2 exclusive
  int sourceX = 0, sourceY = 0;        // where the region lies in the highlight picture
  int level = 0;                       // 0..kFullHighlight
};

// Operations of the units built beside this one (message text, message window, save files).
// Each is empty until its unit is wired in; an empty link does nothing.
struct PresentLinks {
  std::function<void(Engine&)> clearPage;        // ends the page (to the backlog)
  std::function<void(Engine&)> completeLine;     // shows the line being typed at once
  std::function<void(Engine&)> clearNameString;  // forgets the speaker name kept for saves
  std::function<bool(Engine&)> clickButton;      // true when a quick button took the click
  std::function<void(Engine&)> updateButtonHover;
  std::function<void(Engine&)> autoSave;  // the automatic save before a choice or a map
};

struct ChoiceState {
  // Choices.
  int choiceCount = 0;
  std::array<ChoiceItem, kMaxChoiceItems> items;
  // "sys_sel" (or the bar built from "win_parts") and "sys_sel2" (-1 when missing), loaded once
  // and owned here; the drawable images exist only while a choice is shown.
  int barMemoryImage = -1;
  int barHighlightMemoryImage = -1;
  int choiceBarImage = -1;
  int choiceBarHighlightImage = -1;

  // 1-based number of the choice or region under the mouse, 0 for none.
  int hoveredItem = 0;

  // Click map: base and highlight pictures (owned here; -1 when missing) and the regions.
  int mapBaseMemoryImage = -1;
  int mapHighlightMemoryImage = -1;
  int mapBaseImage = -1;
  int mapHighlightImage = -1;
  int regionCount = 0;
  std::array<MapRegion, kMaxMapRegions> regions;

  // The message font the choice texts are drawn with (it must outlive the choices); nullptr
  // draws bars without text.
  const FontSet* font = nullptr;
  PresentLinks links;
};

}  // namespace koru
