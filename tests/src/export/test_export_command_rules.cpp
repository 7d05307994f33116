// The export command's pure rules: file names, switches, progress
// percentages, log points and the bake bounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "export/ExportCommand.h"
#include "export/ExportLimits.h"
#include "export/ExportPreparation.h"
#include "export/ExportProgressSink.h"
#include "common/DiagnosticChannels.h"
#include "export/ExportSwitches.h"

TEST(ExportFileName, SanitizesTheStemOnly) {
  struct Row {
    const wchar_t* in;
    const wchar_t* out;
  };
  const Row rows[] = {
      {L"", L""},
      {L"/out/a:b?.abc", L"/out/a_b_.abc"},
      {L"C:\\out\\..abc", L"C:\\out\\Vorlane.abc"},
      {L"/out/scene. .abc", L"/out/scene.abc"},
      {L"/out/noext", L"/out/noext"},
      {L"/out/", L"/out/"},
      {L"C:\\dir.v2\\a*b", L"C:\\dir.v2\\a_b"},   // a dot in the folder is not the extension's
      {L"x<y>z|w\".abc", L"x_y_z_w_.abc"},
      {L"/out/name.ab:c", L"/out/name.ab:c"},      // the extension is left as it is
      {L"/out/ ..abc", L"/out/Vorlane.abc"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(std::wstring(SanitizeExportFileName(ON_wString(row.in)).Array()), std::wstring(row.out))
        << ::testing::PrintToString(std::wstring(row.in));
}

namespace {

// What one value says to the export's switches, through the switchboard's two
// export rules: unset (the following switches follow), the on letters, the
// off letters, or anything else (on for the following and default-on
// switches, off for the default-off ones).
enum class ExportSwitchValue { Unset, On, Off, Other };

ExportSwitchValue ClassifyExportSwitchValue(const wchar_t* value) {
  const int follow = DiagValueLevel(Diag::AbcGD1Restore, value);
  if (follow < 0) return ExportSwitchValue::Unset;
  if (DiagValueLevel(Diag::AbcExport, value) == 1) return ExportSwitchValue::On;
  return follow == 0 ? ExportSwitchValue::Off : ExportSwitchValue::Other;
}

}  // namespace

TEST(ExportSwitches, FirstCharacterOfAShortValueDecides) {
  struct Row {
    const wchar_t* value;
    ExportSwitchValue expected;
  };
  const Row rows[] = {
      {nullptr, ExportSwitchValue::Unset},       {L"", ExportSwitchValue::Unset},
      {L"1", ExportSwitchValue::On},             {L"yes", ExportSwitchValue::On},
      {L"True", ExportSwitchValue::On},          {L"0", ExportSwitchValue::Off},
      {L"no", ExportSwitchValue::Off},           {L"False", ExportSwitchValue::Off},
      {L"on", ExportSwitchValue::Other},         {L"2", ExportSwitchValue::Other},
      {L"yyyyyyyyyyyyyyy", ExportSwitchValue::On},  // 15 characters still count
      {L"yyyyyyyyyyyyyyyy", ExportSwitchValue::Unset},  // 16 do not
  };
  for (const Row& row : rows)
    EXPECT_EQ(ClassifyExportSwitchValue(row.value), row.expected)
        << ::testing::PrintToString(std::wstring(row.value ? row.value : L"(null)"));
}

namespace {

// Sets the export switches for one test and forgets every cached reading
// before and after.
class SwitchEnvironment : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    for (const char* name : {"TMN_ABC_EXPORT_DEBUG", "TMN_ABC_GD1_RESTORE_DEBUG", "TMN_ABC_GD1_FLIP_DEBUG",
                             "TMN_ABC_GROUP_DEBUG", "TMN_ABC_EXPORT_VIEW_PREVIEW", "TMN_ABC_EXPORT_KEYFRAME_ONLY"})
      unsetenv(name);
    ForgetDiagChannels();
  }
};

}  // namespace

TEST_F(SwitchEnvironment, DefaultsWhenUnset) {
  EXPECT_FALSE(IsAbcExportDebugEnabled());
  EXPECT_FALSE(IsGD1RestoreDebugEnabled());
  EXPECT_FALSE(IsGD1FlipDebugEnabled());
  EXPECT_FALSE(IsGroupDebugEnabled());
  EXPECT_TRUE(IsExportViewPreviewEnabled());
  EXPECT_TRUE(IsKeyframeOnlyExportEnabled());
}

TEST_F(SwitchEnvironment, GD1DiagnosticsFollowTheExportDebugUnlessSet) {
  setenv("TMN_ABC_EXPORT_DEBUG", "yes", 1);
  setenv("TMN_ABC_GD1_RESTORE_DEBUG", "0", 1);
  EXPECT_TRUE(IsAbcExportDebugEnabled());
  EXPECT_FALSE(IsGD1RestoreDebugEnabled());
  EXPECT_TRUE(IsGD1FlipDebugEnabled());
}

TEST_F(SwitchEnvironment, ReadOnceUntilForgotten) {
  setenv("TMN_ABC_EXPORT_KEYFRAME_ONLY", "false", 1);
  setenv("TMN_ABC_EXPORT_DEBUG", "abcdefghijklmnopq", 1);  // 17 characters: unset
  EXPECT_FALSE(IsKeyframeOnlyExportEnabled());
  EXPECT_FALSE(IsAbcExportDebugEnabled());
  setenv("TMN_ABC_EXPORT_KEYFRAME_ONLY", "1", 1);
  setenv("TMN_ABC_EXPORT_DEBUG", "T", 1);
  EXPECT_FALSE(IsKeyframeOnlyExportEnabled());  // cached
  EXPECT_FALSE(IsAbcExportDebugEnabled());
  ForgetDiagChannels();
  EXPECT_TRUE(IsKeyframeOnlyExportEnabled());
  EXPECT_TRUE(IsAbcExportDebugEnabled());
  // A value other than the off letters turns the default-on switches on, the
  // default-off ones stay off.
  setenv("TMN_ABC_EXPORT_VIEW_PREVIEW", "x", 1);
  setenv("TMN_ABC_GROUP_DEBUG", "x", 1);
  ForgetDiagChannels();
  EXPECT_TRUE(IsExportViewPreviewEnabled());
  EXPECT_FALSE(IsGroupDebugEnabled());
}

TEST(ExportProgressRules, PercentOfAOneBasedPosition) {
  struct Row {
    int k, n, percent;
  };
  const Row rows[] = {{1, 3, 33}, {3, 3, 100}, {0, 0, 0}, {5, -1, 0}, {1, 1, 100}, {2000000000, 2000000000, 100}};
  for (const Row& row : rows) EXPECT_EQ(ExportProgressPercent(row.k, row.n), row.percent) << row.k << "/" << row.n;
}

TEST(ExportLogText, PointsWithSixDecimalsOrInvalid) {
  EXPECT_STREQ(FormatExportPointForLog(ON_3dPoint(1, -2.5, 1e-7)).Array(), L"(1.000000,-2.500000,0.000000)");
  EXPECT_STREQ(FormatExportPointForLog(ON_3dPoint::UnsetPoint).Array(), L"(invalid)");
  EXPECT_STREQ(FormatExportPointForLog(ON_3dVector(std::nan(""), 0, 0)).Array(), L"(invalid)");
  EXPECT_STREQ(FormatExportPointForLog(ON_3dVector(0, 3, 0)).Array(), L"(0.000000,3.000000,0.000000)");
}

TEST(ExportBounds, SampleCountEstimateRefusesHugeOrUnboundedRanges) {
  ON_wString message;
  // 0..4 s at 30 fps: 121 grid times, within the bound.
  EXPECT_TRUE(CheckExportSampleCount(EstimateFrameSampleCount(0, 4, 30, 2), message));
  EXPECT_GE(EstimateFrameSampleCount(0, 4, 30, 0), 121u);
  // Rates of 0 and NaN count as 30 fps.
  EXPECT_EQ(EstimateFrameSampleCount(0, 4, 0, 0), EstimateFrameSampleCount(0, 4, 30, 0));
  EXPECT_EQ(EstimateFrameSampleCount(0, 4, std::nan(""), 0), EstimateFrameSampleCount(0, 4, 30, 0));
  // 1e9 fps or a key at 1e12 s: refused with a message.
  for (const std::size_t count : {EstimateFrameSampleCount(0, 4, 1e9, 0), EstimateFrameSampleCount(0, 1e12, 30, 0),
                                  EstimateFrameSampleCount(0, std::numeric_limits<double>::infinity(), 30, 0)}) {
    message.Empty();
    EXPECT_FALSE(CheckExportSampleCount(count, message));
    EXPECT_NE(message.Find(L"100000"), -1) << ::testing::PrintToString(message.str());
  }
  EXPECT_TRUE(CheckExportSampleCount(kMaxExportSampleTimes, message));
  EXPECT_FALSE(CheckExportSampleCount(kMaxExportSampleTimes + 1, message));
}

TEST(ExportBounds, StoredVerticesWithoutOverflow) {
  ON_wString message;
  EXPECT_TRUE(CheckExportSampleVertices(100, 0, message));
  EXPECT_TRUE(CheckExportSampleVertices(1024, 256 * 1024, message));  // exactly 256 Mi
  EXPECT_FALSE(CheckExportSampleVertices(1025, 256 * 1024, message));
  EXPECT_FALSE(message.IsEmpty());
  message.Empty();
  EXPECT_FALSE(CheckExportSampleVertices(std::numeric_limits<std::size_t>::max(), 1u << 30, message));
  EXPECT_FALSE(message.IsEmpty());
}
