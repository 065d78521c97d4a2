// The disassembler: a compiled script read back line by line, and damaged records shown as
// such rather than read past.
#include "script/disasm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/compiler.h"

namespace koru {
namespace {

TEST(DisasmTest, ShowsEveryRecordWithItsOperands) {
  const std::string source =
      ":TOP\nHello \"x\"\n@SELECT V1\n{\n<(V2>=3)Go\n}\n@BG HALL,300\n!V1=-2\n@SPR A,-\n@GO TOP";
  CompileResult r =
      CompileScriptSource(reinterpret_cast<const uint8_t*>(source.data()), source.size(), {});
  ASSERT_TRUE(r.ok);
  std::string text, error;
  ASSERT_TRUE(DisassembleScript(r.entry.data(), r.entry.size(), &text, &error)) << error;
  // Listing lines count from 1, and offsets are code offsets: the LABEL record takes 5 bytes, so
  // TEXT starts at 5; TEXT takes 6, so the page wait before @SELECT shows as a NOP at 11; SELECT
  // at 15 takes 11 bytes, reaching BLOCK_OPEN at 26.
  EXPECT_EQ(text,
            "; code 91 bytes, 6 texts, 1 labels, 10 source lines\n"
            "; line offset  operation operands\n"
            "    1      0  LABEL 0 \"TOP\"\n"
            "    2      5  TEXT \"Hello \\\"x\\\"\"\n"
            "    3     11  NOP\n"
            "    3     15  SELECT V1 cases=1 [@33, @45]\n"
            "    4     26  BLOCK_OPEN case @52\n"
            "    5     33  CASE \"Go\" V2 >= 3\n"
            "    6     45  BLOCK_CLOSE case @33\n"
            "    7     52  BG tc=130/300ms \"HALL\"\n"
            "    8     59  ASSIGN V1 = - 2\n"
            "    9     70  SPR tc=1 [\"A\", \"-\"]\n"
            "   10     80  GO \"TOP\"\n"
            "   11     86  END\n"
            "; label 0 \"TOP\" @5\n"
            "; text 0 \"Hello \\\"x\\\"\"\n"
            "; text 1 \"Go\"\n"
            "; text 2 \"HALL\"\n"
            "; text 3 \"A\"\n"
            "; text 4 \"-\"\n"
            "; text 5 \"TOP\"\n");
}

TEST(DisasmTest, DamagedRecordsAreMarkedNotReadPast) {
  // An unknown code, a TEXT record too short for its text index, a record running past the code.
  const std::vector<uint8_t> code = {0, 0, 3, 11, 0xAA, 0xBB, 1, 0, 1, 1, 2, 0, 9, 6, 0};
  // A 16-byte header built by hand and placed in front of the code.
  std::vector<uint8_t> entry = {static_cast<uint8_t>(code.size()),
                                0,
                                0,
                                0,
                                static_cast<uint8_t>(code.size()),
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                3,
                                0,
                                0,
                                0};
  entry.insert(entry.end(), code.begin(), code.end());
  std::string text, error;
  ASSERT_TRUE(DisassembleScript(entry.data(), entry.size(), &text, &error)) << error;
  EXPECT_NE(text.find("    1      0  OP11 (no operation)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    2      6  TEXT <operands run past the record>\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("    3     10  <record of 9 bytes runs past the code>\n"), std::string::npos)
      << text;

  size_t used = 0;
  const uint8_t cutShort[] = {0x00, 0x05, 0xF5, 0xEC, 0x01};
  // The five bytes hold no end token, so the text ends in "<no end>" and used covers all five.
  EXPECT_EQ(ExpressionToText(cutShort, sizeof cutShort, &used), "V5 = <no end>");
  EXPECT_EQ(used, sizeof cutShort);

  // Ten bytes do not hold even the 16-byte header, so the whole entry is refused instead of being
  // listed.
  EXPECT_FALSE(DisassembleScript(entry.data(), 10, &text, &error));
}

}  // namespace
}  // namespace koru
