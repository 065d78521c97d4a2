/*
 * Runs the gamepad kana grid of the hero-name entry: a fixed table of characters per page, a
 * cursor kept in KanaGridState, and a command row below the characters. KanaGridAction and
 * ClickKanaGrid move the cursor and hand off to Press, which edits the panel's text input through
 * the platform, so every change lands in the entry's own text. DrawKanaGrid paints the grid into a
 * memory image only when the page or cursor differs from the `drawn` key. It then draws the
 * drawable image made from that memory image under the panel. CloseKanaGrid releases both images,
 * while ForgetKanaGridImage only drops the lost handle so the next draw rebuilds it.
 */
#include "screens/kana_grid.h"

#include <algorithm>

#include "graphics/blend.h"
#include "platform/text_encoding.h"
#include "present/glyph_font.h"
#include "screens/system_menu.h"

namespace koru {
namespace {

// The pages, row by row: the gojūon columns あ to わ, the voiced and half-voiced columns, then
// the small kana. "" is an empty cell.
const char* const kPages[2][kKanaRows][kKanaColumns] = {
    {
        {"あ", "か", "さ", "た", "な", "は", "ま", "や", "ら", "わ", "が", "ざ", "だ", "ば", "ぱ",
         "ぁ", "ゃ"},
        {"い", "き", "し", "ち", "に", "ひ", "み", "", "り", "を", "ぎ", "じ", "ぢ", "び", "ぴ",
         "ぃ", "ゅ"},
        {"う", "く", "す", "つ", "ぬ", "ふ", "む", "ゆ", "る", "ん", "ぐ", "ず", "づ", "ぶ", "ぷ",
         "ぅ", "ょ"},
        {"え", "け", "せ", "て", "ね", "へ", "め", "", "れ", "ー", "げ", "ぜ", "で", "べ", "ぺ",
         "ぇ", "っ"},
        {"お", "こ", "そ", "と", "の", "ほ", "も", "よ", "ろ", "", "ご", "ぞ", "ど", "ぼ", "ぽ",
         "ぉ", "ゎ"},
    },
    {
        {"ア", "カ", "サ", "タ", "ナ", "ハ", "マ", "ヤ", "ラ", "ワ", "ガ", "ザ", "ダ", "バ", "パ",
         "ァ", "ャ"},
        {"イ", "キ", "シ", "チ", "ニ", "ヒ", "ミ", "", "リ", "ヲ", "ギ", "ジ", "ヂ", "ビ", "ピ",
         "ィ", "ュ"},
        {"ウ", "ク", "ス", "ツ", "ヌ", "フ", "ム", "ユ", "ル", "ン", "グ", "ズ", "ヅ", "ブ", "プ",
         "ゥ", "ョ"},
        {"エ", "ケ", "セ", "テ", "ネ", "ヘ", "メ", "", "レ", "ー", "ゲ", "ゼ", "デ", "ベ", "ペ",
         "ェ", "ッ"},
        {"オ", "コ", "ソ", "ト", "ノ", "ホ", "モ", "ヨ", "ロ", "ヴ", "ゴ", "ゾ", "ド", "ボ", "ポ",
         "ォ", "ヮ"},
    },
};
// The order matches kKanaHiragana..kKanaOk, so Press can switch on the cursor column, and the two
// page commands can set the page straight from their column.
const char* const kCommands[kKanaCommands] = {"ひらがな", "カタカナ", "削除", "OK"};

// Layout in game pixels: cells of the 16-pixel system glyphs with room around them.
constexpr int kCell = 22;
constexpr int kMargin = 12;
constexpr int kCommandGap = 8;
constexpr int kCommandHeight = 24;
// Worked numbers: width 2*12 + 17*22 = 398 and height 24 + 110 + 8 + 24 = 166.
constexpr int kGridWidth = 2 * kMargin + kKanaColumns * kCell;
constexpr int kGridHeight = 2 * kMargin + kKanaRows * kCell + kCommandGap + kCommandHeight;
// (398 - 24) / 4 = 93, so the four commands span 372 pixels. The last two pixels under the
// characters belong to no command, and ClickKanaGrid treats them as border.
constexpr int kCommandWidth = (kGridWidth - 2 * kMargin) / kKanaCommands;

constexpr uint32_t kBackColour = 0xFF202030;  // opaque: the scene never shows through
constexpr uint32_t kFrameColour = 0xFFFFFFFF;
constexpr uint32_t kTextColour = 0xFFE8E8E8;
constexpr uint32_t kCursorFill = 0xFF3030C0;  // as the command bar's hovered cell
constexpr uint32_t kPageMark = 0xFF808098;

// The hero name's text input holds at most this many bytes (the panel's own limit).
constexpr size_t kNameBytes = 12;

KanaGridState& Grid(Engine& engine) { return engine.state.kanaGrid; }

// The font is built on first use. If the build fails, this gives nullptr, drawing leaves out all
// text, and the next call tries again because the cells stay empty.
const GlyphFont* Glyphs(Engine& engine) {
  GlyphFont& font = engine.state.glyphFont;
  if (font.cells.empty()) {
    std::string why;
    if (!BuildGlyphFont(font, &why)) return nullptr;
  }
  return &font;
}

// Only the first byte is read and the indices are not checked, so callers must pass a page of 0 or
// 1 and a row and column inside the table.
bool EmptyCell(int page, int row, int column) { return kPages[page][row][column][0] == '\0'; }

// One step of the cursor in a direction, wrapping around the grid and passing over empty cells.
void Step(KanaGridState& grid, int dx, int dy) {
  // The command row is part of the cycle, so vertical steps wrap through six rows.
  const int rows = kKanaRows + 1;
  if (dy != 0) {
    if (grid.row == kKanaCommandRow) {
      // From a command to the character column above its middle.
      grid.column =
          std::min(kKanaColumns - 1, (2 * grid.column + 1) * kKanaColumns / (2 * kKanaCommands));
    }
    do {
      grid.row = (grid.row + dy + rows) % rows;
    } while (grid.row != kKanaCommandRow && EmptyCell(grid.page, grid.row, grid.column));
    // This maps back to a command: column 10 gives 40/17 = 2 (削除) and column 16 gives 64/17 = 3
    // (OK).
    if (grid.row == kKanaCommandRow) grid.column = grid.column * kKanaCommands / kKanaColumns;
    return;
  }
  if (grid.row == kKanaCommandRow) {
    grid.column = (grid.column + dx + kKanaCommands) % kKanaCommands;
    return;
  }
  // The loop ends because every character row of both pages has cells that are not empty.
  do {
    grid.column = (grid.column + dx + kKanaColumns) % kKanaColumns;
  } while (EmptyCell(grid.page, grid.row, grid.column));
}

// The text typed so far, and a way to change it; nothing while the entry has no input.
int TextInput(Engine& engine) { return engine.state.menu.panel.textInput; }

// This walks the cp932 text one character at a time, remembering where each one starts. Cutting at
// the last start removes a two-byte character whole. If decoding fails, the text is cut where the
// unreadable character begins.
void DeleteLastCharacter(Engine& engine, const std::string& text) {
  size_t last = 0;
  for (size_t i = 0; i < text.size();) {
    last = i;
    int code = 0;
    if (!NextCp932Char(text, &i, &code)) break;
  }
  engine.platform.SetTextInputText(TextInput(engine), text.substr(0, last));
}

void Press(Engine& engine) {
  KanaGridState& grid = Grid(engine);
  Platform& platform = engine.platform;
  const int input = TextInput(engine);
  const std::string text = platform.GetTextInputText(input);
  if (grid.row != kKanaCommandRow) {
    const std::string kana = KanaAt(grid.page, grid.row, grid.column);
    // The name holds at most 12 bytes, so six two-byte kana fill it and a seventh press is dropped
    // without notice.
    if (!kana.empty() && text.size() + kana.size() <= kNameBytes) {
      platform.SetTextInputText(input, text + kana);
    }
    return;
  }
  switch (grid.column) {
    case kKanaHiragana:
    case kKanaKatakana:
      grid.page = grid.column;
      break;
    case kKanaDelete:
      if (!text.empty()) DeleteLastCharacter(engine, text);
      break;
    default:  // OK: as Enter; the panel takes the name (an empty one is the default name)
      // false ends the input as accepted, unlike the cancel at the Escape path.
      platform.EndTextInput(input, false);
      break;
  }
}

}  // namespace

std::string KanaAt(int page, int row, int column) {
  // Out-of-range cells, including the command row, read as empty.
  if (page < 0 || page > 1 || row < 0 || row >= kKanaRows || column < 0 || column >= kKanaColumns) {
    return std::string();
  }
  return Cp932Text(kPages[page][row][column]);
}

bool KanaGridShown(const Engine& engine) {
  // If the pad is unplugged, the grid is hidden but its cursor state is kept.
  return engine.state.modes.confirmOpen == kPanelHeroName && engine.state.pad.connected;
}

void ResetKanaGrid(Engine& engine) {
  KanaGridState& grid = Grid(engine);
  grid.page = kKanaHiragana;
  grid.row = 0;
  grid.column = 0;
  // Clearing the key forces a repaint on the next draw even if the cursor lands where it was.
  grid.drawn.clear();
}

void KanaGridAction(Engine& engine, PadAction action) {
  KanaGridState& grid = Grid(engine);
  Platform& platform = engine.platform;
  const int input = TextInput(engine);
  switch (action) {
    case PadAction::kUp:
      Step(grid, 0, -1);
      break;
    case PadAction::kDown:
      Step(grid, 0, 1);
      break;
    case PadAction::kLeft:
      Step(grid, -1, 0);
      break;
    case PadAction::kRight:
      Step(grid, 1, 0);
      break;
    case PadAction::kSelect:
      Press(engine);
      break;
    case PadAction::kCancel: {
      const std::string text = platform.GetTextInputText(input);
      if (text.empty()) {
        platform.EndTextInput(input, true);  // as Escape: the name stays as it was
      } else {
        DeleteLastCharacter(engine, text);
      }
      break;
    }
    case PadAction::kPageBack:
    case PadAction::kPageForward:
      grid.page = grid.page == kKanaHiragana ? kKanaKatakana : kKanaHiragana;
      // The cursor may now stand on an empty cell of the other page: it moves on.
      if (grid.row != kKanaCommandRow && EmptyCell(grid.page, grid.row, grid.column)) {
        // For example, leaving katakana with the cursor on ヴ (row 4, column 9) finds that cell
        // empty in hiragana, so the cursor moves right to ご.
        Step(grid, 1, 0);
      }
      break;
    case PadAction::kMenu:
      grid.row = kKanaCommandRow;
      grid.column = kKanaOk;
      break;
    default:
      break;
  }
}

namespace {

// Where the grid lies on the game screen: under the panel, or as low as the screen allows.
void GridPlace(const Engine& engine, int* x, int* y) {
  const GameState& state = engine.state;
  const PanelState& panel = state.menu.panel;
  const int panelBottom = panel.y + panel.pictures[kPanelBack].height;
  *x = (state.display.gameWidth - kGridWidth) / 2;
  *y = std::max(0, std::min(panelBottom + 4, state.display.gameHeight - kGridHeight - 4));
}

}  // namespace

bool ClickKanaGrid(Engine& engine) {
  if (!KanaGridShown(engine)) return false;
  int left = 0, top = 0;
  GridPlace(engine, &left, &top);
  const int x = engine.state.input.mouseX - left;
  const int y = engine.state.input.mouseY - top;
  // A click outside the grid returns false, so it falls through to the other handlers.
  if (x < 0 || y < 0 || x >= kGridWidth || y >= kGridHeight) return false;
  KanaGridState& grid = Grid(engine);
  const int commandY = kMargin + kKanaRows * kCell + kCommandGap;
  if (y >= commandY && y < commandY + kCommandHeight && x >= kMargin &&
      x < kMargin + kKanaCommands * kCommandWidth) {
    grid.row = kKanaCommandRow;
    grid.column = (x - kMargin) / kCommandWidth;
  } else if (x >= kMargin && x < kMargin + kKanaColumns * kCell && y >= kMargin &&
             y < kMargin + kKanaRows * kCell) {
    const int row = (y - kMargin) / kCell;
    const int column = (x - kMargin) / kCell;
    // A click on an empty cell is taken, but the cursor stays where it was and nothing is typed.
    if (EmptyCell(grid.page, row, column)) return true;
    grid.row = row;
    grid.column = column;
  } else {
    return true;  // the grid's border: taken, nothing happens
  }
  Press(engine);
  return true;
}

void DrawKanaGrid(Engine& engine) {
  if (!KanaGridShown(engine)) return;
  KanaGridState& grid = Grid(engine);
  Platform& platform = engine.platform;
  // The key holds page, row and column, the only state the picture depends on.
  const std::string drawn = std::to_string(grid.page) + ":" + std::to_string(grid.row) + ":" +
                            std::to_string(grid.column);
  // image -1 covers the first draw and the draw after ForgetKanaGridImage.
  if (grid.image == -1 || drawn != grid.drawn) {
    grid.drawn = drawn;
    ReleaseImage(platform, &grid.image);
    MemoryImage* image = platform.GetMemoryImage(grid.memoryImage);
    if (image == nullptr) {  // none yet, or every memory image was released
      grid.memoryImage = platform.MakeMemoryImage(kGridWidth, kGridHeight);
      image = platform.GetMemoryImage(grid.memoryImage);
    }
    if (image == nullptr) return;
    FillMemoryImageRect(*image, 0, 0, kGridWidth, kGridHeight, kBackColour);
    OutlineMemoryImageRect(*image, 0, 0, kGridWidth, kGridHeight, kFrameColour);
    const GlyphFont* font = Glyphs(engine);
    for (int row = 0; row < kKanaRows; ++row) {
      for (int column = 0; column < kKanaColumns; ++column) {
        const int x = kMargin + column * kCell;
        const int y = kMargin + row * kCell;
        if (row == grid.row && column == grid.column) {
          FillMemoryImageRect(*image, x, y, x + kCell, y + kCell, kCursorFill);
        }
        if (font != nullptr) {
          DrawGlyphText(*font, KanaAt(grid.page, row, column), x + (kCell - kGlyphFontCell) / 2,
                        y + (kCell - kGlyphFontCell) / 2, *image, kTextColour, 4 * 8);
        }
      }
    }
    const int commandY = kMargin + kKanaRows * kCell + kCommandGap;
    for (int i = 0; i < kKanaCommands; ++i) {
      const int x = kMargin + i * kCommandWidth;
      if (grid.row == kKanaCommandRow && grid.column == i) {
        FillMemoryImageRect(*image, x + 2, commandY, x + kCommandWidth - 2,
                            commandY + kCommandHeight, kCursorFill);
      }
      OutlineMemoryImageRect(*image, x + 2, commandY, x + kCommandWidth - 2,
                             commandY + kCommandHeight, i == grid.page ? kFrameColour : kPageMark);
      if (font == nullptr) continue;
      const std::string label = Cp932Text(kCommands[i]);
      // This allows 8 pixels per byte. For example, ひらがな is 8 bytes, so it is 64 pixels wide and
      // starts (93 - 64)/2 = 14 pixels into its cell.
      const int textWidth = static_cast<int>(label.size()) * 8;
      DrawGlyphText(*font, label, x + (kCommandWidth - textWidth) / 2,
                    commandY + (kCommandHeight - kGlyphFontCell) / 2, *image, kTextColour,
                    textWidth + 3 * 8);
    }
    // The drawable image is made afresh from the memory image after every repaint; the old one was
    // released above.
    grid.image = platform.ImageFromMemoryImage(grid.memoryImage);
  }
  const GameState& state = engine.state;
  int x = 0, y = 0;
  GridPlace(engine, &x, &y);
  platform.SetDrawBlend(kBlendAlpha, 255);
  // The origin turns game coordinates into window coordinates.
  platform.DrawImage(x + state.display.originX, y + state.display.originY, grid.image, true);
}

void CloseKanaGrid(Engine& engine) {
  KanaGridState& grid = Grid(engine);
  ReleaseImage(engine.platform, &grid.image);
  // Both handles are released, and the cleared key makes the next opening repaint.
  ReleaseMemoryImage(engine.platform, &grid.memoryImage);
  grid.drawn.clear();
}

void ForgetKanaGridImage(Engine& engine) {
  Grid(engine).image = -1;  // the old handle went with every other drawable image
  Grid(engine).drawn.clear();
}

}  // namespace koru
