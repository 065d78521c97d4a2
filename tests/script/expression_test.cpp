// Variables and expressions without an engine: bank widths and their wrap rules, the E-flag rule,
// Q, value references, and the evaluator's left-to-right semantics with its quirks.
#include "script/expression.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>

#include "debug/error_report.h"
#include "platform/text_encoding.h"
#include "script/variables.h"
#include "script_builder.h"

namespace koru {
namespace {

using script_test::Bytes;
using script_test::Cat;
using script_test::Num;
using script_test::Var;

constexpr int V(int n) { return kAddrV + n; }
constexpr int B(int n) { return kAddrB + n; }
constexpr int F(int n) { return kAddrF + n; }
constexpr int E(int n) { return kAddrE + n; }
constexpr int D(int n) { return kAddrD + n; }
constexpr int S(int n) { return kAddrS + n; }
constexpr int L(int n) { return kAddrL + n; }
constexpr int G(int n) { return kAddrG + n; }
constexpr int Q(int n) { return kAddrQ + n; }

std::string Sjis(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp932(utf8, &out));
  return out;
}

class VariablesTest : public ::testing::Test {
 protected:
  VariablesTest() {
    reporter.developer = true;
    reporter.echo = false;
  }
  size_t Reports() const { return reporter.ErrorLog().size(); }

  Variables vars;
  ErrorReporter reporter;
};

TEST_F(VariablesTest, EachBankKeepsItsWidth) {
  struct Case {
    int address;
    int32_t written, read;
  } cases[] = {
      {V(1), 70000, 4464},      {V(9999), -1, -1},
      {B(5), 300, 44},          {B(29999), -1, 255},
      {L(999), -1, -1},         {L(3), 40000, -25536},
      {D(1), INT_MIN, INT_MIN}, {kAddrR, 123456789, 123456789},
      {S(999), -7, -7},         {G(99), INT_MAX, INT_MAX},
      {F(9999), 5, 1},          {E(999), -3, 1},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(WriteVar(vars, c.address, c.written, reporter)) << c.address;
    EXPECT_EQ(ReadVar(vars, c.address, reporter), c.read) << c.address;
  }
  EXPECT_EQ(Reports(), 0u);
}

TEST_F(VariablesTest, ZeroClearsAnFFlagButNeverAnEFlag) {
  WriteVar(vars, F(7), 1, reporter);
  WriteVar(vars, E(7), 1, reporter);
  WriteVar(vars, F(7), 0, reporter);
  WriteVar(vars, E(7), 0, reporter);
  EXPECT_FALSE(TestFlagF(vars, 7));
  EXPECT_TRUE(TestFlagE(vars, 7));
  // Flags share bytes: bit k % 8 of byte k / 8.
  WriteVar(vars, F(9), 1, reporter);
  EXPECT_EQ(vars.f[1], 0x02);
}

TEST_F(VariablesTest, AddressesOutsideTheSpaceAreReportedAndChangeNothing) {
  const std::string outOfRange = Sjis("変数範囲外エラー");
  EXPECT_EQ(ReadVar(vars, kAddrQEnd, reporter), 0);
  EXPECT_EQ(ReadVar(vars, -1, reporter), 0);
  EXPECT_EQ(ReadRef(vars, kRefEnd, reporter), 0);
  EXPECT_EQ(ReadRef(vars, kRefNone, reporter), 0);
  EXPECT_TRUE(WriteVar(vars, kAddrQ, 1, reporter));
  EXPECT_TRUE(WriteVar(vars, -5, 1, reporter));
  ASSERT_EQ(Reports(), 6u);
  for (const std::string& line : reporter.ErrorLog()) EXPECT_EQ(line, outOfRange);
  // References: a variable below 55100, a constant up to 65099.
  vars.s[4] = 77;
  EXPECT_EQ(ReadRef(vars, S(4), reporter), 77);
  EXPECT_EQ(ReadRef(vars, kRefConstBase + 42, reporter), 42);
  EXPECT_EQ(ReadRef(vars, kRefEnd - 1, reporter), 9999);
  EXPECT_EQ(Reports(), 6u);
}

TEST_F(VariablesTest, QReadsRandomNumbersBelowItsNumber) {
  SeedRandom(vars, 1);
  std::set<int32_t> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(ReadVar(vars, Q(10), reporter));
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), 9);
  // Q0 (only an out-of-range address such as G100 reaches it) divides by zero: 0 and a report.
  EXPECT_EQ(ReadVar(vars, Q(0), reporter), 0);
  EXPECT_EQ(Reports(), 1u);
}

TEST_F(VariablesTest, AGameResetKeepsTheGlobalParts) {
  vars.v[1] = vars.b[19999] = vars.d[2] = vars.s[3] = vars.l[4] = 1;
  vars.f[0] = vars.e[0] = vars.b[20000] = 1;
  vars.g[5] = 9;
  SetReadFlag(vars, 12345);
  ClearGameVariables(vars);
  EXPECT_EQ(vars.v[1] + vars.b[19999] + vars.d[2] + vars.s[3] + vars.l[4] + vars.f[0], 0);
  EXPECT_EQ(vars.e[0], 1);
  EXPECT_EQ(vars.b[20000], 1);
  EXPECT_EQ(vars.g[5], 9);
  EXPECT_TRUE(TestReadFlag(vars, 12345));
  // Flag numbers outside their area are ignored.
  SetReadFlag(vars, kReadFlagCount);
  SetReadFlag(vars, -1);
  EXPECT_FALSE(TestReadFlag(vars, kReadFlagCount));
  SetGalleryFlag(vars, kGalleryFlagCount - 1);
  EXPECT_TRUE(TestGalleryFlag(vars, kGalleryFlagCount - 1));
  EXPECT_FALSE(TestGalleryFlag(vars, kGalleryFlagCount));
}

class ExpressionTest : public VariablesTest {
 protected:
  ExpressionTest() {
    vars.v[1] = 5;
    vars.v[2] = 3;
    vars.v[3] = 2;
    vars.v[4] = -4;
  }
  bool Run(const Bytes& tokens, bool condition, size_t* end = nullptr) {
    size_t pos = 0;
    bool result = Evaluate(vars, reporter, tokens.data(), tokens.size(), &pos, condition);
    if (end) *end = pos;
    return result;
  }
};

constexpr uint8_t kEq = kTokEqual, kNe = kTokNotEqual, kGt = kTokGreater, kLt = kTokLess;
constexpr uint8_t kAdd = kTokAdd, kSub = kTokSub, kMul = kTokMul, kDiv = kTokDiv;
constexpr uint8_t kMod = kTokMod, kAnd = kTokLogicalAnd, kOr = kTokLogicalOr, kEnd = kTokEnd;

TEST_F(ExpressionTest, ConditionsEvaluateLeftToRight) {
  // V1 = 5, V2 = 3, V3 = 2, V4 = -4.
  struct Case {
    const char* what;
    Bytes tokens;
    bool result;
  } cases[] = {
      {"V1>V2", Cat(Var(1), kGt, Var(2), kEnd), true},
      {"V2=V1-2", Cat(Var(2), kEq, Var(1), kSub, Num(2), kEnd), true},
      // The pending subtraction also applies to the first operand after "=": 4 vs -V.
      {"V1-1=V2", Cat(Var(1), kSub, Num(1), kEq, Var(2), kEnd), false},
      {"V1-1=V4", Cat(Var(1), kSub, Num(1), kEq, Var(4), kEnd), true},
      {"V1-V2V3=0", Cat(Var(1), kSub, Var(2), Var(3), kEq, Num(0), kEnd), true},
      {"V1*[V2+V3]=10 ([ only resets the operator)",
       Cat(Var(1), kMul, kTokOpen, Var(2), kAdd, Var(3), kTokClose, kEq, Num(10), kEnd), true},
      // ... so the operator written last before "=" acts on the right side's first operand.
      {"V1%V2=2", Cat(Var(1), kMod, Var(2), kEq, Num(2), kEnd), false},
      {"2=V1%V2", Cat(Num(2), kEq, Var(1), kMod, Var(2), kEnd), true},
      {"-1=V1/V4 (truncated toward zero)", Cat(Num(-1), kEq, Var(1), kDiv, Var(4), kEnd), true},
      {"V1<>5", Cat(Var(1), kNe, Num(5), kEnd), false},
      {"70000>V1 (32-bit constant)", Cat(Num(70000), kGt, Var(1), kEnd), true},
      {"V2=3|V1=4", Cat(Var(2), kEq, Num(3), kOr, Var(1), kEq, Num(4), kEnd), true},
      {"V1=5&V2=3", Cat(Var(1), kEq, Num(5), kAnd, Var(2), kEq, Num(3), kEnd), true},
      // A & B | C: true when B holds; else false when A failed; else C.
      {"F&T|F", Cat(Var(1), kLt, Num(0), kAnd, Var(1), kEq, Num(5), kOr, Var(1), kLt, Num(0), kEnd),
       true},
      {"F&F|T", Cat(Var(1), kLt, Num(0), kAnd, Var(1), kLt, Num(0), kOr, Var(1), kEq, Num(5), kEnd),
       false},
      {"T&F|T", Cat(Var(1), kEq, Num(5), kAnd, Var(1), kLt, Num(0), kOr, Var(1), kEq, Num(5), kEnd),
       true},
      {"T&F|F", Cat(Var(1), kEq, Num(5), kAnd, Var(1), kLt, Num(0), kOr, Var(1), kLt, Num(0), kEnd),
       false},
      {"the compiler's always-true V0=V0", script_test::AlwaysTrue(), true},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.tokens, true), c.result) << c.what;
  EXPECT_EQ(Reports(), 0u);
}

TEST_F(ExpressionTest, AssignmentsStoreTheRightSide) {
  struct Case {
    const char* what;
    Bytes tokens;
    int target;
    int32_t value;
  } cases[] = {
      {"V5=V5+1", Cat(Var(5), kEq, Var(5), kAdd, Num(1), kEnd), 5, 1},
      {"V6=-2 (unary minus through the pending operator)", Cat(Var(6), kEq, kSub, Num(2), kEnd), 6,
       -2},
      {"V7=V1-V2V3", Cat(Var(7), kEq, Var(1), kSub, Var(2), Var(3), kEnd), 7, 0},
      {"V8=V1*V2+V3", Cat(Var(8), kEq, Var(1), kMul, Var(2), kAdd, Var(3), kEnd), 8, 17},
      // Arithmetic before "=" moves the target itself.
      {"V1+1=9 writes V2", Cat(Var(1), kAdd, Num(1), kEq, Num(9), kEnd), 2, 9},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Run(c.tokens, false)) << c.what;
    EXPECT_EQ(vars.v[c.target], c.value) << c.what;
  }
  // 32-bit wrap, and the one division that overflows, without undefined behaviour.
  Run(Cat(Var(D(1)), kEq, Num(INT_MAX), kAdd, Num(1), kEnd), false);
  EXPECT_EQ(vars.d[1], INT_MIN);
  Run(Cat(Var(D(2)), kEq, Num(INT_MIN), kDiv, Num(-1), kEnd), false);
  EXPECT_EQ(vars.d[2], INT_MIN);
  EXPECT_EQ(Reports(), 0u);
}

// The evaluator takes a short way for "A cmp B", "T=A" and "T=A op B"; an opening bracket in
// front of A changes no value but sends the same expression the general way. Both ways must
// agree on the result, every bank, the read position and the reports, for operands of every
// bank, every constant width, and addresses out of range.
TEST_F(ExpressionTest, ShortShapesEvaluateAsTheGeneralWay) {
  const Bytes operands[] = {Var(V(1)), Var(V(4)), Var(B(7)),  Var(F(3)),  Var(E(2)),
                            Var(D(9)), Var(S(5)), Var(L(8)),  Var(G(1)),  Var(Q(1)),
                            Num(0),    Num(200),  Num(-1234), Num(70000), Var(57000)};
  const Bytes targets[] = {Var(V(20)), Var(B(21)), Var(F(22)), Var(E(23)), Var(D(24)),
                           Var(L(25)), Var(G(26)), Var(Q(5))};
  auto seed = [](Variables& v) {
    v.v[1] = 5;
    v.v[4] = -4;
    v.b[7] = 250;
    v.f[0] = 0x08;
    v.e[0] = 0x04;
    v.d[9] = -70000;
    v.s[5] = 3;
    v.l[8] = -9;
    v.g[1] = 0;
    v.v[20] = 77;
  };
  struct Way {
    Variables vars;  // large: the ways live on the heap
    ErrorReporter reporter;
    bool result = false;
    size_t end = 0;
  };
  auto run = [&](const Bytes& tokens, bool condition, Way* way) {
    way->reporter.developer = true;
    way->reporter.echo = false;
    seed(way->vars);
    way->result = Evaluate(way->vars, way->reporter, tokens.data(), tokens.size(), &way->end,
                           condition);
  };
  auto same = [&](const Bytes& shortWay, const Bytes& generalWay, bool condition) {
    auto ways = std::make_unique<Way[]>(2);
    Way &a = ways[0], &b = ways[1];
    run(shortWay, condition, &a);
    run(generalWay, condition, &b);
    const std::string what = ::testing::PrintToString(shortWay);
    EXPECT_EQ(a.result, b.result) << what;
    EXPECT_EQ(a.end + 1, b.end) << what;  // the bracket is one more token
    EXPECT_EQ(a.reporter.ErrorLog(), b.reporter.ErrorLog()) << what;
    const Variables &va = a.vars, &vb = b.vars;
    EXPECT_TRUE(va.v == vb.v && va.b == vb.b && va.f == vb.f && va.e == vb.e && va.d == vb.d &&
                va.r == vb.r && va.s == vb.s && va.l == vb.l && va.g == vb.g &&
                va.randomState == vb.randomState)
        << what;
  };
  for (const Bytes& x : operands) {
    for (const Bytes& y : operands) {
      for (uint8_t cmp = kTokEqual; cmp <= kTokLessEqual; ++cmp) {
        same(Cat(x, cmp, y, kEnd), Cat(kTokOpen, x, cmp, y, kEnd), true);
      }
    }
  }
  for (const Bytes& t : targets) {
    for (const Bytes& x : operands) {
      same(Cat(t, kEq, x, kEnd), Cat(t, kEq, kTokOpen, x, kEnd), false);
      for (uint8_t op = kTokAdd; op <= kTokMod; ++op) {
        for (const Bytes& y : {Var(V(4)), Num(0), Num(3), Var(B(7))}) {
          same(Cat(t, kEq, x, op, y, kEnd), Cat(t, kEq, kTokOpen, x, op, y, kEnd), false);
        }
      }
    }
  }
}

TEST_F(ExpressionTest, BadExpressionsAreReportedNotFatal) {
  const std::string bad = Sjis("式がおかしい");
  vars.v[9] = 7;
  EXPECT_FALSE(Run(Cat(Var(1), kEnd), true));                              // no comparison
  EXPECT_FALSE(Run(Cat(Var(9), kEq, Var(1), kDiv, Num(0), kEnd), false));  // V9 := 0
  EXPECT_EQ(vars.v[9], 0);
  EXPECT_FALSE(Run(Cat(Var(9), kEq, Var(1), kMod, Num(0), kEnd), false));
  ASSERT_EQ(Reports(), 3u);
  EXPECT_EQ(reporter.ErrorLog()[0], bad);

  // An expression cut off by the end of its record stops there.
  size_t end = 0;
  Bytes cut = Cat(Var(1), kGt, kTokVariableMax);
  Run(cut, true, &end);
  EXPECT_EQ(end, cut.size());
  EXPECT_EQ(Reports(), 4u);

  // Without an end token, evaluation gives up after 256 tokens.
  Bytes endless(300, kAdd);
  Run(endless, true, &end);
  EXPECT_EQ(end, static_cast<size_t>(kMaxExpressionTokens));
}

}  // namespace
}  // namespace koru
