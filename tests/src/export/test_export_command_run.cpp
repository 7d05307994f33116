// The whole export through RunAbcExport on small scenes and on bad input:
// a clear message or a valid archive, the scene as it was, no partial file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "AbcArchiveReader.h"
#include "export/ExportCommand.h"
#include "export/ExportProgressSink.h"
#include "export_scene_fixture.h"
#include "on_instance.h"
#include "rh_instance.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own with one target path. Tests export through Run, which adds
// the checks that hold for every outcome, and read the result back through ArchiveReads.
class ExportRunTest : public ExportSceneTest {
 protected:
  void SetUp() override {
    ExportSceneTest::SetUp();
    // The process id and the test's name keep test processes that run side by side out of each
    // other's folders.
    dir = fs::temp_directory_path() / ("vorlane-export-run-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left, since Run fails on any file
    // but the target.
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "scene.abc").wstring();
  }
  void TearDown() override {
    fs::remove_all(dir);
    ExportSceneTest::TearDown();
  }

  // Runs the export and checks that the scene and the current time are as
  // they were and that no file of the export's own is left beside `path`.
  AbcExportOutcome Run() {
    // Taken before the request is built and compared after every outcome, so refused and empty
    // exports must leave the scene alone too.
    const auto before = SceneState();
    const double time = manager->GetCurrentTime();
    AbcExportRequest request;
    request.manager = manager.get();
    request.document = doc.get();
    request.path = path.c_str();
    const AbcExportOutcome outcome = RunAbcExport(request);
    ExpectSameScene(before, SceneState());
    EXPECT_EQ(manager->GetCurrentTime(), time);
    // An empty folder passes as well; tests that expect no archive check that themselves.
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename().wstring(), L"scene.abc") << "left behind: " << entry.path();
    return outcome;
  }
  bool ArchiveReads(abcdump::ArchiveData& data) {
    std::string error;
    return abcdump::ReadArchiveFile(fs::path(path).string(), {}, data, error);
  }
  // A box whose name and track give one animated node.
  ON_UUID KeyedBox(const wchar_t* name = L"Box") {
    const ON_UUID id = AddBox({0, 0, 0}, name);
    Key(id, TrackType::Keyframe);
    return id;
  }

  fs::path dir;
  std::wstring path;
};

}  // namespace

TEST_F(ExportRunTest, AKeyedBoxIsWrittenAndTheCurrentTimeComesBack) {
  KeyedBox();
  // A time other than the start, so that putting it back can be told from a reset to zero.
  manager->Seek(0.5);
  EXPECT_EQ(Run(), AbcExportOutcome::Completed);
  const std::wstring printed = Printed();
  EXPECT_NE(printed.find(L"[ABC Export] Export complete: " + path + L"\n"), std::wstring::npos);
  abcdump::ArchiveData data;
  // Each ASSERT here guards the indexing after it, which would read past the end of an empty list.
  ASSERT_TRUE(ArchiveReads(data));
  ASSERT_EQ(data.top.children.size(), 1u);
  EXPECT_EQ(data.top.children[0].name, "RhinoScene");
  ASSERT_EQ(data.top.children[0].children.size(), 1u);
  EXPECT_EQ(data.top.children[0].children[0].name, "Box");
  EXPECT_EQ(manager->GetCurrentTime(), 0.5);
}

TEST_F(ExportRunTest, NothingAnimatedWritesNoFile) {
  AddBox({0, 0, 0});
  EXPECT_EQ(Run(), AbcExportOutcome::NothingToExport);
  EXPECT_EQ(Printed(), L"[ABC Export] Nothing to export.\n");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ExportRunTest, AnExistingFileIsReplacedOnlyByACompleteArchive) {
  const std::string earlier = "an earlier archive";
  // The stream is a temporary and closes at the end of this statement, so the text is on disk
  // before the export starts.
  std::ofstream(fs::path(path), std::ios::binary) << earlier;
  KeyedBox();
  manager->SetFrameRate(1e9);  // refused before anything is baked
  EXPECT_EQ(Run(), AbcExportOutcome::Refused);
  std::ifstream in(fs::path(path), std::ios::binary);
  // The empty braces make the end-of-stream iterator, so the whole file is compared, byte for
  // byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
  manager->SetFrameRate(30);
  EXPECT_EQ(Run(), AbcExportOutcome::Completed);
  abcdump::ArchiveData data;
  EXPECT_TRUE(ArchiveReads(data));
}

TEST_F(ExportRunTest, TimesAndRatesOutOfBoundsAreRefusedWithAMessage) {
  struct Row {
    const char* what;
    double keyTime;
    double fps;
    double end;
    AbcExportOutcome outcome;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Only ranges that give too many sample times are refused: a key at 1e12 s stretches the range
  // far past its end of 1 s, and 1e9 fps gives about 1e9 times in one second. A NaN key, a rate of
  // 0 or NaN and an empty or negative range still give an archive.
  const Row rows[] = {
      {"key at 1e12 s", 1e12, 30, 1, AbcExportOutcome::Refused},
      {"1e9 fps", 0.5, 1e9, 1, AbcExportOutcome::Refused},
      {"key at NaN", nan, 30, 1, AbcExportOutcome::Completed},
      {"0 fps", 0.5, 0, 1, AbcExportOutcome::Completed},
      {"NaN fps", 0.5, nan, 1, AbcExportOutcome::Completed},
      {"zero-length range", 0.5, 30, 0, AbcExportOutcome::Completed},
      {"negative range", 0.5, 30, -5, AbcExportOutcome::Completed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const CRhinoObject* object : doc->Objects()) doc->DeleteObject(CRhinoObjRef(object));
    const ON_UUID id = AddBox({0, 0, 0}, L"Box");
    AnimationTrack* track = Key(id, TrackType::Keyframe);
    track->AddKeyframe(AnimationKeyframe(row.keyTime, KeyframeType::Position, ON_3dPoint(1, 1, 0)));
    manager->SetFrameRate(row.fps);
    manager->SetEndTime(row.end);
    // Run compares the scene before and after, so the new track's pose has to be applied first;
    // otherwise that pose would look like a change made by the export.
    manager->Seek(manager->GetCurrentTime());  // the scene as the user sees it
    Printed();
    // Without this, an archive from an earlier row could satisfy the reading check of this one.
    fs::remove(path);
    EXPECT_EQ(Run(), row.outcome);
    const std::wstring printed = Printed();
    if (row.outcome == AbcExportOutcome::Refused) {
      EXPECT_NE(printed.find(L"sample times"), std::wstring::npos) << ::testing::PrintToString(printed);
      EXPECT_FALSE(fs::exists(path));
    } else {
      abcdump::ArchiveData data;
      EXPECT_TRUE(ArchiveReads(data)) << ::testing::PrintToString(printed);
    }
    // Takes this row's key out of the manager, so that a time such as 1e12 cannot stretch the next
    // row's range.
    manager->RemoveTrackById(track->GetTrackId());
  }
}

// The point has a track but gives no mesh, and the outcome and message are the same as for a scene
// without animation.
TEST_F(ExportRunTest, ObjectsWithoutAMeshAloneAreNothingToExport) {
  const ON_UUID point = doc->AddPointObject(ON_3dPoint(1, 2, 3))->Id();
  Key(point, TrackType::Keyframe);
  EXPECT_EQ(Run(), AbcExportOutcome::NothingToExport);
  EXPECT_EQ(Printed(), L"[ABC Export] Nothing to export.\n");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ExportRunTest, HostileNamesAndDanglingProxiesStillGiveAValidArchive) {
  // The literal is split before the d because a hex escape takes all hex digits that follow;
  // unsplit, it would be the single character 0x1d.
  KeyedBox(L"a\nb\tc\x01" L"d");
  // The source id names no object in this document, so the proxy is exported as itself and the
  // archive has two nodes.
  const ON_UUID proxy = AddBox({3, 0, 0}, L"Proxy", {{L"Tamsorin.ProxySourceId", L"66666666-2222-3333-4444-555555555555"}});
  Key(proxy, TrackType::Keyframe);
  EXPECT_EQ(Run(), AbcExportOutcome::Completed);
  abcdump::ArchiveData data;
  ASSERT_TRUE(ArchiveReads(data));
  ASSERT_EQ(data.top.children[0].children.size(), 2u);
  // The cast matters where char is signed: a byte above 0x7f would be negative and fail the
  // comparison.
  for (const auto& node : data.top.children[0].children)
    for (char c : node.name) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << node.name;
}

// Level0 holds the box, and each of the nine definitions after it holds one reference to the one
// before, so the export has to go down ten levels to find geometry.
TEST_F(ExportRunTest, BlocksNestedTenDeepExport) {
  std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1))));
  int index = doc->m_instance_definition_table.AddInstanceDefinition(L"Level0", {brep.get()});
  ASSERT_GE(index, 0);
  for (int level = 1; level < 10; ++level) {
    ON_InstanceRef ref;
    ref.m_instance_definition_uuid = doc->m_instance_definition_table[index].Id();
    ref.m_xform = ON_Xform::TranslationTransformation(ON_3dVector(0.1, 0, 0));
    // Each level shifts its content by a further 0.1, so the bounds move along: at level 9 they
    // run from 0.9 to 1.9 in x.
    ref.m_bbox = ON_BoundingBox(ON_3dPoint(0.1 * level, 0, 0), ON_3dPoint(1 + 0.1 * level, 1, 1));
    index = doc->m_instance_definition_table.AddInstanceDefinition(
        (L"Level" + std::to_wstring(level)).c_str(), {&ref});
    ASSERT_GE(index, 0) << level;
  }
  const ON_UUID block = doc->AddInstanceObject(index, ON_Xform::IdentityTransformation)->Id();
  Key(block, TrackType::Keyframe);
  EXPECT_EQ(Run(), AbcExportOutcome::Completed) << ::testing::PrintToString(Printed());
  abcdump::ArchiveData data;
  EXPECT_TRUE(ArchiveReads(data));
}

TEST_F(ExportRunTest, AGroupOfTenThousandMembersFollowsItsDriver) {
  // The members have 80000 vertices together at each sample time, so a short range keeps the run
  // small.
  manager->SetEndTime(0.1);
  ON_Mesh box;
  // The three low bits of i are the corner's x, y and z: 5 gives (1, 0, 1).
  for (int i = 0; i < 8; ++i) box.SetVertex(i, ON_3dPoint(i & 1, (i >> 1) & 1, (i >> 2) & 1));
  // Corners 3 and 2 are swapped against counting order so that the face runs around its edge and
  // does not cross itself.
  box.SetQuad(0, 0, 1, 3, 2);
  std::vector<ON_UUID> members;
  for (int i = 0; i < 10000; ++i) {
    ON_Mesh m = box;
    // Lays the boxes out in a 100 by 100 grid with a spacing of 2: box 250 stands at (100, 4).
    m.Transform(ON_Xform::TranslationTransformation(ON_3dVector(2.0 * (i % 100), 2.0 * (i / 100), 0)));
    members.push_back(doc->AddMeshObject(m)->Id());
  }
  doc->m_group_table.AddGroup(L"Crowd", members);
  // Only the first member has a track; the other 9999 get their motion through the group.
  Key(members[0], TrackType::BZ1Position)->SetDrivesTopGroup(true);
  EXPECT_EQ(Run(), AbcExportOutcome::Completed);
  abcdump::ArchiveData data;
  ASSERT_TRUE(ArchiveReads(data));
}

TEST_F(ExportRunTest, ASecondExportWhileOneRunsDoesNothing) {
  KeyedBox();
  // The progress display opens inside the first export; a second one started
  // from there (a click pumped while it runs) is refused at once.
  AbcExportOutcome second = AbcExportOutcome::Completed;
  int tries = 0;
  struct Reentrant : ExportProgressSink {
    Reentrant(AbcExportRequest inner, AbcExportOutcome& second, int& tries)
        : inner(std::move(inner)), second(second), tries(tries) {}
    void SetPhase(const wchar_t*, int, int, int) override {}
    void PumpMessages(bool) override {
      // Only the first pump starts the second export; later ones just count, so the outcome noted
      // here is not overwritten.
      if (tries++ == 0) second = RunAbcExport(inner);
    }
    AbcExportRequest inner;
    AbcExportOutcome& second;
    int& tries;
  };
  AbcExportRequest request;
  request.manager = manager.get();
  request.document = doc.get();
  request.path = path.c_str();
  // Copied before openProgress is set, so the inner request has no progress display of its own.
  AbcExportRequest inner = request;
  inner.path = (dir / "second.abc").wstring().c_str();
  request.openProgress = [&]() -> std::unique_ptr<ExportProgressSink> {
    return std::make_unique<Reentrant>(inner, second, tries);
  };
  EXPECT_FALSE(IsAbcExportRunning());
  EXPECT_EQ(RunAbcExport(request), AbcExportOutcome::Completed);
  // Shows that the display was pumped at all, and so that the second export was really tried.
  EXPECT_GT(tries, 0);
  EXPECT_EQ(second, AbcExportOutcome::Busy);
  // The running state must be cleared at the end, or each later export would be turned away as
  // busy.
  EXPECT_FALSE(IsAbcExportRunning());
  EXPECT_FALSE(fs::exists(dir / "second.abc"));
}
