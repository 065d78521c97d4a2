/*
 * Colour names are recognised by length and a leading "S", each colour character maps to one byte,
 * definition lines split into a name and clamped numbers, and a composite block is the run of
 * lines that follows its name in a set list.
 */
#include "graphics/picture_names.h"

#include "script/variables.h"

namespace koru {

bool IsBackgroundColourName(const std::string& upperName) {
  return upperName.size() == 4 && upperName[0] == 'S';
}

bool IsOverlayColourName(const std::string& name) { return name.size() == 5 && name[0] == 'S'; }

int ColourNameByte(char c) {
  // Example: '8' gives 128 and 'C' gives 192; lowercase letters fall through to 255.
  if (c >= '0' && c <= '9') return (c - '0') * 16;
  if (c >= 'A' && c <= 'F') return (c - 'A' + 10) * 16;
  return 255;
}

namespace {

// A number field: blanks and tabs skipped, an optional "-", then decimal digits up to the first
// other character; no digits read as 0. Values are held to the range of an int.
int ParseNumberField(const std::string& field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = i < field.size() && field[i] == '-';
  if (negative) ++i;
  int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
    // Clamping at each step keeps value * 10 from overflowing on long digit runs, so
    // "-99999999999" reads as -2147483647.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

DefinitionLine ParseDefinitionLine(const std::string& line) {
  DefinitionLine parsed;
  size_t comma = line.find(',');
  parsed.name = line.substr(0, comma);
  while (comma != std::string::npos) {
    size_t next = line.find(',', comma + 1);
    // With no further comma `next` is npos and substr takes the rest of the line; "A,,3" gives the
    // numbers 0 and 3.
    parsed.numbers.push_back(ParseNumberField(line.substr(comma + 1, next - comma - 1)));
    comma = next;
  }
  return parsed;
}

bool FindCompositeBlock(const std::vector<std::string>& list, const std::string& name, int limit,
                        std::vector<std::string>* lines) {
  lines->clear();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] != name) continue;
    // The name line itself is skipped; the match is exact, case included, and only the first
    // matching line is used.
    for (size_t k = i + 1; k < list.size() && static_cast<int>(lines->size()) < limit; ++k) {
      if (!list[k].empty() && list[k][0] == '#') break;
      lines->push_back(list[k]);
    }
    return true;
  }
  return false;
}

// Masking keeps the low 15 bits, so results run 0..32767.
int RuntimeRandom(Variables& vars) { return static_cast<int>(NextRandom(vars) & 0x7FFF); }

}  // namespace koru
