// A document holding tracks of every kind, clips and links goes out through
// the plug-in's document chunk, and through the host's document file, and
// comes back the same, as TMN_DumpKeys shows it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "on_archive.h"
#include "platform/win/win_test_support.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rhinoSdk.h"
#include "doc_file.h"
#include "integration/loaded_plugin_fixture.h"
#include "src/plugin/shell_test_hooks.h"
#include "win_api.h"

namespace {


class ManagerRoundTripTest : public LoadedPlugInTest {
 protected:
  // One object per track kind, keys of every type, a link and a clip.
  std::vector<ON_UUID> Fill() {
    AnimationManager& m = Manager();
    m.SetFrameRate(24.0);
    m.SetEndTime(8.0);
    std::vector<ON_UUID> ids;
    for (int kind = 0; kind < kTrackTypeCount; ++kind) {
      const ON_UUID id = doc.AddPointObject(ON_3dPoint(kind, 0, 0))->Id();
      ids.push_back(id);
      AnimationTrack* t = m.GetOrCreateTrack(id, kind);
      t->SetPivot(ON_3dPoint(kind, 1, 2));
      if (kind == TrackType::BZ1Position || kind == TrackType::YD1Position) t->SetInitialPosition(ON_3dPoint(1, 2, 3));
      if (IsQuaternionKeyKind(kind)) {
        QuaternionKeyframe q0, q1;
        q0.time = 0.5;
        q0.position = ON_3dPoint(1, 0, 0);
        q1.time = 1.5;
        q1.position = ON_3dPoint(2, 1, 0);
        q1.scale = ON_3dVector(2, 2, 2);
        t->SetQuaternionKeys({q0, q1});
      }
      AnimationKeyframe p(0.0, KeyframeType::Position, ON_3dPoint(1, 2, 3));
      p.SetInterpolation(InterpolationType::Bezier);
      AnimationKeyframe r(1.0, KeyframeType::Rotation, ON_3dPoint(0, 0, 0));
      r.SetRotation(ON_Quaternion::Rotation(0.5, ON_3dVector(0, 0, 1)));
      AnimationKeyframe s(1.5, KeyframeType::Scale, ON_3dPoint(2, 2, 2));
      AnimationKeyframe c(2.0, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
      DeformationComponent d;
      d.kind = DeformationComponentKind::Grip;
      d.delta = ON_3dVector(0, 0, 1);
      c.SetComponentDeltas({d});
      c.SetGripOffsets({{2, ON_3dPoint(0, 1, 0)}});
      t->SetKeyframes({p, r, s, c});
    }
    const ON_UUID followerObject = doc.AddPointObject(ON_3dPoint(0, 5, 0))->Id();
    ids.push_back(followerObject);
    AnimationTrack* follower = m.GetOrCreateTrack(followerObject, TrackType::Keyframe);
    EXPECT_TRUE(m.LinkTracks(m.GetTrack(ids[TrackType::Keyframe], TrackType::Keyframe)->GetTrackId(),
                             {follower->GetTrackId()}));
    ON_UUID clipId;
    EXPECT_TRUE(m.CreateClip(clipId, AnimationClip::KeyframeSegment, follower->GetTrackId()));
    EXPECT_TRUE(m.AddClipMember(clipId, ids[0]));
    return ids;
  }

  std::wstring Dump(const std::vector<ON_UUID>& ids) { return Dump(doc, ids); }
  static std::wstring Dump(CRhinoDoc& in, const std::vector<ON_UUID>& ids) {
    RhinoApp().TakeCommandLineHistory();
    for (const ON_UUID& id : ids) {
      in.UnselectAll();
      const ON_wString script = ON_wString(L"TMN_DumpKeys ") + ON_UuidToString(id);
      EXPECT_TRUE(RhinoApp().RunScript(in.RuntimeSerialNumber(), script.Array(), 0));
    }
    return RhinoApp().TakeCommandLineHistory();
  }

  std::vector<unsigned char> WriteChunk() {
    ON_Write3dmBufferArchive archive(0, 0, 70, 0);
    EXPECT_TRUE(TamsorinPlugIn().WriteDocument(doc, archive, CRhinoFileWriteOptions()));
    return archive.Bytes();
  }

};

TEST_F(ManagerRoundTripTest, DocumentChunkKeepsTracksKeysClipsAndLinks) {
  const std::vector<ON_UUID> ids = Fill();
  AnimationManager& m = Manager();
  // Posed at the time it is saved at, as the document read is once the next
  // command begins: the dump shows the passes' records too.
  m.Seek(m.GetCurrentTime());
  const std::wstring before = Dump(ids);
  ASSERT_NE(before.find(L"-- Track: QuaternionKey --"), std::wstring::npos) << ON_wString(before.c_str()).Array();
  ASSERT_NE(before.find(L"        value=(2.000000,2.000000,2.000000)"), std::wstring::npos) << before;
  const size_t tracks = m.Registry().TrackCount();
  const std::vector<AnimationClip> clips = m.GetAllClips();
  const std::vector<unsigned char> bytes = WriteChunk();

  m.ClearAllTracks();
  ASSERT_EQ(m.Registry().TrackCount(), 0u);
  ON_Read3dmBufferArchive archive(bytes.size(), bytes.data(), false, 70, 0);
  ASSERT_TRUE(TamsorinPlugIn().ReadDocument(doc, archive, CRhinoFileReadOptions()));

  EXPECT_EQ(m.Registry().TrackCount(), tracks);
  EXPECT_EQ(Dump(ids), before);
  const std::vector<AnimationClip> read = m.GetAllClips();
  ASSERT_EQ(read.size(), clips.size());
  for (size_t i = 0; i < clips.size(); ++i) {
    EXPECT_EQ(ON_UuidCompare(read[i].clipId, clips[i].clipId), 0);
    EXPECT_EQ(read[i].members.size(), clips[i].members.size());
  }
  const AnimationTrack* follower = m.GetTrack(ids.back(), TrackType::Keyframe);
  ASSERT_NE(follower, nullptr);
  EXPECT_EQ(ON_UuidCompare(m.ResolveLinkMaster(follower->GetTrackId()),
                           m.GetTrack(ids[TrackType::Keyframe], TrackType::Keyframe)->GetTrackId()),
            0);
  // What was read writes back byte for byte.
  EXPECT_TRUE(WriteChunk() == bytes);
}

TEST_F(ManagerRoundTripTest, HostDocumentFileKeepsTracksKeysClipsAndLinks) {
  const std::vector<ON_UUID> ids = Fill();
  AnimationManager& m = Manager();
  // Posed at the time it is saved at, as the opened document is once it is
  // the active one: the dump shows the passes' records too.
  m.Seek(m.GetCurrentTime());
  const std::wstring before = Dump(ids);
  const size_t tracks = m.Registry().TrackCount();
  const size_t clips = m.GetAllClips().size();

  std::vector<CRhinoPlugIn*> plugIns = {&TamsorinPlugIn()};
  std::vector<unsigned char> file;
  std::wstring reason;
  ASSERT_TRUE(vorlane::host::WriteDocumentBuffer(doc, plugIns, file, reason)) << reason;

  // Opened into a new document, as the host's Open does, with the animation
  // of the old one gone first.
  m.ClearAllTracks();
  std::unique_ptr<CRhinoDoc> opened = vorlane::host::ReadDocumentBuffer(file.data(), file.size(), plugIns, reason);
  ASSERT_NE(opened, nullptr) << reason;
  RhinoApp().SetActiveDoc(opened.get());
  EXPECT_EQ(m.Registry().TrackCount(), tracks);
  EXPECT_EQ(m.GetAllClips().size(), clips);
  EXPECT_EQ(Dump(*opened, ids), before);

  // Saved again, the file is the same bytes.
  std::vector<unsigned char> again;
  ASSERT_TRUE(vorlane::host::WriteDocumentBuffer(*opened, plugIns, again, reason)) << reason;
  EXPECT_TRUE(again == file);
  RhinoApp().SetActiveDoc(&doc);
}

// A document opened stands where the file put it and writes the file's bytes
// again, also once closed while it was the active one and opened again (a
// reopened file holds the same object ids as the closed one, whose animation
// must not put them to its rests). Rows: a keyed box and a keyed group's member
// turned by hand, standing off their rests with their base points; the same
// with an animation block whose records do not end where the parts after it
// begin, which the plug-in refuses (refused once taken, its clearing put the
// objects to its rests). With no document active, the one being read is the
// active one from its start, as in a host that closes a document before it
// opens the next.
TEST_F(ManagerRoundTripTest, ADocumentOpenedAgainAfterItClosedWritesTheFileBytes) {
  for (const char* name : {"hand_turn_unstored.vdoc", "hand_turn_block_overrun.vdoc"}) {
    std::ifstream in(std::string(VORLANE_TEST_DATA_DIR) + "/host/" + name, std::ios::binary);
    const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(file.empty()) << name;
    const std::vector<CRhinoPlugIn*> plugIns = {&TamsorinPlugIn()};
    RhinoApp().SetActiveDoc(nullptr);
    for (int open = 1; open <= 2; ++open) {
      std::wstring reason;
      std::unique_ptr<CRhinoDoc> opened = vorlane::host::ReadDocumentBuffer(file.data(), file.size(), plugIns, reason);
      ASSERT_NE(opened, nullptr) << name << ": " << std::string(reason.begin(), reason.end());
      ASSERT_EQ(RhinoApp().ActiveDoc(), opened.get()) << name;
      std::vector<unsigned char> saved;
      ASSERT_TRUE(vorlane::host::WriteDocumentBuffer(*opened, plugIns, saved, reason)) << name;
      EXPECT_TRUE(saved == file) << name << ", open " << open;
    }
  }
  RhinoApp().SetActiveDoc(&doc);
}

}  // namespace
