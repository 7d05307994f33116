// Proxies and GD1 orbit chains with the plug-in loaded and the host's clock:
// a proxy plays in its source's place through the timer's ticks and Stop
// returns both to rest; a chain makes, reuses (also when hidden) and removes
// its copies; a cycle of proxy links is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "integration/loaded_plugin_fixture.h"
#include "on_mesh.h"
#include "on_nurbscurve.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_object.h"

namespace {

// Drives proxy links, GD1 chains and curl bindings through the loaded plug-in and checks them on
// the document's own objects. Each link is a user string holding another object's id, written by
// the helpers here, so a test sets the link first and only then switches the cache on or applies
// the curl. Positions and hidden flags are read back from the document after host waits, Stop or
// deletion.
class ProxyChainEndToEndTest : public LoadedPlugInTest {
 protected:
  // Relies on new objects being appended, so call it straight after the command that makes the
  // object; the document must not be empty.
  ON_UUID LastObject() { return doc.Objects().back()->Id(); }
  bool Hidden(const ON_UUID& id) { return doc.LookupObject(id)->IsHidden(); }
  // Edits a copy of the attributes and writes the whole set back, so other user strings on the
  // object survive. A failed assertion here ends this helper, not the calling test.
  void SetString(const ON_UUID& id, const wchar_t* key, const ON_UUID& value) {
    ON_3dmObjectAttributes a = doc.LookupObject(id)->Attributes();
    a.SetUserString(key, ON_UuidToString(value).Array());
    ASSERT_TRUE(doc.ModifyObjectAttributes(CRhinoObjRef(id), a, true));
  }
  // Counts by the tag alone, whatever the object's name or visibility; a hidden copy still counts.
  int ChainCopies() {
    int n = 0;
    for (const CRhinoObject* o : doc.Objects()) {
      ON_wString v;
      if (o->Attributes().GetUserString(L"Tamsorin.GD1.TrackId", v)) ++n;
    }
    return n;
  }
};

// Both boxes lie at the same place, so the proxy's expected path is simply the source's: centre x
// = 1 + 6f.
TEST_F(ProxyChainEndToEndTest, AProxyPlaysInItsSourcesPlaceAndStopReturnsBothToRest) {
  Run(L"Box 0,0,0 2,2,2");
  const ON_UUID source = LastObject();
  Run(L"Box 0,0,0 2,2,2");
  const ON_UUID proxy = LastObject();
  Run(L"_-SelNone");
  SetString(proxy, L"Tamsorin.ProxySourceId", source);
  AnimationManager& m = Manager();
  m.SetFrameRate(30);
  m.SetEndTime(2.0);
  AnimationTrack* t = m.GetOrCreateTrack(source, TrackType::QuaternionKey);
  t->SetPivot(Centre(source));
  QuaternionKeyframe k0, k1;
  k0.position = Centre(source);
  k1.time = 2.0;
  k1.position = Centre(source) + ON_3dVector(6, 0, 0);
  t->SetQuaternionKeys({k0, k1});
  m.SetProxyCacheEnabled(true);
  EXPECT_FALSE(Hidden(source));
  EXPECT_TRUE(Hidden(proxy));
  // Taken after the cache is on, because switching it on already hides the proxy; Stop must return
  // to this state.
  const std::wstring before = Run(L"List");

  ASSERT_TRUE(m.Play());
  Run(L"Wait 1000");
  const double f = m.GetCurrentTime() / 2.0;
  EXPECT_GT(f, 0.3);
  EXPECT_TRUE(Hidden(source));
  EXPECT_FALSE(Hidden(proxy));
  // At t = 1.0 s, f is 0.5 and the proxy's centre is at x = 4, while the hidden source stays at 1.
  EXPECT_NEAR(Centre(proxy).x, 1.0 + 6.0 * f, 1e-9);
  EXPECT_NEAR(Centre(source).x, 1.0, 1e-12);
  ASSERT_TRUE(m.Stop());
  EXPECT_FALSE(Hidden(source));
  EXPECT_TRUE(Hidden(proxy));
  EXPECT_EQ(Run(L"List"), before);
}

TEST_F(ProxyChainEndToEndTest, ACycleOfProxyLinksIsReportedAndNeitherObjectIsHidden) {
  Run(L"Box 0,0,0 1,1,1");
  const ON_UUID a = LastObject();
  Run(L"Box 3,0,0 4,1,1");
  const ON_UUID b = LastObject();
  SetString(a, L"Tamsorin.ProxySourceId", b);
  SetString(b, L"Tamsorin.ProxySourceId", a);
  // Drops the earlier output, so the text searched below was printed while enabling the cache or
  // by Play.
  RhinoApp().TakeCommandLineHistory();
  Manager().SetProxyCacheEnabled(true);
  ASSERT_TRUE(Manager().Play());
  const std::wstring text = RhinoApp().TakeCommandLineHistory();
  EXPECT_NE(text.find(L"[TMN] Proxy links form a cycle ("), std::wstring::npos) << std::string(text.begin(), text.end());
  EXPECT_FALSE(Hidden(a));
  EXPECT_FALSE(Hidden(b));
  EXPECT_TRUE(Manager().Proxies().Map().empty());
  ASSERT_TRUE(Manager().Stop());
}

// The path is 30 long and takes 3 s, so the gear moves about 10 per second. A count of 3 includes
// the gear itself, which leaves two copies, 30 / 3 = 10 apart along the path.
TEST_F(ProxyChainEndToEndTest, AChainMakesReusesAndRemovesItsCopies) {
  ON_NurbsCurve line;
  line.CreateLine(ON_Line({0, 0, 0}, {30, 0, 0}));
  const ON_UUID path = doc.AddCurveObject(line)->Id();
  Run(L"Box -1,-1,-1 1,1,1");
  const ON_UUID gear = LastObject();
  Run(L"Name Gear");
  AnimationManager& m = Manager();
  m.SetEndTime(3.0);
  AnimationTrack* t = m.GetOrCreateTrack(gear, TrackType::GD1Clip);
  t->SetPathCurveId(path);
  t->SetPivot(ON_3dPoint(0, 0, 0));
  t->SetGD1FollowDirection(false);
  t->SetDuration(3.0);
  t->SetGD1Count(3);
  t->SetGD1Spacing(0);

  ASSERT_TRUE(m.Play());
  EXPECT_EQ(ChainCopies(), 2);
  Run(L"Wait 1000");
  const double travelled = Centre(gear).x;
  EXPECT_GT(travelled, 5.0);
  std::vector<ON_UUID> copies;
  ASSERT_TRUE(m.GetGD1ChainObjectIds(t->GetTrackId(), copies));
  ASSERT_EQ(copies.size(), 2u);
  // The first copy keeps its lead of 10 over the moving gear; after Stop the second rests at 20.
  EXPECT_NEAR(Centre(copies[0]).x, 10.0 + travelled, 1e-6);
  ASSERT_TRUE(m.Stop());
  EXPECT_NEAR(Centre(gear).x, 0.0, 1e-9);
  EXPECT_NEAR(Centre(copies[1]).x, 20.0, 1e-9);
  const std::wstring rest = Run(L"List");
  EXPECT_NE(rest.find(L"\"Gear_gd1_2\""), std::wstring::npos);

  // A hidden copy is found again: nothing is duplicated.
  ASSERT_TRUE(doc.HideObject(CRhinoObjRef(copies[1])));
  // A full Play and Stop makes the chain look for its copies again while one of them is hidden.
  ASSERT_TRUE(m.Play());
  ASSERT_TRUE(m.Stop());
  EXPECT_EQ(ChainCopies(), 2);
  EXPECT_FALSE(doc.LookupObject(copies[1])->IsDeleted());

  // Removing the track removes every copy, the hidden one too.
  ASSERT_TRUE(m.RemoveTrack(gear, TrackType::GD1Clip));
  EXPECT_EQ(ChainCopies(), 0);
  // A deleted object can still be looked up by id here, which is why the flag is tested rather
  // than a null result.
  EXPECT_TRUE(doc.LookupObject(copies[1])->IsDeleted());
  EXPECT_FALSE(doc.LookupObject(gear)->IsDeleted());
}

TEST_F(ProxyChainEndToEndTest, DeletingACurlControllerUncurlsItsTargetThroughTheWatchers) {
  ON_Mesh strip;
  for (int i = 0; i <= 10; ++i) {
    strip.SetVertex(strip.VertexCount(), ON_3dPoint(i, 0, 0));
    strip.SetVertex(strip.VertexCount(), ON_3dPoint(i, 0, 1));
  }
  // Vertices come in pairs, 2i at z = 0 and 2i + 1 at z = 1, so quad 0 is 0, 2, 3, 1 and vertex 20
  // is the far end (10, 0, 0).
  for (int i = 0; i < 10; ++i) strip.SetQuad(strip.FaceCount(), 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1);
  const ON_UUID target = doc.AddMeshObject(strip)->Id();
  ON_3dmObjectAttributes c;
  c.SetUserString(L"Tamsorin.Curl1Controller", L"1");
  c.SetUserString(L"Tamsorin.Curl1.DomainLength", L"10");
  c.SetUserString(L"Tamsorin.Curl1.Length", L"4");
  const ON_UUID controller = doc.AddPointObject(ON_3dPoint(0, 0, 0), &c)->Id();
  SetString(target, L"Tamsorin.Curl1.ControlStack", controller);
  Manager().InvalidateCurlBindings();
  ASSERT_TRUE(Manager().ApplyCurlToTarget(&doc, target));
  // Looks the object up on each call and returns a copy, so the result stays valid if the mesh is
  // replaced.
  const auto vertices = [&] { return ON_Mesh::Cast(doc.LookupObject(target)->Geometry())->m_V; };
  EXPECT_GT(vertices()[20].DistanceTo(strip.m_V[20]), 1.0);  // the far end is wound up

  Run(L"_-SelNone _SelID " + std::wstring(ON_UuidToString(controller).Array()) + L" _Enter");
  // Deleted by the host's own command with no call to the manager, so the uncurling must come from
  // the plug-in's reaction.
  Run(L"Delete");
  ON_wString stack;
  ASSERT_TRUE(doc.LookupObject(target)->Attributes().GetUserString(L"Tamsorin.Curl1.ControlStack", stack) || stack.IsEmpty());
  EXPECT_TRUE(stack.IsEmpty());
  const std::vector<ON_3dPoint> after = vertices();
  ASSERT_EQ(after.size(), strip.m_V.size());
  // Compared exactly, without a tolerance: the rest vertices must come back as they were.
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], strip.m_V[i]) << i;
}

}  // namespace
