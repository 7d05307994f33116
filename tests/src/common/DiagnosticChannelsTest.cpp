// The switchboard: each reading rule through the one reader, the reading
// time, and a channel turned on by a test without the environment.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/DiagnosticChannels.h"
#include "on_string.h"
#include "platform/win/win_test_support.h"
#include "rh_app.h"
#include "win_env.h"

namespace {

std::string Narrow(const wchar_t* text) { return ON_WideToUtf8(text); }

// The variables the tests below set, put back afterwards; every kept reading
// is forgotten before and after.
class DiagnosticChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) ::unsetenv(name);
    ForgetDiagChannels();
  }
  void TearDown() override { ForgetDiagChannels(); }

  static void Set(Diag channel, const wchar_t* value) {
    SetEnvironmentVariableW(DiagRowOf(channel).variable, value);
  }

  static constexpr const char* kNames[] = {"TMN_K_STREAM_DEBUG",     "TMN_K_BASEPOINT_AUTOFIX", "TMN_XYZ_ALLOW_BLOCK_COMMAND",
                                           "TMN_ABC_EXPORT_DEBUG",   "TMN_ABC_GD1_RESTORE_DEBUG", "TMN_XYZ_COPY_DEBUG",
                                           "VORLANE_JX_TRACE",       "TMN_XZ1_DEBUG"};
  vorlane::win::test::EnvironmentGuard m_guard{std::vector<std::string>(std::begin(kNames), std::end(kNames))};
};

TEST_F(DiagnosticChannels, EachRuleReadsTheEnvironment) {
  struct Row {
    Diag channel;
    const wchar_t* value;  // null: unset
    int level;
  };
  const Row rows[] = {
      // on when it begins with 1, y, Y, t or T and fits 16 characters
      {Diag::KStream, L"yes", 1},
      {Diag::KStream, L"True", 1},
      {Diag::KStream, L"1", 1},
      {Diag::KStream, L"no", 0},
      {Diag::KStream, L"0", 0},
      {Diag::KStream, L"on", 0},
      {Diag::KStream, L"", 0},
      {Diag::KStream, nullptr, 0},
      {Diag::KStream, L"1234567890123456", 0},  // 16 characters count as absent
      {Diag::KStream, L"123456789012345", 1},
      // the same rule in a buffer of 8
      {Diag::XyzAllowBlockCommand, L"1234567", 1},
      {Diag::XyzAllowBlockCommand, L"12345678", 0},
      // on unless it begins with 0, n, N, f or F
      {Diag::KBasePointAutofix, nullptr, 1},
      {Diag::KBasePointAutofix, L"false", 0},
      {Diag::KBasePointAutofix, L"2", 1},
      {Diag::KBasePointAutofix, L"N", 0},
      {Diag::KBasePointAutofix, L"0000000000000000", 1},
      // the export's follower while the switch it follows is unset (off)
      {Diag::AbcGD1Restore, nullptr, 0},
      {Diag::AbcGD1Restore, L"x", 1},
      {Diag::AbcGD1Restore, L"0", 0},
      // the archive writer's four words
      {Diag::AbcWriter, L"Yes", 1},
      {Diag::AbcWriter, L"ON", 1},
      {Diag::AbcWriter, L"y", 0},
      {Diag::AbcWriter, L"TRUE1", 0},
      // presence, even empty
      {Diag::XyzCopy, L"", 1},
      {Diag::XyzCopy, L"0", 1},
      {Diag::XyzCopy, nullptr, 0},
      // the trace level
      {Diag::JXTrace, L" verbose ", 2},
      {Diag::JXTrace, L"Summary", 1},
      {Diag::JXTrace, L"abc", 0},
      {Diag::JXTrace, nullptr, 0},
  };
  for (const Row& row : rows) {
    Set(row.channel, row.value);
    ForgetDiagChannels();
    EXPECT_EQ(DiagLevel(row.channel), row.level)
        << Narrow(DiagRowOf(row.channel).variable) << "=" << (row.value ? Narrow(row.value) : "(unset)");
    Set(row.channel, nullptr);
  }
}

TEST_F(DiagnosticChannels, AFollowerTakesItsLeadersAnswerUntilSet) {
  Set(Diag::AbcExport, L"yes");
  EXPECT_TRUE(DiagOn(Diag::AbcGD1Restore));
  Set(Diag::AbcGD1Restore, L"0");
  ForgetDiagChannels();
  EXPECT_FALSE(DiagOn(Diag::AbcGD1Restore));
  EXPECT_TRUE(DiagOn(Diag::AbcGD1Flip));
}

TEST_F(DiagnosticChannels, ReadOnceOrOnEachUseAsTheRowSays) {
  Set(Diag::XZ1, L"1");
  Set(Diag::XyzAllowBlockCommand, L"1");
  EXPECT_TRUE(DiagOn(Diag::XZ1));
  EXPECT_TRUE(DiagOn(Diag::XyzAllowBlockCommand));
  Set(Diag::XZ1, nullptr);
  Set(Diag::XyzAllowBlockCommand, nullptr);
  EXPECT_TRUE(DiagOn(Diag::XZ1));                     // kept
  EXPECT_FALSE(DiagOn(Diag::XyzAllowBlockCommand));  // read again
  ForgetDiagChannels();
  EXPECT_FALSE(DiagOn(Diag::XZ1));
}

TEST_F(DiagnosticChannels, AScopeTurnsAChannelOnWithoutTheEnvironment) {
  int formatted = 0;
  const auto count = [&formatted] { return ++formatted; };
  RhinoApp().TakeCommandLineHistory();
  VORLANE_DIAG_PRINT(Diag::XZ1, L"[XZ1DBG] off %d\n", count());
  EXPECT_EQ(formatted, 0);  // an off channel formats nothing
  {
    ScopedDiagChannel xz1(Diag::XZ1);
    ScopedDiagChannel pivot(Diag::ConstraintPivot);  // a row read on each use
    ScopedDiagChannel exportDebug(Diag::AbcExport);
    ScopedDiagChannel trace(Diag::JXTrace, 2);
    EXPECT_TRUE(DiagOn(Diag::XZ1));
    EXPECT_TRUE(DiagOn(Diag::ConstraintPivot));
    EXPECT_TRUE(DiagOn(Diag::AbcGD1Flip));  // follows the scope of the switch it follows
    EXPECT_EQ(DiagLevel(Diag::JXTrace), 2);
    VORLANE_DIAG_PRINT(Diag::XZ1, L"[XZ1DBG] on %d\n", count());
    {
      ScopedDiagChannel off(Diag::XZ1, 0);
      EXPECT_FALSE(DiagOn(Diag::XZ1));
    }
    EXPECT_TRUE(DiagOn(Diag::XZ1));
  }
  EXPECT_EQ(RhinoApp().TakeCommandLineHistory(), L"[XZ1DBG] on 1\n");
  EXPECT_FALSE(DiagOn(Diag::XZ1));
  EXPECT_FALSE(DiagOn(Diag::ConstraintPivot));
  EXPECT_FALSE(DiagOn(Diag::AbcGD1Flip));
  EXPECT_EQ(DiagLevel(Diag::JXTrace), 0);
}

TEST(DiagnosticChannelTable, EveryRowIsAnEnvironmentSwitchNamedOnce) {
  std::set<std::wstring> seen;
  for (std::size_t i = 0; i < kDiagCount; ++i) {
    const DiagRow& row = DiagRowOf(static_cast<Diag>(i));
    const std::wstring name = row.variable;
    EXPECT_TRUE(name.rfind(L"TMN_", 0) == 0 || name.rfind(L"VORLANE_", 0) == 0) << Narrow(row.variable);
    // One variable, one row: only the export debug switch has a second
    // reading, the archive writer's own rule.
    EXPECT_TRUE(seen.insert(name + L"/" + std::to_wstring(static_cast<int>(row.rule))).second) << Narrow(row.variable);
    if (row.rule == DiagRule::FollowUnlessSet) EXPECT_NE(row.follows, Diag::Count) << Narrow(row.variable);
  }
}

}  // namespace
