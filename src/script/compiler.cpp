#include "script/compiler.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

#include "debug/error_report.h"
#include "platform/text_encoding.h"
#include "script/command_table.h"
#include "script/expression_compiler.h"
#include "script/opcodes.h"
#include "script/script_slot.h"

namespace koru {
namespace {

// ---- Messages (kept as UTF-8 here, handed out in cp932) ----

enum MessageId {
  kMsgDuplicateLabel,
  kMsgTooManyLabels,
  kMsgNestTooDeep,
  kMsgBadBraces,
  kMsgCommandTooLong,
  kMsgSyntax,
  kMsgBadParameter,
  kMsgCodeTooLong,
  kMsgTooManyCases,
  kMsgBraceWithoutStatement,
  kMsgTooManyLines,
  kMsgTooManyTexts,
  kMsgNulByte,
  kMsgNotCp932,
  kMsgNotUtf8,
  kMsgNeitherEncoding,
  kMessageCount
};

constexpr const char* kMessagesUtf8[kMessageCount] = {
    "重複定義",
    "ラベル数が256超",
    "ブロックネストが10段を超えた。",
    "ブロック { } がおかしい。",
    "コマンドが長すぎる",
    "Syntax: ",
    "パラメータ不正",
    "コードが60000バイトを超えた",
    "ケースが20を超えた ",
    "ブロックの前にIF ELSE LOOP SELECT SWITCH CLICKMAPがない ",
    "行数が32767を超えた",
    "テキスト数が65535を超えた",
    "NUL文字は使えない",
    "cp932にない文字 ",
    "UTF-8として読めないバイト列",
    "UTF-8でもcp932でもないバイト ",
};

const std::string& Message(MessageId id) {
  static const std::array<std::string, kMessageCount> messages = [] {
    std::array<std::string, kMessageCount> cp932;
    for (int i = 0; i < kMessageCount; ++i) Utf8ToCp932(kMessagesUtf8[i], &cp932[i]);
    return cp932;
  }();
  return messages[id];
}

// ---- cp932 text helpers ----

constexpr std::string_view kBlackCircle = "\x81\x9C";      // "●", read as "<" at a line's start
constexpr std::string_view kFullWidthYen = "\x81\x8F";     // "￥", ends a line without a wait
constexpr std::string_view kFullWidthDollar = "\x81\x90";  // "＄" of "＄０".."＄３"

bool IsLead(char c) { return IsCp932LeadByte(static_cast<unsigned char>(c)); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Upper-cases ASCII letters, leaving the second byte of a double-byte character alone.
void UpperInto(std::string_view in, std::string* out) {
  out->resize(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    (*out)[i] = Upper(c);
    if (IsLead(c) && i + 1 < in.size()) {
      (*out)[i + 1] = in[i + 1];
      ++i;
    }
  }
}

// Offset of the last character of `s` (two bytes back when it is a double-byte character).
size_t LastCharacter(std::string_view s) {
  size_t i = 0, last = 0;
  while (i < s.size()) {
    last = i;
    i += IsLead(s[i]) && i + 1 < s.size() ? 2 : 1;
  }
  return last;
}

// The first occurrence of `needle` that starts on a character boundary of `s`.
size_t FindCharacter(std::string_view s, std::string_view needle, size_t from = 0) {
  size_t hit = s.find(needle, from);
  if (hit == std::string_view::npos) return hit;
  size_t i = 0;
  while (i < s.size()) {
    if (i >= from && s.compare(i, needle.size(), needle) == 0) return i;
    i += IsLead(s[i]) && i + 1 < s.size() ? 2 : 1;
  }
  return std::string_view::npos;
}

// Cuts `s` at the first ";;" and the first "//" found at or after `from` (neither byte can be
// the second byte of a double-byte character, so a plain search is exact). In script lines the
// "//" of an address ("http://") starts no remark, or WEB could never be given a URL; the
// lines of data sections are cut wherever "//" stands.
std::string_view CutRemarks(std::string_view s, size_t from, bool keepAddresses = true) {
  size_t end = s.size();
  if (from < s.size()) {
    end = std::min(end, s.find(";;", from));
    size_t slash = s.find("//", from);
    while (keepAddresses && slash != std::string_view::npos && slash > 0 && s[slash - 1] == ':') {
      slash = s.find("//", slash + 2);
    }
    end = std::min(end, slash);
  }
  return s.substr(0, std::min(end, s.size()));
}

void SkipBlanksAndTabs(std::string_view* s) {
  size_t i = 0;
  while (i < s->size() && ((*s)[i] == ' ' || (*s)[i] == '\t')) ++i;
  s->remove_prefix(i);
}

// A decimal argument field: leading blanks and tabs, an optional "-", an optional "$" that
// changes nothing, then digits up to the first other character. Arithmetic wraps at 32 bits.
int32_t ParseNumber(std::string_view field) {
  SkipBlanksAndTabs(&field);
  bool negative = false;
  size_t i = 0;
  if (i < field.size() && field[i] == '-') negative = true, ++i;
  if (i < field.size() && field[i] == '$') ++i;
  uint32_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(field[i] - '0');
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

uint8_t TransitionCode(int32_t v) {
  if (v <= 128) return static_cast<uint8_t>(v);
  if (v <= 12899) return static_cast<uint8_t>(v / 100 + 127);
  return 255;
}

// ---- Source reading ----

// The length of the UTF-8 sequence that starts at `i`, or 0 when none does (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate, a code past U+10FFFF).
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  const size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                   : c >= 0xE0 && c <= 0xEF ? 3
                   : c >= 0xF0 && c <= 0xF4 ? 4
                                            : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  const auto second = static_cast<unsigned char>(s[i + 1]);
  if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
      (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F)) {
    return 0;
  }
  return n;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0, n = 0; i < s.size(); i += n) {
    if ((n = Utf8SequenceLength(s, i)) == 0) return false;
  }
  return true;
}

// Converts one UTF-8 line character by character, so that every character cp932 cannot hold
// is named in an error of the line.
std::string ConvertLineByCharacter(std::string_view line, int index,
                                   std::vector<CompileError>* errors) {
  std::string out, piece;
  bool reportedBadBytes = false;
  size_t i = 0;
  while (i < line.size()) {
    unsigned char c = line[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t n = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    std::string_view sequence = line.substr(i, n);
    if (n == 1 || sequence.size() < n || !IsValidUtf8(sequence)) {
      if (!reportedBadBytes) errors->push_back({index, Message(kMsgNotUtf8)});
      reportedBadBytes = true;
      out += '?';
      ++i;
      continue;
    }
    if (Utf8ToCp932(std::string(sequence), &piece)) {
      out += piece;
    } else {
      uint32_t code = c & (0xFF >> (n + 1));
      for (size_t k = 1; k < n; ++k) code = code << 6 | (sequence[k] & 0x3F);
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", code);
      errors->push_back({index, Message(kMsgNotCp932) + name});
      out += '?';
    }
    i += n;
  }
  return out;
}

void SplitLines(std::string_view text, std::vector<std::string>* lines) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines->emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines->emplace_back(text.substr(start));
}

// ---- The compiler state ----

constexpr int kMaxDepth = 9;   // nine nested braces; the tenth is refused
constexpr int kMaxCases = 20;  // the interpreter's choice tables hold 20 per block
constexpr int kMaxLineIndex = 32767;
constexpr size_t kMaxTexts = 65535;

enum class RuleHeader { kNone, kStored, kNotStored };

RuleHeader RuleHeaderOf(std::string_view line) {
  if (line == "#RULE_SPR" || line == "#RULE_BG") return RuleHeader::kNotStored;
  if (line == "#RULE_MAP_OLD" || line == "#RULE_ETC" || line == "#RULE_VIEWER") {
    return RuleHeader::kStored;
  }
  return RuleHeader::kNone;
}

}  // namespace

struct CompilerState {
  const CompileOptions* options = nullptr;
  std::vector<CompileError>* errors = nullptr;
  const std::vector<std::string>* lines = nullptr;
  int lineTotal = 0;

  std::vector<uint8_t> code;
  std::vector<std::string> texts;
  std::vector<int> textLines;                      // the source line of each text
  std::unordered_map<std::string, int> textIndex;  // upper-cased text -> first entry
  std::vector<std::string> labelNames;
  std::vector<std::string> labelKeys;  // upper-cased, for lookups
  std::vector<uint16_t> labelAddresses;
  ScriptDefinitions locals;

  int depth = 0;
  std::array<int, kMaxDepth + 1> blockKind{};
  std::array<int, kMaxDepth + 1> bodyStart{};
  std::array<int, kMaxDepth + 1> loopRecord{};
  struct PendingCase {
    int line;
    size_t offset;
  };
  std::vector<PendingCase> pendingCases;
  int pageWait = 0;
  size_t autoWaitRecord = 0;
  int lineIndex = 0;
  size_t recordStart = 0;
  bool awaitingBlock = false;  // the last record was a statement that a block may follow
  bool lineIndexOverflow = false;
  bool ruleSection = false;

  // Scratch strings, kept to save allocations from line to line.
  std::string work, line, command, upper, key;
  std::vector<std::string> expressionErrors;
  std::vector<std::string_view> fields;
  std::vector<char> lineClass;  // filled by the first case statement of a compile

  void Reset(const CompileOptions& opts, std::vector<CompileError>* errs,
             const std::vector<std::string>* source, bool appendEnd) {
    options = &opts;
    errors = errs;
    lines = source;
    lineTotal = static_cast<int>(source->size()) + (appendEnd ? 1 : 0);
    code.clear();
    texts.clear();
    textLines.clear();
    textIndex.clear();
    labelNames.clear();
    labelKeys.clear();
    labelAddresses.clear();
    locals.names.clear();
    locals.values.clear();
    depth = 0;
    blockKind.fill(0);
    bodyStart.fill(0);
    loopRecord.fill(0);
    pendingCases.clear();
    lineClass.clear();
    pageWait = 0;
    autoWaitRecord = 0;
    lineIndex = 0;
    recordStart = 0;
    awaitingBlock = false;
    lineIndexOverflow = false;
    ruleSection = false;
  }

  const std::string& LineAt(int index) const {
    static const std::string kEndLine = "@end";
    return index < static_cast<int>(lines->size()) ? (*lines)[index] : kEndLine;
  }

  void Error(std::string message) { errors->push_back({lineIndex, std::move(message)}); }
  void Error(MessageId id, std::string_view detail = {}) {
    Error(Message(id) + std::string(detail));
  }

  // ---- Records ----

  void PutU8(int v) { code.push_back(static_cast<uint8_t>(v)); }
  void PutU16(int v) {
    code.push_back(static_cast<uint8_t>(v));
    code.push_back(static_cast<uint8_t>(v >> 8));
  }
  void PatchU16(size_t at, size_t v) {
    code[at] = static_cast<uint8_t>(v);
    code[at + 1] = static_cast<uint8_t>(v >> 8);
  }

  void BeginRecord() {
    if (lineIndex > kMaxLineIndex && !lineIndexOverflow) {
      lineIndexOverflow = true;
      Error(kMsgTooManyLines);
    }
    recordStart = code.size();
    PutU16(lineIndex);
    PutU8(0);
  }

  // Throws away what the record holds and makes it a NOP: a line the compiler refused.
  void RejectRecord() {
    code.resize(recordStart + 3);
    PutU8(kOpNop);
  }

  void EndRecord() {
    size_t payload = code.size() - recordStart - 3;
    if (payload > kMaxRecordPayload) {
      Error(kMsgCommandTooLong);
      RejectRecord();
      payload = 1;
    }
    code[recordStart + 2] = static_cast<uint8_t>(payload);
    const uint8_t op = code[recordStart + 3];
    awaitingBlock = op == kOpIf || op == kOpElse || op == kOpLoop || op == kOpSelect ||
                    op == kOpSwitch || op == kOpClickMap;
  }

  // ---- Text table ----

  int AddText(std::string_view text) {
    const int index = static_cast<int>(texts.size());
    texts.emplace_back(text);
    textLines.push_back(lineIndex);
    UpperInto(text, &key);
    textIndex.try_emplace(key, index);
    return index;
  }

  // Message texts, remarks, cases, speaker names and most picture names share an entry with
  // an equal text already in the table, letter case aside.
  int ReuseText(std::string_view text) {
    UpperInto(text, &key);
    auto it = textIndex.find(key);
    if (it != textIndex.end()) return it->second;
    return AddText(text);
  }

  void PutText(int index) { PutU16(index); }

  // ---- Lines ----

  void Substitute(const ScriptDefinitions& definitions) {
    for (size_t d = 0; d < definitions.names.size(); ++d) {
      const std::string& name = definitions.names[d];
      if (name.empty()) continue;
      size_t at = FindCharacter(work, name);
      if (at != std::string::npos) work.replace(at, name.size(), definitions.values[d]);
    }
  }

  void AppendRuleLine(const std::string& raw) {
    if (raw.empty() || raw[0] == ';') return;
    line.clear();
    for (char c : raw) {
      if (c != '\t') line += c;
    }
    UpperInto(line, &upper);
    std::string_view kept = CutRemarks(upper, 0, false);
    if (!kept.empty()) {
      texts.emplace_back(kept);
      textLines.push_back(lineIndex);
    }
  }

  void CompileLine(int index) {
    lineIndex = index;
    const std::string& raw = LineAt(index);
    const RuleHeader header = RuleHeaderOf(raw);
    if (header != RuleHeader::kNone) {
      ruleSection = true;
      if (header == RuleHeader::kStored) {
        texts.push_back(raw);
        textLines.push_back(lineIndex);
      }
      return;
    }
    if (ruleSection) {
      AppendRuleLine(raw);
      return;
    }

    work = raw;
    if (options->globals) Substitute(*options->globals);
    Substitute(locals);

    if (pageWait == 1) {
      autoWaitRecord = code.size();
      BeginRecord();
      PutU8(options->noPageWait ? kOpNop : kOpPageWait);
      EndRecord();
      pageWait = 2;
    }

    for (size_t i = 0; i < pendingCases.size();) {
      if (pendingCases[i].line == index) {
        PatchU16(pendingCases[i].offset, code.size());
        pendingCases[i] = pendingCases.back();
        pendingCases.pop_back();
      } else {
        ++i;
      }
    }

    std::string_view text = work;
    size_t skip = 0;
    while (skip < text.size() && text[skip] == ' ') ++skip;
    while (skip < text.size() && text[skip] == '\t') ++skip;
    text.remove_prefix(skip);
    if (text.starts_with("//")) text = {};

    BeginRecord();
    if (!text.empty()) {
      text = CutRemarks(text, 1);
      if (text.starts_with(kBlackCircle)) {
        line = "<";
        line.append(text.substr(kBlackCircle.size()));
      } else {
        line.assign(text);
      }
    } else {
      line.clear();
    }
    if (line.empty()) {
      PutU8(kOpBlank);
    } else {
      CompileStatement(index);
    }
    EndRecord();
    if (pageWait == 2) pageWait = 0;
  }

  void CompileStatement(int index) {
    // `line` stays as it is until the next line; the statement's parts are views of it.
    const std::string_view statement = line;
    const std::string_view rest = statement.substr(1);
    switch (statement[0]) {
      case '!':
        PutU8(kOpAssign);
        CompileExpressionHere(rest);
        return;
      case '#': {
        PutU8(kOpRemark);
        PutText(AddText(statement));
        size_t tab = statement.find('\t');
        if (tab != std::string_view::npos) {
          locals.names.emplace_back(statement.substr(0, tab));
          locals.values.emplace_back(statement.substr(tab + 1));
        }
        return;
      }
      case '@':
      case '*': {
        UpperInto(statement, &upper);
        const std::string_view word = std::string_view(upper).substr(1);
        if (word.starts_with("SELECT")) {
          CompileCaseStatement(kOpSelect, statement, index);
        } else if (word.starts_with("SWITCH")) {
          CompileCaseStatement(kOpSwitch, statement, index);
        } else if (word.starts_with("CLICKMAP")) {
          CompileCaseStatement(kOpClickMap, statement, index);
        } else {
          CompileCommand(statement);
        }
        return;
      }
      case ';':
      case '/':
        PutU8(kOpRemark);
        PutText(ReuseText(statement));
        return;
      case ':':
        CompileLabel(rest);
        return;
      case '<':
        CompileCase(rest);
        return;
      case '=':
        PutU8(kOpClickWait);
        return;
      case '>':
        CompileName(rest);
        return;
      case '\\':
        PutU8(kOpPageWait);
        return;
      case '{':
        OpenBlock(statement);
        return;
      case '}':
        CloseBlock(statement);
        return;
      default:
        CompileText(statement);
        return;
    }
  }

  void CompileExpressionHere(std::string_view text) {
    expressionErrors.clear();
    CompileExpression(text, &code, &expressionErrors);
    for (std::string& message : expressionErrors) Error(std::move(message));
  }

  void CompileText(std::string_view text) {
    // A line ending in a single-byte "\" (not the second byte of a kanji such as 表) or in
    // "￥" continues on the next line of the same page: the mark goes, and no wait follows.
    const size_t last = LastCharacter(text);
    std::string_view tail = text.substr(last);
    if (tail == "\\" || tail == kFullWidthYen) {
      text = text.substr(0, last);
    } else {
      pageWait = 1;
    }
    PutU8(kOpText);
    PutText(ReuseText(text));
  }

  void CompileLabel(std::string_view name) {
    UpperInto(name, &key);
    for (const std::string& existing : labelKeys) {
      if (existing == key) {
        Error(kMsgDuplicateLabel, name);  // the earlier label keeps its address
        RejectRecord();
        return;
      }
    }
    if (labelKeys.size() >= kScriptLabelCapacity) {
      Error(kMsgTooManyLabels, name);
      RejectRecord();
      return;
    }
    PutU8(kOpLabel);
    PutU8(static_cast<int>(labelNames.size()));
    labelKeys.push_back(key);
    labelNames.emplace_back(name);
    // The label stands for the record that follows its own.
    labelAddresses.push_back(static_cast<uint16_t>(code.size()));
  }

  void CompileCase(std::string_view rest) {
    PutU8(kOpCase);
    if (rest.starts_with("(")) {
      size_t close = rest.find(')');
      std::string_view condition =
          close == std::string_view::npos ? rest.substr(1) : rest.substr(1, close - 1);
      std::string_view text =
          close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
      PutText(text.empty() ? -1 : ReuseText(text));
      CompileExpressionHere(condition);
    } else {
      PutText(rest.empty() ? -1 : ReuseText(rest));
      code.insert(code.end(), std::begin(kAlwaysTrueCondition), std::end(kAlwaysTrueCondition));
    }
  }

  void CompileName(std::string_view rest) {
    int preset = -1;
    if (rest.size() == 2 && rest[0] == '$' && rest[1] >= '0' && rest[1] <= '3') {
      preset = rest[1] - '0';
    } else if (rest.size() == 4 && rest.starts_with(kFullWidthDollar) && rest[2] == '\x82' &&
               rest[3] >= '\x4F' && rest[3] <= '\x52') {
      preset = rest[3] - '\x4F';  // "０".."３" are 0x82 0x4F..0x52
    }
    if (preset >= 0) {
      PutU8(kOpNamePreset);
      PutU8(preset);
    } else {
      PutU8(kOpNameText);
      PutText(ReuseText(rest));
    }
  }

  void OpenBlock(std::string_view statement) {
    if (depth >= kMaxDepth) {
      Error(kMsgNestTooDeep, statement);
      RejectRecord();
      return;
    }
    // The interpreter passes over a block only when the record right before its brace decided
    // so; a brace after anything else would always run, whatever the author meant.
    if (!awaitingBlock) Error(kMsgBraceWithoutStatement, statement);
    PutU8(kOpBlockOpen);
    PutU8(blockKind[depth]);
    PutU16(0);  // the end address, filled by the matching closing brace
    bodyStart[depth] = static_cast<int>(code.size());
    ++depth;
  }

  void CloseBlock(std::string_view statement) {
    if (depth <= 0) {
      Error(kMsgBadBraces, statement);
      RejectRecord();
      return;
    }
    --depth;
    const int kind = blockKind[depth];
    PutU8(kOpBlockClose);
    PutU8(kind);
    PutU16(kind == kBlockLoop ? loopRecord[depth] : bodyStart[depth]);
    PatchU16(bodyStart[depth] - 2, code.size());
  }

  // A value reference: empty is none, a digit starts a constant, a bank letter starts a
  // variable (no range test), anything else is none. Leading blanks are passed over.
  int ValueRef(std::string_view field) {
    SkipBlanksAndTabs(&field);
    if (field.empty()) return kRefNone;
    const char c = field[0];
    if (c >= '0' && c <= '9') {
      int32_t n = ParseNumber(field);
      if (n < 0 || n > 9999) {
        Error(Message(kMsgBadParameter) + " " + std::string(field));
        return kRefNone;
      }
      return kRefConstBase + n;
    }
    static constexpr std::pair<char, int> kBanks[] = {{'B', kAddrB}, {'D', kAddrD}, {'E', kAddrE},
                                                      {'F', kAddrF}, {'G', kAddrG}, {'L', kAddrL},
                                                      {'R', kAddrR}, {'S', kAddrS}, {'V', kAddrV}};
    for (auto [letter, base] : kBanks) {
      if (c != letter) continue;
      int64_t address = int64_t{base} + ParseNumber(field.substr(1));
      if (address < 0 || address >= kRefNone) {
        Error(Message(kMsgBadParameter) + " " + std::string(field));
        return kRefNone;
      }
      return static_cast<int>(address);
    }
    return kRefNone;
  }

  void CompileCaseStatement(Opcode op, std::string_view statement, int index) {
    blockKind[depth] = kBlockCase;
    PutU8(op);
    if (op == kOpSelect) {
      // A SELECT right after a message line shows its choices over that message: the page wait
      // written in front of it is dropped.
      if (pageWait == 2) {
        code[autoWaitRecord + 3] = kOpNop;
        pageWait = 0;
      }
      UpperInto(statement.size() > 8 ? statement.substr(8) : std::string_view(), &upper);
      PutU16(ValueRef(upper));
    } else if (op == kOpClickMap) {
      UpperInto(statement.size() > 10 ? statement.substr(10) : std::string_view(), &upper);
      PutText(AddText(upper));
    }
    const size_t countAt = code.size();
    PutU8(0);
    // The case table is laid out from the source lines as they stand: tabs ignored, blanks
    // kept, so only a "<" (or "●") at the very start of a line one level down is a case.
    ClassifyLines();
    int level = 0, cases = 0, end = -1;
    for (int j = index + 1; j < lineTotal; ++j) {
      const char c = lineClass[j];
      if (c == '{') {
        ++level;
      } else if (c == '}') {
        if (--level <= 0) {
          end = j;
          break;
        }
      } else if (c == '<' && level == 1) {
        if (++cases <= kMaxCases) {
          pendingCases.push_back({j, code.size()});
          PutU16(0);
        }
      }
    }
    if (cases > kMaxCases) Error(kMsgTooManyCases, statement);
    code[countAt] = static_cast<uint8_t>(std::min(cases, kMaxCases));
    if (end < 0) Error(kMsgBadBraces, statement);  // no block closes the statement
    pendingCases.push_back({end, code.size()});
    PutU16(0);
  }

  // What the case scan needs of each source line, worked out once per compile: its first
  // character once tabs are gone, "{", "}" or "<" (for "<" and "●"), else 0.
  void ClassifyLines() {
    if (!lineClass.empty()) return;
    lineClass.assign(lineTotal, 0);
    for (int j = 0; j < lineTotal; ++j) {
      std::string_view s = LineAt(j);
      size_t first = s.find_first_not_of('\t');
      if (first == std::string_view::npos) continue;
      s.remove_prefix(first);
      if (s[0] == '{' || s[0] == '}' || s[0] == '<') lineClass[j] = s[0];
      if (s.starts_with(kBlackCircle)) lineClass[j] = '<';
    }
  }

  // ---- Commands ----

  void SplitFields(std::string_view argument) {
    fields.clear();
    size_t start = 0;
    for (size_t i = 0; i < argument.size(); ++i) {
      if (argument[i] == ',' || argument[i] == ':') {
        fields.push_back(argument.substr(start, i - start));
        start = i + 1;
      }
    }
    fields.push_back(argument.substr(start));
  }

  std::string_view Field(int n) const {
    return n >= 0 && n < static_cast<int>(fields.size()) ? fields[n] : std::string_view();
  }

  void CompileCommand(std::string_view commandLine) {
    // A one-line IF compiles its statement into a record of its own; a chain of them is walked
    // here rather than by recursion.
    std::string tail, current;
    if (!CompileOneCommand(commandLine, &tail)) return;
    do {
      EndRecord();
      BeginRecord();
      current.swap(tail);
      tail.clear();
    } while (CompileOneCommand(current, &tail));
  }

  // Compiles one command into the current record. Returns true when an IF carries a one-line
  // statement, with that statement's text in `tail` ("@" command, or "!" assignment).
  bool CompileOneCommand(std::string_view commandLine, std::string* tail) {
    command.clear();
    for (char c : commandLine.substr(std::min<size_t>(1, commandLine.size()))) {
      if (c != '\t') command += c;
    }
    command.resize(CutRemarks(command, 0).size());
    UpperInto(command, &upper);
    const CommandDef* def = MatchCommand(upper);
    if (!def) {
      Error(Message(kMsgSyntax) + upper);
      PutU8(kOpBadCommand);
      PutText(AddText(commandLine));
      return false;
    }
    size_t start = def->keyword.size();
    while (start < upper.size() && upper[start] == ' ') ++start;
    // Views of the scratch strings: nothing below changes `upper` or `command`.
    const std::string_view argUpper = std::string_view(upper).substr(start);
    const std::string_view argRaw = std::string_view(command).substr(start);
    SplitFields(argUpper);

    PutU8(def->opcode);
    for (int k = 0; k < def->operandCount; ++k) {
      const OperandRule& operand = def->operands[k];
      std::string_view field = Field(operand.field);
      switch (operand.rule) {
        case ArgumentRule::kU8:
          PutU8(field.empty() ? operand.fallback : ParseNumber(field));
          break;
        case ArgumentRule::kU8NegativeAll: {
          int32_t n = ParseNumber(field);
          PutU8(n < 0 ? 255 : n);
          break;
        }
        case ArgumentRule::kI16:
          PutU16(field.empty() ? operand.fallback : ParseNumber(field));
          break;
        case ArgumentRule::kConstant:
          PutU8(operand.fallback);
          break;
        case ArgumentRule::kTransition:
          PutU8(TransitionCode(field.empty() ? operand.fallback : ParseNumber(field)));
          break;
        case ArgumentRule::kTextNew:
          PutText(AddText(field));
          break;
        case ArgumentRule::kTextReuse:
          PutText(ReuseText(field));
          break;
        case ArgumentRule::kTextReuseOrNone:
          PutText(field.empty() ? -1 : ReuseText(field));
          break;
        case ArgumentRule::kTextRequired:
          if (field.empty()) {
            Error(kMsgBadParameter);
            RejectRecord();
            return false;
          }
          PutText(AddText(field));
          break;
        case ArgumentRule::kTextOffOrNone:
          PutText(field.empty() || field == "OFF" ? -1 : ReuseText(field));
          break;
        case ArgumentRule::kWholeTextNew:
          PutText(AddText(argUpper));
          break;
        case ArgumentRule::kWholeTextKeepCase:
          PutText(argRaw.empty() ? -1 : ReuseText(argRaw));
          break;
        case ArgumentRule::kSprites:
          CompileSprites();
          break;
        case ArgumentRule::kBring:
          CompileBring();
          break;
        case ArgumentRule::kWatch:
          if (!CompileWatch()) {
            RejectRecord();
            return false;
          }
          break;
        case ArgumentRule::kRefList: {
          const int count = std::clamp(static_cast<int>(fields.size()), 3, 6);
          PutU8(count);
          for (int i = 0; i < count; ++i) PutU16(ValueRef(Field(i)));
          break;
        }
        case ArgumentRule::kCondition:
          blockKind[depth] = kBlockIf;
          CompileExpressionHere(argUpper);
          return OneLineStatement(argRaw, tail);
        case ArgumentRule::kLoopCondition:
          blockKind[depth] = kBlockLoop;
          loopRecord[depth] = static_cast<int>(recordStart);
          if (argUpper.empty()) {
            code.insert(code.end(), std::begin(kAlwaysTrueCondition),
                        std::end(kAlwaysTrueCondition));
          } else {
            CompileExpressionHere(argUpper);
          }
          break;
        case ArgumentRule::kUntil:
          PutU8(Field(0) == "CV" ? 1 : Field(0) == "SE" ? 2 : 0);
          break;
      }
    }
    if (def->opcode == kOpElse) blockKind[depth] = kBlockIf;
    return false;
  }

  // After an IF's condition: "@" starts a command, else "!" an assignment, each compiled into
  // a record of its own with the same line index.
  bool OneLineStatement(std::string_view argument, std::string* tail) {
    size_t at = FindCharacter(argument, "@");
    if (at != std::string_view::npos) {
      *tail = argument.substr(at);
      return true;
    }
    size_t bang = FindCharacter(argument, "!");
    if (bang == std::string_view::npos) return false;
    EndRecord();
    BeginRecord();
    PutU8(kOpAssign);
    CompileExpressionHere(argument.substr(bang + 1));
    return false;
  }

  // SPR: a field beginning with a digit sets the transition code (the last one wins); every
  // other field, empty ones too, is one sprite name. At most five fields are read.
  void CompileSprites() {
    int32_t tc = 1;
    std::array<std::string_view, 5> names;
    int count = 0;
    const int n = std::min<int>(static_cast<int>(fields.size()), 5);
    for (int i = 0; i < n; ++i) {
      std::string_view f = fields[i];
      SkipBlanksAndTabs(&f);
      if (!f.empty() && f[0] >= '0' && f[0] <= '9') {
        tc = ParseNumber(f);
      } else {
        names[count++] = fields[i];
      }
    }
    PutU8(TransitionCode(tc));
    PutU8(count);
    for (int i = 0; i < count; ++i) PutText(names[i].empty() ? -1 : ReuseText(names[i]));
  }

  // BRING: up to four fields, up to the first empty one; "FAST" and "SLOW" set the speed,
  // every other field adds a zoom number.
  void CompileBring() {
    int speed = 1;
    std::array<uint8_t, 4> numbers{};
    int count = 0;
    for (int i = 0; i < 4; ++i) {
      std::string_view f = Field(i);
      if (f.empty()) break;
      if (f == "FAST") {
        speed = 0;
      } else if (f == "SLOW") {
        speed = 2;
      } else {
        numbers[count++] = static_cast<uint8_t>(ParseNumber(f));
      }
    }
    PutU8(speed);
    PutU8(count);
    for (int i = 0; i < count; ++i) PutU8(numbers[i]);
  }

  // WATCH: "ON" is 255, "OFF" 254, otherwise an index (0..21, the watch list's size) and a
  // value reference. A larger index would read as ON or OFF, or past the list: refused.
  bool CompileWatch() {
    std::string_view f = Field(0);
    if (f == "ON") {
      PutU8(255);
      return true;
    }
    if (f == "OFF") {
      PutU8(254);
      return true;
    }
    int32_t index = ParseNumber(f);
    if (index < 0 || index > 21) {
      Error(Message(kMsgBadParameter) + " " + std::string(f));
      return false;
    }
    PutU8(index);
    PutU16(ValueRef(Field(1)));
    return true;
  }

  // ---- The whole script ----

  bool Run(CompileResult* result) {
    for (int i = 0; i < lineTotal; ++i) CompileLine(i);
    if (depth != 0) {
      lineIndex = lineTotal - 1;
      Error(kMsgBadBraces, lineTotal > 0 ? std::string_view(LineAt(lineTotal - 1)) : "");
    }
    code.push_back(0);
    bool fits = !lineIndexOverflow;
    if (code.size() > kScriptCodeCapacity) {
      Error(kMsgCodeTooLong);
      fits = false;
    }
    if (texts.size() > kMaxTexts) {
      Error(kMsgTooManyTexts);
      fits = false;
    }
    if (!fits) return false;
    BuildEntry(result);
    result->textLines = textLines;
    return true;
  }

  void BuildEntry(CompileResult* result) {
    size_t size = 2 * labelNames.size() + code.size();
    for (const std::string& t : texts) size += t.size() + 1;
    for (const std::string& l : labelNames) size += l.size() + 1;
    std::vector<uint8_t>& out = result->entry;
    out.assign(16 + size, 0);
    auto u16 = [&](size_t at, size_t v) {
      out[at] = static_cast<uint8_t>(v);
      out[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto u32 = [&](size_t at, size_t v) {
      u16(at, v & 0xFFFF);
      u16(at + 2, v >> 16);
    };
    u32(0, size);
    u32(4, code.size());
    u16(8, texts.size());
    u16(10, labelNames.size());
    u16(12, std::min(result->lineCount, 0xFFFF));
    size_t pos = 16;
    std::copy(code.begin(), code.end(), out.begin() + pos);
    pos += code.size();
    for (uint16_t address : labelAddresses) {
      u16(pos, address);
      pos += 2;
    }
    for (const auto* table : {&texts, &labelNames}) {
      for (const std::string& s : *table) {
        std::copy(s.begin(), s.end(), out.begin() + pos);
        pos += s.size() + 1;  // the NUL is already there
      }
    }
  }
};

// ---- Public operations ----

ScriptDefinitions ParseGlobalDefinitions(const std::vector<std::string>& lines) {
  ScriptDefinitions definitions;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] != '#') continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    definitions.names.push_back(line.substr(0, tab));
    definitions.values.push_back(line.substr(tab + 1));
  }
  return definitions;
}

namespace {

// The source line (from 0) that holds byte `offset` of `text`.
int LineOfOffset(std::string_view text, size_t offset) {
  int line = 0;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

std::string ByteName(unsigned char c) {
  char name[8];
  std::snprintf(name, sizeof name, "0x%02X", c);
  return name;
}

}  // namespace

SourceEncoding FindSourceEncoding(const uint8_t* data, size_t size, CompileError* error) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Where UTF-8 reading first fails, and how many characters of more than one byte it read
  // before and after: text that is UTF-8 apart from a few bytes is UTF-8 damaged, never cp932.
  size_t firstBad = std::string_view::npos, badBytes = 0, wideCharacters = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8SequenceLength(text, i);
    if (n == 0) {
      if (firstBad == std::string_view::npos) firstBad = i;
      ++badBytes;
      ++i;
      continue;
    }
    if (n > 1) ++wideCharacters;
    i += n;
  }
  const bool bom = text.starts_with("\xEF\xBB\xBF");
  if (firstBad == std::string_view::npos) {
    return bom || wideCharacters > 0 ? SourceEncoding::kUtf8 : SourceEncoding::kAscii;
  }
  if (bom || wideCharacters > badBytes) {
    if (error) *error = {LineOfOffset(text, firstBad), Message(kMsgNotUtf8)};
    return SourceEncoding::kUnreadable;
  }
  const size_t notCp932 = FindInvalidCp932(text);
  if (notCp932 == std::string_view::npos) return SourceEncoding::kCp932;
  if (error) {
    *error = {LineOfOffset(text, notCp932),
              Message(kMsgNeitherEncoding) + ByteName(static_cast<unsigned char>(text[notCp932]))};
  }
  return SourceEncoding::kUnreadable;
}

SourceEncoding ReadSourceLines(const uint8_t* data, size_t size, std::vector<std::string>* lines,
                               std::vector<CompileError>* errors) {
  lines->clear();
  CompileError unreadable;
  const SourceEncoding encoding = FindSourceEncoding(data, size, &unreadable);
  if (encoding == SourceEncoding::kUnreadable) {
    errors->push_back(unreadable);
    return encoding;
  }
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (encoding == SourceEncoding::kUtf8) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string converted;
    if (Utf8ToCp932(std::string(text), &converted)) {
      SplitLines(converted, lines);
    } else {
      // Some character has no cp932 form: each line on its own, so the errors name their lines.
      SplitLines(text, lines);
      for (size_t i = 0; i < lines->size(); ++i) {
        std::string& line = (*lines)[i];
        if (std::all_of(line.begin(), line.end(), [](char c) { return (c & 0x80) == 0; })) {
          continue;
        }
        if (Utf8ToCp932(line, &converted)) {
          line = converted;
        } else {
          line = ConvertLineByCharacter(line, static_cast<int>(i), errors);
        }
      }
    }
  } else {
    SplitLines(text, lines);
  }
  for (size_t i = 0; i < lines->size(); ++i) {
    std::string& line = (*lines)[i];
    if (line.find('\0') == std::string::npos) continue;
    errors->push_back({static_cast<int>(i), Message(kMsgNulByte)});
    line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
  }
  return encoding;
}

ScriptCompiler::ScriptCompiler() : state_(std::make_unique<CompilerState>()) {
  state_->code.reserve(kScriptCodeCapacity + 1024);
}

ScriptCompiler::~ScriptCompiler() = default;

CompileResult ScriptCompiler::Compile(const uint8_t* source, size_t size,
                                      const CompileOptions& options) {
  std::vector<std::string> lines;
  std::vector<CompileError> readErrors;
  const SourceEncoding encoding = ReadSourceLines(source, size, &lines, &readErrors);
  if (encoding == SourceEncoding::kUnreadable) {
    // Read as the other encoding it would compile into garbled text: nothing is compiled.
    CompileResult result;
    result.encoding = encoding;
    result.errors = std::move(readErrors);
    return result;
  }
  CompileResult result = CompileLines(lines, options);
  result.encoding = encoding;
  if (!readErrors.empty()) {
    result.errors.insert(result.errors.begin(), readErrors.begin(), readErrors.end());
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [](const CompileError& a, const CompileError& b) { return a.line < b.line; });
  }
  return result;
}

CompileResult ScriptCompiler::CompileLines(const std::vector<std::string>& sourceLines,
                                           const CompileOptions& options) {
  CompileResult result;
  result.lineCount = static_cast<int>(sourceLines.size());
  if (result.lineCount > 0xFFFF) {
    result.errors.push_back({kMaxLineIndex + 1, Message(kMsgTooManyLines)});
    return result;
  }
  // Every script but a data script (first line "#RULE...") ends with an END record.
  const bool appendEnd = sourceLines.empty() || !sourceLines[0].starts_with("#RULE");
  state_->Reset(options, &result.errors, &sourceLines, appendEnd);
  result.ok = state_->Run(&result);
  return result;
}

CompileResult CompileScriptSource(const uint8_t* source, size_t size,
                                  const CompileOptions& options) {
  ScriptCompiler compiler;
  return compiler.Compile(source, size, options);
}

std::string FormatCompileError(std::string_view scriptName, const CompileError& error) {
  return FormatScriptLine(Cp932ToUtf8(std::string(scriptName)), error.line) + ": " +
         Cp932ToUtf8(error.message);
}

void ReportCompileErrors(std::string_view scriptName, const std::vector<CompileError>& errors,
                         ErrorReporter& reporter) {
  if (errors.empty()) return;
  const std::string name(scriptName);
  int line = 0;
  auto previous = reporter.compilePlace;
  reporter.compilePlace = [&] { return ScriptPlace{name, line}; };
  for (const CompileError& error : errors) {
    line = error.line;
    reporter.ScriptError(kCompileError, error.message);
  }
  reporter.compilePlace = previous;
}

CompileResult CompileAndReport(ScriptCompiler& compiler, std::string_view scriptName,
                               const uint8_t* source, size_t size, const CompileOptions& options,
                               ErrorReporter& reporter) {
  CompileResult result = compiler.Compile(source, size, options);
  ReportCompileErrors(scriptName, result.errors, reporter);
  return result;
}

}  // namespace koru
