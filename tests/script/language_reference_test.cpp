// The script language reference (docs/script-language.md) held against the compiler, so that it
// cannot drift from it: every keyword of the command table has its own entry and its line in the
// alphabetical index, the reference describes no command the table lacks, every link inside the
// page leads to a heading, and every script example compiles without an error.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_encoding.h"
#include "script/command_table.h"
#include "script/compiler.h"

namespace koru {
namespace {

const std::string kReferencePath = std::string(KORU_SOURCE_DIR) + "/docs/script-language.md";

// The block statements have entries of their own but are not rows of the command table: the
// compiler recognises them before it looks a keyword up.
const std::set<std::string> kBlockStatements = {"SELECT", "SWITCH", "CLICKMAP"};

struct Reference {
  std::vector<std::string> lines;
};

Reference ReadReference() {
  Reference ref;
  std::ifstream in(kReferencePath);
  EXPECT_TRUE(in.good()) << kReferencePath;
  std::string line;
  while (std::getline(in, line)) ref.lines.push_back(line);
  return ref;
}

std::string Trimmed(std::string_view keyword) {
  while (!keyword.empty() && keyword.back() == ' ') keyword.remove_suffix(1);
  return std::string(keyword);
}

std::set<std::string> TableKeywords() {
  std::set<std::string> keywords;
  for (size_t i = 0; i < kCommandCount; ++i) keywords.insert(Trimmed(kCommandTable[i].keyword));
  return keywords;
}

// The lines from the heading that starts with `from` up to the next heading of that level.
std::vector<std::string> Section(const Reference& ref, std::string_view from) {
  std::vector<std::string> out;
  bool inside = false;
  for (const std::string& line : ref.lines) {
    if (line.starts_with("## ")) {
      if (inside) break;
      inside = line.starts_with(from);
      continue;
    }
    if (inside) out.push_back(line);
  }
  return out;
}

// Every `NAME` written in `text` (code spans of capitals, digits and "_").
std::vector<std::string> CodeNames(std::string_view text) {
  std::vector<std::string> names;
  size_t at = 0;
  while ((at = text.find('`', at)) != std::string_view::npos) {
    const size_t end = text.find('`', at + 1);
    if (end == std::string_view::npos) break;
    std::string_view name = text.substr(at + 1, end - at - 1);
    bool word = !name.empty();
    for (char c : name) word = word && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (word) names.emplace_back(name);
    at = end + 1;
  }
  return names;
}

// The anchor a Markdown renderer gives a heading: lower case, punctuation dropped, blanks as "-".
std::string Anchor(std::string_view heading) {
  std::string out;
  for (unsigned char c : heading) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c >= 0x80) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '-';
    }
  }
  return out;
}

TEST(LanguageReference, EveryCommandHasAnEntryAndAnIndexLine) {
  const Reference ref = ReadReference();
  const std::set<std::string> keywords = TableKeywords();

  std::set<std::string> entries;
  for (const std::string& line : Section(ref, "## 16. Commands")) {
    if (!line.starts_with("#### ")) continue;
    for (const std::string& name : CodeNames(line)) entries.insert(name);
  }
  std::set<std::string> indexed;
  for (const std::string& line : Section(ref, "## 17. Alphabetical index")) {
    if (!line.starts_with("| [`")) continue;
    for (const std::string& name : CodeNames(line)) indexed.insert(name);
  }

  for (const std::string& keyword : keywords) {
    EXPECT_TRUE(entries.count(keyword)) << keyword << ": no entry under \"16. Commands\"";
    EXPECT_TRUE(indexed.count(keyword)) << keyword << ": not in the alphabetical index";
  }
  for (const std::string& statement : kBlockStatements) {
    EXPECT_TRUE(entries.count(statement)) << statement;
    EXPECT_TRUE(indexed.count(statement)) << statement;
  }
  // Nothing described that the compiler does not know (a renamed or removed command).
  for (const std::set<std::string>* described : {&entries, &indexed}) {
    for (const std::string& name : *described) {
      EXPECT_TRUE(keywords.count(name) || kBlockStatements.count(name))
          << name << " is described but is not a command";
    }
  }
}

TEST(LanguageReference, EveryLinkLeadsToAHeading) {
  const Reference ref = ReadReference();
  std::set<std::string> anchors;
  for (const std::string& line : ref.lines) {
    size_t level = line.find_first_not_of('#');
    if (level == 0 || level == std::string::npos || line[level] != ' ') continue;
    anchors.insert(Anchor(std::string_view(line).substr(level + 1)));
  }
  int links = 0;
  for (const std::string& line : ref.lines) {
    size_t at = 0;
    while ((at = line.find("](#", at)) != std::string::npos) {
      const size_t end = line.find(')', at);
      ASSERT_NE(end, std::string::npos) << line;
      const std::string target = line.substr(at + 3, end - at - 3);
      EXPECT_TRUE(anchors.count(target)) << "#" << target << " leads to no heading";
      ++links;
      at = end;
    }
  }
  EXPECT_GT(links, 80);  // the contents, the command groups and the index
}

TEST(LanguageReference, ExamplesCompile) {
  const Reference ref = ReadReference();
  ScriptCompiler compiler;
  CompileOptions options;
  int examples = 0;
  for (size_t i = 0; i < ref.lines.size(); ++i) {
    if (ref.lines[i] != "```script") continue;
    const size_t first = i + 1;
    std::string source;
    for (++i; i < ref.lines.size() && ref.lines[i] != "```"; ++i) source += ref.lines[i] + "\n";
    ASSERT_LT(i, ref.lines.size()) << "the example at line " << first << " is not closed";
    ++examples;
    const CompileResult result = compiler.Compile(
        reinterpret_cast<const uint8_t*>(source.data()), source.size(), options);
    EXPECT_TRUE(result.ok) << "example at line " << first;
    for (const CompileError& error : result.errors) {
      ADD_FAILURE() << "example at line " << first << ", its line " << error.line + 1 << ": "
                    << Cp932ToUtf8(error.message);
    }
  }
  EXPECT_GT(examples, 80);
}

}  // namespace
}  // namespace koru
