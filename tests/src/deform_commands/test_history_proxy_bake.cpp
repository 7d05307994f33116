// TMN_BakeHistoryPP and the layer tree it writes, on a document whose
// history output is a mesh shell around an animated box: the layer rules
// (sibling reuse, "<name> (2)", frames beyond a shorter bake removed), the
// trust of stored ids, outputs replaced or lost during the bake, and the
// bake's limits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/HistoryProxyTree.h"
#include "deform_commands/HistoryProxyBake.h"
#include "evaluation/EvaluationPass.h"
#include "on_brep.h"
#include "rhinoSdk.h"
#include "test_values.h"

namespace {

// Makes a mesh box one unit above the picked input's bounding box, with
// history; a replay rebuilds it where the input now is. What a replay does
// can be spoiled: give a point (no render mesh) or delete the output.
class CCommandTestShell : public CRhinoCommand {
 public:
  enum class Replay { Follow, Point, Delete };
  ON_UUID CommandUUID() override { return m_id; }
  const wchar_t* EnglishCommandName() override { return L"TestHistoryShell"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc& doc = *context.Document();
    const CRhinoObject* input = doc.LookupObject(inputId);
    ON_Mesh mesh = ShellAround(input->BoundingBox());
    const CRhinoMeshObject* made = doc.AddMeshObject(mesh);
    CRhinoHistory history(*this);
    history.SetObjRefValue(0, CRhinoObjRef(input));
    doc.HistoryRecordTable().CreateObjectHistory(made, history);
    madeId = made->Id();
    return success;
  }
  bool ReplayHistory(const CRhinoHistoryRecord& record, CRhinoObjectPairArray& pairs) override {
    CRhinoObjRef ref;
    if (!record.GetRhinoObjRef(0, ref)) return false;
    for (CRhinoObjectPair& pair : pairs) {
      if (replay == Replay::Delete) {
        record.Document()->DeleteObject(CRhinoObjRef(pair.m_object[0]), true, true);
        return false;
      }
      ON_Geometry* g = replay == Replay::Point ? static_cast<ON_Geometry*>(new ON_Point(ref.Object()->BoundingBox().Center()))
                                               : new ON_Mesh(ShellAround(ref.Object()->BoundingBox()));
      pair.m_object[1] = CRhinoObject::CreateForGeometry(g, pair.m_object[0]->Attributes());
    }
    return true;
  }
  static ON_Mesh ShellAround(const ON_BoundingBox& box) {
    ON_Mesh mesh;
    const ON_3dPoint a = box.m_min + ON_3dVector(0, 0, 1), b = box.m_max + ON_3dVector(0, 0, 1);
    mesh.m_V = {a, ON_3dPoint(b.x, a.y, a.z), b, ON_3dPoint(a.x, b.y, b.z)};
    ON_MeshFace f;
    f.vi[0] = 0, f.vi[1] = 1, f.vi[2] = 2, f.vi[3] = 3;
    mesh.m_F = {f};
    return mesh;
  }
  ON_UUID inputId = ON_nil_uuid, madeId = ON_nil_uuid;
  Replay replay = Replay::Follow;

 private:
  ON_UUID m_id = ON_CreateUuid();
};

class HistoryBakeDoc : public ::testing::Test {
 protected:
  void SetUp() override {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    RhinoApp().TakeCommandLineHistory();
    RhinoApp().SetActiveDoc(&doc);
    manager.SetPlaybackEvaluator(&engine);
    manager.SetFrameRate(30.0);
    manager.SetEndTime(1.0);
    SetTrackAnimationManager(&manager);
  }
  void TearDown() override {
    SetTrackAnimationManager(nullptr);
    RhinoApp().SetActiveDoc(nullptr);
    RhinoApp().SetCommandLineSink(nullptr);
  }
  // A unit box moving 6 units along X over 0..1 s, and its shell made with history, named.
  // With startX the box is keyed away from where it stands at time 0 too,
  // so every sample (0 s included) runs a replay.
  ON_UUID AddShell(const wchar_t* name, double y = 0.0, double startX = 0.0) {
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, y, 0), ON_3dPoint(1, y + 1, 1))));
    const ON_UUID box = doc.AddBrepObject(*brep)->Id();
    AnimationTrack* track = manager.GetOrCreateTrack(box, TrackType::QuaternionKey);
    const ON_3dPoint pivot(0.5, y + 0.5, 0.5);
    track->SetPivot(pivot);
    std::vector<QuaternionKeyframe> keys(2);
    keys[0].time = 0.0;
    keys[0].position = pivot + ON_3dVector(startX, 0, 0);
    keys[1].time = 1.0;
    keys[1].position = pivot + ON_3dVector(6, 0, 0);
    track->SetQuaternionKeys(keys);
    RhinoHistoryManager(doc)->EnableHistoryRecording(true);
    shell.inputId = box;
    EXPECT_TRUE(RhinoApp().RunScript(L"TestHistoryShell"));
    RhinoHistoryManager(doc)->EnableHistoryRecording(false);
    ON_3dmObjectAttributes a = doc.LookupObject(shell.madeId)->Attributes();
    a.m_name = name;
    doc.ModifyObjectAttributes(CRhinoObjRef(doc.LookupObject(shell.madeId)), a);
    return shell.madeId;
  }
  // Picks the object by id (a pick leaves it selected, so the selection is cleared first).
  bool Bake(const ON_UUID& id) {
    doc.UnselectAll();
    return RhinoApp().RunScript((L"TMN_BakeHistoryPP " + std::wstring(ON_UuidToString(id).Array()) + L" _Enter").c_str());
  }
  std::wstring Printed() { return RhinoApp().TakeCommandLineHistory(); }
  int Layer(const wchar_t* path) { return doc.m_layer_table.FindLayerFromFullPathName(path); }
  ON_wString LayerString(int index, const wchar_t* key) {
    ON_wString value;
    doc.m_layer_table[index].GetUserString(key, value);
    return value;
  }
  // Live objects whose name begins with the prefix.
  int CountNamed(const wchar_t* prefix) {
    int n = 0;
    CRhinoObjectIterator it(doc, CRhinoObjectIterator::undeleted_objects);
    for (const CRhinoObject* o = it.First(); o; o = it.Next())
      if (o->Attributes().m_name.Left((int)wcslen(prefix)) == prefix) ++n;
    return n;
  }

  CRhinoDoc doc;
  EvaluationEngine engine;
  AnimationManager manager;
  CCommandTestShell shell;
};

TEST_F(HistoryBakeDoc, BakesAFramePerSampleWithTheAnchorsTrackAndClip) {
  const ON_UUID source = AddShell(L"Shell");
  manager.Seek(0.5);
  const bool bakeScope = manager.GetBakeScopeFlag();
  ASSERT_TRUE(Bake(source));
  const std::wstring out = Printed();
  EXPECT_NE(out.find(L"baked 1 source(s), 32 frame object(s)"), std::wstring::npos) << out;
  const int sub = Layer(L"TMN_HistoryProxyPP::Shell");
  ASSERT_GE(sub, 0);
  EXPECT_EQ(HistoryProxyLayerId(doc.m_layer_table[sub], kHistoryProxySourceIdKey), source);
  EXPECT_EQ(HistoryProxyLayerId(doc.m_layer_table[sub], kHistoryProxyRecordIdKey),
            doc.LookupObject(source)->HistoryRecord()->HistoryRecordId());
  // Frame 15 is the shell at 0.5 s: 3 units along; both ends' frames share 1 s.
  const int f15 = Layer(L"TMN_HistoryProxyPP::Shell::Frame_015");
  ASSERT_GE(f15, 0);
  EXPECT_EQ(LayerString(f15, kHistoryProxySampleTimeKey), L"0.500000");
  const CRhinoObject* frame = TrustedHistoryFrameObject(doc, f15);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->IsHidden());
  EXPECT_EQ(frame->Attributes().m_name, L"Shell_Frame_015");
  EXPECT_NEAR(frame->BoundingBox().m_min.x, 3.0, 1e-6);
  EXPECT_EQ(LayerString(Layer(L"TMN_HistoryProxyPP::Shell::Frame_031"), kHistoryProxySampleTimeKey), L"1.000000");
  EXPECT_EQ(LayerString(Layer(L"TMN_HistoryProxyPP::Shell::Frame_030"), kHistoryProxySampleTimeKey), L"1.000000");
  // The anchor: hidden, on the sublayer, with a Keyframe track of one Custom key per frame time and one clip.
  const CRhinoObject* anchor = nullptr;
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::undeleted_objects);
  for (const CRhinoObject* o = it.First(); o; o = it.Next())
    if (o->Attributes().m_name == L"Shell_HistoryProxyPP") anchor = o;
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->Attributes().m_layer_index, sub);
  const AnimationTrack* track = manager.GetTrack(anchor->Id(), TrackType::Keyframe);
  ASSERT_TRUE(track);
  EXPECT_EQ(track->Keyframes().size(), 31u);
  EXPECT_EQ(track->GetDuration(), 1.0);
  int clips = 0;
  for (const AnimationClip& clip : manager.GetAllClips())
    if (clip.ownerTrackId == track->GetTrackId()) {
      ++clips;
      EXPECT_EQ(clip.GetKind(), 0);
      EXPECT_EQ(clip.members, std::vector<ON_UUID>{anchor->Id()});
    }
  EXPECT_EQ(clips, 1);
  // The transport and the scene came back: time, flags, the shell at 0.5 s.
  EXPECT_EQ(manager.GetCurrentTime(), 0.5);
  EXPECT_EQ(manager.GetBakeScopeFlag(), bakeScope);
  EXPECT_TRUE(RhinoHistoryManager(doc)->HistoryUpdateEnabled());
}

TEST_F(HistoryBakeDoc, SameNamedSourcesGetTheirOwnSublayersAndARebakeReusesItsOwn) {
  const ON_UUID a = AddShell(L"Twin"), b = AddShell(L"Twin", 5.0);
  ASSERT_TRUE(Bake(a));
  ASSERT_TRUE(Bake(b));
  const int first = Layer(L"TMN_HistoryProxyPP::Twin"), second = Layer(L"TMN_HistoryProxyPP::Twin (2)");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(HistoryProxyLayerId(doc.m_layer_table[first], kHistoryProxySourceIdKey), a);
  EXPECT_EQ(HistoryProxyLayerId(doc.m_layer_table[second], kHistoryProxySourceIdKey), b);
  EXPECT_EQ(CountNamed(L"Twin_Frame_"), 64);
  // Again for a: its own sublayer, each frame replaced, nothing added.
  const int f0 = Layer(L"TMN_HistoryProxyPP::Twin::Frame_000");
  const ON_UUID before = TrustedHistoryFrameObject(doc, f0)->Id();
  ASSERT_TRUE(Bake(a));
  EXPECT_EQ(Layer(L"TMN_HistoryProxyPP::Twin (3)"), -1);
  EXPECT_EQ(CountNamed(L"Twin_Frame_"), 64);
  EXPECT_NE(TrustedHistoryFrameObject(doc, f0)->Id(), before);
  EXPECT_EQ(CountNamed(L"Twin_HistoryProxyPP"), 3);  // each bake keeps its anchor
}

TEST_F(HistoryBakeDoc, AShorterBakeRemovesTheFramesBeyondIt) {
  const ON_UUID source = AddShell(L"Shell");
  ASSERT_TRUE(Bake(source));
  // Something of the user's on a frame layer that goes: it stays, and so does its layer.
  const int f20 = Layer(L"TMN_HistoryProxyPP::Shell::Frame_020");
  const ON_UUID oldFrame = TrustedHistoryFrameObject(doc, f20)->Id();
  ON_3dmObjectAttributes onFrame;
  onFrame.m_layer_index = f20;
  const ON_UUID users = doc.AddPointObject(ON_3dPoint(1, 1, 1), &onFrame)->Id();
  manager.SetEndTime(0.5);  // 17 samples
  ASSERT_TRUE(Bake(source));
  EXPECT_EQ(CountNamed(L"Shell_Frame_"), 17);
  EXPECT_GE(Layer(L"TMN_HistoryProxyPP::Shell::Frame_016"), 0);
  EXPECT_EQ(Layer(L"TMN_HistoryProxyPP::Shell::Frame_017"), -1);
  EXPECT_EQ(Layer(L"TMN_HistoryProxyPP::Shell::Frame_031"), -1);
  EXPECT_EQ(Layer(L"TMN_HistoryProxyPP::Shell::Frame_020"), f20);
  EXPECT_TRUE(LayerString(f20, kHistoryProxyFrameObjectIdKey).IsEmpty());
  EXPECT_TRUE(LayerString(f20, kHistoryProxySampleTimeKey).IsEmpty());
  EXPECT_TRUE(doc.LookupObject(oldFrame)->IsDeleted());
  EXPECT_FALSE(doc.LookupObject(users)->IsDeleted());
  // Playing at 1 s now shows the shorter bake's frame at its end (the first
  // of the two sampled at 0.5 s), not a frame of the longer bake.
  manager.SetEndTime(1.0);
  manager.SetHistoryProxyPlayback(true);
  manager.Seek(1.0);
  const CRhinoObject* shown = TrustedHistoryFrameObject(doc, Layer(L"TMN_HistoryProxyPP::Shell::Frame_015"));
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->IsHidden());
  EXPECT_TRUE(doc.LookupObject(source)->IsHidden());
}

TEST_F(HistoryBakeDoc, AStoredFrameIdNeverPicksAnObjectOutsideTheTree) {
  const ON_UUID source = AddShell(L"Shell");
  ASSERT_TRUE(Bake(source));
  const ON_UUID bystander = doc.AddPointObject(ON_3dPoint(9, 9, 9))->Id();
  // Frame 3 names the bystander; frame 4 names a frame object of frame 5.
  const int f3 = Layer(L"TMN_HistoryProxyPP::Shell::Frame_003"), f4 = Layer(L"TMN_HistoryProxyPP::Shell::Frame_004");
  const int f5 = Layer(L"TMN_HistoryProxyPP::Shell::Frame_005");
  const ON_UUID fifth = TrustedHistoryFrameObject(doc, f5)->Id();
  for (const auto& [layer, id] : {std::pair{f3, bystander}, std::pair{f4, fifth}}) {
    ON_Layer l = doc.m_layer_table[layer];
    l.SetUserString(kHistoryProxyFrameObjectIdKey, ON_UuidToString(id).Array());
    doc.m_layer_table.ModifyLayer(l, layer);
  }
  EXPECT_EQ(TrustedHistoryFrameObject(doc, f3), nullptr);
  EXPECT_EQ(TrustedHistoryFrameObject(doc, f4), nullptr);
  manager.SetHistoryProxyPlayback(true);
  manager.Seek(3.0 / 30);
  EXPECT_FALSE(doc.LookupObject(bystander)->IsHidden());
  EXPECT_FALSE(doc.LookupObject(source)->IsHidden());  // no trusted frame: the source stays
  manager.SetHistoryProxyPlayback(false);
  // A re-bake deletes only trusted frame objects; frames 3 and 4 name their new ones.
  ASSERT_TRUE(Bake(source));
  EXPECT_FALSE(doc.LookupObject(bystander)->IsDeleted());
  EXPECT_TRUE(doc.LookupObject(fifth)->IsDeleted());  // replaced through its own frame layer
  for (const int layer : {f3, f4, f5}) {
    const CRhinoObject* frame = TrustedHistoryFrameObject(doc, layer);
    ASSERT_TRUE(frame);
    EXPECT_NE(frame->Id(), bystander);
    EXPECT_NE(frame->Id(), fifth);
  }
}

TEST_F(HistoryBakeDoc, AnOutputReplacedByANewObjectIsFollowedThroughItsRecord) {
  const ON_UUID source = AddShell(L"Shell");
  RhinoHistoryManager(doc)->SetReplacesWithNewIds(true);
  ASSERT_TRUE(Bake(source));
  RhinoHistoryManager(doc)->SetReplacesWithNewIds(false);
  const std::wstring out = Printed();
  EXPECT_NE(out.find(L"baked 1 source(s), 32 frame object(s)"), std::wstring::npos) << out;
  // The sublayer names the output of the last sample (the return to rest
  // after the bake replaces it once more).
  const int sub = Layer(L"TMN_HistoryProxyPP::Shell");
  const ON_UUID newest = HistoryProxyLayerId(doc.m_layer_table[sub], kHistoryProxySourceIdKey);
  EXPECT_NE(newest, source);
  ASSERT_TRUE(doc.LookupObject(newest));
  const CRhinoObject* last = TrustedHistoryFrameObject(doc, Layer(L"TMN_HistoryProxyPP::Shell::Frame_031"));
  ON_wString named;
  last->Attributes().GetUserString(kHistoryProxySourceIdKey, named);
  EXPECT_EQ(ON_UuidFromString(named.Array()), newest);
}

TEST_F(HistoryBakeDoc, SourcesThatCannotBeBakedAreReportedAndLeaveNoAnchor) {
  struct Case {
    const char* what;
    CCommandTestShell::Replay replay;
    const wchar_t* line;
  };
  const Case cases[] = {
      {"no render mesh", CCommandTestShell::Replay::Point, L"[TMN] Skip point at t=0.033 (no mesh)\n"},
      {"output deleted", CCommandTestShell::Replay::Delete, L"[TMN] Cannot find history output object for mesh after history update"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ON_UUID source = AddShell(L"Lost", 0.0, 1.0);
    shell.replay = c.replay;
    Printed();
    ASSERT_TRUE(Bake(source));
    shell.replay = CCommandTestShell::Replay::Follow;
    const std::wstring out = Printed();
    EXPECT_NE(out.find(c.line), std::wstring::npos) << out;
    if (c.replay == CCommandTestShell::Replay::Delete) {
      const size_t first = out.find(L"Cannot find history output");
      EXPECT_EQ(out.find(L"Cannot find history output", first + 1), std::wstring::npos) << "warned once";
    }
    EXPECT_EQ(CountNamed(L"Lost_HistoryProxyPP"), 0);
    EXPECT_NE(out.find(L"no mesh frames were baked"), std::wstring::npos) << out;
  }
  // The input box has no history at all.
  const ON_UUID box = shell.inputId;
  ASSERT_TRUE(Bake(box));
  EXPECT_NE(Printed().find(L"[TMN] Skip polysurface: object has no HistoryRecord."), std::wstring::npos);
}

TEST_F(HistoryBakeDoc, RatesAndRangesAreClampedOrRefusedBeforeAnythingChanges) {
  const ON_UUID source = AddShell(L"Shell");
  struct Case {
    double fps, end;
    int frames;  // -1: refused
  };
  const Case cases[] = {{kNaN, 1.0, 32}, {0.0, 1.0, 32}, {1e9, 1.0, -1}, {30.0, 0.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fps " << c.fps << " end " << c.end);
    manager.SetFrameRate(c.fps);
    manager.SetEndTime(c.end);
    const int layersBefore = doc.m_layer_table.LayerCount();
    Printed();
    const bool ok = Bake(source);
    const std::wstring out = Printed();
    if (c.frames < 0) {
      EXPECT_FALSE(ok);
      EXPECT_NE(out.find(L"over 100000 samples"), std::wstring::npos) << out;
      EXPECT_EQ(doc.m_layer_table.LayerCount(), layersBefore);
      continue;
    }
    EXPECT_TRUE(ok);
    EXPECT_NE(out.find(L", " + std::to_wstring(c.frames) + L" frame object(s)"), std::wstring::npos) << out;
  }
  // The end-0 bake left one frame layer: the longer bakes' frames went.
  EXPECT_EQ(CountNamed(L"Shell_Frame_"), 1);
}

TEST_F(HistoryBakeDoc, ToggleNeedsTheRootLayerToSwitchOn) {
  ASSERT_TRUE(RhinoApp().RunScript(L"TMN_ToggleHistoryProxyPlayback"));
  EXPECT_NE(Printed().find(L"[TMN] No HistoryProxyPP layer found. Run TMN_BakeHistoryPP first.\n"), std::wstring::npos);
  EXPECT_FALSE(manager.IsHistoryProxyPlaybackEnabled());
  EnsureHistoryProxyLayer(doc);
  ASSERT_TRUE(RhinoApp().RunScript(L"TMN_ToggleHistoryProxyPlayback"));
  EXPECT_TRUE(manager.IsHistoryProxyPlaybackEnabled());
  ASSERT_TRUE(RhinoApp().RunScript(L"TMN_ToggleHistoryProxyPlayback"));
  EXPECT_FALSE(manager.IsHistoryProxyPlaybackEnabled());
  EXPECT_NE(Printed().find(L"[TMN] HistoryProxyPlayback: OFF\n"), std::wstring::npos);
  // A bake started with playback on samples with it off and switches it back on.
  const ON_UUID source = AddShell(L"Shell");
  manager.SetHistoryProxyPlayback(true);
  ASSERT_TRUE(Bake(source));
  EXPECT_TRUE(manager.IsHistoryProxyPlaybackEnabled());
  EXPECT_NE(Printed().find(L"32 frame object(s)"), std::wstring::npos);
}

TEST_F(HistoryBakeDoc, TheBestCandidateOutputWinsByLayerThenNameThenType) {
  ON_Layer other;
  other.SetName(L"Other");
  const int otherLayer = doc.m_layer_table.AddLayer(other);
  ON_3dmObjectAttributes named;
  named.m_name = L"Out";
  named.m_layer_index = otherLayer;
  const ON_Mesh mesh = CCommandTestShell::ShellAround(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
  // The reference: a mesh named "Out" on the default layer, made by no record.
  ON_3dmObjectAttributes reference = named;
  reference.m_layer_index = 0;
  const CRhinoObject* ref = doc.AddMeshObject(mesh, &reference);
  // Candidates of one record, in walking order: same name and type (6), same
  // layer only (10), same layer and type (11), a hidden one (not visited).
  const ON_UUID nameAndType = doc.AddMeshObject(mesh, &named)->Id();
  const ON_UUID layerOnly = doc.AddPointObject(ON_3dPoint(0, 0, 0))->Id();
  const ON_UUID layerAndType = doc.AddMeshObject(mesh)->Id();
  ON_3dmObjectAttributes perfect = reference;
  perfect.m_mode = ON::object_mode::hidden_object;
  const ON_UUID hidden = doc.AddMeshObject(mesh, &perfect)->Id();
  ON_HistoryRecord record;
  record.m_record_id = ON_CreateUuid();
  record.m_command_id = shell.CommandUUID();
  for (const ON_UUID& id : {nameAndType, layerOnly, layerAndType, hidden}) record.AddDescendant(id);
  ASSERT_TRUE(doc.HistoryRecordTable().AddRecord(record));
  EXPECT_EQ(FindHistoryOutputObject(doc, record.m_record_id, *ref)->Id(), layerAndType);
  doc.DeleteObject(CRhinoObjRef(doc.LookupObject(layerAndType)));
  EXPECT_EQ(FindHistoryOutputObject(doc, record.m_record_id, *ref)->Id(), layerOnly);
  EXPECT_EQ(FindHistoryOutputObject(doc, ON_nil_uuid, *ref), nullptr);
  EXPECT_EQ(FindHistoryOutputObject(doc, ON_CreateUuid(), *ref), nullptr);
}

// Frame layers as a damaged document may hold them: the frame sampled
// nearest the time shows; one whose time does not read never wins over one
// whose time does; a repeated time shows the earlier frame.
TEST_F(HistoryBakeDoc, ThePassReadsSampleTimesAsNumbersAndSkipsUnreadableOnes) {
  const ON_UUID source = AddShell(L"Shell");
  ASSERT_TRUE(Bake(source));
  const wchar_t* times[] = {L"nan", L"1e308", L"", L"0.5", L"0.5", L"abc", L"0.7"};
  std::vector<int> layers;
  for (int k = 0; k < 7; ++k) {
    const int layer = Layer((L"TMN_HistoryProxyPP::Shell::" + std::wstring(HistoryProxyFrameLayerName(k).Array())).c_str());
    ASSERT_GE(layer, 0);
    ON_Layer l = doc.m_layer_table[layer];
    l.SetUserString(kHistoryProxySampleTimeKey, times[k]);
    ASSERT_TRUE(doc.m_layer_table.ModifyLayer(l, layer));
    layers.push_back(layer);
  }
  // Only frames 0..6 keep a time this test set; drop the rest of the bake's times.
  for (int k = 7; k < 32; ++k) {
    const int layer = Layer((L"TMN_HistoryProxyPP::Shell::" + std::wstring(HistoryProxyFrameLayerName(k).Array())).c_str());
    ON_Layer l = doc.m_layer_table[layer];
    l.SetUserString(kHistoryProxySampleTimeKey, L"x");
    ASSERT_TRUE(doc.m_layer_table.ModifyLayer(l, layer));
  }
  struct Case {
    double time;
    int shown;  // frame index
  };
  const Case cases[] = {{0.0, 3}, {0.5, 3}, {0.65, 6}, {1.0, 6}};
  manager.SetHistoryProxyPlayback(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "t " << c.time);
    manager.Seek(c.time);
    for (int k = 0; k < 7; ++k) {
      const CRhinoObject* frame = TrustedHistoryFrameObject(doc, layers[(size_t)k]);
      ASSERT_TRUE(frame);
      EXPECT_EQ(!frame->IsHidden(), k == c.shown) << "frame " << k;
    }
  }
}

}  // namespace
