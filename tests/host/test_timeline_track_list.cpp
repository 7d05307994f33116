// The timeline's track list in vorlane-host: tracks recorded with K show as
// rows whose keys a snapshot of the panel shows in their track's colour, and
// the row order saved with the document comes back when it is reopened.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "doc_file.h"
#include "host_pixels.h"
#include "host_test_util.h"
#include "rhinoSdk.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {


class TimelineTrackListHost : public HostMacroTest {
 protected:
  HostRun Run(const std::vector<std::string>& args) { return RunHostProgram(args); }
};

TEST_F(TimelineTrackListHost, RecordedKeysShowInTheirTracksColour) {
  const std::string before = dir.File("before.png"), after = dir.File("after.png"), saved = dir.File("scene.3dm");
  // No track yet: the panel shows no quaternion-key marks.
  const HostRun run = Run({"-c", std::string("OpenPanel ") + kTimelineTabId, "-c", "Snapshot " + std::string(kTimelineTabId) + " " + before,
                           "-c", "Box 0,0,0 2,2,2", "-c", "SelAll", "-c", "K", "-c", "TMN_Seek 1", "-c",
                           "SelAll Move 0,0,0 4,0,0", "-c", "K", "-c", "Wait 100", "-c",
                           "Snapshot " + std::string(kTimelineTabId) + " " + after, "--save", saved});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // K records quaternion keys, drawn in 156,89,209 on the active row's strip.
  EXPECT_EQ(CountColour(before, Rgb{156, 89, 209}), 0);
  EXPECT_GT(CountColour(after, Rgb{156, 89, 209}), 0) << run.out;

  // Reopened: the same rows and keys.
  const std::string reopened = dir.File("reopened.png");
  const HostRun again = Run({"--open", saved, "-c", std::string("OpenPanel ") + kTimelineTabId, "-c", "Wait 100", "-c",
                             "Snapshot " + std::string(kTimelineTabId) + " " + reopened});
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_EQ(CountColour(reopened, Rgb{156, 89, 209}), CountColour(after, Rgb{156, 89, 209}));
}

// A name of 200,000 characters (a document string) is shown, measured and
// drawn only as far as it fits in its row: the row's label holds no more
// characters than it has pixels.
TEST_F(TimelineTrackListHost, AHugeNameShowsOnlyWhatFitsInItsRow) {
  WriteFileBytes(dir.File("scene.macro"), "Box 0,0,0 2,2,2\nName " + std::string(200000, 'n') + "\nK\nOpenPanel " +
                                              kTimelineTabId + "\nWait 100\nTMN_TimelineLayout\n");
  const HostRun run = Run({"--script", dir.File("scene.macro")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const size_t row = run.out.find("Timeline: row 1 \"");
  ASSERT_NE(row, std::string::npos) << run.out.substr(0, 2000);
  const size_t open = row + 16, close = run.out.find('"', open + 1);
  ASSERT_NE(close, std::string::npos);
  const std::string shown = run.out.substr(open + 1, close - open - 1);
  EXPECT_GT(shown.size(), 10u);
  EXPECT_LT(shown.size(), 1000u);
  EXPECT_EQ(shown.find_first_not_of('n'), std::string::npos);
}

// A name from a document may hold line breaks: the panel's layout and the
// key dump print it with the escapes of List, so it cannot add lines that
// read as the panel's own (a key that does not exist).
TEST_F(TimelineTrackListHost, NamesThatHoldLineBreaksCannotForgeLines) {
  const std::string file = dir.File("forged.vdoc");
  {
    CRhinoDoc doc;
    ON_3dmObjectAttributes attributes;
    attributes.m_name = L"Crate\nTimeline: key 1 9 300 102 3.000000\n    t=  3.000  pos=(9.0000,9.0000,9.0000)";
    ASSERT_TRUE(doc.AddPointObject(ON_3dPoint(1, 2, 3), &attributes));
    std::wstring error;
    ASSERT_TRUE(WriteDocumentFile(doc, ON_Utf8ToWide(file), error)) << ON_WideToUtf8(error);
  }
  const HostRun run = Run({"--open", file, "-c", "SelAll K", "-c", std::string("OpenPanel ") + kTimelineTabId, "-c",
                           "Wait 100", "-c", "TMN_TimelineLayout", "-c", "SelAll TMN_DumpKeys"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string escaped = "Crate\\nTimeline: key 1 9 300 102 3.000000\\n    t=  3.000  pos=(9.0000,9.0000,9.0000)";
  EXPECT_NE(run.out.find("Timeline: row 1 \"" + escaped), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Name: \"" + escaped + "\"\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\nTimeline: key 1 9 "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\n    t=  3.000"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
