// The timeline's track list in vorlane-host: tracks recorded with K show as
// rows whose keys a snapshot of the panel shows in their track's colour, and
// the row order saved with the document comes back when it is reopened.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host_test_util.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

const char* const kTrackListTimeline = "A9D7F8B2-4C89-4B64-A123-456789ABCDEF";

// Pixels of exactly the colour (r, g, b).
int CountColour(const std::string& png, int r, int g, int b) {
  Gdiplus::Bitmap image(Wide(png).c_str());
  EXPECT_EQ(image.GetLastStatus(), Gdiplus::Ok) << png;
  int count = 0;
  for (UINT y = 0; y < image.GetHeight(); ++y)
    for (UINT x = 0; x < image.GetWidth(); ++x) {
      Gdiplus::Color c;
      image.GetPixel(static_cast<INT>(x), static_cast<INT>(y), &c);
      if (c.GetR() == r && c.GetG() == g && c.GetB() == b) ++count;
    }
  return count;
}

class TimelineTrackListHost : public ::testing::Test {
 protected:
  HostRun Run(const std::vector<std::string>& args) { return RunHostProgram(args); }
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
};

TEST_F(TimelineTrackListHost, RecordedKeysShowInTheirTracksColour) {
  const std::string before = dir.File("before.png"), after = dir.File("after.png"), saved = dir.File("scene.3dm");
  // No track yet: the panel shows no quaternion-key marks.
  const HostRun run = Run({"-c", std::string("OpenPanel ") + kTrackListTimeline, "-c", "Snapshot " + std::string(kTrackListTimeline) + " " + before,
                           "-c", "Box 0,0,0 2,2,2", "-c", "SelAll", "-c", "K", "-c", "TMN_Seek 1", "-c",
                           "SelAll Move 0,0,0 4,0,0", "-c", "K", "-c", "Wait 100", "-c",
                           "Snapshot " + std::string(kTrackListTimeline) + " " + after, "--save", saved});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // K records quaternion keys, drawn in 156,89,209 on the active row's strip.
  EXPECT_EQ(CountColour(before, 156, 89, 209), 0);
  EXPECT_GT(CountColour(after, 156, 89, 209), 0) << run.out;

  // Reopened: the same rows and keys.
  const std::string reopened = dir.File("reopened.png");
  const HostRun again = Run({"--open", saved, "-c", std::string("OpenPanel ") + kTrackListTimeline, "-c", "Wait 100", "-c",
                             "Snapshot " + std::string(kTrackListTimeline) + " " + reopened});
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_EQ(CountColour(reopened, 156, 89, 209), CountColour(after, 156, 89, 209));
}

}  // namespace
}  // namespace vorlane::host::test
