// The font set: the message font pre-rendered into one record per cp932 character, each record
// a coverage plane (A) and a blurred copy of it (B) that becomes the alpha of drawn pixels and
// gives every character a soft dark rim; the cache file "_FONTSET.KRU" that keeps it between
// runs; the drawing of glyphs and strings into memory images; and the start-up choice of the
// message font among the installed fonts.
//
// Owns FontSet (kept in GameState for the whole run). Reads GameConfig entries 14 and 15 and the
// machine settings FONT_NAME, FONT_ADJ (as fontStep) and FONT_PRIMITIVE; writes fontStep
// (+1 for the face "メイリオ") and the cache file.
//
// Rendering choices of this engine (the cache file's layout is fixed; these are not):
// - The face is set to an em of cell width - 4 pixels, so that a full-width character and the
//   four-pixel rim that the blur spreads around it fit across the cell.
// - Coverage comes from FreeType's anti-aliased rendering of the outline (unhinted: the
//   shapes stay true at every size, and it renders ten times faster than the auto-hinter;
//   embedded bitmaps ignored), quantised to 65 grey levels 0..64 and stored as 0, 4 x level,
//   or 255 for level 64; the glyph's top edge sits at ascent - bearing + 2.
// - The primitive-rendering flag (FONT_PRIMITIVE) swaps that for plain text output: one bit
//   per pixel, hinted by the face's own instructions, its embedded bitmaps used where it has
//   them, drawn with the line's top at row 0 and no further offset.
// - Bold (the player's G52) thickens every outline by a twenty-fourth of the em.
// - Ruby glyphs (RenderGlyph with a height) use one small square cell twice the height on a
//   side (18 x 18 pixels for the classic 9), both when they are rendered and when they are
//   drawn.
// The same font file and settings always give the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_config.h"
#include "core/game_state.h"
#include "platform/platform.h"
#include "present/font_render.h"

namespace koru {

// 192 single-byte codes (0x20..0xDF) and 48 lead bytes x 189 trail bytes.
constexpr int kGlyphCount = 9264;
constexpr int kFontSetHeaderSize = 128;
constexpr int kFontSetNameBytes = 120;
// The largest ruby height RenderGlyph takes; a larger one is rendered at this height.
constexpr int kMaxSmallGlyphHeight = 64;
constexpr const char* kFontSetFileName = "_FONTSET.KRU";
// fontStep is kept within these bounds so that a cell fits the cache file's size bytes and the
// table stays a sensible size (a 76 x 84 cell already takes 118 MB).
constexpr int kMinFontStep = -7;
constexpr int kMaxFontStep = 64;

// The configured face names, cp932: "ＭＳ 明朝", "ＭＳ ゴシック", "メイリオ".
extern const char* const kMinchoFaceName;
extern const char* const kGothicFaceName;
extern const char* const kMeiryoFaceName;

struct FontSet {
  int width = 0;         // glyph cell, fontStep + 12
  int height = 0;        // fontStep + 20
  std::string faceName;  // cp932, the message font
  int primitive = 0;     // FONT_PRIMITIVE
  bool bold = false;     // G52 when the set was last configured
  // kGlyphCount records of RecordSize() bytes: plane A then plane B, each row by row.
  std::vector<uint8_t> glyphs;
  // The ruby glyph last rendered by RenderGlyph with a height: two smallCell x smallCell
  // planes, smallCell twice that height.
  int smallCell = 0;
  std::vector<uint8_t> smallGlyph;
  // Start-up: the installed Japanese fonts (cp932, for the settings screen) and the default
  // message font chosen from the configuration.
  std::vector<std::string> installedFonts;
  std::string defaultFaceName;
  // Where BuildFontSet writes the cache file; empty writes nothing.
  std::string cachePath;
  // The opened face, made on the first render after the face was configured.
  std::shared_ptr<FontFace> face;

  size_t RecordSize() const { return size_t(2) * width * height; }
};

// The record of a character code (lead byte x 256 + trail byte for a double-byte character):
// 0..191 for 0x20..0xDF, 192.. for lead bytes 0x81..0x9F and 0xE0..0xEF with trail bytes
// 0x40..0xFC (0x8140 is 192, 0xEFFC is 9074); -1 for any other code, which has no glyph.
int GlyphIndex(int code);

// Sets the face, cell size (from fontStep, clamped to kMinFontStep..kMaxFontStep), primitive
// flag and boldness for the next build. The face is reopened when its name changed.
void ConfigureFontSet(FontSet& font, const std::string& faceName, int fontStep, int primitive,
                      bool bold);

// Makes plane B from plane A (both w x h): four passes of a 3 x 3 blur, the first at weight
// 512 and the others at 384; border cells of B stay 0. `scratch` holds w x h bytes.
void BlurGlyphPlane(const uint8_t* a, uint8_t* b, uint8_t* scratch, int w, int h);

// Renders `code` with the message font. Height 0 renders into the character's record (it is
// cleared first); a height above 0 sets the em to that many pixels and renders into
// `smallGlyph` instead (its cell sized from the height, which is capped at
// kMaxSmallGlyphHeight). False when nothing was rendered (no such character, no glyph in the
// face, no face); the target is then blank.
bool RenderGlyph(FontSet& font, int code, int height);

// Allocates the table, renders every character and writes the cache file to `cachePath`.
// Returns false with a reason when the face cannot be opened (the table stays blank and no
// file is written, so a later start tries again) or the file cannot be written (the table is
// complete). A build takes seconds: `progress`, when given, is called now and then with the
// glyph records done so far and kGlyphCount, and once more when all are done.
bool BuildFontSet(FontSet& font, std::string* error,
                  const std::function<void(int done, int total)>& progress = {});

// Reads the cache file at `path` into the table when its header matches the set's cell size
// and face name (the first 120 bytes, up to the first zero byte) and the file holds the whole
// table. False, leaving the table untouched, in every other case.
bool LoadFontSetCache(FontSet& font, const std::string& path);

// Start-up: lists the installed Japanese fonts, chooses the message font (FONT_NAME, else the
// default of entries 14 and 15), adds 1 to machine.fontStep for "メイリオ", and then loads
// "_FONTSET.KRU" from `directory` or builds the set and writes the file there. `bold` is G52.
// A fontStep outside kMinFontStep..kMaxFontStep is clamped, and the returned `report` says
// so; a failed build is reported there too. Returns false only when the set could not be
// rendered.
bool BuildFontList(const GameConfig& config, MachineSettings& machine, const std::string& directory,
                   bool bold, FontSet& font, std::string* report);

// ORs one glyph into `image` with its top-left at (x, y): each pixel inside the image becomes
// old | (colour & A x 0x010101) | B << 24. Codes without a glyph draw nothing.
void DrawGlyph(const FontSet& font, int code, uint32_t colour, int x, MemoryImage& image, int y);
// Draws the small ruby cell the same way.
void DrawSmallGlyph(const FontSet& font, uint32_t colour, int x, MemoryImage& image, int y);

// Strings: character n is drawn at x + pitch x columns / 2, where a code above 0x813F takes two
// half-width columns and any other one; the text ends at its end or at a zero byte.
// DrawString and DrawStringColoured stop once x + pitch x (columns + 1) / 2 reaches the image
// width. DrawString draws in white.
void DrawString(const FontSet& font, std::string_view text, int x, int y, MemoryImage& image,
                int pitch);
void DrawStringColoured(const FontSet& font, std::string_view text, int x, int y, uint32_t colour,
                        MemoryImage& image, int pitch);
// Centres the text: x = (image width - pitch x bytes / 2) / 2; draws nothing when
// pitch x bytes / 2 exceeds the width; stops once x + pitch x (columns + 2) / 2 reaches it.
void DrawStringCentred(const FontSet& font, std::string_view text, int y, int pitch,
                       MemoryImage& image, uint32_t colour);

}  // namespace koru
