/*
 * Checks a built game for references the engine would only fail on during play. LintGame parses
 * the configuration, opens the archives and gathers the scripts, compiled either from sources or
 * loaded from the script archive. Linter then decodes each script's records and checks the
 * pictures, sounds, music, movies, jump targets, click maps, text tags and page lengths they name.
 * The per-page row count and the set of reached labels are state carried across records and
 * scripts, so every script must be checked before the data-target and unreached-label passes.
 * Findings are sorted by script and line and formatted as text or JSON.
 */
#include "author/lint.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "archive/archives.h"
#include "author/json_text.h"
#include "core/game_config.h"
#include "debug/error_report.h"
#include "graphics/picture_names.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "script/build_tool.h"
#include "script/command_table.h"
#include "script/compiled_script.h"
#include "script/compiler.h"
#include "script/disasm.h"
#include "script/opcodes.h"
#include "script/script_slot.h"

namespace koru {
namespace {

constexpr char kConfigFile[] = "_CONFIG.KRU";
constexpr char kClickMapScript[] = "_MAP";
constexpr char kSpriteSetScript[] = "_SPRSET";
constexpr char kBackgroundSetScript[] = "_BGSET";

struct Script {
  std::string name;  // upper-cased, cp932
  ScriptSlot slot;
  std::vector<int> textLines;  // the source line of each text; empty when read from an archive
};

// One operand of a record, decoded with the operation's signature.
struct Operand {
  OperandKind kind = OperandKind::kU8;
  // Text indexes are signed 16-bit, and a read past the record gives -1. Either way Text() then
  // yields an empty name.
  int value = 0;          // numbers, text indexes, references
  std::vector<int> list;  // the items of a list operand
};

struct Record {
  // Add turns this 0-based line into the 1-based line of a finding.
  int line = 0;  // from 0, as stored
  uint8_t opcode = 0;
  std::vector<Operand> operands;
};

// Reads every record of a compiled script's code. A record whose operands run past it is kept
// with the operands read so far.
std::vector<Record> ReadRecords(const std::vector<uint8_t>& code) {
  std::vector<Record> records;
  size_t p = 0;
  while (p + 3 <= code.size()) {
    const size_t n = code[p + 2];
    // A zero length or a length that runs past the code ends reading; the records before it are
    // kept.
    if (n == 0 || p + 3 + n > code.size()) break;
    Record record;
    record.line = static_cast<int16_t>(code[p] | code[p + 1] << 8);
    record.opcode = code[p + 3];
    const uint8_t* data = code.data() + p + 4;
    const size_t size = n - 1;
    size_t pos = 0;
    // Reads past the record return -1 instead of touching the next record's bytes.
    auto has = [&](size_t k) { return pos + k <= size; };
    auto u8 = [&]() { return has(1) ? data[pos++] : -1; };
    auto u16 = [&]() {
      if (!has(2)) return -1;
      const int v = data[pos] | data[pos + 1] << 8;
      pos += 2;
      return v;
    };
    // An opcode with no known signature keeps no operands but is still listed.
    const OpcodeInfo* info = FindOpcodeInfo(record.opcode);
    for (int k = 0; info != nullptr && k < info->operandCount; ++k) {
      Operand operand;
      operand.kind = info->operands[k];
      switch (operand.kind) {
        case OperandKind::kU8:
        case OperandKind::kTransition:
          operand.value = u8();
          break;
        case OperandKind::kI16:
        case OperandKind::kText:
          operand.value = static_cast<int16_t>(u16());
          break;
        case OperandKind::kRef:
        case OperandKind::kAddress:
          operand.value = u16();
          break;
        // Expressions are only skipped: the converter reports how many bytes it used, and the
        // operand keeps value 0.
        case OperandKind::kExpression: {
          size_t used = 0;
          ExpressionToText(data + pos, size - pos, &used);
          pos += used;
          break;
        }
        case OperandKind::kWatch:
          // A watch is a byte that, when below 254, is followed by a 16-bit value. Nothing from it
          // is kept.
          if (u8() < 254) u16();
          break;
        case OperandKind::kTextList:
        case OperandKind::kU8List:
        case OperandKind::kRefList:
        case OperandKind::kAddressList: {
          int count = u8();
          // Address lists hold one more item than their count, so a count of 3 reads 4 addresses;
          // the click-map case count subtracts that one again.
          if (operand.kind == OperandKind::kAddressList) ++count;
          // `pos < size` stops a short list at the record's end, and a count read as -1 reads
          // nothing.
          for (int i = 0; i < count && pos < size; ++i) {
            operand.list.push_back(operand.kind == OperandKind::kU8List ? u8()
                                   : operand.kind == OperandKind::kTextList
                                       ? static_cast<int16_t>(u16())
                                       : u16());
          }
          break;
        }
      }
      record.operands.push_back(std::move(operand));
    }
    records.push_back(std::move(record));
    p += 3 + n;
  }
  return records;
}

// These are the cp932 lead-byte ranges. The byte after a lead byte is a trail byte even when it
// equals '[' or '#'.
bool IsLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The width of a message line in half-width cells: a double-byte character is two, a single
// byte one; embedded commands ("[...]", ruby included) take no room.
int TextCells(const std::string& text) {
  int cells = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    // A lead byte that is the line's last byte counts as one cell.
    if (IsLeadByte(c) && i + 1 < text.size()) {
      cells += 2;
      ++i;
    } else if (c == '[') {
      // The scan stops on ']' and the loop's increment steps past it. A '[' with no ']' hides the
      // rest of the line: "あ[W 500]ab" counts 2 + 0 + 2 = 4 cells.
      while (i < text.size() && text[i] != ']') {
        if (IsLeadByte(static_cast<uint8_t>(text[i]))) ++i;
        ++i;
      }
    } else {
      cells += 1;
    }
  }
  return cells;
}

// Definition names ("#" and capitals, digits or "_") left in a message line: a definition the
// build did not know, shown to the player as written.
std::vector<std::string> LeftDefinitionNames(const std::string& text) {
  std::vector<std::string> names;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (IsLeadByte(c)) {
      ++i;
      continue;
    }
    if (c != '#') continue;
    size_t end = i + 1;
    // Only capitals, digits and '_' continue a name, so "#Hero" yields nothing and "#HEROes"
    // yields "#HERO".
    while (end < text.size() &&
           (std::isupper(static_cast<uint8_t>(text[end])) ||
            std::isdigit(static_cast<uint8_t>(text[end])) || text[end] == '_')) {
      ++end;
    }
    // A '#' followed by a digit, as in "#12", is taken as a number, not a name.
    if (end > i + 1 && !std::isdigit(static_cast<uint8_t>(text[i + 1]))) {
      names.push_back(text.substr(i, end - i));
    }
    // Scanning resumes after the name so its letters are not examined again.
    i = end - 1;
  }
  return names;
}

// A command between "[" and "]" in a message line, found as the typing finds it: the search
// for "]" starts behind the character after "[", and a "[" without one is shown as text.
struct TextTag {
  std::string text;  // from "[" to "]" (or the line's end)
  std::string command;
  bool closed = false;
};

std::vector<TextTag> TextTags(const std::string& text) {
  auto length = [&](size_t i) {
    return IsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
  };
  std::vector<TextTag> tags;
  for (size_t i = 0; i < text.size(); i += length(i)) {
    if (text[i] != '[') continue;
    const size_t next = i + 1;
    // The byte right after '[' is never tested for ']': "[]" is an unclosed tag whose command is
    // "]", and "[]x]" closes at the second ']' with the command "]x".
    size_t close = next < text.size() ? next + length(next) : next;
    while (close < text.size() && text[close] != ']') close += length(close);
    if (close >= text.size()) {
      tags.push_back({text.substr(i), text.substr(next), false});
      continue;
    }
    tags.push_back({text.substr(i, close + 1 - i), text.substr(next, close - next), true});
    // Scanning resumes after the ']'.
    i = close;
  }
  return tags;
}

class Linter {
 public:
  // The three data scripts are picked by their upper-cased names, compared exactly. Their text
  // lists serve the set lookups and the click-map checks, and stay empty when a script is absent.
  Linter(const GameConfig& config, const ArchiveSet& archives, std::vector<Script> scripts,
         std::vector<LintFinding>* findings)
      : config_(config), archives_(archives), scripts_(std::move(scripts)), out_(findings) {
    for (const Script& s : scripts_) {
      if (s.name == kSpriteSetScript) spriteSets_ = s.slot.texts;
      if (s.name == kBackgroundSetScript) backgroundSets_ = s.slot.texts;
      if (s.name == kClickMapScript) clickMapLines_ = s.slot.texts;
    }
  }

  // The order matters: CheckScript fills labelLines_ and, through Target, reached_;
  // MarkDataTargets adds more to reached_; only then can CheckUnreachedLabels tell which labels
  // nothing reaches.
  void Run() {
    for (const Script& s : scripts_) {
      if (s.name == kSpriteSetScript) CheckSetPictures(s, "sprite set");
      if (s.name == kBackgroundSetScript) CheckSetPictures(s, "background set");
      CheckScript(s);
    }
    MarkDataTargets();
    CheckUnreachedLabels();
  }

 private:
  void Add(const Script& s, int line, const char* kind, const std::string& utf8) {
    // A line of -1 (unknown) becomes 0 in the finding.
    out_->push_back(LintFinding{Cp932ToUtf8(s.name), line + 1, kind, utf8});
  }

  const std::string& Text(const Script& s, int index) const {
    static const std::string kNone;
    // A negative or out-of-range index gives the empty string, which every checker treats as no
    // name.
    if (index < 0 || static_cast<size_t>(index) >= s.slot.texts.size()) return kNone;
    return s.slot.texts[size_t(index)];
  }

  const Script* FindScript(const std::string& name) const {
    const std::string key = UpperCaseCp932(name);
    for (const Script& s : scripts_) {
      if (s.name == key) return &s;
    }
    return nullptr;
  }

  void Picture(const Script& s, const Record& r, const std::string& name, const char* what) {
    // "-" is passed over the same way as an empty name.
    if (name.empty() || name == "-") return;
    if (PictureEntryExists(archives_, name, spriteSets_, backgroundSets_)) return;
    // A name starting with '#' is a set name, looked up among the sprite and background sets.
    const bool set = name[0] == '#';
    Add(s, r.line, set ? "set" : "picture",
        std::string(what) + " " + Cp932ToUtf8(name) +
            (set ? ": no sprite or background set has this name"
                 : ": no picture archive holds it"));
  }

  bool SoundFileExists(const std::array<std::string, kSoundDirectoryCount>& dirs,
                       const std::string& name) const {
    for (const std::string& dir : dirs) {
      // Folders with an empty path are skipped. The name is looked up with ".ogg" added, without
      // case.
      if (!dir.empty() && !FindFileNoCase(dir, name + ".ogg").empty()) return true;
    }
    return false;
  }

  void Voice(const Script& s, const Record& r, const std::string& name) {
    if (name.empty() || SoundFileExists(archives_.voiceDirectories, name)) return;
    Add(s, r.line, "voice",
        "voice " + Cp932ToUtf8(name) + ": no voice folder holds " + Cp932ToUtf8(name) + ".ogg");
  }

  void Effect(const Script& s, const Record& r, const std::string& name, bool voiceToo) {
    if (name.empty() || SoundFileExists(archives_.effectDirectories, name)) return;
    // With voiceToo, a name also counts as found when a voice folder holds it.
    if (voiceToo && SoundFileExists(archives_.voiceDirectories, name)) return;
    Add(s, r.line, "effect",
        "sound effect " + Cp932ToUtf8(name) + ": no " + (voiceToo ? "voice or effect" : "effect") +
            " folder holds " + Cp932ToUtf8(name) + ".ogg");
  }

  void Music(const Script& s, const Record& r, int number) {
    if (number <= 0) return;  // 0 stops the music, a negative number fades it out
    char entry[16];
    // Number 3 gives "BGM03" and 123 gives "BGM123". The archive message drops "BGM" and names
    // "M03".
    std::snprintf(entry, sizeof entry, "BGM%02d", number);
    std::string path;
    uint32_t offset = 0;
    // musicFromArchive chooses which archive is searched, and the message names that one, or no
    // archive when the compressed one has no entries.
    if (archives_.musicFromArchive ? FindMusicEntry(archives_, number, &path, &offset)
                                   : archives_.compressedMusic.Find(entry) >= 0) {
      return;
    }
    Add(s, r.line, "music",
        "music " + std::to_string(number) + ": " +
            (archives_.musicFromArchive
                 ? "the music archive has no entry M" + std::string(entry + 3)
             : archives_.compressedMusic.entryCount > 0
                 ? "the compressed music archive has no entry " + std::string(entry)
                 : std::string("the game has no music archive")));
  }

  void Movie(const Script& s, const Record& r, std::string name) {
    if (name.empty()) return;
    // "#op.mpg" becomes the key "OP": the '#' and, after upper-casing, the first ".MPG" are
    // removed.
    if (name[0] == '#') name.erase(0, 1);
    std::string key = UpperCaseCp932(name);
    const size_t dot = key.find(".MPG");
    if (dot != std::string::npos) key.erase(dot, 4);
    if (archives_.movies.Find(key) >= 0) return;
    Add(s, r.line, "movie",
        "movie " + Cp932ToUtf8(name) + ": the movie archive has no entry " + Cp932ToUtf8(key));
  }

  // Every picture a set lists: the engine draws the set without it and reports it only when a
  // scene shows the set. Lines before the first set belong to none.
  void CheckSetPictures(const Script& s, const char* what) {
    std::string set;
    for (size_t k = 0; k < s.slot.texts.size(); ++k) {
      const std::string& line = s.slot.texts[k];
      if (line.empty()) continue;
      // A line starting with '#' opens a set, and the lines after it, up to the next one, are its
      // pictures.
      if (line[0] == '#') {
        set = line;
        continue;
      }
      const std::string name = ParseDefinitionLine(line).name;
      // The lookup gets no sets, so a set's member must be a real picture entry.
      if (set.empty() || name.empty() || PictureEntryExists(archives_, name, {}, {})) continue;
      Add(s, k < s.textLines.size() ? s.textLines[k] : -1, "picture",
          std::string(what) + " " + Cp932ToUtf8(set) + ": picture " + Cp932ToUtf8(name) +
              ": no picture archive holds it");
    }
  }

  // The commands of a message line: a tag without its "]" is shown to the player as text, a
  // word the typing does not know does nothing, and the names of the known ones must exist.
  void CheckTextTags(const Script& s, const Record& r, const std::string& text) {
    for (const TextTag& tag : TextTags(text)) {
      const std::string shown = Cp932ToUtf8(tag.text);
      if (!tag.closed) {
        Add(s, r.line, "text-tag",
            "tag " + shown + " has no closing ]: the player sees it as text and it does nothing");
        continue;
      }
      // Empty commands, "~" ruby and "=" are passed over without a check.
      if (tag.command.empty() || tag.command[0] == '~' || tag.command[0] == '=') continue;
      const std::string upper = UpperCaseCp932(tag.command);
      // The word is what comes before the first space and the argument everything after it, both
      // upper-cased: "[se door]" gives "SE" and "DOOR".
      const size_t blank = upper.find(' ');
      const std::string word = upper.substr(0, blank);
      const std::string argument = blank == std::string::npos ? "" : upper.substr(blank + 1);
      if (word == "CV") {
        Voice(s, r, argument);
      } else if (word == "SE") {
        Effect(s, r, argument, false);
      } else if (word == "BG") {
        Picture(s, r, argument, "background");
      } else if (word == "FACE") {
        Picture(s, r, argument, "face");
      } else if (word != "U" && word != "SEOFF" && word != "ATONCE" && word != "W" && word != "S") {
        Add(s, r.line, "text-tag",
            "tag " + shown +
                " does nothing: the tags are [CV name], [SE name], [SEOFF], [BG name], "
                "[FACE name], [W ms], [S frames], [U], [ATONCE], [=] and [~ruby]");
      }
    }
  }

  // "script[:label]" of JMP, CHAIN and CALL; "label" of GO (in the script itself).
  void Target(const Script& s, const Record& r, const std::string& target, bool sameScript) {
    std::string scriptName = s.name, label = target;
    if (!sameScript) {
      // Only the first colon splits: "INTRO:A" is script INTRO, label A. Without a colon the whole
      // target is the script, only its existence is checked, and nothing is marked reached.
      const size_t colon = target.find(':');
      scriptName = UpperCaseCp932(target.substr(0, colon));
      label = colon == std::string::npos ? std::string() : target.substr(colon + 1);
    }
    const Script* to = FindScript(scriptName);
    if (to == nullptr) {
      Add(s, r.line, "script", "jump to script " + Cp932ToUtf8(scriptName) + ": no such script");
      return;
    }
    if (label.empty()) return;
    if (FindLabel(to->slot, label) < 0) {
      Add(s, r.line, "label",
          "jump to label " + Cp932ToUtf8(label) + ": script " + Cp932ToUtf8(to->name) +
              " has no such label");
      return;
    }
    // The label is stored upper-cased to match the lookups in CheckUnreachedLabels.
    reached_.insert({to->name, UpperCaseCp932(label)});
  }

  // The map's section of "_MAP" (matched as the engine matches it: the exact line ":" + the
  // upper-cased name), its two pictures, and a line for each case of the block.
  void ClickMap(const Script& s, const Record& r, const std::string& name, int cases) {
    const std::string header = ":" + UpperCaseCp932(name);
    // The match is exact, so a header with trailing blanks is not found.
    const auto found = std::find(clickMapLines_.begin(), clickMapLines_.end(), header);
    if (found == clickMapLines_.end()) {
      Add(s, r.line, "click-map",
          "click map " + Cp932ToUtf8(name) + ": the _MAP script has no section " +
              Cp932ToUtf8(header));
      return;
    }
    // This test comes after the section was found, so clickMapLines_ has a first line.
    if (clickMapLines_.front() != "#RULE_MAP_OLD") {
      Add(s, r.line, "click-map",
          "click map " + Cp932ToUtf8(name) +
              ": the _MAP script does not begin with #RULE_MAP_OLD, so no region is clickable");
      return;
    }
    int caseLines = 0;
    // The section runs up to the next line starting with ':', and blank lines in it count as case
    // lines.
    for (auto it = found + 1; it != clickMapLines_.end() && (it->empty() || (*it)[0] != ':');
         ++it) {
      const size_t start = it->find_first_not_of(" \t");
      const std::string line = start == std::string::npos ? std::string() : it->substr(start);
      // A "GRA:" line names up to two comma-separated pictures and is not a case:
      // "GRA:MAP1,MAP1ON" checks MAP1 and MAP1ON.
      if (line.rfind("GRA:", 0) == 0) {
        size_t at = 4;
        for (int field = 0; field < 2 && at <= line.size(); ++field) {
          const size_t comma = line.find(',', at);
          const std::string picture =
              line.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
          Picture(s, r, picture, "click-map picture");
          if (comma == std::string::npos) break;
          at = comma + 1;
        }
        continue;
      }
      ++caseLines;
    }
    // For example, 4 cases with 3 region lines leaves the fourth case unpickable.
    if (caseLines < cases) {
      Add(s, r.line, "click-map",
          "click map " + Cp932ToUtf8(name) + ": " + std::to_string(caseLines) +
              " region lines for " + std::to_string(cases) +
              " cases; the cases past them can never be picked");
    }
  }

  void PageText(const Script& s, const Record& r, const std::string& text) {
    CheckTextTags(s, r, text);
    for (const std::string& name : LeftDefinitionNames(text)) {
      Add(s, r.line, "definition",
          Cp932ToUtf8(name) + " is not defined: the player sees it as written");
    }
    // entries[19] characters per line are doubled into half-width cells. Both values are at least
    // 1, so the division below always has a divisor.
    const int perLine = 2 * std::max(config_.entries[19], 1);
    const int lines = std::max(config_.entries[20], 1);
    // One character of room for the punctuation the typing lets hang past the line's end.
    const int cells = std::max(TextCells(text) - 2, 1);
    pageRows_ += (cells + perLine - 1) / perLine;
    // Reported once per page, at the text that first overflows it.
    if (pageRows_ > lines && !pageReported_) {
      pageReported_ = true;
      Add(s, r.line, "text-length",
          "the page needs " + std::to_string(pageRows_) + " lines; the message window has " +
              std::to_string(lines) + " of " + std::to_string(perLine / 2) + " characters");
    }
  }

  void CheckScript(const Script& s) {
    const std::vector<Record> records = ReadRecords(s.slot.code);
    // Page state starts fresh for each script.
    pageRows_ = 0;
    pageReported_ = false;
    // Missing operands read as empty text or 0, so a short record checks nothing.
    auto text = [&](const Record& r, size_t k) -> const std::string& {
      static const std::string kNone;
      return k < r.operands.size() ? Text(s, r.operands[k].value) : kNone;
    };
    auto number = [&](const Record& r, size_t k) {
      return k < r.operands.size() ? r.operands[k].value : 0;
    };
    for (const Record& r : records) {
      switch (r.opcode) {
        case kOpBg:
        case kOpBgKeep:
          Picture(s, r, text(r, 1), "background");
          break;
        case kOpSpr:
          // Every list operand's items are checked as sprite texts; non-list operands have empty
          // lists.
          for (const Operand& o : r.operands) {
            for (int index : o.list) Picture(s, r, Text(s, index), "sprite");
          }
          break;
        case kOpOvr: {
          const std::string& name = text(r, 1);
          // OVR with "OFF", in any case, names no picture.
          if (UpperCaseCp932(name) != "OFF") Picture(s, r, name, "overlay");
          break;
        }
        case kOpFace:
          Picture(s, r, text(r, 1), "face");
          break;
        case kOpObjSet:
        case kOpChar:
          Picture(s, r, text(r, 1), r.opcode == kOpChar ? "sprite" : "object");
          break;
        case kOpScroll:
          Picture(s, r, text(r, 0), "scrolled picture");
          break;
        case kOpChgTw:
          Picture(s, r, text(r, 0), "window frame");
          break;
        case kOpMask:
          Picture(s, r, text(r, 0), "rule picture");
          break;
        case kOpMFade:
          Picture(s, r, text(r, 1), "rule picture");
          break;
        case kOpGraEntry:
          Picture(s, r, text(r, 0), "gallery picture");
          break;
        case kOpCv:
          Voice(s, r, text(r, 0));
          break;
        case kOpSe:
        case kOpSeLoop:
          Effect(s, r, text(r, 0), false);
          break;
        case kOpMulti:
          // This opcode's sound may come from a voice folder as well as an effect folder.
          Effect(s, r, text(r, 0), true);
          break;
        case kOpMusic:
          Music(s, r, number(r, 0));
          break;
        case kOpAnim:
          Movie(s, r, text(r, 0));
          break;
        case kOpJmp:
        case kOpCall:
          Target(s, r, text(r, 0), false);
          break;
        case kOpGo:
          Target(s, r, text(r, 0), true);
          break;
        case kOpClickMap: {
          // Operand 1's address list holds the cases plus one, so 4 addresses mean 3 cases. With
          // no list the count is 0, and only the section and its pictures are checked.
          const int cases = r.operands.size() > 1 && !r.operands[1].list.empty()
                                ? static_cast<int>(r.operands[1].list.size()) - 1
                                : 0;
          ClickMap(s, r, text(r, 0), cases);
          break;
        }
        case kOpLabel:
          // Keyed by the label's index, which CheckUnreachedLabels uses to give its finding a
          // line.
          labelLines_[{s.name, number(r, 0)}] = r.line;
          break;
        case kOpText:
          // Only message texts fill the page; name texts, in the next case, are checked for
          // definition names only.
          PageText(s, r, text(r, 0));
          break;
        case kOpNameText:
          for (const std::string& name : LeftDefinitionNames(text(r, 0))) {
            Add(s, r.line, "definition",
                Cp932ToUtf8(name) + " is not defined: the player sees it as written");
          }
          break;
        case kOpRemark: {
          // A line that begins with an unknown definition name is read as a remark: the
          // player never sees it. Data scripts ("_" names) hold such lines on purpose.
          const std::string& line = text(r, 0);
          if (s.name[0] != '_' && line.size() > 1 && line[0] == '#' &&
              line.find('\t') == std::string::npos) {
            const std::vector<std::string> names = LeftDefinitionNames(line);
            if (!names.empty() && line.rfind(names[0], 0) == 0) {
              Add(s, r.line, "definition",
                  Cp932ToUtf8(names[0]) +
                      " is not defined: the line is taken as a remark and never shown");
            }
          }
          break;
        }
        case kOpPageWait:
        case kOpCls:
          // A page wait or clear starts a new page, so the row count and the once-per-page report
          // reset.
          pageRows_ = 0;
          pageReported_ = false;
          break;
        default:
          break;
      }
    }
  }

  // Data scripts (the gallery's definitions, the map screens) name their targets as
  // "SCRIPT:LABEL" in their text lines: a label named there is reached.
  void MarkDataTargets() {
    // Every script's texts are scanned, not only data scripts: any colon with a non-empty word on
    // each side counts.
    for (const Script& data : scripts_) {
      for (const std::string& text : data.slot.texts) {
        for (size_t colon = text.find(':'); colon != std::string::npos;
             colon = text.find(':', colon + 1)) {
          // Words are bounded by commas, tabs or spaces: "SEL,INTRO:START" marks INTRO/START,
          // while "time: 10" has an empty label and marks nothing.
          size_t begin = text.find_last_of(",\t ", colon);
          begin = begin == std::string::npos ? 0 : begin + 1;
          size_t end = text.find_first_of(",\t ", colon + 1);
          if (end == std::string::npos) end = text.size();
          const std::string script = UpperCaseCp932(text.substr(begin, colon - begin));
          const std::string label = UpperCaseCp932(text.substr(colon + 1, end - colon - 1));
          // Marking only adds, so a stray colon can hide an unreached label but never causes a
          // finding.
          if (!script.empty() && !label.empty()) reached_.insert({script, label});
        }
      }
    }
  }

  void CheckUnreachedLabels() {
    for (const Script& s : scripts_) {
      for (size_t i = 0; i < s.slot.labelNames.size(); ++i) {
        const std::string label = UpperCaseCp932(s.slot.labelNames[i]);
        if (reached_.count({s.name, label})) continue;
        auto line = labelLines_.find({s.name, static_cast<int>(i)});
        out_->push_back(LintFinding{
            Cp932ToUtf8(s.name), line == labelLines_.end() ? 0 : line->second + 1,
            "unreached-label",
            "label " + Cp932ToUtf8(s.slot.labelNames[i]) + ": no jump, call or GO leads here"});
      }
    }
  }

  const GameConfig& config_;
  const ArchiveSet& archives_;
  std::vector<Script> scripts_;
  std::vector<LintFinding>* out_;
  // The text lines of _SPRSET, _BGSET and _MAP, empty when the script is absent.
  std::vector<std::string> spriteSets_, backgroundSets_, clickMapLines_;
  // Pairs of script and label, both upper-cased.
  std::set<std::pair<std::string, std::string>> reached_;
  // Maps a script and a label's index to that label's 0-based line.
  std::map<std::pair<std::string, int>, int> labelLines_;
  // Rows used on the current page. They reset per script and at each page wait or clear, and
  // pageReported_ with them.
  int pageRows_ = 0;
  bool pageReported_ = false;
};

// Every script of the game's script archives (a later archive's entry overrides an earlier
// one's, as the engine loads them), in archive order.
void ReadArchiveScripts(const ArchiveSet& archives, ErrorReporter& reporter,
                        std::vector<Script>* scripts, std::vector<LintFinding>* findings) {
  std::set<std::string> seen;
  for (const ArchiveIndex& archive : archives.scripts) {
    for (const std::string& name : archive.names) {
      // A name met again in a later archive is skipped; LoadScriptEntry gets the whole archive set
      // and resolves the entry itself.
      if (!seen.insert(name).second) continue;
      Script script;
      script.name = name;
      if (LoadScriptEntry(archives, name, script.slot, reporter) != 0) {
        findings->push_back(
            LintFinding{Cp932ToUtf8(name), 0, "script", "the compiled script cannot be loaded"});
        continue;
      }
      scripts->push_back(std::move(script));
    }
  }
}

// The scripts compiled in memory from a source directory; compile errors become findings.
bool CompileSourceScripts(const std::string& directory, const GameConfig& config,
                          std::vector<Script>* scripts, std::vector<LintFinding>* findings,
                          std::string* error) {
  ScriptList list;
  // Only a failure to list the sources is an error; every problem with a single script becomes a
  // finding and that script is left out.
  if (!MakeScriptList(directory, &list, error)) return false;
  ScriptDefinitions globals;
  std::string why;
  const bool haveGlobals = LoadGlobalDefinitions(list, &globals, &why);
  // Definition faults are filed under the script name "_DEF".
  if (!why.empty()) findings->push_back(LintFinding{"_DEF", 0, "compile", why});
  CompileOptions options;
  options.noPageWait = config.entries[91] != 0;
  options.globals = haveGlobals ? &globals : nullptr;
  ScriptCompiler compiler;
  for (size_t i = 0; i < list.names.size(); ++i) {
    // Findings use the UTF-8 name, while script.name stays upper-cased cp932 for lookups.
    const std::string name = Cp932ToUtf8(list.names[i]);
    std::vector<uint8_t> source;
    if (!ReadWholeFile(list.paths[i], &source, &why)) {
      findings->push_back(LintFinding{name, 0, "compile", why});
      continue;
    }
    CompileResult result = compiler.Compile(source.data(), source.size(), options);
    for (const CompileError& e : result.errors) {
      // Compiler lines are 0-based, and findings 1-based.
      findings->push_back(LintFinding{name, e.line + 1, "compile", Cp932ToUtf8(e.message)});
    }
    if (result.encoding == SourceEncoding::kUnreadable) continue;  // its error names the line
    Script script;
    script.name = UpperCaseCp932(list.names[i]);
    script.textLines = std::move(result.textLines);
    if (!result.ok ||
        !InstallScriptEntry(result.entry.data(), result.entry.size(), &script.slot, &why)) {
      findings->push_back(LintFinding{name, 0, "compile", "the script cannot be stored"});
      continue;
    }
    scripts->push_back(std::move(script));
  }
  return true;
}

}  // namespace

bool LintGame(const std::string& gameDirectory, const LintOptions& options,
              std::vector<LintFinding>* findings, std::string* error) {
  // The configuration file, found without regard to case, is what marks a game folder.
  const std::string configPath = FindFileNoCase(gameDirectory, kConfigFile);
  if (configPath.empty()) {
    *error = gameDirectory + ": no " + kConfigFile + " (not a game folder)";
    return false;
  }
  std::vector<uint8_t> bytes;
  GameConfig config;
  // Reads at most 1 MiB of configuration.
  if (!ReadWholeFile(configPath, &bytes, error, 1u << 20)) return false;
  if (!ParseGameConfig(bytes.data(), bytes.size(), &config, error)) {
    *error = configPath + ": " + *error;
    return false;
  }

  ErrorReporter reporter;
  reporter.echo = false;
  ArchiveSet archives;
  ArchivePaths paths;
  paths.gameDirectory = gameDirectory;
  paths.tempDirectory = "/tmp/";
  // OpenArchives' own problems are not returned here; a missing picture archive is noticed below
  // through its entry count.
  OpenArchives(archives, paths, reporter);
  if (archives.pictures[0].entryCount == 0) {
    findings->push_back(
        LintFinding{"", 0, "archive", "the picture archive kr_gra.kru is missing or empty"});
  }

  std::vector<Script> scripts;
  // With a source directory the scripts are compiled from source, so findings carry source lines;
  // otherwise they come from the compiled archive.
  if (!options.sourceDirectory.empty()) {
    if (!CompileSourceScripts(options.sourceDirectory, config, &scripts, findings, error)) {
      return false;
    }
  } else {
    if (archives.scripts[0].entryCount == 0) {
      *error = gameDirectory + ": the script archive kr_scr.kru is missing or empty";
      return false;
    }
    ReadArchiveScripts(archives, reporter, &scripts, findings);
  }
  if (std::none_of(scripts.begin(), scripts.end(),
                   [](const Script& s) { return s.name == UpperCaseCp932(kStartScriptName); })) {
    findings->push_back(LintFinding{"", 0, "script", "the game has no _start script"});
  }
  // The save/load and settings screens draw wholly from their own pictures: without one, the
  // screen opens blank or in part.
  const struct {
    const char* screen;
    std::vector<const char*> pictures;
  } kScreens[] = {
      {"the save/load screen",
       {"sys_sv1", "sys_sv2", "sys_sv_on", "sys_ld1", "sys_ld2", "sys_ld_on", "sys_sv3",
        "sys_sv4"}},
      {"the settings screen", {"sys_cfg1", "sys_cfg2", "sys_cfg3"}},
  };
  // Skipped without a picture archive, which already has its own finding.
  if (archives.pictures[0].entryCount != 0) {
    for (const auto& screen : kScreens) {
      std::string missing;
      for (const char* name : screen.pictures) {
        if (FindPictureEntry(archives, name).found) continue;
        // The missing names are joined with ", " into one finding per screen.
        missing += (missing.empty() ? "" : ", ") + std::string(name);
      }
      if (missing.empty()) continue;
      findings->push_back(
          LintFinding{"", 0, "picture",
                      std::string(screen.screen) + " has pictures no archive holds: " + missing});
    }
  }
  Linter(config, archives, std::move(scripts), findings).Run();
  // The stable sort keeps findings with the same script and line in the order they were added.
  // Game-wide findings have an empty script and sort first.
  std::stable_sort(findings->begin(), findings->end(),
                   [](const LintFinding& a, const LintFinding& b) {
                     return a.script != b.script ? a.script < b.script : a.line < b.line;
                   });
  return true;
}

std::string FormatLintFinding(const LintFinding& f) {
  if (f.script.empty()) return f.message;
  // The line goes back to 0-based for FormatScriptLine; a finding with no script is just its
  // message.
  return FormatScriptLine(f.script, f.line - 1) + ": " + f.message;
}

std::string LintFindingsToJson(const std::vector<LintFinding>& findings) {
  std::string out = "[";
  for (size_t i = 0; i < findings.size(); ++i) {
    const LintFinding& f = findings[i];
    // Each object goes on its own line, indented one space; an empty list gives "[]\n".
    out += i ? ",\n " : "\n ";
    out += "{\"script\": " + JsonString(f.script) + ", \"line\": " + std::to_string(f.line) +
           ", \"kind\": " + JsonString(f.kind) + ", \"message\": " + JsonString(f.message) + "}";
  }
  return out + (findings.empty() ? "]\n" : "\n]\n");
}

}  // namespace koru
