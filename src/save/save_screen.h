// The save/load screen (screenOverlay 5): the 90 slots ten to a page, each occupied slot with
// its caption and thumbnail, page tabs, previous/next page, and the delete, copy and move
// sub-modes. Questions go through the confirmation panel, whose Yes comes back through
// routes.confirmSaveScreen.
//
// Owns GameState::saveScreen. Reads the slot layout of the configuration (entries 106..156),
// the slot list and thumbnail of GameState::save, S0, frameCount, the mouse; writes
// screenOverlay and skipMode; writes, copies, moves and deletes slot files in the save folder.
//
// Layouts that put a caption line or the thumbnail partly outside a slot picture are clipped
// to the slot picture; nothing is drawn outside it.
#pragma once

namespace koru {

class Engine;

// Opens the screen in kSaveScreenSave or kSaveScreenLoad mode on the page the mode remembers.
// Does nothing for saving while S0 forbids it, or while another overlay screen is open.
void OpenSaveScreen(Engine& engine, int mode);
// Shows page 1..9: rescans the slots and rebuilds the ten slot pictures.
void FillSavePage(Engine& engine, int page);
// The pointer moved to (mouseX, mouseY).
void UpdateSaveScreenHover(Engine& engine);
// A press: the left button selects the hovered item, the right one backs out of a sub-mode or
// closes the screen.
void ClickSaveScreen(Engine& engine, int pressedButtons);
void DrawSaveScreen(Engine& engine);
// The panel's Yes to one of the screen's questions (kPanelOverwrite, kPanelDelete, kPanelLoad,
// kPanelOverwriteCopy), acting on the slot hovered when it was asked.
void ConfirmSaveScreen(Engine& engine, int kind);
void CloseSaveScreen(Engine& engine);
// Makes the drawable copies of the screen's pictures anew from their memory images.
void RemakeSaveScreenImages(Engine& engine);

// The routes (openSaveScreen, confirmSaveScreen, remakeSaveScreenImages, overlay 5) and the
// composition's drawing and image-rebuild hooks.
void InstallSaveScreen(Engine& engine);

}  // namespace koru
