// BakeCaptiveProxy's work: the sample times, the shapes it reads and
// deforms per kind, the proxies, tracks and clips it makes for the captives
// of a cage that rises over a second, and what it refuses before it changes
// anything.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "deform_commands/CaptiveProxyBake.h"
#include "evaluation/EvaluationPass.h"
#include "rhinoSdk.h"
#include "support/evaluated_document_fixture.h"

namespace {

TEST(ProxySampleTimes, GridEndAndKeyTimesFromZero) {
  // The grid has end * fps steps plus the sample at 0, so 4 s at 30 fps gives 121. An end of 0.25
  // at 10 fps gives 0, 0.1, 0.2 and 0.25. A key at 0.51 adds one sample to the 11 of the grid.
  struct Row {
    const char* what;
    double end, fps;
    std::vector<double> keys;
    // The expected return value. A refused row also expects no samples at all.
    bool fits;
    size_t count;
    double last;
  } rows[] = {
      {"4 s at 30 fps", 4.0, 30.0, {}, true, 121, 4.0},
      {"an end off the grid is sampled too", 0.25, 10.0, {}, true, 4, 0.25},
      {"a key between frames is added", 1.0, 10.0, {0.51}, true, 12, 1.0},
      {"keys outside the range and within 1e-8 of a frame are not", 1.0, 10.0, {-0.5, 1.5, 0.3 + 1e-9, 1.0 + 5e-9}, true, 11, 1.0},
      {"a NaN rate samples at 30", 1.0, std::nan(""), {}, true, 31, 1.0},
      {"a rate of 0 samples at 30", 1.0, 0.0, {}, true, 31, 1.0},
      {"end 0", 0.0, 30.0, {}, false, 0, 0.0},
      {"end not finite", INFINITY, 30.0, {}, false, 0, 0.0},
      {"more samples than a bake takes", 1e6, 30.0, {}, false, 0, 0.0},
  };
  for (const Row& row : rows) {
    // The leftover value must not survive: the builder clears the list first, on a refusal too.
    std::vector<double> times{9.0};
    EXPECT_EQ(row.fits, BuildProxySampleTimes(row.end, row.fps, row.keys, times)) << row.what;
    ASSERT_EQ(row.count, times.size()) << row.what;
    // A refused row has no first or last sample to look at.
    if (times.empty()) continue;
    EXPECT_EQ(0.0, times.front()) << row.what;
    EXPECT_DOUBLE_EQ(row.last, times.back()) << row.what;
    // Samples closer together than the tolerance would give two keys at practically the same time.
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i] - times[i - 1], kProxySampleTimeTolerance) << row.what << " " << i;
  }
}

TEST(ProxySampleTimes, TheSampleLimitIsInclusive) {
  std::vector<double> times;
  // 99,999 grid steps and the end on the grid: exactly the limit.
  EXPECT_TRUE(BuildProxySampleTimes(99999.0, 1.0, {}, times));
  EXPECT_EQ(kMaxProxyBakeSamples, times.size());
  // The key at 0.5 falls between two grid samples and makes 100,001, one more than allowed. The
  // list filled by the call before must come back empty.
  EXPECT_FALSE(BuildProxySampleTimes(99999.0, 1.0, {0.5}, times));
  EXPECT_TRUE(times.empty());
}

// ---- a document with a cage ----

class CaptiveProxyBakeTest : public EvaluatedDocumentTest {
 protected:
  // The base setup has to run first because it supplies the manager used here. At 10 fps and an
  // end of 2 s a bake has 20 frames and 21 samples, and the counts below follow from that. The
  // sink collects the command line's output for the tests.
  void SetUp() override {
    EvaluatedDocumentTest::SetUp();
    RhinoApp().SetCommandLineSink([this](const std::wstring& line) { printed += line; });
    manager->SetFrameRate(10.0);
    manager->SetEndTime(2.0);
  }

  // A 2 x 2 x 2 cage at the origin that rises by 1 over the first second.
  const CRhinoObject* AddRisingCage() {
    // The cage is given by one corner and three edge vectors, with two control points in each
    // direction.
    ON_MorphControl control;
    EXPECT_TRUE(control.CreateBoxCage({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, 2, 2, 2));
    CRhinoObject* cage = CRhinoObject::CreateForGeometry(new ON_MorphControl(control), ON_3dmObjectAttributes());
    EXPECT_TRUE(doc->AddObject(cage));
    AnimationTrack* track = manager->GetOrCreateTrack(cage->Id(), TrackType::QuaternionKey);
    // The pivot is the centre of the cage. The keys hold the position of the pivot, so a key equal
    // to it leaves the cage at rest and one that is 1 higher lifts it by 1.
    const ON_3dPoint pivot(1, 1, 1);
    track->SetPivot(pivot);
    QuaternionKeyframe start, risen;
    start.time = 0.0;
    start.position = pivot;
    risen.time = 1.0;
    risen.position = pivot + ON_3dVector(0, 0, 1);
    track->SetQuaternionKeys({start, risen});
    return cage;
  }
  // Adds a heap copy of the geometry, so the caller's local may go out of scope. A null name
  // leaves the object unnamed, which the naming test needs.
  ON_UUID AddNamed(const ON_Geometry& geometry, const wchar_t* name) {
    ON_3dmObjectAttributes attributes;
    if (name) attributes.m_name = name;
    CRhinoObject* object = CRhinoObject::CreateForGeometry(static_cast<ON_Geometry*>(geometry.DuplicateObject()), attributes);
    EXPECT_TRUE(doc->AddObject(object));
    return object->Id();
  }
  // The line runs from z = 0.5 to 1.5, well inside the cage. Its lowest z is therefore 0.5 at rest
  // and 1.5 once the cage has risen by 1.
  ON_UUID AddLine(const wchar_t* name) {
    ON_NurbsCurve line;
    EXPECT_TRUE(line.CreateLine(ON_Line({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5})));
    return AddNamed(line, name);
  }
  // A mesh inside the cage, flat at z = 1, so that a lift of the cage gives its four vertices the
  // same offset.
  ON_UUID AddQuad(const wchar_t* name) {
    ON_Mesh quad;
    quad.SetVertex(0, {0.5, 0.5, 1});
    quad.SetVertex(1, {1.5, 0.5, 1});
    quad.SetVertex(2, {1.5, 1.5, 1});
    quad.SetVertex(3, {0.5, 1.5, 1});
    quad.SetQuad(0, 0, 1, 2, 3);
    return AddNamed(quad, name);
  }
  ON_UUID AddPoint() { return AddNamed(ON_Point(ON_3dPoint(1, 1, 1)), L"Dot"); }
  // Both objects are looked up by id at the moment of use. The method returns nothing because a
  // fatal assertion can stand only in a void function.
  void Capture(const CRhinoObject* cage, const ON_UUID& captive) {
    ASSERT_TRUE(RhinoCaptureObject(doc->LookupObject(cage->Id()), doc->LookupObject(captive)));
  }
  // Turns ids into object pointers right before the bake, so no pointer from an earlier change of
  // the document is used.
  ProxyBakeReport Bake(const std::vector<ON_UUID>& ids) {
    std::vector<const CRhinoObject*> picked;
    for (const ON_UUID& id : ids) picked.push_back(doc->LookupObject(id));
    return BakeCaptiveProxies(*doc, *manager, picked);
  }
  // Finds the clip whose first member is the proxy, or null if there is none.
  const AnimationClip* ClipOf(const ON_UUID& proxy) {
    for (const auto& [id, clip] : manager->Clips())
      if (!clip.members.empty() && clip.members.front() == proxy) return &clip;
    return nullptr;
  }
  bool Has(const std::wstring& text) const { return printed.find(text) != std::wstring::npos; }

  // Grows with every message until a test clears it.
  std::wstring printed;
};

TEST_F(CaptiveProxyBakeTest, CaptivesOfARisingCageBecomeHiddenKeyedProxiesAndTheTransportStaysPut) {
  const CRhinoObject* cage = AddRisingCage();
  const ON_UUID cageId = cage->Id();
  const ON_UUID line = AddLine(L"Line1"), quad = AddQuad(nullptr);
  Capture(cage, line);
  Capture(cage, quad);
  // Moves the transport away from 0, so the captives are already deformed when the bake begins and
  // its return to this time can be checked.
  manager->Seek(0.7);
  const ON_BoundingBox lineAt07 = doc->LookupObject(line)->BoundingBox();

  // Just the cage is picked; the bake has to find the two captives through it.
  const ProxyBakeReport report = Bake({cageId});
  ASSERT_EQ(CRhinoCommand::success, report.result) << std::string(printed.begin(), printed.end());
  EXPECT_TRUE(Has(L"BakeCaptiveProxy: baked 2 proxy object(s), 20 frame(s) at 10 fps.\n"));
  EXPECT_FALSE(Has(L"Warning"));
  EXPECT_EQ(20, report.frameCount);
  EXPECT_EQ(20, report.cageMorphCount) << "one cage morph per control and sample";
  ASSERT_EQ(2u, report.proxies.size());

  const int layer = doc->LayerTable().FindLayerFromName(L"TMN_Proxy", true, -1);
  ASSERT_GE(layer, 0);
  for (const ON_UUID& source : {line, quad}) {
    // The link is kept twice and both ends are checked: the manager maps the source to its proxy,
    // and the proxy carries the source's id as a user string.
    const ON_UUID proxyId = manager->GetProxyForSource(source);
    const CRhinoObject* proxy = doc->LookupObject(proxyId);
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->IsHidden());
    EXPECT_EQ(layer, proxy->Attributes().m_layer_index);
    ON_wString link;
    EXPECT_TRUE(proxy->Attributes().GetUserString(L"Tamsorin.ProxySourceId", link));
    EXPECT_EQ(source, ON_UuidFromString(link.Array()));
    const AnimationTrack* track = manager->GetTrack(proxyId, TrackType::Keyframe);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->IsEnabled());
    // The 20 frames need 21 keys, because the start and the end are both sampled.
    EXPECT_EQ(21u, track->Keyframes().size());
    EXPECT_EQ(2.0, track->GetDuration());
    const AnimationClip* clip = ClipOf(proxyId);
    ASSERT_NE(clip, nullptr);
    // The clip belongs to the proxy's own track, found through the track id.
    EXPECT_EQ(track->GetTrackId(), clip->ownerTrackId);
    EXPECT_STREQ(L"Proxy Bake (10 fps)", clip->name.Array());
  }
  EXPECT_STREQ(L"Line1_proxy", doc->LookupObject(manager->GetProxyForSource(line))->Attributes().m_name.Array());
  // The quad has no name, so the word Proxy takes its place before the suffix is added.
  EXPECT_STREQ(L"Proxy_proxy", doc->LookupObject(manager->GetProxyForSource(quad))->Attributes().m_name.Array());

  // The keys hold the cage's rise once: the captives are read at rest, not
  // as the host leaves them after each seek.
  const AnimationTrack& lineTrack = *manager->GetTrack(manager->GetProxyForSource(line), TrackType::Keyframe);
  // At 10 fps key 10 lies at 1 s, where the cage is 1 up: the line's lowest z is 0.5 + 1 = 1.5.
  // Reading the captive after the host had moved it would count the rise twice and give 2.5.
  const AnimationKeyframe& risenCurve = lineTrack.Keyframes()[10];
  EXPECT_NEAR(1.0, risenCurve.GetTime(), 1e-12);
  ASSERT_TRUE(risenCurve.HasCurveSnapshot());
  // A curve key holds a whole curve and steps to the next, while the mesh keys below hold vertex
  // offsets that are blended linearly.
  EXPECT_EQ(InterpolationType::Step, risenCurve.GetInterpolation());
  EXPECT_NEAR(1.5, risenCurve.GetCurveSnapshot()->BoundingBox().m_min.z, 1e-9);
  const AnimationTrack& quadTrack = *manager->GetTrack(manager->GetProxyForSource(quad), TrackType::Keyframe);
  // Key 5 lies at 0.5 s, half way through the rise, so the four offsets are 0.5 up.
  const AnimationKeyframe& halfway = quadTrack.Keyframes()[5];
  ASSERT_EQ(4u, halfway.VertexOffsets().size());
  for (const ON_3dVector& offset : halfway.VertexOffsets()) EXPECT_NEAR(0.5, offset.z, 1e-9);
  EXPECT_EQ(InterpolationType::Linear, halfway.GetInterpolation());

  // The bake seeks through the whole range and must then return to 0.7 and end the manual
  // evaluation of morphs, or the document would stay in the bake's state.
  EXPECT_NEAR(0.7, manager->GetCurrentTime(), 1e-12);
  EXPECT_FALSE(manager->IsManualMorphEvaluationActive());
  const ON_BoundingBox after = doc->LookupObject(line)->BoundingBox();
  EXPECT_NEAR(lineAt07.m_min.z, after.m_min.z, 1e-9) << "the captive is where the transport left it";
}

TEST_F(CaptiveProxyBakeTest, TheProxyStartsFromTheCageAtTimeZeroNotFromItsRest) {
  const CRhinoObject* cage = AddRisingCage();
  const ON_UUID cageId = cage->Id();
  // Keyed 1 up at 0 s and 2 up at 1 s: at rest the cage is where it was made.
  AnimationTrack* track = manager->GetTrack(cageId, TrackType::QuaternionKey);
  std::vector<QuaternionKeyframe> keys = track->QuaternionKeys();
  // Both keys are raised by the same 1, so the cage already stands away from its rest when the
  // animation starts.
  keys[0].position += ON_3dVector(0, 0, 1);
  keys[1].position += ON_3dVector(0, 0, 1);
  track->SetQuaternionKeys(keys);
  const ON_UUID line = AddLine(L"Line1");
  Capture(cage, line);
  ASSERT_EQ(CRhinoCommand::success, Bake({cageId}).result);
  const ON_UUID proxy = manager->GetProxyForSource(line);
  // The proxy's own geometry is the captive at time 0, with its lowest z at 0.5 + 1 = 1.5 and not
  // at the 0.5 of its rest.
  EXPECT_NEAR(1.5, doc->LookupObject(proxy)->BoundingBox().m_min.z, 1e-9);
  const AnimationTrack& keyed = *manager->GetTrack(proxy, TrackType::Keyframe);
  EXPECT_NEAR(1.5, keyed.Keyframes().front().GetCurveSnapshot()->BoundingBox().m_min.z, 1e-9);
  // At 1 s the cage is 2 up, and the line's lowest z becomes 0.5 + 2 = 2.5.
  EXPECT_NEAR(2.5, keyed.Keyframes()[10].GetCurveSnapshot()->BoundingBox().m_min.z, 1e-9);
}

TEST_F(CaptiveProxyBakeTest, RefusalsChangeNothing) {
  const CRhinoObject* cage = AddRisingCage();
  const ON_UUID cageId = cage->Id();
  const ON_UUID line = AddLine(L"Line1");
  Capture(cage, line);
  // Neither object is captured by a cage: the quad leads to no control, and the point is a pick
  // that gives no proxy.
  const ON_UUID free = AddQuad(L"Free"), dot = AddPoint();
  ON_MorphControl broken;
  ASSERT_TRUE(broken.CreateBoxCage({5, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, 2, 2, 2));
  broken.m_nurbs_cage0.m_xform[0][0] = std::nan("");  // a cage whose morph cannot be made
  const ON_UUID brokenId = AddNamed(broken, L"Broken");
  // A second cage holding a 30 x 30 grid: 900 vertices a key.
  ON_MorphControl wide;
  ASSERT_TRUE(wide.CreateBoxCage({10, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, 2, 2, 2));
  const ON_UUID wideId = AddNamed(wide, L"Wide");
  ON_Mesh grid;
  // The remainder gives the column and the whole quotient gives the row, with steps of 1/30. The
  // grid starts at (10.5, 0.5) and stays inside the second cage.
  for (int i = 0; i < 900; ++i) grid.SetVertex(i, ON_3dPoint(10.5 + (i % 30) / 30.0, 0.5 + (i / 30) / 30.0, 1));
  // A face joins a vertex to its right neighbour and to the two above. The bound keeps i + 31
  // within the 900 vertices, and skipping column 29 stops a face from wrapping round to the next
  // row.
  for (int i = 0; i + 31 < 900; ++i)
    if (i % 30 != 29) grid.SetQuad(grid.FaceCount(), i, i + 1, i + 31, i + 30);
  Capture(doc->LookupObject(wideId), AddNamed(grid, L"Grid"));

  // At 10 fps an end of 1e6 s gives 10,000,001 samples, over the first limit. An end of 9999 s
  // gives 99,991 samples, which would pass, but 99,991 x 900 = 89,991,900 exceeds the 67,108,864
  // allowed for keys times points.
  struct Row {
    const char* what;
    double end;
    std::vector<ON_UUID> picked;
    CRhinoCommand::result result;
    // A part of the output is enough, so a row may give just the start or the middle of a message.
    const wchar_t* printed;
  } rows[] = {
      {"end time 0", 0.0, {cageId}, CRhinoCommand::nothing, L"Animation duration is 0. Nothing to bake.\n"},
      {"too long to bake", 1e6, {cageId}, CRhinoCommand::failure,
       L"BakeCaptiveProxy: too much to bake: 10000001 sample(s) of 2 point(s); at most 100000 samples and 67108864 keys x "
       L"points. Shorten the animation or lower the frame rate.\n"},
      {"99,991 samples of 900 vertices", 9999.0, {wideId}, CRhinoCommand::failure,
       L"BakeCaptiveProxy: too much to bake: 99991 sample(s) of 900 point(s); "},
      {"no control", 2.0, {free}, CRhinoCommand::nothing, L"BakeCaptiveProxy: No morph controller found for the selected objects.\n"},
      {"a cage that gives no morph", 2.0, {brokenId, free}, CRhinoCommand::failure, L"No valid captive objects could be baked.\n"},
      {"a point has no mesh", 2.0, {cageId, dot}, CRhinoCommand::success, L"baked 1 proxy object(s)"},
  };
  for (const Row& row : rows) {
    // Output left from the row before could otherwise satisfy this row's check.
    printed.clear();
    manager->SetEndTime(row.end);
    // Counted anew for each row, so that the objects and the clip made by a successful row do not
    // disturb the comparison.
    const int objects = doc->ObjectCount(), layers = doc->LayerTable().LayerCount();
    const size_t clips = manager->Clips().size();
    const ProxyBakeReport report = Bake(row.picked);
    EXPECT_EQ(row.result, report.result) << row.what;
    EXPECT_TRUE(Has(row.printed)) << row.what << ": " << std::string(printed.begin(), printed.end());
    if (row.result == CRhinoCommand::success) {
      EXPECT_EQ(1u, report.proxies.size()) << row.what;
      EXPECT_FALSE(manager->HasProxy(dot)) << row.what;
      // A successful bake does add objects, so the checks for an unchanged document below do not
      // apply to it.
      continue;
    }
    EXPECT_EQ(objects, doc->ObjectCount()) << row.what;
    EXPECT_EQ(layers, doc->LayerTable().LayerCount()) << row.what;
    EXPECT_EQ(clips, manager->Clips().size()) << row.what;
  }
}

TEST_F(CaptiveProxyBakeTest, ANaNFrameRateBakesAt30AndAnUnmovedMeshWarns) {
  const CRhinoObject* cage = AddRisingCage();
  const ON_UUID cageId = cage->Id();
  // With its track gone the cage stays at rest at each sample, and the offsets of the quad come
  // out as zero.
  manager->RemoveTrack(cageId, TrackType::QuaternionKey);  // this cage never moves
  const ON_UUID quad = AddQuad(L"Still");
  Capture(cage, quad);
  manager->SetFrameRate(std::nan(""));
  const ProxyBakeReport report = Bake({cageId});
  ASSERT_EQ(CRhinoCommand::success, report.result);
  // A rate that is not a number is replaced by 30, and 2 s at 30 fps are 60 frames.
  EXPECT_EQ(60, report.frameCount);
  EXPECT_STREQ(L"Proxy Bake (30 fps)", ClipOf(report.proxies.front())->name.Array());
  // The summary counts proxies that carry visible movement. The still one was made and keyed, and
  // it is in the report, yet it counts as 0 here and gets the warning instead.
  EXPECT_TRUE(Has(L"BakeCaptiveProxy: baked 0 proxy object(s), 60 frame(s) at 30 fps.\n"));
  EXPECT_TRUE(Has(L"BakeCaptiveProxy: Warning: Still_proxy mode=MeshOffsets keys=61 enabled=1 payload=0\n"
                  L"BakeCaptiveProxy: 1 proxy object(s) may show no visible animation; check sampling/controller evaluation.\n"));
}

TEST_F(CaptiveProxyBakeTest, EachKindIsReadAndDeformedAsItsPayload) {
  // A bilinear patch: order 2 and two control points in both directions, hence two knots each.
  ON_NurbsSurface surface;
  ASSERT_TRUE(surface.Create(3, false, 2, 2, 2, 2));
  for (int dir = 0; dir < 2; ++dir) {
    surface.SetKnot(dir, 0, 0);
    surface.SetKnot(dir, 1, 1);
  }
  surface.SetCV(0, 0, ON_3dPoint(0.5, 0.5, 1));
  surface.SetCV(1, 0, ON_3dPoint(1.5, 0.5, 1));
  surface.SetCV(0, 1, ON_3dPoint(0.5, 1.5, 1));
  surface.SetCV(1, 1, ON_3dPoint(1.5, 1.5, 1));
  // The expected 24 points are the four control points of each of the box's six faces.
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5})));
  ON_SubD subd;
  const unsigned int a = subd.AddVertex({0.5, 0.5, 1}), b = subd.AddVertex({1.5, 0.5, 1}), c = subd.AddVertex({1, 1.5, 1});
  ASSERT_NE(0u, subd.AddFace({a, b, c}));
  ON_NurbsCurve profile;
  ASSERT_TRUE(profile.CreateLine(ON_Line({0.5, 0.5, 0.5}, {1.5, 0.5, 0.5})));
  // An extrusion has no payload kind of its own here. It is read through its render mesh and baked
  // as vertex offsets.
  std::unique_ptr<ON_Extrusion> wall(ON_Extrusion::CreateFrom3dCurve(profile, ON_3dVector(0, 0, 1)));
  ASSERT_NE(wall, nullptr);

  struct Row {
    const char* what;
    ON_UUID id;
    int kind;
    bool readable;
    // A 0 means that the exact count is not checked, as for the extrusion, whose mesh depends on
    // the mesher. A readable shape must still have points.
    std::uint64_t points;
  } rows[] = {
      {"curve", AddLine(L"C"), kProxyCurveSnapshot, true, 2},
      {"surface", AddNamed(surface, L"S"), kProxySurfaceSnapshot, true, 4},
      {"B-rep", AddNamed(*box, L"B"), kProxyBrepSnapshot, true, 24},
      {"SubD", AddNamed(subd, L"D"), kProxySubDSnapshot, true, 3},
      {"mesh", AddQuad(L"M"), kProxyMeshOffsets, true, 4},
      {"extrusion: its render mesh", AddNamed(*wall, L"E"), kProxyMeshOffsets, true, 0},
      {"point: no mesh", AddPoint(), kProxyMeshOffsets, false, 0},
  };
  // Moving the control after its creation sets it apart from its rest cage, and the morph taken
  // from it then lifts points by 3.
  ON_MorphControl control;
  ASSERT_TRUE(control.CreateBoxCage({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, 2, 2, 2));
  ASSERT_TRUE(control.Transform(ON_Xform::TranslationTransformation(0, 0, 3)));
  ON_CageMorph lift;
  ASSERT_TRUE(control.GetCageMorph(lift));
  for (const Row& row : rows) {
    const CRhinoObject& object = *doc->LookupObject(row.id);
    EXPECT_EQ(row.kind, ClassifyProxyPayload(object)) << row.what;
    ProxyShape rest, lifted;
    ASSERT_EQ(row.readable, ReadProxyShape(object, rest)) << row.what;
    // A shape that could not be read has nothing to deform.
    if (!row.readable) continue;
    if (row.points > 0) {
      EXPECT_EQ(row.points, rest.PointCount()) << row.what;
    }
    EXPECT_GT(rest.PointCount(), 0u) << row.what;
    ASSERT_TRUE(MorphProxyShape(rest, lift, lifted)) << row.what;
    // Deforming must keep the number of points, because the samples of one proxy are compared
    // point by point.
    EXPECT_EQ(rest.PointCount(), lifted.PointCount()) << row.what;
  }
  EXPECT_STREQ(L"SubDSnapshot", PayloadKindName(kProxySubDSnapshot));
  // A number that names no kind falls back to mesh offsets.
  EXPECT_STREQ(L"MeshOffsets", PayloadKindName(17));
}

TEST(ProxyVertexOffsets, CarryTheBaseOntoTheMorphedRestAndNeedEqualCounts) {
  ON_Mesh rest, base;
  for (int i = 0; i < 3; ++i) {
    rest.SetVertex(i, ON_3dPoint(i, 0, 0));
    base.SetVertex(i, ON_3dPoint(i, 0, 1));
  }
  ON_MorphControl control;
  // The cage runs from -1 to 3 in x and z and from -1 to 1 in y, so both meshes lie inside it.
  ASSERT_TRUE(control.CreateBoxCage({-1, -1, -1}, {4, 0, 0}, {0, 2, 0}, {0, 0, 4}, 2, 2, 2));
  ASSERT_TRUE(control.Transform(ON_Xform::TranslationTransformation(0, 0, 2)));
  ON_CageMorph lift;
  ASSERT_TRUE(control.GetCageMorph(lift));
  std::vector<ON_3dVector> offsets;
  ASSERT_TRUE(MorphedVertexOffsets(rest, base, lift, offsets));
  ASSERT_EQ(3u, offsets.size());
  // The offset leads from the base mesh to the morphed rest mesh. The rest at z = 0 rises by 2 and
  // the base is already at 1, which leaves 1.
  for (const ON_3dVector& offset : offsets) {
    EXPECT_NEAR(0.0, offset.x, 1e-12);
    EXPECT_NEAR(1.0, offset.z, 1e-9);
  }
  // With three vertices against two there is no pairing and the call fails. Two empty meshes have
  // equal counts but are refused as well.
  base.m_V.pop_back();
  EXPECT_FALSE(MorphedVertexOffsets(rest, base, lift, offsets));
  EXPECT_FALSE(MorphedVertexOffsets(ON_Mesh(), ON_Mesh(), lift, offsets));
}

TEST_F(CaptiveProxyBakeTest, ScopeHoldsTheMorphsAndGivesTheTransportBack) {
  // The transport is set to playing and verbose with the flag off, the opposite of what the scope
  // sets. Values that the scope changed but did not put back would therefore show at the end.
  manager->SetEndTime(4.0);
  manager->Seek(2.5);
  manager->Play();
  manager->SetVerbose(true);
  manager->SetBakeScopeFlag(false);
  {
    ProxyBakeScope scope(manager.get());
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_FALSE(manager->IsVerbose());
    EXPECT_TRUE(manager->GetBakeScopeFlag());
    EXPECT_TRUE(manager->IsManualMorphEvaluationActive());
    // Moves the time as a bake does, so that the return to 2.5 is a real restore and not a value
    // that never changed.
    manager->Seek(1.0);
  }
  EXPECT_TRUE(manager->IsPlaying());
  EXPECT_EQ(2.5, manager->GetCurrentTime());
  EXPECT_TRUE(manager->IsVerbose());
  EXPECT_FALSE(manager->GetBakeScopeFlag());
  EXPECT_FALSE(manager->IsManualMorphEvaluationActive());
  // The scope set the manager playing again, so it is stopped before the fixture is taken down.
  manager->Pause();
}

}  // namespace
