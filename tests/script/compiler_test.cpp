// The script compiler: byte-exact records for each statement form and the quirks that decide
// them, the text and label tables, data scripts, every error message, the limits it refuses,
// and sources in UTF-8 or cp932.
#include "script/compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archives.h"
#include "debug/error_report.h"
#include "platform/text_encoding.h"
#include "script/script_slot.h"

namespace koru {
namespace {

using Bytes = std::vector<uint8_t>;

// One code record as Records splits it: the source line from its first two bytes and the payload
// its length byte covers; operator== lets whole record lists be compared, and operator<< prints a
// record as (line: bytes) when an expectation fails.
struct Record {
  int line;
  Bytes payload;
  bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Record& r) {
  os << "(" << r.line << ":";
  for (uint8_t b : r.payload) os << " " << int(b);
  return os << ")";
}

// cp932 from a UTF-8 literal, so the tests can hold Japanese text readably.
std::string Sj(const std::string& utf8) {
  std::string out;
  // A failed conversion fails the current test and names the UTF-8 text, so a literal that cp932
  // cannot hold shows up at once.
  EXPECT_TRUE(Utf8ToCp932(utf8, &out)) << utf8;
  return out;
}

CompileResult Compile(const std::string& source, CompileOptions options = {}) {
  // The size is passed explicitly, so a source holding a NUL byte, as in the encoding test,
  // reaches the compiler whole.
  return CompileScriptSource(reinterpret_cast<const uint8_t*>(source.data()), source.size(),
                             options);
}

// The code, label and text tables read back through the loader, which must accept the entry.
ScriptSlot Load(const CompileResult& r) {
  ScriptSlot slot;
  std::string error;
  EXPECT_TRUE(r.ok);
  // Each Load also checks that the compile succeeded and that InstallScriptEntry accepts the
  // entry, printing its error text when it refuses.
  EXPECT_TRUE(InstallScriptEntry(r.entry.data(), r.entry.size(), &slot, &error)) << error;
  return slot;
}

std::vector<Record> Records(const CompileResult& r) {
  ScriptSlot slot = Load(r);
  std::vector<Record> out;
  const Bytes& c = slot.code;
  size_t p = 0;
  while (p + 3 <= c.size()) {
    const size_t n = c[p + 2];
    // The two line bytes are read as a signed 16-bit value before widening to int.
    out.push_back({int16_t(c[p] | c[p + 1] << 8), Bytes(c.begin() + p + 3, c.begin() + p + 3 + n)});
    p += 3 + n;
  }
  // After the last record exactly one byte may remain, and it must be zero.
  EXPECT_EQ(p + 1, c.size()) << "code must end with one zero byte";
  if (!c.empty()) {
    EXPECT_EQ(c.back(), 0);
  }
  return out;
}

std::vector<std::string> Messages(const CompileResult& r) {
  std::vector<std::string> out;
  for (const CompileError& e : r.errors) {
    // Lines count from 0 and each message is turned from cp932 into UTF-8, so expectations are
    // written as readable text such as "0 パラメータ不正".
    out.push_back(std::to_string(e.line) + " " + Cp932ToUtf8(e.message));
  }
  return out;
}

constexpr uint8_t kTrue[] = {0, 0, 0xF5, 0, 0, 0xFF};
// Builds a payload from head, then the six kTrue bytes when alwaysTrue is set, then tail; Cat({10,
// 1, 0}, {}, true) gives 10, 1, 0, 0, 0, 0xF5, 0, 0, 0xFF.
Bytes Cat(Bytes head, std::initializer_list<uint8_t> tail = {}, bool alwaysTrue = false) {
  if (alwaysTrue) head.insert(head.end(), std::begin(kTrue), std::end(kTrue));
  head.insert(head.end(), tail);
  return head;
}

TEST(CompilerTest, WholeEntryIsByteExact) {
  // The source uses CRLF line ends and a trailing newline, yet only three lines are counted.
  CompileResult r = Compile(":START\r\nHello\r\n@BG HALL,5\r\n");
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.errors.empty());
  // The code section is 5 + 6 + 4 + 7 + 4 + 1 = 27 bytes, the value in the header's second field;
  // the label table and then the strings follow, with the label name START stored after the two
  // texts.
  const Bytes expected = {
      0x2E, 0,   0,   0,   27,  0, 0,   0,   2,   0,   1, 0,   3,   0,   0,   0,  // header
      0,    0,   2,   7,   0,                                                     // LABEL 0
      1,    0,   3,   1,   0,   0,                                                // TEXT "Hello"
      2,    0,   1,   4,               // automatic PAGE_WAIT
      2,    0,   4,   16,  5,   1, 0,  // BG tc 5, "HALL"
      3,    0,   1,   31,              // END of the appended "@end"
      0,                               // end of code
      5,    0,                         // label 0: after its record
      'H',  'e', 'l', 'l', 'o', 0, 'H', 'A', 'L', 'L', 0, 'S', 'T', 'A', 'R', 'T', 0};
  EXPECT_EQ(r.entry, expected);
  EXPECT_EQ(r.lineCount, 3);
}

// One parameterized case: a source, the records its code must split into, and optionally the text
// table and compile options. An empty texts list means the texts are not checked, so no case can
// assert that the text table is empty.
struct RecordCase {
  const char* name;
  std::string source;
  std::vector<Record> records;
  std::vector<std::string> texts = {};
  CompileOptions options = {};
};

// Test logs name a case by its name, not by its bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class CompilerRecordsTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(CompilerRecordsTest, CompilesTo) {
  const RecordCase& c = GetParam();
  CompileResult r = Compile(c.source, c.options);
  // Every case must compile without a single message; sources that draw errors are tested in
  // ErrorMessagesAndWhatTheLineBecomes.
  EXPECT_EQ(Messages(r), std::vector<std::string>{});
  EXPECT_EQ(Records(r), c.records);
  if (!c.texts.empty()) {
    EXPECT_EQ(Load(r).texts, c.texts);
  }
}

const RecordCase kRecordCases[] = {
    {"ThreeLinesEndWithEndRecordOnLineThree",
     "a\nb\nc",
     {{0, {1, 0, 0}}, {1, {4}}, {1, {1, 1, 0}}, {2, {4}}, {2, {1, 2, 0}}, {3, {4}}, {3, {31}}}},
    {"NoPageWaitFlagWritesNop",
     "a\nb",
     {{0, {1, 0, 0}}, {1, {0}}, {1, {1, 1, 0}}, {2, {0}}, {2, {31}}},
     {},
     {.noPageWait = true}},
    {"SelectAfterTextDropsThePageWait",
     "Hi\n@SELECT\n{\n}",
     {{0, {1, 0, 0}},
      {1, {0}},
      {1, {33, 0xFF, 0xFF, 0, 26, 0}},
      {2, {8, 0, 33, 0}},
      {3, {9, 0, 26, 0}},
      {4, {31}}}},
    {"SwitchAfterTextKeepsThePageWait",
     "Hi\n@SWITCH\n{\n}",
     {{0, {1, 0, 0}},
      {1, {4}},
      {1, {42, 0, 24, 0}},
      {2, {8, 0, 31, 0}},
      {3, {9, 0, 24, 0}},
      {4, {31}}}},
    {"BackslashAndYenEndALineWithoutWait",
     "A\\\nB" + Sj("￥") + "\nC",
     {{0, {1, 0, 0}}, {1, {1, 1, 0}}, {2, {1, 2, 0}}, {3, {4}}, {3, {31}}},
     {"A", "B", "C"}},
    {"KanjiWhoseTrailByteIsBackslashWaits",
     Sj("表") + "\nB",
     {{0, {1, 0, 0}}, {1, {4}}, {1, {1, 1, 0}}, {2, {4}}, {2, {31}}},
     {Sj("表"), "B"}},
    {"RemarksAndComments",
     ";; note\ntext ;; note\n// note\na//b\n  \t#x",
     {{0, {2, 0, 0}},
      {1, {1, 1, 0}},
      {2, {4}},
      {2, {3}},
      {3, {1, 2, 0}},
      {4, {4}},
      {4, {2, 3, 0}},
      {5, {31}}},
     {";; note", "text ", "a", "#x"}},
    {"CaseWithEmptyParenthesesHasOnlyTheEndToken",
     "@SWITCH\n{\n<()X\n<Y\n" + Sj("●") + "(V1)Z\n}",
     {{0, {42, 3, 20, 0, 27, 0, 39, 0, 48, 0}},
      {1, {8, 0, 55, 0}},
      {2, {10, 0, 0, 0xFF}},
      {3, Cat({10, 1, 0}, {}, true)},
      {4, {10, 2, 0, 0, 1, 0xFF}},
      {5, {9, 0, 20, 0}},
      {6, {31}}},
     {"X", "Y", "Z"}},
    {"CaseAddressesPointAtCaseRecordsAfterPageWaits",
     "@SELECT 2\n{\n<A\nsay\n<B\n}",
     {{0, {33, 0x3E, 0xD7, 2, 20, 0, 42, 0, 54, 0}},
      {1, {8, 0, 61, 0}},
      {2, Cat({10, 0, 0}, {}, true)},
      {3, {1, 1, 0}},
      {4, {4}},
      {4, Cat({10, 2, 0}, {}, true)},
      {5, {9, 0, 20, 0}},
      {6, {31}}}},
    {"CaseScanSkipsIndentedCasesAndNestedLevels",
     "@SWITCH\n{\n <A\n@SWITCH\n{\n<B\n}\n\t<C\n}",
     {{0, {42, 1, 63, 0, 75, 0}},
      {1, {8, 0, 82, 0}},
      {2, Cat({10, 0, 0}, {}, true)},
      {3, {42, 1, 44, 0, 56, 0}},
      {4, {8, 0, 63, 0}},
      {5, Cat({10, 1, 0}, {}, true)},
      {6, {9, 0, 44, 0}},
      {7, Cat({10, 2, 0}, {}, true)},
      {8, {9, 0, 16, 0}},
      {9, {31}}}},
    {"LoopIfElseBlockAddresses",
     "@LOOP\n{\n@IF V1\n{\n}\n@ELSE\n{\n}\n}",
     {{0, Cat({41}, {}, true)},
      {1, {8, 2, 63, 0}},
      {2, {29, 0, 1, 0xFF}},
      {3, {8, 1, 38, 0}},
      {4, {9, 1, 31, 0}},
      {5, {30}},
      {6, {8, 1, 56, 0}},
      {7, {9, 1, 49, 0}},
      {8, {9, 2, 0, 0}},
      {9, {31}}}},
    {"TransitionCodes",
     "@BG A,128\n@BG A,150\n@GRA A,300\n@BGKEEP A,20000\n@BG A\n@BG A,0\n@CLRS\n@UPDATE",
     {{0, {16, 128, 0, 0}},
      {1, {16, 128, 1, 0}},
      {2, {16, 130, 2, 0}},
      {3, {17, 255, 3, 0}},
      {4, {16, 1, 4, 0}},
      {5, {16, 0, 5, 0}},
      {6, {19, 1}},
      {7, {79, 0}},
      {8, {31}}}},
    {"KeywordOrderDecides",
     "@SELOOP X\n@SE X\n@SEOFF\n@SEFO\n@GAMEINIT\n@GAMECLR\n@GAME\n@OBJ_SET 1,A,2,3,4\n"
     "@OBJ 1,V2,S3\n@END\n@RETURN",
     {{0, {22, 0, 0}},
      {1, {21, 1, 0}},
      {2, {23}},
      {3, {97}},
      {4, {40}},
      {5, {49}},
      {6, {78}},
      {7, {59, 1, 2, 0, 2, 0, 3, 0, 4}},
      {8, {73, 3, 0x3D, 0xD7, 2, 0, 0x0B, 0xCF}},
      {9, {31}},
      {10, {31}},
      {11, {31}}}},
    {"FieldsOfCommands",
     "@SPR A,30,B\n@BRING FAST, 1, 2\n@SPR\n@OVR OFF\n@FACE ,0\n@WATCH ON\n@WATCH 3,G1\n"
     "@UNTIL CV\n@UNTIL SE\n@MUSIC -5\n@OBJ_DEL -3\n@SHAKE 1,$300,x\n@OBJ_MOV 4,100,-1,2",
     {{0, {18, 30, 2, 0, 0, 1, 0}},
      {1, {43, 0, 2, 1, 2}},
      {2, {18, 1, 1, 0xFF, 0xFF}},
      {3, {56, 1, 0xFF, 0xFF}},
      {4, {71, 0, 0xFF, 0xFF}},
      {5, {57, 255}},
      {6, {57, 3, 0xD9, 0xD6}},
      {7, {39, 1}},
      {8, {39, 2}},
      {9, {25, 0xFB, 0xFF}},
      {10, {60, 255}},
      {11, {35, 1, 0x2C, 0x01, 0, 0}},
      {12, {61, 2, 4, 100, 0, 0xFF, 0xFF, 2, 0, 0, 0}},
      {13, {31}}}},
    {"TextReuseIgnoresCaseButSomeNamesAlwaysAppend",
     "hall\n@BG HALL\n@MASK HALL\n@WEB http://Hall\n@JMP S1:L\n@CV v\n>hall",
     {{0, {1, 0, 0}},
      {1, {4}},
      {1, {16, 1, 1, 0}},
      {2, {46, 0, 0}},
      {3, {70, 2, 0}},
      {4, {26, 3, 0}},
      {5, {20, 4, 0}},
      {6, {13, 0, 0}},
      {7, {31}}},
     {"hall", "HALL", "http://Hall", "S1:L", "V"}},
    {"OneLineIfWritesTwoRecords",
     "@IF V1=1 @JMP A\n@IF V1=1 !V2=3\n@IF (V1) @IF V2 @GO X",
     {{0, {29, 0, 1, 0xF5, 0xEB, 1, 0xFF}},
      {0, {26, 0, 0}},
      {1, {29, 0, 1, 0xF5, 0xEB, 1, 0xFF}},
      {1, {6, 0, 2, 0xF5, 0xEB, 3, 0xFF}},
      {2, {29, 0, 1, 0xFF}},
      {2, {29, 0, 2, 0xFF}},
      {2, {28, 1, 0}},
      {3, {31}}}},
    {"Expressions",
     "!V5=V5+1\n!b300=300\n!V1=70000\n!V1=$ff\n!Q10=g5\n!V1>=2=<3<>4&&5||6[7]%8*9/10\n"
     "!V1=-2 ;; cut\n!V1==V0123456",
     {{0, {6, 0, 5, 0xF5, 0, 5, 0xEE, 0xEB, 1, 0xFF}},
      {1, {6, 0x28, 0x3C, 0xF5, 0xEC, 0x2C, 0x01, 0xFF}},
      {2, {6, 0, 1, 0xF5, 0xED, 0x70, 0x11, 0x01, 0x00, 0xFF}},
      {3, {6, 0, 1, 0xF5, 0xEB, 0xFF, 0xFF}},
      {4, {6, 0xD7, 0x46, 0xF5, 0xD6, 0xDD, 0xFF}},
      {5, {6,    0, 1,    0xF8, 0xEB, 2,    0xFA, 0xEB, 3, 0xF6, 0xEB, 4, 0xFB, 0xEB, 5,  0xFC,
           0xEB, 6, 0xFD, 0xEB, 7,    0xFE, 0xF4, 0xEB, 8, 0xF0, 0xEB, 9, 0xF1, 0xEB, 10, 0xFF}},
      {6, {6, 0, 1, 0xF5, 0xEF, 0xEB, 2, 0xFF}},
      {7, {6, 0, 1, 0xF5, 0xF5, 0x04, 0xD2, 0xEB, 56, 0xFF}},
      {8, {31}}}},
    {"SpeakerNames",
     ">$1\n>" + Sj("＄２") + "\n>Taro\n>$4",
     {{0, {12, 1}}, {1, {12, 2}}, {2, {13, 0, 0}}, {3, {13, 1, 0}}, {4, {31}}}},
    {"MiscStatements", "=\n\\\n", {{0, {5}}, {1, {4}}, {2, {31}}}},
    {"LocalDefinitionReplacesFirstOccurrenceOnly",
     "#NAME\tHERO\n#NAME and #NAME\n#NAME\tX",
     {{0, {2, 0, 0}}, {1, {1, 1, 0}}, {2, {4}}, {2, {1, 2, 0}}, {3, {4}}, {3, {31}}},
     {"#NAME\tHERO", "HERO and #NAME", "HERO\tX"}},
    {"DataScriptStoresUpperCasedLinesOnly",
     "#RULE_VIEWER\nab\n;x\n b\tc ;;x\n\n//y\n#RULE_SPR\nq",
     {},
     {"#RULE_VIEWER", "AB", " BC ", "Q"}},
    {"RuleHeaderAfterCodeEndsTheCode",
     "@BG A\n#RULE_BG\nline",
     {{0, {16, 1, 0, 0}}},
     {"A", "LINE", "@END"}},
};

// Each instance is named after its case name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, CompilerRecordsTest, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompilerTest, LabelsAndTheirAddresses) {
  CompileResult r = Compile(":A\nx\n:b\n@GO a");
  ScriptSlot slot = Load(r);
  // Names keep the case they were written in. The second offset adds 5 for the :A label record, 6
  // for the TEXT record of x, 4 for its page wait and 5 for the :b label record: 20.
  EXPECT_EQ(slot.labelNames, (std::vector<std::string>{"A", "b"}));
  // ":A" is 5 bytes; its address is the text record after it, not the label's own record.
  EXPECT_EQ(slot.labelOffsets, (std::vector<uint16_t>{5, 20}));
}

TEST(CompilerTest, GlobalDefinitionsComeBeforeLocalOnes) {
  // Here the first line, the line without a tab and the line not starting with '#' are all
  // dropped, leaving #HERO and #A with their '#' kept.
  ScriptDefinitions globals = ParseGlobalDefinitions(
      {"#SKIPPED\tfirst line is never read", "#HERO\tTaro", "#NO_TAB", "x\ty", "#A\tB"});
  EXPECT_EQ(globals.names, (std::vector<std::string>{"#HERO", "#A"}));
  CompileOptions options;
  options.globals = &globals;
  CompileResult r = Compile("#A\tlocal\n#A #A #HERO", options);
  // Line 0 became "B\tlocal" (a text line); line 1: the global #A first, then nothing local.
  EXPECT_EQ(Load(r).texts, (std::vector<std::string>{"B\tlocal", "B #A Taro"}));
}

TEST(CompilerTest, ErrorMessagesAndWhatTheLineBecomes) {
  struct Case {
    std::string source;
    std::vector<std::string> messages;
    std::vector<Record> records;
  };
  // Records are compared only where a case lists them. "@BG ,5" is reported and becomes a NOP
  // record; the variable case shows that each out-of-range operand of one expression gets its own
  // message.
  const std::vector<Case> cases = {
      {"@FOO bar", {"0 Syntax: FOO BAR"}, {{0, {14, 0, 0}}, {1, {31}}}},
      {"@BG ,5", {"0 パラメータ不正"}, {{0, {0}}, {1, {31}}}},
      {"!V10000=Q0+L100+G100+E1000",
       {"0 変数範囲外 V10000", "0 変数範囲外 Q0", "0 変数範囲外 L100", "0 変数範囲外 G100",
        "0 変数範囲外 E1000"},
       {}},
      {"}", {"0 ブロック { } がおかしい。}"}, {{0, {0}}, {1, {31}}}},
      {"@IF V1\n{", {"2 ブロック { } がおかしい。@end"}, {}},
      {":a\n:A", {"1 重複定義A"}, {{0, {7, 0}}, {1, {0}}, {2, {31}}}},
      {"x\n{\n}", {"1 ブロックの前にIF ELSE LOOP SELECT SWITCH CLICKMAPがない {"}, {}},
      {"@SELECT\nx", {"0 ブロック { } がおかしい。@SELECT"}, {}},
      {"@WATCH 22,V1", {"0 パラメータ不正 22"}, {{0, {0}}, {1, {31}}}},
      {"@SELECT 10000\n{\n}", {"0 パラメータ不正 10000"}, {}},
  };
  for (const Case& c : cases) {
    CompileResult r = Compile(c.source);
    EXPECT_EQ(Messages(r), c.messages) << c.source;
    if (!c.records.empty()) {
      EXPECT_EQ(Records(r), c.records) << c.source;
    }
  }
}

TEST(CompilerTest, NineNestedBracesCompileTheTenthIsRefused) {
  std::string nine, ten;
  for (int i = 0; i < 9; ++i) nine += "@IF V1\n{\n";
  for (int i = 0; i < 9; ++i) nine += "}\n";
  EXPECT_EQ(Messages(Compile(nine)), std::vector<std::string>{});
  for (int i = 0; i < 10; ++i) ten += "@IF V1\n{\n";
  for (int i = 0; i < 10; ++i) ten += "}\n";
  CompileResult r = Compile(ten);
  // Only the first message is checked; at least one more report follows it.
  ASSERT_GE(r.errors.size(), 2u);
  EXPECT_EQ(Messages(r)[0], "19 ブロックネストが10段を超えた。{");
  EXPECT_TRUE(r.ok);  // reported, not stored: the refused brace is a NOP
  // The entry must still load after the refused brace.
  Load(r);
}

TEST(CompilerTest, LimitsAreRefusedWithAReport) {
  // The 257th label is reported and not stored.
  std::string labels;
  for (int i = 0; i < 257; ++i) labels += ":L" + std::to_string(i) + "\n";
  CompileResult r = Compile(labels);
  EXPECT_EQ(Messages(r), std::vector<std::string>{"256 ラベル数が256超L256"});
  EXPECT_EQ(Load(r).labelNames.size(), 256u);

  // A case block keeps 20 cases in its table.
  std::string cases = "@SWITCH\n{\n";
  // 21 cases are written; the report names the @SWITCH line, and the record's second byte, the
  // case count, stays at 20.
  for (int i = 0; i < 21; ++i) cases += "<" + std::to_string(i) + "\n";
  cases += "}";
  r = Compile(cases);
  EXPECT_EQ(Messages(r), std::vector<std::string>{"0 ケースが20を超えた @SWITCH"});
  EXPECT_EQ(Records(r)[0].payload[1], 20);

  // A payload over 255 bytes is reported and the line becomes NOP.
  std::string longExpression = "!V1=0";
  // The payload length is a single byte, so 100 added terms push the assignment past 255 bytes;
  // the statement is reported and stored as the one-byte NOP payload.
  for (int i = 0; i < 100; ++i) longExpression += "+V1";
  r = Compile(longExpression);
  EXPECT_EQ(Messages(r), std::vector<std::string>{"0 コマンドが長すぎる"});
  EXPECT_EQ(Records(r)[0].payload, Bytes{0});

  // Code over the 60000-byte buffer cannot be stored at all.
  std::string big;
  for (int i = 0; i < 9000; ++i) big += "@BG PICTURE,5\n";
  r = Compile(big);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.entry.empty());
  EXPECT_EQ(Messages(r).back(), "9000 コードが60000バイトを超えた");
}

TEST(CompilerTest, EachSourceIsReadInTheEncodingItIsWrittenIn) {
  // Each source is compiled with default options; the encoding comes back in the result rather
  // than being passed in.
  const std::string text = "こんにちは", cp932 = Sj(text);
  const struct {
    const char* name;
    std::string source;
    SourceEncoding encoding;
    std::vector<std::string> texts;   // what the script shows
    std::vector<std::string> errors;  // "LINE message", lines from 0
  } cases[] = {
      {"ascii", "ok\nfine", SourceEncoding::kAscii, {"ok", "fine"}, {}},
      {"utf-8 with a mark", "\xEF\xBB\xBFok\n" + text, SourceEncoding::kUtf8, {"ok", cp932}, {}},
      {"utf-8 without one", "ok\r\n" + text, SourceEncoding::kUtf8, {"ok", cp932}, {}},
      {"cp932", "ok\n" + cp932, SourceEncoding::kCp932, {"ok", cp932}, {}},
      // Half-width katakana and a kanji whose bytes are not UTF-8 either.
      {"cp932 kana",
       "\xB1\xB2 " + Sj("漢字"),
       SourceEncoding::kCp932,
       {"\xB1\xB2 " + Sj("漢字")},
       {}},
      {"utf-8 with a character cp932 lacks",
       "ok\nA\xF0\x9F\x98\x80"
       "B",
       SourceEncoding::kUtf8,
       {"ok", "A?B"},
       {"1 cp932にない文字 U+1F600"}},
      {"neither",
       "ok\n\nbad \xFF here",
       SourceEncoding::kUnreadable,
       {},
       {"2 UTF-8でもcp932でもないバイト 0xFF"}},
      {"utf-8 with a damaged byte",
       text + "\n" + text + "\n\x82" + text + "\n" + text,
       SourceEncoding::kUnreadable,
       {},
       {"2 UTF-8として読めないバイト列"}},
      {"marked utf-8 that is not",
       "\xEF\xBB\xBFok\n" + cp932,
       SourceEncoding::kUnreadable,
       {},
       {"1 UTF-8として読めないバイト列"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CompileResult r = Compile(c.source);
    EXPECT_EQ(r.encoding, c.encoding);
    EXPECT_EQ(Messages(r), c.errors);
    // An unreadable source yields no entry at all, while every other source must load with its
    // texts in cp932.
    if (c.encoding == SourceEncoding::kUnreadable) {
      EXPECT_FALSE(r.ok);  // never compiled as the other encoding
      EXPECT_TRUE(r.entry.empty());
    } else {
      EXPECT_EQ(Load(r).texts, c.texts);
    }
  }

  CompileResult nul = Compile(std::string("a\0b", 3));
  EXPECT_EQ(Messages(nul), std::vector<std::string>{"0 NUL文字は使えない"});
  EXPECT_EQ(Load(nul).texts, std::vector<std::string>{"ab"});
}

TEST(CompilerTest, ErrorsReachTheDeveloperLogWithScriptAndLine) {
  ErrorReporter reporter;
  reporter.developer = true;
  reporter.echo = false;
  ScriptCompiler compiler;
  const std::string source = "a\nb\nc\nd\n@NOPE";
  CompileAndReport(compiler, "A", reinterpret_cast<const uint8_t*>(source.data()), source.size(),
                   {}, reporter);
  ASSERT_EQ(reporter.ErrorLog().size(), 1u);
  EXPECT_EQ(reporter.ErrorLog()[0], "A(4):(COMPILE) Syntax: NOPE");
  EXPECT_FALSE(reporter.compilePlace);  // the compiler's place is not left behind
}

TEST(CompilerTest, OneCompilerGivesTheSameResultForEachCompile) {
  ScriptCompiler compiler;
  // Source a has a label, nested blocks and a SELECT case, and b has a local definition; compiling
  // b in between must leave no trace in a's second result, and the reused compiler must match a
  // fresh CompileScriptSource.
  const std::string a = ":X\n@IF V1\n{\n@SELECT\n{\n<A\n}\n}\nhello", b = "#N\tV\nN #N";
  auto run = [&](const std::string& s) {
    return compiler.Compile(reinterpret_cast<const uint8_t*>(s.data()), s.size(), {}).entry;
  };
  Bytes first = run(a);
  run(b);
  EXPECT_EQ(run(a), first);
  EXPECT_EQ(first, Compile(a).entry);
}

}  // namespace
}  // namespace koru
