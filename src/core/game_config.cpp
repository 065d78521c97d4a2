/*
 * Converts one game configuration between three forms: a fixed-size little-endian binary record,
 * an editable UTF-8 `key = value` text, and a GameConfig. Layout binds every record field to a
 * byte offset, a storage kind, a text key and a pointer into one GameConfig, and each converter
 * just walks that list: reading bytes into the pointers, writing the pointers into bytes, or
 * printing and parsing keys. Since Layout hands out non-const pointers, the const entry points
 * first copy the config and lay out the copy. After parsing either form, ApplyDerived fills in the
 * game size and entries[165], which neither form stores.
 */
#include "core/game_config.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "platform/text_encoding.h"

namespace koru {
namespace {

// kChars4 is a fixed four-byte code that may fill all four bytes with no terminator, unlike
// kString, which always keeps one.
enum class Kind { kString, kChars4, kU8, kI8, kI16, kU16, kRect };

// One field of the record: where it lives, how it is stored, and its key in the readable form.
struct Field {
  std::string key;
  // Byte offset of the field's first byte inside the record.
  int offset;
  Kind kind;
  int size = 0;  // strings: the field size including the terminator
  // Only the pointer matching `kind` is set: `number` for the integer kinds, `text` for kString
  // and kChars4, `rect` for kRect.
  int* number = nullptr;
  std::string* text = nullptr;
  ConfigRect* rect = nullptr;
};

// The layout of the record, bound to one GameConfig. Order is the order of the readable form.
std::vector<Field> Layout(GameConfig& c) {
  // The pointers point into `c`, so the returned list is only valid while that GameConfig lives
  // and is not moved.
  std::vector<Field> f;
  auto str = [&](std::string key, int offset, int size, std::string* target) {
    f.push_back(Field{std::move(key), offset, Kind::kString, size, nullptr, target, nullptr});
  };
  auto num = [&](std::string key, int offset, Kind kind, int* target) {
    f.push_back(Field{std::move(key), offset, kind, 0, target, nullptr, nullptr});
  };
  // Unnamed entries get the key "entry.N", where N is the index into c.entries, not the offset.
  auto entry = [&](int n, int offset, Kind kind, const char* name = nullptr) {
    num(name ? name : "entry." + std::to_string(n), offset, kind, &c.entries[n]);
  };
  auto rect = [&](int n, int offset) {
    f.push_back(Field{"settings_rect." + std::to_string(n), offset, Kind::kRect, 0, nullptr,
                      nullptr, &c.settingsRects[n]});
  };

  str("fallback_key", 0, 64, &c.fallbackKeyName);
  str("title", 64, 64, &c.windowTitle);
  str("registry_key", 128, 32, &c.registryKeyName);
  str("registry_section", 160, 32, &c.registrySection);
  for (int i = 0; i < 4; ++i)
    str("name." + std::to_string(i), 192 + 16 * i, 16, &c.defaultNames[i]);
  // Keys are numbered from 1 while the array index starts at 0, so "music_loop_start.1" is
  // musicLoopStart[0] at offset 384.
  for (int i = 0; i < 32; ++i) {
    num("music_loop_start." + std::to_string(i + 1), 384 + 2 * i, Kind::kU16, &c.musicLoopStart[i]);
  }
  num("width", 512, Kind::kI16, &c.storedWidth);
  num("height", 514, Kind::kI16, &c.storedHeight);
  num("size_preset", 520, Kind::kU8, &c.sizePreset);
  entry(14, 516, Kind::kU8, "default_font_family");
  entry(15, 517, Kind::kU8, "prefer_meiryo");
  entry(16, 518, Kind::kU8, "font_size_step");
  for (int n = 88; n <= 91; ++n) entry(n, 521 + (n - 88), Kind::kU8);
  entry(42, 525, Kind::kU8);
  for (int n = 17; n <= 28; ++n) entry(n, 528 + 2 * (n - 17), Kind::kI16);
  entry(163, 552, Kind::kU8, "sprite_vertical_mode");
  entry(164, 553, Kind::kU8, "sprite_scale_percent");
  num("sprite_baseline", 554, Kind::kU8, &c.spriteBaselinePercent);
  num("face_align_x", 555, Kind::kU8, &c.faceAlignX);
  num("face_align_y", 556, Kind::kU8, &c.faceAlignY);
  num("face_anchor_x", 557, Kind::kI8, &c.faceAnchorX);
  num("face_anchor_y", 558, Kind::kI8, &c.faceAnchorY);
  num("face_extra", 559, Kind::kU8, &c.faceExtra);
  for (int n = 29; n <= 40; ++n) entry(n, 560 + 2 * (n - 29), Kind::kI16);
  entry(84, 589, Kind::kU8);
  entry(85, 590, Kind::kU8);
  entry(41, 591, Kind::kU8);
  for (int n = 43; n <= 50; ++n) entry(n, 592 + 2 * (n - 43), Kind::kI16);
  entry(86, 616, Kind::kI16);
  entry(87, 618, Kind::kI16);
  entry(51, 623, Kind::kU8);
  for (int i = 0; i < 16; ++i) {
    entry(52 + i, 624 + 4 * i, Kind::kI16);
    entry(68 + i, 626 + 4 * i, Kind::kI16);
  }
  rect(72, 736);
  for (int n = 0; n < 32; ++n) rect(n, 760 + 8 * n);
  rect(71, 1016);
  // Each 12-byte slot holds a four-byte voice code followed by the eight-byte rectangle numbered
  // 32 + i, which is why SettingsRectPresent also checks the code.
  for (int i = 0; i < 16; ++i) {
    f.push_back(Field{"voice_code." + std::to_string(32 + i), 1024 + 12 * i, Kind::kChars4, 4,
                      nullptr, &c.voiceCodes[i], nullptr});
    rect(32 + i, 1024 + 12 * i + 4);
  }
  // Each 34-byte group is a two-byte variable number followed by four eight-byte rectangles, for
  // example group 1 starts at 1250 and its rectangles are 52 to 55.
  for (int j = 0; j < 4; ++j) {
    num("settings_group_variable." + std::to_string(j), 1216 + 34 * j, Kind::kI16,
        &c.settingsGroupVariable[j]);
    for (int k = 0; k < 4; ++k) rect(48 + 4 * j + k, 1216 + 34 * j + 2 + 8 * k);
  }
  for (int n = 64; n <= 70; ++n) rect(n, 1408 + 8 * (n - 64));
  for (int n = 106; n <= 119; ++n) entry(n, 1472 + 2 * (n - 106), Kind::kI16);
  entry(124, 1500, Kind::kU8);
  for (int n = 120; n <= 123; ++n) entry(n, 1504 + 2 * (n - 120), Kind::kI16);
  for (int n = 125; n <= 132; ++n) entry(n, 1512 + 2 * (n - 125), Kind::kI16);
  entry(166, 1544, Kind::kU8, "window_opacity_default");
  for (int n = 167; n <= 171; ++n) entry(n, 1545 + (n - 167), Kind::kU8);
  for (int n = 157; n <= 162; ++n) entry(n, 1552 + 2 * (n - 157), Kind::kI16);
  for (int n = 73; n <= 81; ++n) rect(n, 1600 + 8 * (n - 73));
  for (int i = 0; i < 6; ++i) {
    num("settings_extra." + std::to_string(i), 1672 + 2 * i, Kind::kI16, &c.settingsExtras[i]);
  }
  for (int n = 133; n <= 156; ++n) entry(n, 1696 + 2 * (n - 133), Kind::kI16);
  for (int n = 92; n <= 105; ++n) entry(n, 1792 + 2 * (n - 92), Kind::kI16);
  return f;
}

// Low byte first. The bytes FF FF read as -1 here but as 65535 through ReadU16.
int ReadI16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int ReadU16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// Keeps only the low 16 bits, so the same call serves both kI16 and kU16 fields.
void WriteI16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The longest prefix of `s` of at most `limit` bytes that does not split a double-byte character.
std::string CutCp932(const std::string& s, size_t limit) {
  // Walks whole characters: a lead byte takes two bytes. With limit 3 and two double-byte
  // characters, i goes 0 → 2 and then stops, because 2 + 2 > 3.
  size_t i = 0;
  while (i < s.size()) {
    size_t n = IsCp932LeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
    if (i + n > limit) break;
    i += n;
  }
  // A lone lead byte at the very end can push i one past s.size(), so it is clamped.
  return s.substr(0, std::min(i, s.size()));
}

void ApplyDerived(GameConfig* c) {
  static const int kPresets[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};
  c->gameWidth = c->storedWidth;
  c->gameHeight = c->storedHeight;
  // A preset of 0 to 3 overrides the stored width and height. Any other value, such as 255, keeps
  // them.
  if (c->sizePreset >= 0 && c->sizePreset < 4) {
    c->gameWidth = kPresets[c->sizePreset][0];
    c->gameHeight = kPresets[c->sizePreset][1];
  }
  // The baseline is a percentage of the game height, for example 80 with a height of 600 gives
  // 480.
  c->entries[165] = c->spriteBaselinePercent * c->gameHeight / 100;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Base 0 lets strtol take "0x1F" as hex and a leading 0 as octal. Any trailing character,
// including a sign-only or partly numeric word, makes the whole value fail.
bool ParseNumber(const std::string& s, long* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtol(s.c_str(), &end, 0);
  return *end == '\0';
}

// kString, kChars4 and kRect are not bounded here; rectangle parts are checked as kI16 by the
// caller.
bool InRange(Kind kind, long v) {
  switch (kind) {
    case Kind::kU8:
      return v >= 0 && v <= 255;
    case Kind::kI8:
      return v >= -128 && v <= 127;
    case Kind::kI16:
      return v >= -32768 && v <= 32767;
    case Kind::kU16:
      return v >= 0 && v <= 65535;
    default:
      return true;
  }
}

}  // namespace

// A rectangle counts as present only when all four coordinates are positive. Numbers 32 to 47 also
// need the voice code that shares their slot, at index n - 32.
bool GameConfig::SettingsRectPresent(int n) const {
  if (n < 0 || n >= kSettingsRectCount) return false;
  const ConfigRect& r = settingsRects[n];
  if (r.x1 <= 0 || r.y1 <= 0 || r.x2 <= 0 || r.y2 <= 0) return false;
  if (n >= 32 && n <= 47 && voiceCodes[n - 32].empty()) return false;
  return true;
}

bool ParseGameConfig(const uint8_t* data, size_t size, GameConfig* config, std::string* error) {
  // Only a short record is refused; bytes beyond kConfigFileSize are ignored.
  if (size < kConfigFileSize) {
    if (error) {
      *error = "configuration record is " + std::to_string(size) + " bytes, expected " +
               std::to_string(kConfigFileSize);
    }
    return false;
  }
  // Parsing into a fresh local means `config` is left untouched on failure.
  GameConfig c;
  for (const Field& field : Layout(c)) {
    const uint8_t* p = data + field.offset;
    switch (field.kind) {
      case Kind::kString:
      // The text runs up to the first zero byte within the field, or across the whole field when
      // there is none.
      case Kind::kChars4: {
        size_t n = 0;
        while (n < static_cast<size_t>(field.size) && p[n] != 0) ++n;
        // A string field must keep its terminator; the last byte is never part of the text.
        if (field.kind == Kind::kString && n == static_cast<size_t>(field.size)) n = field.size - 1;
        *field.text = std::string(reinterpret_cast<const char*>(p), n);
        break;
      }
      case Kind::kU8:
        *field.number = p[0];
        break;
      case Kind::kI8:
        *field.number = static_cast<int8_t>(p[0]);
        break;
      case Kind::kI16:
        *field.number = ReadI16(p);
        break;
      case Kind::kU16:
        *field.number = ReadU16(p);
        break;
      case Kind::kRect:
        *field.rect = ConfigRect{ReadI16(p), ReadI16(p + 2), ReadI16(p + 4), ReadI16(p + 6)};
        break;
    }
  }
  // The binary form stores no derived values, so the game size comes from the preset or the stored
  // size.
  ApplyDerived(&c);
  *config = std::move(c);
  return true;
}

std::vector<uint8_t> WriteGameConfig(const GameConfig& config) {
  // The zero fill is what terminates each string: text is cut to size - 1 bytes, so at least the
  // last byte of a kString field stays zero.
  std::vector<uint8_t> out(kConfigFileSize, 0);
  GameConfig c = config;
  for (const Field& field : Layout(c)) {
    uint8_t* p = out.data() + field.offset;
    switch (field.kind) {
      case Kind::kString: {
        // Cutting on character boundaries keeps a double-byte character from being split across
        // the end of the field.
        std::string s = CutCp932(*field.text, static_cast<size_t>(field.size - 1));
        std::memcpy(p, s.data(), s.size());
        break;
      }
      case Kind::kChars4: {
        std::string s = CutCp932(*field.text, 4);
        std::memcpy(p, s.data(), s.size());
        break;
      }
      case Kind::kU8:
      case Kind::kI8:
        // Out-of-range numbers are not refused here; only their low byte is stored.
        p[0] = static_cast<uint8_t>(*field.number);
        break;
      case Kind::kI16:
      case Kind::kU16:
        WriteI16(p, *field.number);
        break;
      case Kind::kRect:
        WriteI16(p, field.rect->x1);
        WriteI16(p + 2, field.rect->y1);
        WriteI16(p + 4, field.rect->x2);
        WriteI16(p + 6, field.rect->y2);
        break;
    }
  }
  return out;
}

std::string GameConfigToText(const GameConfig& config) {
  GameConfig c = config;
  std::ostringstream out;
  // The header lines start with '#', so GameConfigFromText skips them when the text is read back.
  out << "# KORU game configuration (_CONFIG.KRU), readable form. UTF-8.\n";
  out << "# game size after the preset: " << c.gameWidth << "x" << c.gameHeight << "\n";
  for (const Field& field : Layout(c)) {
    switch (field.kind) {
      case Kind::kString:
      case Kind::kChars4:
        // Empty strings, all-zero rectangles and zero numbered entries or loop starts are left
        // out. Every other number is printed even when it is zero.
        if (field.text->empty()) continue;
        out << field.key << " = " << Cp932ToUtf8(*field.text) << "\n";
        break;
      case Kind::kRect: {
        const ConfigRect& r = *field.rect;
        if (!r.x1 && !r.y1 && !r.x2 && !r.y2) continue;
        out << field.key << " = " << r.x1 << " " << r.y1 << " " << r.x2 << " " << r.y2 << "\n";
        break;
      }
      default:
        if (*field.number == 0 &&
            (field.key.rfind("entry.", 0) == 0 || field.key.rfind("music_loop_start.", 0) == 0)) {
          continue;
        }
        out << field.key << " = " << *field.number << "\n";
        break;
    }
  }
  return out.str();
}

bool GameConfigFromText(const std::string& text, GameConfig* config, std::string* error) {
  GameConfig c;
  // These start values mean a text without size_preset, width or height yields a 640x480 game.
  // Every other omitted key keeps the value a fresh GameConfig has.
  c.storedWidth = 640;
  c.storedHeight = 480;
  c.sizePreset = 255;
  std::vector<Field> layout = Layout(c);
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  // Keyed by the field rather than the key text, so "default_font_family" followed by "entry.14"
  // counts as the same key given twice.
  std::map<const Field*, int> givenOn;  // the line that gave each key
  // Reports the 1-based line being read and always returns false, so callers can `return
  // fail(...)`.
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++lineNumber;
    std::string t = Trim(line);
    // Lines starting with '#' or ';' are comments. A value may itself contain '=', since only the
    // first one splits the line.
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return fail("expected 'key = value'");
    std::string key = Trim(t.substr(0, eq));
    std::string value = Trim(t.substr(eq + 1));
    const Field* field = nullptr;
    for (const Field& f : layout) {
      if (f.key == key) field = &f;
    }
    // A named entry may also be given by its number.
    long n = -1;
    // The bound on n keeps the index inside c.entries before its address is compared.
    if (!field && key.rfind("entry.", 0) == 0 && ParseNumber(key.substr(6), &n) && n >= 0 &&
        n < kConfigEntryCount) {
      for (const Field& f : layout) {
        if (f.number == &c.entries[n]) field = &f;
      }
    }
    if (!field) return fail("unknown key '" + key + "'");
    // A key given twice would silently take its last value.
    if (auto [at, added] = givenOn.emplace(field, lineNumber); !added) {
      return fail("'" + key + "' is given a second time (first on line " +
                  std::to_string(at->second) + ")");
    }
    switch (field->kind) {
      case Kind::kString:
      case Kind::kChars4: {
        std::string cp932;
        if (!Utf8ToCp932(value, &cp932))
          return fail("'" + key + "' has characters cp932 cannot hold");
        // The limit counts cp932 bytes, not characters, for example at most 63 for the 64-byte
        // title.
        size_t limit = field->kind == Kind::kString ? field->size - 1 : 4;
        if (cp932.size() > limit) {
          return fail("'" + key + "' is longer than " + std::to_string(limit) + " bytes");
        }
        *field->text = cp932;
        break;
      }
      case Kind::kRect: {
        std::istringstream words(value);
        std::string w[4];
        long v[4];
        for (int i = 0; i < 4; ++i) {
          // Each of the four words must be a whole number between -32768 and 32767.
          if (!(words >> w[i]) || !ParseNumber(w[i], &v[i]) || !InRange(Kind::kI16, v[i])) {
            return fail("'" + key + "' needs four numbers x1 y1 x2 y2");
          }
        }
        std::string extra;
        // A fifth word is refused in the same way as a missing one.
        if (words >> extra) return fail("'" + key + "' needs four numbers x1 y1 x2 y2");
        *field->rect = ConfigRect{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
        break;
      }
      default: {
        long v = 0;
        if (!ParseNumber(value, &v)) return fail("'" + key + "' needs a number");
        if (!InRange(field->kind, v)) return fail("'" + key + "' is out of range");
        *field->number = static_cast<int>(v);
        break;
      }
    }
  }
  // As with the binary form, the game size and entries[165] are recomputed from what was given,
  // never read from the text.
  ApplyDerived(&c);
  *config = std::move(c);
  return true;
}

// Unlike GameConfigToText, lists every field in layout order, zero and empty ones included, with
// strings converted to UTF-8 and rectangles as four numbers.
std::vector<std::pair<std::string, std::string>> GameConfigFields(const GameConfig& config) {
  GameConfig c = config;
  std::vector<std::pair<std::string, std::string>> fields;
  for (const Field& field : Layout(c)) {
    std::string value;
    switch (field.kind) {
      case Kind::kString:
      case Kind::kChars4:
        value = Cp932ToUtf8(*field.text);
        break;
      case Kind::kRect: {
        const ConfigRect& r = *field.rect;
        value = std::to_string(r.x1) + " " + std::to_string(r.y1) + " " + std::to_string(r.x2) +
                " " + std::to_string(r.y2);
        break;
      }
      default:
        value = std::to_string(*field.number);
        break;
    }
    fields.emplace_back(field.key, value);
  }
  return fields;
}

}  // namespace koru
