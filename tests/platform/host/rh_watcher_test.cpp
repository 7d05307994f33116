// Watchers: transform events around a transform, registration rules, and
// watchers that go away in the middle of a notification.
#include <cstring>
#include "host_test_support.h"

namespace {

using hosttest::PointOf;
using Lines = std::vector<std::wstring>;

// One log for all the watchers, so the order of events between different kinds can be checked.
// Tests clear it after their setup steps, which log events too.
Lines g_events;

// Copies what the event carries so that the test can examine it after the transform has finished.
struct BeforeWatcher : CRhinoOnTransformObject {
  struct Seen {
    CParameters params;
    std::vector<ON_UUID> ids;
    std::vector<ON_3dPoint> locationsNow;  // where the document has the objects during the event
  };
  std::vector<Seen> seen;
  void Notify(const CParameters& p) override {
    g_events.push_back(L"before");
    Seen s{p, {}, {}};
    CRhinoDoc* doc = CRhinoDoc::FromRuntimeSerialNumber(p.m_rhino_doc_sn);
    for (int i = 0; i < p.m_objectCount; ++i) {
      s.ids.push_back(p.m_objects[i]->Id());
      // Looks the object up in the document rather than reading the parameter, which shows that
      // the change has not been made yet when the event arrives.
      s.locationsNow.push_back(PointOf(doc->LookupObject(p.m_objects[i]->Id())));
    }
    s.params.m_objects = nullptr;  // valid only during the call
    seen.push_back(s);
  }
};

// Keeps the serial numbers alone, which is what pairs an after event with its before event.
struct AfterWatcher : CRhinoAfterTransformObject {
  std::vector<unsigned int> serials;
  void Notify(const CParameters& p) override {
    g_events.push_back(L"after");
    serials.push_back(p.m_event_serial_number);
  }
};

struct ObjectWatcher : CRhinoEventWatcher {
  void OnAddObject(CRhinoDoc&, CRhinoObject&) override { g_events.push_back(L"add"); }
  void OnReplaceObject(CRhinoDoc&, CRhinoObject&, CRhinoObject&) override { g_events.push_back(L"replace"); }
};

class WatcherTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The two watchers have different types, so both are cast to their common base to share one
    // list.
    for (CRhinoEventWatcherEx* w : {static_cast<CRhinoEventWatcherEx*>(&before), static_cast<CRhinoEventWatcherEx*>(&after)}) {
      w->Register();
      // Registering is not enough: a watcher hears nothing until it is enabled as well.
      w->Enable(true);
    }
    objects.Register();
    objects.Enable(true);
    // Drops whatever was logged during the setup, so each test begins with an empty log.
    g_events.clear();
  }
  BeforeWatcher before;
  AfterWatcher after;
  ObjectWatcher objects;
};

TEST_F(WatcherTest, TransformIsAnnouncedBeforeTheChangeAndConfirmedAfterIt) {
  const CRhinoObject* p = doc->AddPointObject(ON_3dPoint(1, 2, 3));
  // Taken before the transform, because the transform replaces the object while the id carries
  // over.
  const ON_UUID id = p->Id();
  g_events.clear();
  const ON_Xform move = ON_Xform::TranslationTransformation(10, 0, 0);
  const CRhinoObject* moved = doc->TransformObject(p, move);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->Id(), id);
  EXPECT_EQ(PointOf(moved), ON_3dPoint(11, 2, 3));
  EXPECT_EQ(g_events, (Lines{L"before", L"replace", L"after"}));
  ASSERT_EQ(before.seen.size(), 1u);
  const BeforeWatcher::Seen s = before.seen[0];
  EXPECT_EQ(s.params.m_objectCount, 1);
  EXPECT_EQ(s.ids, (std::vector<ON_UUID>{id}));
  EXPECT_EQ(s.locationsNow, (std::vector<ON_3dPoint>{{1, 2, 3}}));
  EXPECT_EQ(s.params.m_xform, move);
  EXPECT_FALSE(s.params.m_bCopy);
  EXPECT_EQ(s.params.m_rhino_doc_sn, doc->RuntimeSerialNumber());
  // Both events of one transform carry the same serial number, so a watcher can match them up.
  EXPECT_EQ(after.serials, (std::vector<unsigned int>{s.params.m_event_serial_number}));

  doc->TransformObject(moved, move);
  ASSERT_EQ(before.seen.size(), 2u);
  // Each further transform gets a higher number, so numbers from different transforms are not
  // mixed up.
  EXPECT_GT(before.seen[1].params.m_event_serial_number, s.params.m_event_serial_number);
  EXPECT_EQ(after.serials.back(), before.seen[1].params.m_event_serial_number);
}

TEST_F(WatcherTest, CopyingTransformAddsANewObjectAndLeavesTheOriginal) {
  const CRhinoObject* p = doc->AddPointObject(ON_3dPoint(1, 2, 3));
  g_events.clear();
  // The false keeps the original, so the result is a new object with an id of its own, announced
  // as an add and not as a replace.
  const CRhinoObject* copy = doc->TransformObject(p, ON_Xform::TranslationTransformation(0, 0, 1), false);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->Id(), p->Id());
  EXPECT_EQ(PointOf(copy), ON_3dPoint(1, 2, 4));
  EXPECT_EQ(PointOf(doc->LookupObject(p->Id())), ON_3dPoint(1, 2, 3));
  EXPECT_EQ(doc->ObjectCount(), 2);
  EXPECT_EQ(g_events, (Lines{L"before", L"add", L"after"}));
  EXPECT_TRUE(before.seen[0].params.m_bCopy);
}

TEST_F(WatcherTest, SeveralObjectsTransformUnderOneEvent) {
  const CRhinoObject* a = doc->AddPointObject(ON_3dPoint(1, 0, 0));
  const CRhinoObject* b = doc->AddPointObject(ON_3dPoint(2, 0, 0));
  const CRhinoObject* locked = doc->AddPointObject(ON_3dPoint(3, 0, 0));
  ON_3dmObjectAttributes la = locked->Attributes();
  la.m_mode = ON::object_mode::locked_object;
  doc->ModifyObjectAttributes(locked, la);
  g_events.clear();
  // The first id is given twice and one object is locked, so four ids come down to two objects. A
  // repeat that was not dropped would scale the first object twice and add a third replace event.
  EXPECT_EQ(doc->TransformObjects({a->Id(), b->Id(), locked->Id(), a->Id()}, ON_Xform::DiagonalTransformation(2)), 2);
  EXPECT_EQ(g_events, (Lines{L"before", L"replace", L"replace", L"after"}));
  EXPECT_EQ(before.seen[0].ids, (std::vector<ON_UUID>{a->Id(), b->Id()}));
  // Scaling by 2 takes x from 2 to 4.
  EXPECT_EQ(PointOf(doc->LookupObject(b->Id())), ON_3dPoint(4, 0, 0));
  EXPECT_EQ(PointOf(doc->LookupObject(locked->Id())), ON_3dPoint(3, 0, 0));
  // Nothing to transform: no events at all.
  g_events.clear();
  // With only a locked object in the list nothing can change, so not even the before event is
  // sent.
  EXPECT_EQ(doc->TransformObjects({locked->Id()}, ON_Xform::DiagonalTransformation(2)), 0);
  EXPECT_EQ(doc->TransformObject(locked, ON_Xform::DiagonalTransformation(2)), nullptr);
  EXPECT_TRUE(g_events.empty());
}

TEST_F(WatcherTest, UserDataOfGeometryAndAttributesFollowsTheTransform) {
  auto* geometryData = new ON_UserData();
  geometryData->m_userdata_uuid = ON_CreateUuid();
  // User data with a copy count of 0 is left behind when its owner is copied, so both pieces need
  // a nonzero count to reach the transformed object.
  geometryData->m_userdata_copycount = 1;
  auto* point = new ON_Point(1, 1, 1);
  ASSERT_TRUE(point->AttachUserData(geometryData));
  ON_3dmObjectAttributes a;
  auto* attributeData = new ON_UserData();
  attributeData->m_userdata_uuid = ON_CreateUuid();
  attributeData->m_userdata_copycount = 1;
  ASSERT_TRUE(a.AttachUserData(attributeData));
  // Attaching hands the same data object to its new owner, so the raw pointers can still be read
  // here. The ids are saved because the later lookups go by id.
  const ON_UUID gid = geometryData->m_userdata_uuid, aid = attributeData->m_userdata_uuid;
  CRhinoObject* o = CRhinoObject::CreateForGeometry(point, a);
  ASSERT_TRUE(doc->AddObject(o));
  const ON_Xform move = ON_Xform::TranslationTransformation(1, 2, 3);
  const CRhinoObject* moved = doc->TransformObject(o, move);
  ASSERT_NE(moved, nullptr);
  const ON_UserData* g = moved->Geometry()->GetUserData(gid);
  const ON_UserData* at = moved->Attributes().GetUserData(aid);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(at, nullptr);
  // The user data's matrix starts as the identity, so after a single transform it must equal that
  // transform, byte for byte.
  EXPECT_EQ(std::memcmp(g->m_userdata_xform, move.m_xform, sizeof move.m_xform), 0);
  EXPECT_EQ(std::memcmp(at->m_userdata_xform, move.m_xform, sizeof move.m_xform), 0);
}

// Sets up one watcher for each way to fall short, plus one registered twice, and lets them all
// face the same transform.
TEST_F(WatcherTest, OnlyRegisteredAndEnabledWatchersHear) {
  BeforeWatcher disabled;
  disabled.Register();
  BeforeWatcher unregistered;
  unregistered.Enable(true);
  BeforeWatcher twice;
  twice.Register();
  // The second registration must not add a second entry, or this watcher would be notified twice.
  twice.Register();
  twice.Enable(true);
  BeforeWatcher gone;
  gone.Register();
  gone.Enable(true);
  EXPECT_TRUE(gone.Unregister());
  // The return value says whether the watcher was registered, so a repeated call gives false.
  EXPECT_FALSE(gone.Unregister());
  const CRhinoObject* p = doc->AddPointObject(ON_3dPoint(0, 0, 0));
  doc->TransformObject(p, ON_Xform::TranslationTransformation(1, 0, 0));
  EXPECT_EQ(disabled.seen.size(), 0u);
  EXPECT_EQ(unregistered.seen.size(), 0u);
  EXPECT_EQ(twice.seen.size(), 1u);
  EXPECT_EQ(gone.seen.size(), 0u);
  EXPECT_EQ(before.seen.size(), 1u);

  // Disabling silences a watcher that stays registered.
  objects.Enable(false);
  g_events.clear();
  doc->AddPointObject(ON_3dPoint(0, 0, 0));
  EXPECT_TRUE(g_events.empty());
}

// Destroys another watcher and unregisters itself on its first notification.
struct Destroyer : CRhinoOnTransformObject {
  std::unique_ptr<BeforeWatcher>* victim = nullptr;
  int calls = 0;
  void Notify(const CParameters&) override {
    ++calls;
    // The victim is next in line while the notification is still running, and the destroyer then
    // removes itself too, so the list changes twice under the loop.
    victim->reset();
    Unregister();
  }
};

TEST_F(WatcherTest, WatchersDestroyedDuringANotificationAreSkipped) {
  // Takes the fixture's watcher out, so the three below are the only ones that hear the before
  // event.
  before.Unregister();
  Destroyer destroyer;
  auto victim = std::make_unique<BeforeWatcher>();
  destroyer.victim = &victim;
  BeforeWatcher last;
  // Notification follows registration order, so the destroyer comes ahead of its victim; the other
  // way round, the victim would already have been called.
  for (CRhinoOnTransformObject* w : {static_cast<CRhinoOnTransformObject*>(&destroyer),
                                     static_cast<CRhinoOnTransformObject*>(victim.get()),
                                     static_cast<CRhinoOnTransformObject*>(&last)}) {
    w->Register();
    w->Enable(true);
  }
  const CRhinoObject* p = doc->AddPointObject(ON_3dPoint(0, 0, 0));
  doc->TransformObject(p, ON_Xform::TranslationTransformation(1, 0, 0));
  EXPECT_EQ(victim, nullptr);
  // The watcher behind the two removed ones is still reached, and exactly once.
  EXPECT_EQ(last.seen.size(), 1u);
  doc->TransformObject(doc->LookupObject(p->Id()), ON_Xform::TranslationTransformation(1, 0, 0));
  // Unregistering during its own notification took effect: the second transform no longer reaches
  // the destroyer, but does reach the last watcher.
  EXPECT_EQ(destroyer.calls, 1);
  EXPECT_EQ(last.seen.size(), 2u);
}

// The same situation for the other watcher family, whose events are separate virtual methods
// instead of one Notify.
TEST_F(WatcherTest, ClassicWatcherDeletedByAnotherDuringAnEventIsSkipped) {
  struct Counter : CRhinoEventWatcher {
    int adds = 0;
    void OnAddObject(CRhinoDoc&, CRhinoObject&) override { ++adds; }
  };
  auto victim = std::make_unique<Counter>();
  struct Killer : CRhinoEventWatcher {
    std::unique_ptr<Counter>* victim = nullptr;
    void OnAddObject(CRhinoDoc&, CRhinoObject&) override { victim->reset(); }
  } killer;
  killer.victim = &victim;
  Counter survivor;
  // The killer is registered ahead of the victim, so the victim is destroyed before its turn, and
  // the survivor behind it shows that the event carries on.
  for (CRhinoEventWatcher* w : {static_cast<CRhinoEventWatcher*>(&killer), static_cast<CRhinoEventWatcher*>(victim.get()),
                                static_cast<CRhinoEventWatcher*>(&survivor)}) {
    w->Register();
    w->Enable(true);
  }
  doc->AddPointObject(ON_3dPoint(0, 0, 0));
  EXPECT_EQ(victim, nullptr);
  EXPECT_EQ(survivor.adds, 1);
}

}  // namespace
