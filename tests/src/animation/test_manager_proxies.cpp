// The proxy registry on its own and through the manager (the visibility
// switch follows the transport), and the registries of objects a group
// controller drives (deferred copies).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/ProxyLink.h"
#include "rh_doc.h"
#include "track_test_support.h"

namespace {

// Gives each test a document that is also the active one, a manager and a separate registry.
// TearDown runs before the members are destroyed, so the application lets go of the document while
// it still exists. Members go in reverse order, so the manager and the registry are destroyed
// before the document.
class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { RhinoApp().SetActiveDoc(&doc); }
  void TearDown() override {
    RhinoApp().SetActiveDoc(nullptr);
    RhinoApp().CaptureCommandWindowPrint(false);
  }

  ON_UUID AddPoint(const ON_3dPoint& p, int layer = 0) {
    ON_3dmObjectAttributes a;
    a.m_layer_index = layer;
    return doc.AddPointObject(p, &a)->Id();
  }
  // A point whose link names source.
  ON_UUID AddProxy(const ON_UUID& source, int layer = 0) {
    ON_3dmObjectAttributes a;
    a.m_layer_index = layer;
    // This user string is all that makes the point a proxy; its position and layer play no part in
    // the link.
    a.SetUserString(L"Tamsorin.ProxySourceId", ON_UuidToString(source).Array());
    return doc.AddPointObject(ON_3dPoint(0, 0, 9), &a)->Id();
  }
  // Turns an existing object into a proxy by changing a copy of its attributes and writing it
  // back. The function must return void for ASSERT_TRUE to compile, and a failure there leaves
  // this helper but not the calling test.
  void Link(const ON_UUID& proxy, const ON_UUID& source) {
    ON_3dmObjectAttributes a = doc.LookupObject(proxy)->Attributes();
    a.SetUserString(L"Tamsorin.ProxySourceId", ON_UuidToString(source).Array());
    ASSERT_TRUE(doc.ModifyObjectAttributes(CRhinoObjRef(proxy), a, true));
  }
  bool Hidden(const ON_UUID& id) { return doc.LookupObject(id)->IsHidden(); }

  CommandLineCapture output;
  CRhinoDoc doc;
  ManagerScope manager;
  ProxyRegistry proxies;  // a registry of its own, apart from the manager's
};

TEST_F(ProxyTest, RegistryIsKeyedBySourceAndIgnoresNilIds) {
  const ON_UUID source = AddPoint({0, 0, 0}), p1 = AddPoint({1, 0, 0}), p2 = AddPoint({2, 0, 0});
  // A nil id on either side is dropped without counting as a registration, so the registry still
  // wants its first scan. The first valid pair clears that request.
  proxies.Register(ON_nil_uuid, p1);
  proxies.Register(source, ON_nil_uuid);
  EXPECT_TRUE(proxies.Map().empty());
  EXPECT_TRUE(proxies.IsRescanPending());
  proxies.Register(source, p1);
  // A source has one proxy, so the second registration replaces p1. Lookups go from source to
  // proxy, which is why p2 is not found as a key.
  proxies.Register(source, p2);
  EXPECT_FALSE(proxies.IsRescanPending());
  EXPECT_TRUE(proxies.Has(source));
  EXPECT_FALSE(proxies.Has(p2));
  EXPECT_EQ(ON_UuidCompare(proxies.ProxyOf(source), p2), 0);
  EXPECT_TRUE(ON_UuidIsNil(proxies.ProxyOf(p2)));
  proxies.Unregister(source);
  EXPECT_FALSE(proxies.Has(source));
}

TEST_F(ProxyTest, RebuildReadsLinksOfHiddenProxiesAndTrimsThem) {
  const ON_UUID source = AddPoint({0, 0, 0});
  ON_3dmObjectAttributes a;
  // The spaces and the tab around the id must be trimmed before it is parsed, or the link would be
  // lost.
  a.SetUserString(L"Tamsorin.ProxySourceId", (L"  " + std::wstring(ON_UuidToString(source).Array()) + L"\t").c_str());
  a.m_mode = ON::object_mode::hidden_object;
  const ON_UUID proxy = doc.AddPointObject(ON_3dPoint(5, 0, 0), &a)->Id();
  ON_3dmObjectAttributes junk;
  // Text that is no id is passed over without a message, unlike the well-formed but unusable links
  // of the next test.
  junk.SetUserString(L"Tamsorin.ProxySourceId", L"not an id");
  doc.AddPointObject(ON_3dPoint(6, 0, 0), &junk);
  proxies.Rebuild(doc);
  ASSERT_EQ(proxies.Map().size(), 1u);
  EXPECT_EQ(ON_UuidCompare(proxies.ProxyOf(source), proxy), 0);
  EXPECT_TRUE(output.Take().empty());
}

TEST_F(ProxyTest, BadLinksAreLeftOutWithAClearMessage) {
  const ON_UUID a = AddPoint({0, 0, 0}), b = AddPoint({1, 0, 0}), c = AddPoint({2, 0, 0});
  Link(a, b);
  Link(b, a);  // a cycle of two
  const ON_UUID self = AddPoint({3, 0, 0});
  Link(self, self);
  // Here real is stood in for by mid, and mid in turn by top. A proxy may not itself have a proxy,
  // so the link from mid to top is the one to drop.
  const ON_UUID real = AddPoint({4, 0, 0}), mid = AddProxy(real), top = AddProxy(mid);  // a chain
  const ON_UUID missing = ON_UuidFromString(L"0d0d0d0d-1111-2222-3333-444444444444");
  const ON_UUID orphan = AddProxy(missing);
  (void)c;
  // Seven objects are scanned besides those without links, and two links survive: real to mid, and
  // the missing id to orphan. A missing source is reported but kept in the map.
  proxies.Rebuild(doc);
  const std::wstring text = output.Take();
  EXPECT_NE(text.find(L"Proxy links form a cycle"), std::wstring::npos) << std::string(text.begin(), text.end());
  EXPECT_NE(text.find(ON_UuidToString(a).Array()), std::wstring::npos);
  EXPECT_NE(text.find(L"names itself"), std::wstring::npos);
  EXPECT_NE(text.find(L"which is itself a proxy"), std::wstring::npos);
  EXPECT_NE(text.find(L"names the missing object"), std::wstring::npos);
  // The cycle's links, the self link and the chain's upper link are gone;
  // the chain's lower link and the orphan stay.
  EXPECT_FALSE(proxies.Has(a));
  EXPECT_FALSE(proxies.Has(b));
  EXPECT_FALSE(proxies.Has(self));
  EXPECT_FALSE(proxies.Has(mid));
  EXPECT_EQ(ON_UuidCompare(proxies.ProxyOf(real), mid), 0);
  EXPECT_EQ(ON_UuidCompare(proxies.ProxyOf(missing), orphan), 0);
  (void)top;
  EXPECT_EQ(proxies.Map().size(), 2u);
}

TEST_F(ProxyTest, VisibilityFollowsWhatTheUpdateIsTold) {
  const ON_UUID source = AddPoint({0, 0, 0});
  const ON_UUID proxy = AddProxy(source);
  // Enabling the cache only marks the state as out of date here; the objects change at the next
  // UpdateVisibility, which then clears the mark.
  proxies.SetCacheEnabled(true);
  EXPECT_TRUE(proxies.IsStateDirty());
  proxies.UpdateVisibility(doc, true);
  EXPECT_TRUE(Hidden(source));
  EXPECT_FALSE(Hidden(proxy));
  EXPECT_TRUE(proxies.IsCacheActive());
  EXPECT_FALSE(proxies.IsStateDirty());
  // With false the pair swaps over: the source shows, the proxy hides and the cache is no longer
  // active, although it is still enabled.
  proxies.UpdateVisibility(doc, false);
  EXPECT_FALSE(Hidden(source));
  EXPECT_TRUE(Hidden(proxy));
  EXPECT_FALSE(proxies.IsCacheActive());
  // The flag starts as false, so setting false reports no change. The return value tells a caller
  // whether there is anything to update.
  EXPECT_FALSE(proxies.SetProxiesHidden(false));  // unchanged
  proxies.SetCacheEnabled(false);
  EXPECT_TRUE(proxies.SetProxiesHidden(true));
  proxies.UpdateVisibility(doc, true);  // the cache is off: the sources show
  EXPECT_FALSE(Hidden(source));
  EXPECT_TRUE(Hidden(proxy));
}

// An Undo asks for the map to be read again: one read the same leaves the
// switch where it stands and a proxy the user hid hidden; one that changed
// works the visibility out again.
TEST_F(ProxyTest, ARescanWorksTheVisibilityOutAgainOnlyWhenTheMapChanged) {
  const ON_UUID source = AddPoint({0, 0, 0});
  const ON_UUID proxy = AddProxy(source);
  proxies.SetCacheEnabled(true);
  proxies.UpdateVisibility(doc, true);
  // This hide lies outside the Begin and End calls, so it leaves no mark on the object. It
  // survives the next update only because the map read again is the same and nothing is worked out
  // anew.
  doc.HideObject(CRhinoObjRef(proxy));
  proxies.RequestRescan();
  proxies.UpdateVisibility(doc, true);
  EXPECT_FALSE(proxies.IsRescanPending());
  EXPECT_TRUE(Hidden(proxy));
  EXPECT_TRUE(Hidden(source));
  // A new pair makes the next scan differ from the stored map, so every pair is set again. That
  // hides other, shows otherProxy and also shows the first proxy, whose plain hide above left no
  // mark to protect it.
  const ON_UUID other = AddPoint({1, 0, 0});
  const ON_UUID otherProxy = AddProxy(other);
  doc.HideObject(CRhinoObjRef(otherProxy));
  proxies.RequestRescan();
  proxies.UpdateVisibility(doc, true);
  EXPECT_TRUE(Hidden(other));
  EXPECT_FALSE(Hidden(otherProxy));
  EXPECT_FALSE(Hidden(proxy));
}

// The user's Hide or Show of a source or a proxy (between the registry's
// Begin and End) marks the choice where it differs from the switch's, and
// takes the mark away where it agrees; the switch leaves a marked object as
// marked whichever way it stands, and a change outside them is no choice.
TEST_F(ProxyTest, APairMemberTheUserHidOrShowedStaysSoWhicheverWayTheSwitchStands) {
  const ON_UUID source = AddPoint({0, 0, 0});
  const ON_UUID proxy = AddProxy(source);
  // Looks the object up on each call, so it reads the mark as it stands after the latest change
  // and not from an attribute copy taken earlier.
  const auto chosen = [&](const ON_UUID& id) { return ReadUserVisibility(doc.LookupObject(id)->Attributes()); };
  // Stands for a Hide or Show command: the change must run between the two calls for the registry
  // to treat it as the user's choice.
  const auto byTheUser = [&](const std::function<void()>& change) {
    proxies.BeginUserVisibilityChange(doc);
    change();
    proxies.EndUserVisibilityChange(doc);
  };
  proxies.SetCacheEnabled(true);
  proxies.UpdateVisibility(doc, true);
  // The switch stands in, so it wants the proxy shown; hiding it differs and leaves the mark
  // Hidden. The source was not touched and gets none.
  byTheUser([&] { doc.HideObject(CRhinoObjRef(proxy)); });
  EXPECT_EQ(chosen(proxy), UserVisibility::Hidden);
  EXPECT_EQ(chosen(source), UserVisibility::None);
  proxies.UpdateVisibility(doc, false);
  EXPECT_FALSE(Hidden(source));
  EXPECT_TRUE(Hidden(proxy));
  proxies.UpdateVisibility(doc, true);
  EXPECT_TRUE(Hidden(source));
  EXPECT_TRUE(Hidden(proxy));
  byTheUser([&] { doc.ShowObject(CRhinoObjRef(source)); });
  EXPECT_EQ(chosen(source), UserVisibility::Shown);
  // Reading the links again and moving the switch to rest and back must not lose the marks: the
  // source stays shown and the proxy hidden, the reverse of what standing in would give.
  proxies.RequestRescan();
  proxies.UpdateVisibility(doc, false);
  proxies.UpdateVisibility(doc, true);
  EXPECT_FALSE(Hidden(source));
  EXPECT_TRUE(Hidden(proxy));
  // Shown again while it stands in, the proxy is as the switch leaves it.
  byTheUser([&] { doc.ShowObject(CRhinoObjRef(proxy)); });
  EXPECT_EQ(chosen(proxy), UserVisibility::None);
  // With its mark gone the proxy follows the switch again and is hidden at rest.
  proxies.UpdateVisibility(doc, false);
  EXPECT_TRUE(Hidden(proxy));
  // Hidden without the Begin and End calls, the source keeps its mark Shown, so the next update
  // brings it back even though the switch stands in.
  doc.HideObject(CRhinoObjRef(source));
  EXPECT_EQ(chosen(source), UserVisibility::Shown);
  proxies.UpdateVisibility(doc, true);
  EXPECT_FALSE(Hidden(proxy));
  EXPECT_FALSE(Hidden(source));
}

// Visibility put back behind the switch (a reading's objects given back as
// found): a pair only the switch leaves so says where it stands; a pair the
// user hid or showed one of keeps the switch where it stood, so the next
// update shows no proxy the user hid.
TEST_F(ProxyTest, TheSwitchReadsItsStandingFromPairsOnlyItLeavesSo) {
  struct Row {
    const char* name;
    bool sourceHidden, proxyHidden, standingBefore;
    bool standingAfter, reworked;
  };
  // A pair with exactly one member hidden decides the standing: a hidden source means standing in,
  // a hidden proxy means at rest. When both are hidden or both shown, the pair says nothing and
  // the earlier standing is kept. No row leaves the state marked for reworking.
  const Row rows[] = {
      {"standing in, read at rest", true, false, false, true, false},
      {"at rest, read standing in", false, true, true, false, false},
      {"both hidden, standing in", true, true, true, true, false},
      {"both hidden, at rest", true, true, false, false, false},
      {"both shown, standing in", false, false, true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProxyRegistry registry;
    const ON_UUID source = AddPoint({0, 0, 0});
    const ON_UUID proxy = AddProxy(source);
    registry.SetCacheEnabled(true);
    // Puts the switch in its earlier standing first, so that the direct hides and shows below can
    // contradict it.
    registry.UpdateVisibility(doc, row.standingBefore);
    ASSERT_EQ(registry.IsCacheActive(), row.standingBefore);
    // Both members are set outright, since the update above has already hidden one of them.
    for (const auto& [id, hidden] : {std::pair{source, row.sourceHidden}, std::pair{proxy, row.proxyHidden}})
      if (hidden)
        doc.HideObject(CRhinoObjRef(id));
      else
        doc.ShowObject(CRhinoObjRef(id));
    registry.ReadStandingFrom(doc);
    EXPECT_EQ(registry.IsCacheActive(), row.standingAfter);
    EXPECT_EQ(registry.IsStateDirty(), row.reworked);
    // The next update asking for what the switch read changes nothing.
    registry.UpdateVisibility(doc, row.standingAfter);
    EXPECT_EQ(Hidden(source), row.sourceHidden);
    EXPECT_EQ(Hidden(proxy), row.proxyHidden);
    // The rows share one document and each new registry scans it, so the pair is deleted lest it
    // be read as a second pair in the next row.
    doc.DeleteObject(CRhinoObjRef(source));
    doc.DeleteObject(CRhinoObjRef(proxy));
  }
  // Two pairs that disagree are worked out again.
  ProxyRegistry registry;
  const ON_UUID s1 = AddPoint({0, 0, 0}), p1 = AddProxy(s1), s2 = AddPoint({1, 0, 0}), p2 = AddProxy(s2);
  registry.SetCacheEnabled(true);
  registry.UpdateVisibility(doc, true);
  // The first pair still has its source hidden and its proxy shown, while this one now has the
  // opposite. No single standing fits both, so the state is marked and the next update sets both
  // pairs even though it asks for the same standing as before.
  doc.ShowObject(CRhinoObjRef(s2));
  doc.HideObject(CRhinoObjRef(p2));
  registry.ReadStandingFrom(doc);
  EXPECT_TRUE(registry.IsStateDirty());
  registry.UpdateVisibility(doc, true);
  EXPECT_TRUE(Hidden(s1) && Hidden(s2));
  EXPECT_FALSE(Hidden(p1) || Hidden(p2));
}

TEST_F(ProxyTest, CachePlayingShowsProxiesAndRestShowsSources) {
  const ON_UUID source = AddPoint({0, 0, 0});
  const ON_UUID proxy = AddProxy(source);
  // Through the manager the switch takes effect at once: at rest with time 0, the proxy is hidden
  // without a separate update call.
  manager->SetProxyCacheEnabled(true);
  EXPECT_FALSE(Hidden(source));
  EXPECT_TRUE(Hidden(proxy));
  EXPECT_FALSE(manager->IsProxyCacheActive());
  // Playing makes the proxies stand in. The explicit update after it, and after Stop, applies the
  // transport state to the objects without waiting for anything else to do so.
  manager->Play();
  manager->UpdateProxyVisibility(doc);
  EXPECT_TRUE(Hidden(source));
  EXPECT_FALSE(Hidden(proxy));
  EXPECT_TRUE(manager->IsProxyCacheActive());
  EXPECT_TRUE(manager->ShouldUseProxyFor(doc, source));
  manager->Stop();
  manager->UpdateProxyVisibility(doc);
  EXPECT_FALSE(Hidden(source));
  EXPECT_TRUE(Hidden(proxy));
  // Switching the cache off shows sources; proxies follow the hidden flag.
  manager->SetProxyCacheEnabled(false);
  EXPECT_FALSE(Hidden(proxy));
  // With the cache off this flag governs the proxy alone. The source stays shown either way, and
  // the manager no longer offers the proxy for it.
  manager->SetProxiesHidden(true);
  EXPECT_TRUE(Hidden(proxy));
  EXPECT_FALSE(Hidden(source));
  EXPECT_FALSE(manager->ShouldUseProxyFor(doc, source));
}

TEST_F(ProxyTest, DocumentPreviewPastTimeZeroUsesProxies) {
  const ON_UUID source = AddPoint({0, 0, 0});
  const ON_UUID proxy = AddProxy(source);
  manager->SetProxyCacheEnabled(true);
  // The case rests on preview mode 0, so the mode is checked before the time is moved.
  ASSERT_EQ(manager->GetBZ1PreviewMode(), 0);
  // Nothing is playing here: a current time past zero is enough for the proxies to stand in, and
  // going back to 0.0 ends it.
  manager->Seek(0.5);
  manager->UpdateProxyVisibility(doc);
  EXPECT_TRUE(Hidden(source));
  EXPECT_FALSE(Hidden(proxy));
  manager->Seek(0.0);
  manager->UpdateProxyVisibility(doc);
  EXPECT_FALSE(Hidden(source));
  EXPECT_TRUE(Hidden(proxy));
}

TEST_F(ProxyTest, ProxyOnAHiddenLayerLeavesTheSourceShown) {
  ON_Layer off;
  off.m_name = L"Off";
  // The layer is off while the proxy itself is not hidden by its own mode. Hiding the source in
  // its favour would leave nothing of the pair on screen, so the source must stay even during
  // playback.
  off.m_visible = false;
  const int layer = doc.m_layer_table.AddLayer(off);
  ASSERT_GE(layer, 0);
  const ON_UUID source = AddPoint({0, 0, 0});
  const ON_UUID proxy = AddProxy(source, layer);
  manager->SetProxyCacheEnabled(true);
  manager->Play();
  manager->UpdateProxyVisibility(doc);
  EXPECT_FALSE(Hidden(source));
  EXPECT_TRUE(Hidden(proxy));
  EXPECT_FALSE(manager->ShouldUseProxyFor(doc, source));
  EXPECT_FALSE(IsLayerChainVisible(doc, layer));
  // An index that names no layer counts as not visible, so a caller need not check the range
  // first.
  EXPECT_FALSE(IsLayerChainVisible(doc, -1));
  EXPECT_TRUE(IsLayerChainVisible(doc, 0));
  manager->Stop();
}

TEST_F(ProxyTest, DeletedSourceShowsItsProxyOnceThenForgetsIt) {
  const ON_UUID source = AddPoint({0, 0, 0});
  const ON_UUID proxy = AddProxy(source);
  manager->SetProxyCacheEnabled(true);
  // The proxy is hidden at rest, so the shown state after the deletion must come from the update
  // and not from the start.
  ASSERT_TRUE(Hidden(proxy));
  ASSERT_TRUE(doc.DeleteObject(CRhinoObjRef(source)));
  manager->SetProxiesHidden(true);  // marks the state dirty
  // The proxy is shown although the call above asked for proxies to be hidden: with its source
  // gone it would otherwise stay hidden with no pair left to bring it back. The pair is then
  // removed from the map.
  EXPECT_FALSE(Hidden(proxy));
  EXPECT_FALSE(manager->HasProxy(source));
}

TEST_F(ProxyTest, HistoryPlaybackShowsItsRootLayer) {
  ON_Layer root;
  root.m_name = L"TMN_HistoryProxyPP";
  root.m_visible = false;
  const int index = doc.m_layer_table.AddLayer(root);
  ASSERT_GE(index, 0);
  // Asking for the state already in force leaves the hidden layer alone; switching on is what
  // shows it.
  manager->SetHistoryProxyPlayback(false);
  EXPECT_FALSE(doc.m_layer_table[index].m_visible);
  manager->SetHistoryProxyPlayback(true);
  EXPECT_TRUE(manager->IsHistoryProxyPlaybackEnabled());
  EXPECT_TRUE(doc.m_layer_table[index].m_visible);
}

// The layers form three levels: the root, one layer for the source and one for each frame with its
// sample time. Playback finds a frame through these layers and their user strings, then shows its
// object and hides the source.
TEST_F(ProxyTest, HistoryPlaybackShowsTheFrameNearestTheTimeInPlaceOfItsSource) {
  ON_Layer root;
  root.m_name = L"TMN_HistoryProxyPP";
  const int r = doc.m_layer_table.AddLayer(root);
  const ON_UUID source = AddPoint({0, 0, 0});
  ON_Layer sourceLayer;
  sourceLayer.m_name = L"Baked";
  sourceLayer.m_parent_layer_id = doc.m_layer_table[r].m_id;
  sourceLayer.SetUserString(L"Tamsorin.HistoryProxy.SourceId", ON_UuidToString(source).Array());
  const int sl = doc.m_layer_table.AddLayer(sourceLayer);
  std::vector<ON_UUID> frames;
  // Each frame object lies on its frame layer and names its source, as a bake leaves it.
  for (const auto& [name, time] : {std::pair{L"Frame_000", L"0.900000"}, std::pair{L"Frame_001", L"1.100000"}, std::pair{L"Other", L"1.0"}}) {
    ON_Layer f;
    f.m_name = name;
    f.m_parent_layer_id = doc.m_layer_table[sl].m_id;
    f.SetUserString(L"Tamsorin.HistoryProxy.SampleTime", time);
    const int fl = doc.m_layer_table.AddLayer(f);
    ASSERT_GE(fl, 0);
    ON_3dmObjectAttributes a;
    // The frames start out hidden, so a shown frame can only be the work of the playback.
    a.m_mode = ON::object_mode::hidden_object;
    a.m_layer_index = fl;
    a.SetUserString(L"Tamsorin.HistoryProxy.SourceId", ON_UuidToString(source).Array());
    frames.push_back(doc.AddPointObject(ON_3dPoint(1, 0, 0), &a)->Id());
    // The stored layer is read back before it is changed, so that what the table gave it on adding
    // is kept. The object's id cannot be set earlier, because the object needs the layer's index
    // first.
    f = doc.m_layer_table[fl];
    f.SetUserString(L"Tamsorin.HistoryProxy.FrameObjectId", ON_UuidToString(frames.back()).Array());
    ASSERT_TRUE(doc.m_layer_table.ModifyLayer(f, fl));
  }
  // The time is set before the playback is switched on, which picks its frame right away without a
  // separate update.
  manager->Seek(1.0);
  manager->SetHistoryProxyPlayback(true);
  EXPECT_FALSE(Hidden(frames[0]));  // a tie within 1e-6: the earlier layer
  EXPECT_TRUE(Hidden(frames[1]));
  EXPECT_TRUE(Hidden(frames[2]));   // not a "Frame_" layer
  EXPECT_TRUE(Hidden(source));
  // Now the second frame is 0 away and the first 0.2, so the update must hide the old frame as
  // well as show the new one.
  manager->Seek(1.1);
  manager->UpdateHistoryProxyFrames(doc);
  EXPECT_TRUE(Hidden(frames[0]));
  EXPECT_FALSE(Hidden(frames[1]));
  // Switching off hides the current frame and gives the source back, so the two are not left
  // showing together.
  manager->SetHistoryProxyPlayback(false);
  EXPECT_TRUE(Hidden(frames[1]));
  EXPECT_FALSE(Hidden(source));
}

TEST_F(ProxyTest, ALayerUnderAHiddenParentIsNotVisible) {
  ON_Layer parent;
  parent.m_name = L"Parent";
  parent.m_visible = false;
  const int p = doc.m_layer_table.AddLayer(parent);
  ON_Layer child;
  child.m_name = L"Child";
  child.m_parent_layer_id = doc.m_layer_table[p].m_id;
  const int c = doc.m_layer_table.AddLayer(child);
  // The child's own visible flag is still on; the hidden parent alone makes the answer false.
  EXPECT_FALSE(IsLayerChainVisible(doc, c));
  ON_Layer shown = doc.m_layer_table[p];
  shown.m_visible = true;
  ASSERT_TRUE(doc.m_layer_table.ModifyLayer(shown, p));
  EXPECT_TRUE(IsLayerChainVisible(doc, c));
  // A loop of parents ends after 64 layers.
  ON_Layer looped = doc.m_layer_table[p];
  // The parent now lies under its own child, so the walk upward never meets a root. Both layers
  // are visible, and the answer after the limit is therefore true.
  looped.m_parent_layer_id = doc.m_layer_table[c].m_id;
  ASSERT_TRUE(doc.m_layer_table.ModifyLayer(looped, p));
  EXPECT_TRUE(IsLayerChainVisible(doc, c));
}

// ---- objects driven by a group controller ----

class DrivenTest : public ProxyTest {
 protected:
  // Makes the track for an object and, for the quaternion kind, gives it one default key so that
  // it is not empty. Other kinds are returned without keys.
  AnimationTrack* Controller(const ON_UUID& id, int kind = TrackType::QuaternionKey) {
    AnimationTrack* t = manager->GetOrCreateTrack(id, kind);
    if (kind == TrackType::QuaternionKey) {
      QuaternionKeyframe k;
      t->SetQuaternionKeys({k});
    }
    return t;
  }
};

TEST_F(DrivenTest, DrivenByItsOwnTrackOrItsGroupsDrivingTrack) {
  const ON_UUID controller = AddPoint({0, 0, 0}), member = AddPoint({1, 0, 0}), loner = AddPoint({2, 0, 0});
  const int group = doc.m_group_table.AddGroup(nullptr, {controller, member});
  ASSERT_GE(group, 0);
  // Sharing a group is not enough: no object in it has a track yet.
  EXPECT_FALSE(manager->IsDrivenByGroupController(doc, member));
  AnimationTrack* t = Controller(controller);
  EXPECT_TRUE(manager->IsDrivenByGroupController(doc, controller));
  EXPECT_FALSE(manager->IsDrivenByGroupController(doc, member));  // the track does not drive the group
  t->SetDrivesTopGroup(true);
  EXPECT_TRUE(manager->IsDrivenByGroupController(doc, member));
  // Disabling the controller's track releases the members too, though its group flag is still set.
  t->SetEnabled(false);
  EXPECT_FALSE(manager->IsDrivenByGroupController(doc, member));
  EXPECT_FALSE(manager->IsDrivenByGroupController(doc, ON_nil_uuid));
  // A keyframe track is not a controller's; a lone object's own quaternion track is.
  manager->GetOrCreateTrack(loner, TrackType::Keyframe);
  EXPECT_FALSE(manager->IsDrivenByGroupController(doc, loner));
  Controller(loner);
  EXPECT_TRUE(manager->IsDrivenByGroupController(doc, loner));
}

// ---- the deferred copies on their own ----

TEST_F(ProxyTest, DeferredTransformsComposeAsTheProductOfInverses) {
  DeferredCopyStore store;
  const ON_UUID id = AddPoint({0, 0, 0});
  const ON_Xform T1 = ON_Xform::TranslationTransformation(ON_3dVector(1, 2, 3));
  // A turn of 0.7 radians about a vertical axis through (1, 0, 0) does not commute with the move
  // T1, so a product taken in the wrong order fails the comparison.
  const ON_Xform T2 = ON_Xform::RotationTransformation(0.7, ON_3dVector(0, 0, 1), ON_3dPoint(1, 0, 0));
  XYZFrame first, second;
  first.hasPoint = true;
  first.point = ON_3dPoint(4, 4, 4);
  second.hasPoint = true;
  second.point = ON_3dPoint(8, 8, 8);
  store.Record(id, T1, &first, 0.5);
  store.Record(id, T2, &second, 0.75);
  const DeferredCopyTransform& r = store.Records().at(id);
  // Moving by T1 and then T2 is undone by undoing T2 first, which is inverse(T1) * inverse(T2)
  // applied to a point. Each new inverse therefore goes on the right of the stored one.
  ON_Xform i1 = T1, i2 = T2;
  ASSERT_TRUE(i1.Invert() && i2.Invert());
  const ON_Xform expected = i1 * i2;
  ASSERT_TRUE(r.valid);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(r.inverse.m_xform[i][j], expected.m_xform[i][j], 1e-12);
  ASSERT_TRUE(r.hasFrame);
  // The frame comes from the first record, that is from before the object began to move, while the
  // time follows the latest one.
  EXPECT_EQ(r.frame.point, first.point);
  EXPECT_EQ(r.time, 0.75);  // stamped by the last record
}

TEST_F(ProxyTest, TransformsThatCannotBeDeferredAreIgnored) {
  DeferredCopyStore store;
  const ON_UUID id = AddPoint({0, 0, 0});
  ON_Xform singular = ON_Xform::IdentityTransformation;
  // A zero on the diagonal flattens z, so there is no inverse to store.
  singular.m_xform[2][2] = 0;
  ON_Xform nan = ON_Xform::TranslationTransformation(ON_3dVector(1, 0, 0));
  nan.m_xform[0][3] = std::nan("");
  // A move of 1e-12 is treated as no move at all, like the identity beside it in the loop.
  const ON_Xform tiny = ON_Xform::TranslationTransformation(ON_3dVector(1e-12, 0, 0));
  for (const ON_Xform& x : {singular, nan, tiny, ON_Xform::IdentityTransformation}) store.Record(id, x, nullptr, 0.0);
  // A usable transform with a nil id, so that the id is the only reason to ignore it.
  store.Record(ON_nil_uuid, ON_Xform::TranslationTransformation(ON_3dVector(1, 0, 0)), nullptr, 0.0);
  EXPECT_TRUE(store.Records().empty());
}

TEST_F(ProxyTest, DropsOneObjectOrAWholeGroup) {
  DeferredCopyStore store;
  const ON_UUID a = AddPoint({0, 0, 0}), b = AddPoint({1, 0, 0}), c = AddPoint({2, 0, 0});
  const int group = doc.m_group_table.AddGroup(nullptr, {a, b});
  const ON_Xform move = ON_Xform::TranslationTransformation(ON_3dVector(1, 0, 0));
  for (const ON_UUID& id : {a, b, c}) store.Record(id, move, nullptr, 0.0);
  // Neither index names a group in this document, and both calls must leave the three records as
  // they are.
  store.DropGroup(doc, -1);
  store.DropGroup(doc, 99);
  EXPECT_EQ(store.Records().size(), 3u);
  // Takes a and b together through their group; c belongs to none and has to be dropped by its own
  // id.
  store.DropGroup(doc, group);
  ASSERT_EQ(store.Records().size(), 1u);
  store.Drop(c);
  EXPECT_TRUE(store.Records().empty());
}

}  // namespace
