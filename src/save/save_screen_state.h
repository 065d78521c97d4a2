// SaveScreenState: the save/load screen's group of GameState. What the open screen shows (mode,
// page, hovered item, sub-mode, its pictures) and the two pages it reopens on, which outlive
// the screen.
//
// Written by the save/load screen (save/save_screen.h). Plain data only.
#pragma once

#include <array>

namespace koru {

constexpr int kSaveScreenSlots = 10;  // slots shown per page
constexpr int kSaveScreenPages = 9;   // 8 is the quick-save ring, 9 the automatic ring

// Sub-modes: what a click on a slot does.
constexpr int kSaveSubNormal = 0;
constexpr int kSaveSubDelete = 1;
constexpr int kSaveSubCopySource = 2;
constexpr int kSaveSubMoveSource = 3;
constexpr int kSaveSubCopyTarget = 4;
constexpr int kSaveSubMoveTarget = 5;

// Hovered items: 0 nothing, 1..10 a slot of the page, 11..20 a page tab, then the buttons.
constexpr int kSaveHoverTab = 10;  // + tab number
constexpr int kSaveHoverDelete = 21;
constexpr int kSaveHoverClose = 22;
constexpr int kSaveHoverPrev = 23;
constexpr int kSaveHoverNext = 24;
constexpr int kSaveHoverCopy = 25;
constexpr int kSaveHoverMove = 26;
constexpr int kSaveHoverSaveTab = 27;
constexpr int kSaveHoverLoadTab = 28;

// The screen's pictures, each a memory image with a drawable copy.
enum SaveScreenPicture {
  kSavePicBase,
  kSavePicLit,
  kSavePicHover,
  kSavePicFrame,
  kSavePicFrameOn,
  kSavePicCount
};

struct SaveScreenState {
  bool open = false;
  int mode = 0;  // kSaveScreenSave / kSaveScreenLoad (core/routes.h)
  int page = 1;
  int hovered = 0;
  int subMode = kSaveSubNormal;
  int source = 0;  // the slot chosen to copy or move from
  // The pages the two modes reopen on (save, load).
  std::array<int, 2> rememberedPage{1, 1};
  // The slot last saved, loaded or copied to here (0 none yet): the keyboard and gamepad focus
  // starts on it.
  int lastSlot = 0;
  std::array<int, kSavePicCount> memoryImages{-1, -1, -1, -1, -1};
  std::array<int, kSavePicCount> images{-1, -1, -1, -1, -1};
  std::array<int, kSaveScreenSlots> slotMemoryImages{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::array<int, kSaveScreenSlots> slotImages{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int previewImage = -1;  // drawable copy of save.thumbnailImage, the hovered slot's preview
  int previewSlot = -1;   // the slot whose thumbnail the preview holds (-1 unknown)
};

}  // namespace koru
