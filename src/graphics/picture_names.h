// The three forms of picture names (archive entries, "#" composites from the sprite-set and
// background-set lists, "S" colour names), the definition lines of composites, and the texts
// the graphics units report. Pure helpers; touches no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace koru {

struct Variables;

// Reports, as cp932 bytes.
inline const std::string kMissingSuffix = " \x82\xaa\x82\xc8\x82\xa2";  // " がない"
inline const std::string kDesignErrorText =
    "\x83\x47\x83\x93\x83\x57\x83\x93\x82\xcc\x90\xdd\x8c\x76\x83\x7e\x83\x58";  // エンジンの設計ミス
inline const std::string kRedrawRetryText = "\x95\x60\x89\xe6\x83\x8a\x83\x67\x83\x89\x83\x43:";

// A background colour: "S" and three characters (red, green, blue).
bool IsBackgroundColourName(const std::string& upperName);
// An overlay colour: "S" and four characters (red, green, blue, alpha); case is not folded.
bool IsOverlayColourName(const std::string& name);
// One character of a colour name: a digit 0-9 or A-F gives digit * 16, anything else 255.
int ColourNameByte(char c);

// A line of a composite block: a picture name, then numbers after commas ("NAME,10,-4").
// Missing numbers read as 0.
struct DefinitionLine {
  std::string name;
  int Number(size_t i) const { return i < numbers.size() ? numbers[i] : 0; }
  std::vector<int> numbers;
};
DefinitionLine ParseDefinitionLine(const std::string& line);

// The lines of composite `name` in `list`: those after the line equal to `name`, up to the next
// line beginning with "#", the end of the list, or `limit` lines. False when no line is `name`.
bool FindCompositeBlock(const std::vector<std::string>& list, const std::string& name, int limit,
                        std::vector<std::string>* lines);

// A number 0..32767 from the run-time random generator (the one behind Q variables).
int RuntimeRandom(Variables& vars);

}  // namespace koru
