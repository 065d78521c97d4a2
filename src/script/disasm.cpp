/*
 * Turns a compiled script entry back into readable text. DisassembleScript first installs the
 * entry into a ScriptSlot. A Disassembler then walks the code record by record, printing the
 * source line (from 1), the offset, the operation name and its operands. After the code it lists
 * the label names with their addresses, then the text table. Each record's payload is read through
 * a Reader bounded by that record, so damaged code shows up as a marker in the listing. Texts are
 * converted from cp932 to UTF-8 and quoted.
 */
#include "script/disasm.h"

#include <cstdio>

#include "archive/archives.h"
#include "platform/text_encoding.h"
#include "script/command_table.h"
#include "script/opcodes.h"
#include "script/script_slot.h"

namespace koru {
namespace {

// The banks are tried in table order and the first whose base is not above the address names it,
// so a bank must come after every bank with a higher base; an address below every base gives "?".
std::string VariableName(int address) {
  struct Bank {
    int base;
    char letter;
  };
  static constexpr Bank kBanks[] = {{kAddrQ, 'Q'}, {kAddrG, 'G'}, {kAddrL, 'L'}, {kAddrS, 'S'},
                                    {kAddrR, 'R'}, {kAddrD, 'D'}, {kAddrE, 'E'}, {kAddrF, 'F'},
                                    {kAddrB, 'B'}, {kAddrV, 'V'}};
  for (const Bank& bank : kBanks) {
    if (address >= bank.base) return bank.letter + std::to_string(address - bank.base);
  }
  return "?";
}

// Constants are stored offset by kRefConstBase, so the printed value is the reference minus that
// base; anything below it is a variable address.
std::string RefText(int ref) {
  if (ref == kRefNone) return "none";
  if (ref >= kRefConstBase) return std::to_string(ref - kRefConstBase);
  return VariableName(ref);
}

// Escapes a quote or backslash with a backslash and writes a tab as \t, so a cp932 text a"b prints
// as "a\"b"; other control bytes pass unchanged.
std::string Quote(const std::string& cp932) {
  std::string utf8 = Cp932ToUtf8(cp932), out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\t') {
      out += "\\t";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Reads one record's payload, low byte first; a read that would pass `size` returns 0 and clears
// `ok`, which is never set back.
struct Reader {
  const uint8_t* p;
  size_t size;
  size_t pos = 0;
  bool ok = true;

  bool Has(size_t n) {
    if (pos + n <= size) return true;
    ok = false;
    return false;
  }
  int U8() { return Has(1) ? p[pos++] : 0; }
  int U16() {
    if (!Has(2)) return 0;
    int v = p[pos] | p[pos + 1] << 8;
    pos += 2;
    return v;
  }
  // Reinterprets the 16 bits as signed: bytes FF FF give -1, the value Text prints as "none".
  int I16() { return static_cast<int16_t>(U16()); }
};

class Disassembler {
 public:
  explicit Disassembler(const ScriptSlot& slot) : slot_(slot) {}

  // An index outside the text table is printed as text#N? rather than failing the listing.
  std::string Text(int index) const {
    if (index == -1) return "none";
    if (index < 0 || index >= static_cast<int>(slot_.texts.size())) {
      return "text#" + std::to_string(index) + "?";
    }
    return Quote(slot_.texts[index]);
  }

  // The operands of one record's payload (operation code excluded).
  std::string Operands(uint8_t op, const OpcodeInfo& info, Reader& r) const {
    std::string out;
    auto add = [&](const std::string& piece) {
      if (!out.empty()) out += ' ';
      out += piece;
    };
    // Stops at the first operand that ran past the record; the pieces read so far stay in the
    // output.
    for (int k = 0; k < info.operandCount && r.ok; ++k) {
      std::string piece;
      switch (info.operands[k]) {
        case OperandKind::kU8: {
          const int v = r.U8();
          // In block records the byte is the block kind, so it is named; in any other operation it
          // is a plain number.
          piece = op == kOpBlockOpen || op == kOpBlockClose ? BlockKindName(v) : std::to_string(v);
          break;
        }
        case OperandKind::kI16:
          piece = std::to_string(r.I16());
          break;
        case OperandKind::kText:
          piece = Text(r.I16());
          break;
        case OperandKind::kTransition:
          piece = TransitionText(r.U8());
          break;
        case OperandKind::kRef:
          piece = RefText(r.U16());
          break;
        // An expression has no fixed length: ExpressionToText reports the bytes it used, and the
        // reader moves past them.
        case OperandKind::kExpression: {
          size_t used = 0;
          piece = ExpressionToText(r.p + r.pos, r.size - r.pos, &used);
          r.pos += used;
          break;
        }
        case OperandKind::kAddress:
          piece = "@" + std::to_string(r.U16());
          break;
        case OperandKind::kTextList:
        case OperandKind::kU8List:
        case OperandKind::kRefList:
        case OperandKind::kAddressList: {
          const OperandKind kind = info.operands[k];
          // An address list holds one more entry than its count byte, the last being the closing
          // brace's address.
          int n = r.U8();
          if (kind == OperandKind::kAddressList) {
            add("cases=" + std::to_string(n));
            ++n;  // the addresses of the cases, then of the closing brace
          }
          piece = "[";
          for (int i = 0; i < n && r.ok; ++i) {
            std::string item;
            if (kind == OperandKind::kTextList) item = Text(r.I16());
            if (kind == OperandKind::kU8List) item = std::to_string(r.U8());
            if (kind == OperandKind::kRefList) item = RefText(r.U16());
            if (kind == OperandKind::kAddressList) item = "@" + std::to_string(r.U16());
            if (r.ok) piece += (i > 0 ? ", " : "") + item;
          }
          piece += "]";
          break;
        }
        // 255 and 254 stand alone; any other first byte is followed by a two-byte reference.
        case OperandKind::kWatch: {
          const int index = r.U8();
          if (index == 255) {
            piece = "ON";
          } else if (index == 254) {
            piece = "OFF";
          } else {
            const int ref = r.U16();
            piece = std::to_string(index) + " " + RefText(ref);
          }
          break;
        }
      }
      // A piece whose read overran is dropped, and a single marker is added after the loop
      // instead.
      if (r.ok) add(piece);
    }
    if (!r.ok) add("<operands run past the record>");
    return out;
  }

  static std::string BlockKindName(int kind) {
    switch (kind) {
      case kBlockCase:
        return "case";
      case kBlockIf:
        return "if";
      case kBlockLoop:
        return "loop";
    }
    return "kind" + std::to_string(kind);
  }

  // From 128 up the code also shows a duration of (code - 127) * 100 ms: 130 gives tc=130/300ms.
  static std::string TransitionText(int code) {
    if (code < 128) return "tc=" + std::to_string(code);
    return "tc=" + std::to_string(code) + "/" + std::to_string((code - 127) * 100) + "ms";
  }

  // Each record is a signed 16-bit source line, a length byte n covering the operation code and
  // its operands, then those n bytes; the next record starts at p + 3 + n.
  void Run(std::string* out) const {
    const std::vector<uint8_t>& code = slot_.code;
    size_t p = 0;
    char head[48];
    while (p < code.size()) {
      // Only a zero in the very last byte is the closing byte; a zero anywhere else is read as a
      // line header.
      if (code[p] == 0 && p + 1 == code.size()) break;  // the closing zero byte
      if (p + 3 > code.size()) {
        *out += "; the code ends inside a record header at offset " + std::to_string(p) + "\n";
        return;
      }
      const int line = static_cast<int16_t>(code[p] | code[p + 1] << 8);
      const size_t n = code[p + 2];
      // Source lines count from 1 here, as in every message of the tools.
      std::snprintf(head, sizeof head, "%5d %6zu  ", line + 1, p);
      *out += head;
      // A length of 0 would never move p forward, so it ends the listing just like a record that
      // overruns the code.
      if (n == 0 || p + 3 + n > code.size()) {
        *out += "<record of " + std::to_string(n) + " bytes runs past the code>\n";
        return;
      }
      const uint8_t op = code[p + 3];
      const OpcodeInfo* info = FindOpcodeInfo(op);
      Reader r{code.data() + p + 4, n - 1};
      // An unknown operation's operands cannot be parsed, so the whole payload counts as read and
      // no leftover count is printed.
      if (!info) {
        *out += "OP" + std::to_string(op) + " (no operation)";
        r.pos = r.size;
      } else {
        *out += info->name;
        std::string operands = Operands(op, *info, r);
        // A label record's first operand byte indexes labelNames; the name is added only when that
        // index is in range.
        if (op == kOpLabel && r.ok) {
          const int label = code[p + 4];
          if (label < static_cast<int>(slot_.labelNames.size())) {
            operands += " " + Quote(slot_.labelNames[label]);
          }
        }
        if (!operands.empty()) *out += " " + operands;
      }
      // Bytes left over after the operands the table describes are shown as a count.
      if (r.ok && r.pos < r.size) *out += " <+" + std::to_string(r.size - r.pos) + " bytes>";
      *out += "\n";
      p += 3 + n;
    }
  }

 private:
  const ScriptSlot& slot_;
};

const char* TokenText(uint8_t token) {
  switch (token) {
    case kTokAdd:
      return "+";
    case kTokSub:
      return "-";
    case kTokMul:
      return "*";
    case kTokDiv:
      return "/";
    case kTokAnd:
      return "AND";
    case kTokOr:
      return "OR";
    case kTokMod:
      return "%";
    case kTokEqual:
      return "=";
    case kTokNotEqual:
      return "<>";
    case kTokGreater:
      return ">";
    case kTokGreaterEqual:
      return ">=";
    case kTokLess:
      return "<";
    case kTokLessEqual:
      return "<=";
    case kTokLogicalAnd:
      return "&";
    case kTokLogicalOr:
      return "|";
    case kTokOpen:
      return "[";
    case kTokClose:
      return "]";
  }
  return "?";
}

}  // namespace

// Reads tokens up to kTokEnd. A variable token is itself the high byte of the address, followed by
// its low byte. A truncated token sets i to size, so the next pass adds "<no end>". `used` counts
// the end token, and an expression holding only that token prints as "()".
std::string ExpressionToText(const uint8_t* data, size_t size, size_t* used) {
  std::string out;
  auto add = [&](const std::string& piece) {
    if (!out.empty()) out += ' ';
    out += piece;
  };
  size_t i = 0;
  while (true) {
    if (i >= size) {
      add("<no end>");
      break;
    }
    const uint8_t t = data[i];
    if (t == kTokEnd) {
      ++i;
      break;
    }
    if (t <= kTokVariableMax) {
      if (i + 2 > size) {
        i = size;
        continue;
      }
      add(VariableName(data[i] << 8 | data[i + 1]));
      i += 2;
    } else if (t == kTokConst8) {
      if (i + 2 > size) {
        i = size;
        continue;
      }
      add(std::to_string(data[i + 1]));
      i += 2;
    } else if (t == kTokConst16) {
      if (i + 3 > size) {
        i = size;
        continue;
      }
      add(std::to_string(static_cast<int16_t>(data[i + 1] | data[i + 2] << 8)));
      i += 3;
    } else if (t == kTokConst32) {
      if (i + 5 > size) {
        i = size;
        continue;
      }
      // The top byte is widened to unsigned before shifting by 24, so a byte of 0x80 or more does
      // not overflow a signed int.
      uint32_t v = data[i + 1] | data[i + 2] << 8 | data[i + 3] << 16 |
                   static_cast<uint32_t>(data[i + 4]) << 24;
      add(std::to_string(static_cast<int32_t>(v)));
      i += 5;
    } else {
      add(TokenText(t));
      ++i;
    }
  }
  *used = i;
  return out.empty() ? "()" : out;
}

// Returns false, leaving `out` untouched, when InstallScriptEntry refuses the entry. The source
// line count comes from header bytes 12 and 13, low byte first, and is 0 for an entry shorter than
// 14 bytes.
bool DisassembleScript(const uint8_t* data, size_t size, std::string* out, std::string* error) {
  ScriptSlot slot;
  if (!InstallScriptEntry(data, size, &slot, error)) return false;
  const int lines = size >= 14 ? data[12] | data[13] << 8 : 0;
  out->clear();
  *out += "; code " + std::to_string(slot.code.size()) + " bytes, " +
          std::to_string(slot.texts.size()) + " texts, " + std::to_string(slot.labelNames.size()) +
          " labels, " + std::to_string(lines) + " source lines\n";
  *out += "; line offset  operation operands\n";
  Disassembler(slot).Run(out);
  for (size_t i = 0; i < slot.labelNames.size(); ++i) {
    *out += "; label " + std::to_string(i) + " " + Quote(slot.labelNames[i]) + " @" +
            std::to_string(slot.labelOffsets[i]) + "\n";
  }
  for (size_t i = 0; i < slot.texts.size(); ++i) {
    *out += "; text " + std::to_string(i) + " " + Quote(slot.texts[i]) + "\n";
  }
  return true;
}

}  // namespace koru
