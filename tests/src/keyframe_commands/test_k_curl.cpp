// K's Curl1 step: controllers found directly or through a deformed object's
// control stack are keyed once each as channel values in their Curl track,
// with a clip dressed as a Curl clip.
#include <gtest/gtest.h>

#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/DeformToolService.h"
#include "keyframe_commands/KCurlKeys.h"
#include "deform/Curl1SpaceMorph.h"
#include "deform/CurlStorage.h"
#include "on_mesh.h"
#include "rh_hostapi.h"

namespace {

using namespace vorlane::commands;

// The reader below stores its value under this id and the key is read back under the same one; the
// id needs no other meaning here.
const ON_UUID kChannel = ON_UuidFromString(L"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

// Fixture for keying controllers without real deformation tools. A marker string on a point
// decides whether it is a controller, and the channel reader turns the point's position into the
// keyed value, so a test sets both what is found and what is recorded through AddPoint alone.
class KCurlTest : public ::testing::Test {
 protected:
  // The deformation tools' rule: the marker is present and, trimmed, empty or not "0".
  struct MarkedControllers : DeformToolService {
    bool IsCurlController(const CRhinoObject& o) override {
      ON_wString v;
      if (!o.Attributes().GetUserString(L"Tamsorin.Curl1Controller", v)) return false;
      v.TrimLeft();
      v.TrimRight();
      // The trimmed text is compared, so a marker holding a single space counts as a controller,
      // and one of "0" with blanks around it does not.
      return v.IsEmpty() || v != L"0";
    }
  };
  void SetUp() override {
    doc = std::make_unique<CRhinoDoc>();
    manager = std::make_unique<AnimationManager>();
    // The channel reader stands for the Curl parameters on the controller: its x coordinate.
    manager->SetChannelValueCallbacks(
        [](const CRhinoObject* o, AnimationManager::ChannelMap& m) {
          m.clear();
          if (!o) return false;
          // A point's bounding box is the point itself, so AddPoint(2) gives a channel value of
          // 2.0.
          m[kChannel] = o->BoundingBox().m_min.x;
          return true;
        },
        [](CRhinoDoc*, const ON_UUID&, const AnimationManager::ChannelMap&) { return true; });
  }
  ON_UUID AddPoint(double x, const wchar_t* key = nullptr, const wchar_t* value = nullptr) {
    ON_3dmObjectAttributes a;
    if (key) a.SetUserString(key, value);
    return doc->AddPointObject(ON_3dPoint(x, 0, 0), &a)->Id();
  }
  MarkedControllers deformTools;
  // Declared after deformTools, which it refers to: members are built in order and destroyed in
  // reverse, so the registration ends before the service it names is gone.
  ScopedService<DeformToolService> registered{deformTools};
  std::unique_ptr<CRhinoDoc> doc;
  std::unique_ptr<AnimationManager> manager;
};

TEST_F(KCurlTest, ControllersAreKeyedOnceThroughTheirDeformedObjects) {
  const ON_UUID a = AddPoint(1, L"Tamsorin.Curl1Controller", L"1");
  const ON_UUID b = AddPoint(2, L"Tamsorin.Curl1Controller", L"1");
  const ON_UUID notController = AddPoint(3);
  // The stack mixes separators and writes the second id in braces, so both forms must parse. Its
  // third id names an object without a marker, which must be dropped without spoiling the other
  // two.
  const ON_wString stack = ON_UuidToString(a) + L"; {" + ON_UuidToString(b) + L"}, " + ON_UuidToString(notController);
  const ON_UUID deformed = AddPoint(4, L"Tamsorin.Curl1.ControlStack", stack.Array());
  const ON_UUID plain = AddPoint(5, L"Tamsorin.Curl1.ControlStack", ON_UuidToString(notController).Array());

  // Controller a is reached twice, directly and through the deformed object, while b is reached
  // only through the stack. The result holds each of them once.
  const CurlSelection found = FindCurlControllersToKey(*doc, UuidSet{a, deformed, plain});
  EXPECT_EQ(found.controllers, (UuidSet{a, b}));
  EXPECT_EQ(found.handledIds, (UuidSet{a, deformed}));  // a stack naming no controller leaves its object ordinary

  // The end time is set before the seek, so that 2.0 lies inside the animation when the key time
  // is taken from the current time.
  manager->SetEndTime(4.0);
  manager->Seek(2.0);
  EXPECT_EQ(KeyCurlControllers(*doc, *manager, found.controllers), 2);
  const AnimationTrack* track = manager->GetTrack(b, TrackType::Curl);
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->Keyframes().size(), 1u);
  EXPECT_DOUBLE_EQ(track->Keyframes()[0].GetTime(), 2.0);
  // This 2.0 is b's x coordinate as the reader gave it; that it equals the key time is a
  // coincidence of the fixture.
  EXPECT_EQ(track->Keyframes()[0].ChannelValues().at(kChannel), 2.0);
  // The duration follows the track's last key at 2.0, not the end time of 4.0.
  EXPECT_DOUBLE_EQ(track->GetDuration(), 2.0);
  // The deformed object only led to its controllers and gets no Curl track of its own.
  EXPECT_EQ(manager->GetTrack(deformed, TrackType::Curl), nullptr);

  int clipsOfTrack = 0;
  for (const AnimationClip& clip : manager->GetAllClips())
    if (ON_UuidCompare(clip.ownerTrackId, track->GetTrackId()) == 0) {
      ++clipsOfTrack;
      EXPECT_EQ(clip.name, L"Curl");
      EXPECT_EQ(clip.colour, ON_Color(0, 180, 0));
      EXPECT_EQ(clip.members, std::vector<ON_UUID>{b});
    }
  EXPECT_EQ(clipsOfTrack, 1);
}

TEST_F(KCurlTest, AUserNamedClipKeepsItsNameAndARepeatReplacesTheKey) {
  // The marker is a lone space, which trims to empty and so still marks a controller.
  const ON_UUID a = AddPoint(1, L"Tamsorin.Curl1Controller", L" ");
  ASSERT_EQ(KeyCurlControllers(*doc, *manager, UuidSet{a}), 1);
  const AnimationTrack* track = manager->GetTrack(a, TrackType::Curl);
  ASSERT_NE(track, nullptr);
  for (const AnimationClip& clip : manager->GetAllClips())
    if (ON_UuidCompare(clip.ownerTrackId, track->GetTrackId()) == 0) {
      // The loop's clip is const, so the edit goes through FindClip to reach the manager's own
      // clip by its id.
      AnimationClip* stored = manager->FindClip(clip.clipId);
      stored->name = L"Wave";
      stored->colour = ON_Color(1, 2, 3);
    }
  // Nothing moves the current time between the two calls, so the second key falls on the time of
  // the first and replaces it: the count stays at 1.
  ASSERT_EQ(KeyCurlControllers(*doc, *manager, UuidSet{a}), 1);
  EXPECT_EQ(track->Keyframes().size(), 1u);
  for (const AnimationClip& clip : manager->GetAllClips())
    if (ON_UuidCompare(clip.ownerTrackId, track->GetTrackId()) == 0) {
      EXPECT_EQ(clip.name, L"Wave");
      // Only the name is kept as the user's. The colour is set again by each keying, so (1, 2, 3)
      // does not survive.
      EXPECT_EQ(clip.colour, ON_Color(0, 180, 0));
    }
  // A marker of "0" is no controller: nothing is found or keyed.
  const ON_UUID off = AddPoint(6, L"Tamsorin.Curl1Controller", L"0");
  EXPECT_TRUE(FindCurlControllersToKey(*doc, UuidSet{off}).controllers.empty());
  EXPECT_EQ(KeyCurlControllers(*doc, *manager, UuidSet{off}), 0);
  EXPECT_EQ(manager->GetTrack(off, TrackType::Curl), nullptr);
}

TEST_F(KCurlTest, AKeyedControllerCurlsItsTargetsAtOnce) {
  CurlParams p;
  p.DomainLength = 10;
  p.Length = 4;
  const ON_UUID controller = AddPoint(0, L"Tamsorin.Curl1Controller", L"1");
  ASSERT_TRUE(WriteCurlParams(*doc, controller, p));
  ON_Mesh strip;
  // Vertices come in pairs: 2i at z = 0 and 2i + 1 at z = 1, both at x = i. That makes 22 vertices
  // for x from 0 to 10, the same span as DomainLength.
  for (int i = 0; i <= 10; ++i) {
    strip.SetVertex(strip.VertexCount(), ON_3dPoint(i, 0, 0));
    strip.SetVertex(strip.VertexCount(), ON_3dPoint(i, 0, 1));
  }
  // Each quad runs around two neighbouring pairs; for i = 0 it is 0, 2, 3, 1.
  for (int i = 0; i < 10; ++i) strip.SetQuad(strip.FaceCount(), 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1);
  ON_3dmObjectAttributes a;
  a.SetUserString(L"Tamsorin.Curl1.ControlStack", ON_UuidToString(controller).Array());
  const ON_UUID target = doc->AddMeshObject(strip, &a)->Id();
  ASSERT_TRUE(KeyCurlController(*doc, *manager, controller));
  // No pass ran: the key itself brought the target to the keyed curl.
  const Tamsorin::Curl1::Curl1SpaceMorph morph(p);
  // The target is looked up by id after the keying, so the vertices read are those of the geometry
  // now in the document.
  const std::vector<ON_3dPoint>& now = ON_Mesh::Cast(doc->LookupObject(target)->Geometry())->m_V;
  ASSERT_EQ(now.size(), strip.m_V.size());
  for (size_t i = 0; i < now.size(); ++i) EXPECT_LT(now[i].DistanceTo(morph.MorphPoint(strip.m_V[i])), 1e-9) << i;
  // Vertex 20 is the strip's far end at x = 10, z = 0. It must have moved by more than one unit,
  // since the comparison above would also hold for a morph that changed nothing.
  EXPECT_GT(now[20].DistanceTo(strip.m_V[20]), 1.0);
}

}  // namespace
