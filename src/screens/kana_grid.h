// The kana grid of the hero-name entry: while the entry is open and a gamepad is plugged in, a
// grid of hiragana (or katakana) lettered with the system glyph font lies under the panel, with
// a last row of commands: ひらがな, カタカナ, 削除 (delete) and OK. The pad moves a cursor over it
// and types into the entry's own text input, so the keyboard and the grid fill the same name,
// and OK ends the input as Enter does: an empty name is the default name. A click (a touch on a
// handheld's screen) on a character or command presses it too.
//
// Pad actions on the grid: the directions move the cursor (wrapping, passing over empty
// cells), select types the character or runs the command, cancel deletes the last character
// (and with nothing typed leaves the entry as Escape does, the name unchanged), the page
// buttons switch between hiragana and katakana, and the menu button puts the cursor on OK.
//
// Touches GameState: the kana grid group; the panel's text input through the platform.
#pragma once

#include <string>

#include "core/engine.h"
#include "core/pad_state.h"

namespace koru {

constexpr int kKanaRows = 5;
constexpr int kKanaColumns = 17;
constexpr int kKanaCommandRow = kKanaRows;  // the row of commands below the characters
constexpr int kKanaCommands = 4;            // ひらがな, カタカナ, 削除, OK
constexpr int kKanaHiragana = 0;
constexpr int kKanaKatakana = 1;
constexpr int kKanaDelete = 2;
constexpr int kKanaOk = 3;

// True while the grid is shown: the hero-name entry is open and a pad is plugged in.
bool KanaGridShown(const Engine& engine);
// A new entry: hiragana, the cursor on the first character.
void ResetKanaGrid(Engine& engine);
// A pad action while the grid is shown; every action is taken.
void KanaGridAction(Engine& engine, PadAction action);
// The character (cp932) at a cell of a page; empty for an empty cell.
std::string KanaAt(int page, int row, int column);
// A left click (or a touch) while the grid is shown: on a character or a command it moves the
// cursor there and presses it. True when the click fell on the grid, which takes it.
bool ClickKanaGrid(Engine& engine);
// Draws the grid under the panel (nothing while it is not shown).
void DrawKanaGrid(Engine& engine);
// The panel closed: the grid's images go.
void CloseKanaGrid(Engine& engine);
// Every drawable image was lost (a new screen mode): the grid is drawn anew.
void ForgetKanaGridImage(Engine& engine);

}  // namespace koru
