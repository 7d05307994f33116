// The document: object table, replace, selection, tables, undo and redo.
#include "host_test_support.h"

#include <cmath>
#include <limits>
#include <memory>

// Counts its copies alive: every version of an object carries one.
class CDocVersionCountUserData : public ON_UserData {
  ON_OBJECT_DECLARE(CDocVersionCountUserData);

 public:
  CDocVersionCountUserData() {
    m_userdata_uuid = ON_UuidFromString(L"6b1d7c52-0f3e-4a8e-9d21-3c5e8f7a1b01");
    m_application_uuid = ON_UuidFromString(L"6b1d7c52-0f3e-4a8e-9d21-3c5e8f7a1b02");
    // A copy count above zero makes openNURBS copy the user data along with its object. With zero,
    // the duplicates would drop it and s_live would not follow the versions.
    m_userdata_copycount = 1;
    ++s_live;
  }
  CDocVersionCountUserData(const CDocVersionCountUserData& other) : ON_UserData(other) { ++s_live; }
  // Assignment makes no new instance, so unlike the copy constructor it leaves the count alone.
  CDocVersionCountUserData& operator=(const CDocVersionCountUserData&) = default;
  ~CDocVersionCountUserData() override { --s_live; }
  // Shared by the whole process and never reset. The tests below compare it with absolute numbers,
  // so each of them must end with its instances destroyed, or the next one starts from the wrong
  // base.
  static inline int s_live = 0;
};
ON_OBJECT_IMPLEMENT(CDocVersionCountUserData, ON_UserData, "6b1d7c52-0f3e-4a8e-9d21-3c5e8f7a1b03")

namespace {

using hosttest::PointOf;

// Records the object events as short lines.
struct EventLog : CRhinoEventWatcher {
  std::vector<std::wstring> lines;
  // Listening starts at construction, so a test creates the log after its setup steps to keep
  // their events out of the expected lines.
  EventLog() {
    Register();
    Enable(true);
  }
  // PointOf gives the unset point for geometry that is not a point, so the coordinates in a line
  // mean something for point objects only.
  static std::wstring P(const CRhinoObject& o) {
    const ON_3dPoint p = PointOf(&o);
    return ON_wString::FormatToString(L"%g,%g,%g", p.x, p.y, p.z).str();
  }
  void OnAddObject(CRhinoDoc&, CRhinoObject& o) override { lines.push_back(L"add " + P(o)); }
  void OnDeleteObject(CRhinoDoc&, CRhinoObject& o) override { lines.push_back(L"delete " + P(o)); }
  void OnUnDeleteObject(CRhinoDoc&, CRhinoObject& o) override { lines.push_back(L"undelete " + P(o)); }
  void OnReplaceObject(CRhinoDoc&, CRhinoObject& a, CRhinoObject& b) override {
    lines.push_back(L"replace " + P(a) + L" " + P(b));
  }
  void OnModifyObjectAttributes(CRhinoDoc&, CRhinoObject& o, const CRhinoObjectAttributes& old) override {
    lines.push_back(L"attributes " + old.m_name.str() + L" " + o.Attributes().m_name.str());
  }
  void OnSelectObject(CRhinoDoc&, const CRhinoObject& o) override { lines.push_back(L"select " + P(o)); }
  void OnDeselectObject(CRhinoDoc&, const CRhinoObject& o) override { lines.push_back(L"deselect " + P(o)); }
  // UnselectAll reports through this one event with a count, not through a deselect line per
  // object.
  void OnDeselectAllObjects(CRhinoDoc&, int count) override {
    lines.push_back(ON_wString::FormatToString(L"deselect all %d", count).str());
  }
  // Swapping empties the log, so a later Take returns just the events raised since this one.
  std::vector<std::wstring> Take() {
    std::vector<std::wstring> out;
    out.swap(lines);
    return out;
  }
};

using Lines = std::vector<std::wstring>;

class DocTest : public hosttest::HostTest {
 protected:
  // Runs `change` inside its own undo record, as a command would.
  template <class F>
  void InRecord(F&& change) {
    const unsigned int sn = doc->BeginUndoRecordEx(L"test");
    // Zero would mean that a record is already open. With recording switched off a nonzero number
    // is still expected, as the nested-record test below uses this helper in that state. A failed
    // assertion leaves only this helper: the change is skipped, but the test goes on.
    ASSERT_NE(sn, 0u);
    change();
    doc->EndUndoRecord(sn);
  }
  const CRhinoObject* AddPoint(double x, double y, double z, const wchar_t* name = nullptr) {
    ON_3dmObjectAttributes a;
    if (name) a.m_name = name;
    return doc->AddPointObject(ON_3dPoint(x, y, z), &a);
  }
};

// ---- objects ----

TEST_F(DocTest, AddCopiesGeometryAndGivesNilOrTakenIdsFreshOnes) {
  ON_3dmObjectAttributes a;
  a.m_name = L"p";
  const CRhinoObject* first = doc->AddPointObject(ON_3dPoint(1, 2, 3), &a);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(ON_UuidIsNotNil(first->Id()));
  EXPECT_EQ(first->Attributes().m_name, L"p");
  EXPECT_EQ(first->Document(), doc.get());

  // Asking for an id that is already in use is no error: the object is added under a fresh one. An
  // unused id, as with `chosen` below, is kept as given.
  a.m_uuid = first->Id();  // taken
  const CRhinoObject* second = doc->AddPointObject(ON_3dPoint(4, 5, 6), &a);
  EXPECT_NE(second->Id(), first->Id());
  const ON_UUID chosen = ON_CreateUuid();
  a.m_uuid = chosen;
  EXPECT_EQ(doc->AddPointObject(ON_3dPoint(), &a)->Id(), chosen);

  ON_NurbsCurve line;
  ASSERT_TRUE(line.CreateLine(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0))));
  const CRhinoCurveObject* curve = doc->AddCurveObject(line);
  ASSERT_NE(curve, nullptr);
  // The document holds its own duplicate of the curve, so the local one may change or go out of
  // scope without touching the object.
  EXPECT_NE(curve->Curve(), static_cast<const ON_Curve*>(&line));
  EXPECT_EQ(curve->ObjectType(), ON::curve_object);
  EXPECT_EQ(doc->ObjectCount(), 4);
  EXPECT_GT(second->RuntimeSerialNumber(), first->RuntimeSerialNumber());
  EXPECT_EQ(doc->LookupObjectByRuntimeSerialNumber(second->RuntimeSerialNumber()), second);
  EXPECT_TRUE(doc->IsModified());
}

// An object's type is its geometry's through every way the geometry
// changes: a move, a replace by another kind, and a replay's replacement.
TEST_F(DocTest, AnObjectsTypeFollowsItsGeometry) {
  const CRhinoObject* p = AddPoint(1, 0, 0);
  ASSERT_EQ(p->ObjectType(), ON::point_object);
  const CRhinoObject* moved = doc->TransformObject(p, ON_Xform::TranslationTransformation(ON_3dVector(1, 0, 0)));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->ObjectType(), ON::point_object);
  ON_NurbsCurve line;
  ASSERT_TRUE(line.CreateLine(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0))));
  // `p` is by now the replaced version. It can still be read because versions replaced outside a
  // record are kept until an idle pass or an explicit release, and neither has happened here.
  ASSERT_TRUE(doc->ReplaceObject(CRhinoObjRef(p->Id()), line));
  EXPECT_EQ(doc->LookupObject(p->Id())->ObjectType(), ON::curve_object);
  // The new object takes over the curve passed to it, and the unique_ptr owns the object because
  // it is never added to a document.
  std::unique_ptr<CRhinoObject> loose(CRhinoObject::CreateForGeometry(new ON_NurbsCurve(line), ON_3dmObjectAttributes()));
  auto* curve = dynamic_cast<CRhinoCurveObject*>(loose.get());
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->ObjectType(), ON::curve_object);
  // A null curve is refused and the present one stays, so the object keeps its type.
  EXPECT_FALSE(curve->SetCurve(nullptr));
  EXPECT_EQ(curve->ObjectType(), ON::curve_object);
}

TEST_F(DocTest, DeletedObjectsStayFindableAndLockedOnesRefuseDeletion) {
  const CRhinoObject* p = AddPoint(1, 0, 0);
  ON_3dmObjectAttributes locked = p->Attributes();
  locked.m_mode = ON::object_mode::locked_object;
  ASSERT_TRUE(doc->ModifyObjectAttributes(p, locked));
  // Without the two extra flags a locked object is refused; the same call with both set to true
  // goes through.
  EXPECT_FALSE(doc->DeleteObject(p));
  ASSERT_TRUE(doc->DeleteObject(p, true, true));
  // Deletion marks the object and leaves it in the table: the lookup returns the same pointer, and
  // ObjectCount() gives 0 while ObjectCount(true) gives 1. Undo depends on this, since it revives
  // the object itself. Deleting it a second time fails.
  EXPECT_EQ(doc->LookupObject(p->Id()), p);
  EXPECT_TRUE(p->IsDeleted());
  EXPECT_EQ(doc->ObjectCount(), 0);
  EXPECT_EQ(doc->ObjectCount(true), 1);
  EXPECT_FALSE(doc->DeleteObject(p, true, true));
  ASSERT_TRUE(doc->UndeleteObject(p));
  EXPECT_EQ(doc->Objects(), (std::vector<const CRhinoObject*>{p}));
}

TEST_F(DocTest, ReplaceKeepsIdAndAttributesAndLookupFindsTheLiveObject) {
  const CRhinoObject* old = AddPoint(1, 2, 3, L"keep");
  const unsigned int oldSn = old->RuntimeSerialNumber();
  const ON_UUID id = old->Id();
  // Selected before the log exists, so the expected lines hold no select event.
  old->Select();
  EventLog log;
  ASSERT_TRUE(doc->ReplaceObject(old, ON_Point(7, 8, 9)));
  const CRhinoObject* now = doc->LookupObject(id);
  ASSERT_NE(now, nullptr);
  EXPECT_FALSE(now->IsDeleted());
  EXPECT_EQ(PointOf(now), ON_3dPoint(7, 8, 9));
  EXPECT_EQ(now->Attributes().m_name, L"keep");
  EXPECT_NE(now->RuntimeSerialNumber(), oldSn);
  // The selection passes to the new version silently. The log shows one replace line and no
  // deselect, select, delete or add around it.
  EXPECT_TRUE(now->IsSelected());
  // The replaced version does not count as a deleted object, so even the count that includes
  // deleted ones stays at 1.
  EXPECT_EQ(doc->ObjectCount(true), 1);
  EXPECT_EQ(log.Take(), (Lines{L"replace 1,2,3 7,8,9"}));
}

TEST_F(DocTest, AttributeChangesKeepTheIdAndReportTheOldAttributes) {
  const CRhinoObject* p = AddPoint(0, 0, 0, L"a");
  const ON_UUID id = p->Id();
  EventLog log;
  ON_3dmObjectAttributes b;
  b.m_name = L"b";
  // An id in the new attributes is ignored: the object keeps its own, which the lookups by id rely
  // on.
  b.m_uuid = ON_CreateUuid();
  ASSERT_TRUE(doc->ModifyObjectAttributes(p, b));
  EXPECT_EQ(p->Id(), id);
  // An attribute change outside a record works on the same object, so `p` shows the new name
  // without another lookup. A geometry change makes a new version instead.
  EXPECT_EQ(p->Attributes().m_name, L"b");
  // Only layer 0 exists, so index 5 is refused. The refusal raises no event, which is why the log
  // holds a single line.
  b.m_layer_index = 5;  // no such layer
  EXPECT_FALSE(doc->ModifyObjectAttributes(p, b));
  EXPECT_EQ(log.Take(), (Lines{L"attributes a b"}));
}

// ---- selection ----

TEST_F(DocTest, SelectionRaisesEventsAndRefusesHiddenObjects) {
  const CRhinoObject* a = AddPoint(1, 0, 0);
  const CRhinoObject* b = AddPoint(2, 0, 0);
  const CRhinoObject* c = AddPoint(3, 0, 0);
  ASSERT_TRUE(doc->HideObject(c));
  EventLog log;
  EXPECT_EQ(a->Select(), 1);
  EXPECT_EQ(a->Select(), 1);  // already selected: no second event
  EXPECT_EQ(b->Select(), 1);
  // Select returns 1 when the object is selected afterwards and 0 when it is not, so a hidden
  // object gives 0 and raises no event.
  EXPECT_EQ(c->Select(), 0);
  EXPECT_EQ(doc->SelectedObjects(), (std::vector<const CRhinoObject*>{a, b}));
  EXPECT_EQ(b->Select(false), 0);
  // `b` was deselected just before, so one object is left to count. The second call finds none and
  // raises nothing.
  EXPECT_EQ(doc->UnselectAll(), 1);
  EXPECT_EQ(doc->UnselectAll(), 0);
  EXPECT_EQ(log.Take(), (Lines{L"select 1,0,0", L"select 2,0,0", L"deselect 2,0,0", L"deselect all 1"}));

  ASSERT_TRUE(doc->ShowObject(c));
  EXPECT_EQ(c->Select(), 1);
  ASSERT_TRUE(doc->DeleteObject(c));
  EXPECT_FALSE(c->IsSelected());
  EXPECT_EQ(c->Select(), 0);
  // Showing an object is an attribute change, and both names are empty, which leaves the line
  // "attributes" with two spaces after it. Deleting a selected object deselects it first, so a
  // watcher sees the deselect before the delete.
  EXPECT_EQ(log.Take(), (Lines{L"attributes  ", L"select 3,0,0", L"deselect 3,0,0", L"delete 3,0,0"}));
}

// ---- tables ----

TEST_F(DocTest, LayersStartWithDefaultAndAreFoundByNameIgnoringCase) {
  EXPECT_EQ(doc->m_layer_table.LayerCount(), 1);
  EXPECT_EQ(doc->m_layer_table[0].Name(), L"Default");
  ON_Layer layer;
  layer.m_name = L"Walls";
  EXPECT_EQ(doc->m_layer_table.AddLayer(layer), 1);
  // AddLayer returns the index of the new layer, or -1 when the name is empty or already in use.
  EXPECT_EQ(doc->m_layer_table.AddLayer(layer), -1);
  layer.m_name = L"";
  EXPECT_EQ(doc->m_layer_table.AddLayer(layer), -1);
  EXPECT_EQ(doc->m_layer_table.FindLayerFromFullPathName(L"wALLS"), 1);
  EXPECT_EQ(doc->m_layer_table.FindLayerFromFullPathName(L"Roof"), -1);
  // The layer was added without an id of its own; the table gives it one.
  EXPECT_TRUE(ON_UuidIsNotNil(doc->m_layer_table[1].Id()));
}

TEST_F(DocTest, GroupsGetGeneratedNamesAndMembershipLivesInTheAttributes) {
  const CRhinoObject* a = AddPoint(1, 0, 0);
  const CRhinoObject* b = AddPoint(2, 0, 0);
  CRhinoGroupTable& groups = doc->m_group_table;
  const int g1 = groups.AddGroup(nullptr, {a->Id(), b->Id()});
  // An empty name is treated like a null one and gets the next generated name.
  const int g2 = groups.AddGroup(L"", {b->Id()});
  EXPECT_EQ(groups[g1].Name(), L"Group01");
  EXPECT_EQ(groups[g2].Name(), L"Group02");
  // Group names are compared without regard to case, so this one collides with the generated
  // Group01.
  EXPECT_EQ(groups.AddGroup(L"group01"), -1);
  EXPECT_EQ(groups.FindGroup(L"GROUP02"), g2);
  EXPECT_EQ(doc->LookupObject(b->Id())->Attributes().Groups(), (std::vector<int>{g1, g2}));
  std::vector<const CRhinoObject*> members;
  EXPECT_EQ(groups.GroupMembers(g1, members), 2);

  // Deleting a group takes its index out of the members' attributes but leaves its slot in the
  // table marked as deleted. Indices stay stable that way: the next group gets index 2, not 0. The
  // name is free again, so that group is called Group01.
  ASSERT_TRUE(groups.DeleteGroup(g1));
  EXPECT_TRUE(groups[g1].IsDeleted());
  EXPECT_EQ(groups.GroupMembers(g1, members), 0);
  EXPECT_EQ(doc->LookupObject(b->Id())->Attributes().Groups(), (std::vector<int>{g2}));
  EXPECT_EQ(groups.FindGroup(L"Group01"), -1);
  EXPECT_EQ(groups.AddGroup(), 2);
  EXPECT_EQ(groups[2].Name(), L"Group01");
}

TEST_F(DocTest, DocumentUserStrings) {
  EXPECT_TRUE(doc->SetDocTextString(L"b", L"2"));
  EXPECT_TRUE(doc->SetDocTextString(L"a", L"1"));
  EXPECT_FALSE(doc->SetDocTextString(L"", L"x"));
  ON_wString v;
  EXPECT_TRUE(doc->GetDocTextString(L"a", v));
  EXPECT_EQ(v, L"1");
  // Setting an empty value removes the key and counts as success, so afterwards only "b" is left.
  EXPECT_TRUE(doc->SetDocTextString(L"a", L""));
  EXPECT_FALSE(doc->GetDocTextString(L"a", v));
  EXPECT_EQ(doc->DocTextStringCount(), 1);
}

TEST_F(DocTest, RuntimeSerialNumbersFindLiveDocuments) {
  const unsigned int sn = doc->RuntimeSerialNumber();
  EXPECT_EQ(CRhinoDoc::FromRuntimeSerialNumber(sn), doc.get());
  struct Closing : CRhinoEventWatcher {
    int closed = 0;
    void OnCloseDocument(CRhinoDoc&) override { ++closed; }
  } w;
  w.Register();
  w.Enable(true);
  // Destroying the document raises the close event once, frees its serial number for no one else
  // and clears the active document if it was this one. TearDown then finds an empty pointer, which
  // it can reset again.
  doc.reset();
  EXPECT_EQ(w.closed, 1);
  EXPECT_EQ(CRhinoDoc::FromRuntimeSerialNumber(sn), nullptr);
  EXPECT_EQ(RhinoApp().ActiveDoc(), nullptr);
  CRhinoDoc next;
  EXPECT_GT(next.RuntimeSerialNumber(), sn);
}

// ---- the iterator ----

TEST_F(DocTest, IteratorFilters) {
  const CRhinoObject* normal = AddPoint(1, 0, 0, L"normal");
  const CRhinoObject* locked = AddPoint(2, 0, 0, L"locked");
  const CRhinoObject* hidden = AddPoint(3, 0, 0, L"hidden");
  const CRhinoObject* deleted = AddPoint(4, 0, 0, L"deleted");
  const CRhinoObject* selected = AddPoint(5, 0, 0, L"selected");
  ON_NurbsCurve line;
  line.CreateLine(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
  ON_3dmObjectAttributes ca;
  ca.m_name = L"curve";
  doc->AddCurveObject(line, &ca);
  // A copy is edited and handed back through ModifyObjectAttributes, so that the document can
  // check the change, raise its event and record it.
  ON_3dmObjectAttributes a = locked->Attributes();
  a.m_mode = ON::object_mode::locked_object;
  doc->ModifyObjectAttributes(locked, a);
  doc->HideObject(hidden);
  doc->DeleteObject(deleted);
  selected->Select();
  (void)normal;

  // Each row lists the expected names in table order. A filter of 0 lets any type through. The
  // visible filter drops only the hidden object, so that row still lists the deleted one, and the
  // selected filter narrows all_objects to a single name.
  const struct {
    CRhinoObjectIterator::object_state state;
    bool selectedOnly, visibleOnly;
    unsigned int filter;
    std::wstring names;
  } rows[] = {
      {CRhinoObjectIterator::normal_or_locked_objects, false, false, 0, L"normal locked selected curve"},
      {CRhinoObjectIterator::normal_objects, false, false, 0, L"normal selected curve"},
      {CRhinoObjectIterator::undeleted_objects, false, false, 0, L"normal locked hidden selected curve"},
      {CRhinoObjectIterator::deleted_objects, false, false, 0, L"deleted"},
      {CRhinoObjectIterator::all_objects, false, true, 0, L"normal locked deleted selected curve"},
      {CRhinoObjectIterator::all_objects, true, false, 0, L"selected"},
      {CRhinoObjectIterator::all_objects, false, false, ON::curve_object, L"curve"},
      {CRhinoObjectIterator::undeleted_objects, false, false, ON::point_object, L"normal locked hidden selected"},
  };
  for (const auto& row : rows) {
    CRhinoObjectIterator it(row.state);  // the active document
    it.EnableSelectedFilter(row.selectedOnly);
    it.EnableVisibleFilter(row.visibleOnly);
    it.SetObjectFilter(row.filter);
    std::wstring names;
    for (CRhinoObject* o = it.First(); o; o = it.Next()) names += (names.empty() ? L"" : L" ") + o->Attributes().m_name.str();
    EXPECT_EQ(names, row.names) << "state " << row.state << " filter " << row.filter;
  }
}

TEST_F(DocTest, IteratorSurvivesDeletingAndAddingWhileIterating) {
  for (int i = 0; i < 4; ++i) AddPoint(i, 0, 0);
  CRhinoObjectIterator it(*doc);
  std::vector<double> seen;
  for (CRhinoObject* o = it.First(); o; o = it.Next()) {
    // First() fixes the set to visit, so the loop ends after four objects although each round adds
    // another. The deleted object can still be read in the line after the deletion, since deletion
    // only marks it.
    seen.push_back(PointOf(o).x);
    doc->DeleteObject(o);
    AddPoint(100 + PointOf(o).x, 0, 0);  // added after First(): not visited
  }
  EXPECT_EQ(seen, (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(doc->ObjectCount(), 4);
}

// ---- undo ----

TEST_F(DocTest, UndoAndRedoOfAddAndDelete) {
  const CRhinoObject* p = nullptr;
  // The pointer is taken out of the lambda because undoing the add only marks the object as
  // deleted. Redo revives that same object, so `p` stays usable throughout.
  InRecord([&] { p = AddPoint(1, 2, 3); });
  const ON_UUID id = p->Id();
  EventLog log;
  ASSERT_TRUE(doc->Undo());
  EXPECT_TRUE(doc->LookupObject(id)->IsDeleted());
  EXPECT_EQ(doc->ObjectCount(), 0);
  ASSERT_TRUE(doc->Redo());
  EXPECT_EQ(doc->LookupObject(id), p);
  EXPECT_FALSE(p->IsDeleted());

  InRecord([&] { doc->DeleteObject(p); });
  ASSERT_TRUE(doc->Undo());
  EXPECT_FALSE(p->IsDeleted());
  ASSERT_TRUE(doc->Redo());
  EXPECT_TRUE(p->IsDeleted());
  EXPECT_FALSE(doc->Redo());
  // The first two lines are the add undone and redone. The third is the recorded deletion, and the
  // last two are that deletion undone and redone. Undoing an add therefore looks to a watcher like
  // a deletion, and redoing it like an undelete, not like a new add.
  EXPECT_EQ(log.Take(), (Lines{L"delete 1,2,3", L"undelete 1,2,3", L"delete 1,2,3", L"undelete 1,2,3",
                               L"delete 1,2,3"}));
}

// What a replayed custom event sees: undo or redo in progress, and which.
TEST_F(DocTest, UndoActiveAndRedoActiveHoldOnlyWhileTheirReplayRuns) {
  struct Probe : CRhinoUndoEventHandler {
    std::vector<std::pair<bool, bool>>* seen;
    void Undo(const CRhinoCommand*, CRhinoDoc& d, bool, unsigned int) override { seen->push_back({d.UndoActive(), d.RedoActive()}); }
  };
  std::vector<std::pair<bool, bool>> seen;
  InRecord([&] {
    AddPoint(1, 2, 3);
    // Allocated with new because the document takes the handler over once AddCustomUndoEvent
    // accepts it. What the handler sees goes into a vector of the test, which outlives it.
    auto* probe = new Probe;
    probe->seen = &seen;
    ASSERT_TRUE(doc->AddCustomUndoEvent(probe));
  });
  EXPECT_FALSE(doc->UndoActive());
  ASSERT_TRUE(doc->Undo());
  EXPECT_FALSE(doc->UndoActive());
  ASSERT_TRUE(doc->Redo());
  EXPECT_FALSE(doc->RedoActive());
  // Each pair is {UndoActive, RedoActive}: the same handler runs once for the undo and once for
  // the redo.
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
}

TEST_F(DocTest, UndoOfTransformRestoresTheExactGeometryAndKeepsTheId) {
  const CRhinoObject* p = AddPoint(0.1, 0.2, 0.3);
  const ON_UUID id = p->Id();
  // Three turns about a skew axis leave rounding errors that an inverse rotation would not remove
  // exactly. The exact comparison after the undo therefore holds only if the earlier version
  // itself comes back.
  const ON_Xform spin = ON_Xform::RotationTransformation(0.7, ON_3dVector(1, 2, 3), ON_3dPoint(0.5, 0, 0));
  InRecord([&] {
    // Each transform makes a new version, so the object is looked up by its id again in every
    // round.
    for (int i = 0; i < 3; ++i) ASSERT_NE(doc->TransformObject(doc->LookupObject(id), spin), nullptr);
  });
  const CRhinoObject* moved = doc->LookupObject(id);
  EXPECT_NE(PointOf(moved), ON_3dPoint(0.1, 0.2, 0.3));
  EventLog log;
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(doc->LookupObject(id), p);  // the very object from before
  EXPECT_EQ(PointOf(p), ON_3dPoint(0.1, 0.2, 0.3));
  EXPECT_EQ(doc->ObjectCount(), 1);
  EXPECT_EQ(log.lines.size(), 3u);  // one replace event per transform undone
  ASSERT_TRUE(doc->Redo());
  // Redo puts back the version made the first time and does not compute the rotation again, so the
  // pointer is the same as before the undo.
  EXPECT_EQ(doc->LookupObject(id), moved);
  EXPECT_EQ(doc->ObjectCount(), 1);
}

TEST_F(DocTest, UndoOfAttributeChange) {
  const CRhinoObject* p = AddPoint(0, 0, 0, L"before");
  ON_3dmObjectAttributes a = p->Attributes();
  a.m_name = L"after";
  a.SetUserString(L"k", L"v");
  InRecord([&] { doc->ModifyObjectAttributes(p, a); });
  EventLog log;
  ASSERT_TRUE(doc->Undo());
  ON_wString v;
  EXPECT_EQ(p->Attributes().m_name, L"before");
  EXPECT_FALSE(p->Attributes().GetUserString(L"k", v));
  ASSERT_TRUE(doc->Redo());
  EXPECT_EQ(p->Attributes().m_name, L"after");
  EXPECT_TRUE(p->Attributes().GetUserString(L"k", v));
  // The old attributes in an event are those just left, whichever way the replay goes: the undo
  // reports "after" as old and "before" as new.
  EXPECT_EQ(log.Take(), (Lines{L"attributes after before", L"attributes before after"}));
}

TEST_F(DocTest, UndoRevertsTheRecordsStepsInReverseOrder) {
  const CRhinoObject* p = AddPoint(0, 0, 0, L"n0");
  const ON_UUID id = p->Id();
  // The steps depend on one another: the renaming was made on the version from the first move, and
  // the group lists the version from the second. Taken back from last to first, each step finds
  // the state it was made in, and the undo ends at `p` itself with its own name and no group.
  InRecord([&] {
    doc->TransformObject(p, ON_Xform::TranslationTransformation(1, 0, 0));
    ON_3dmObjectAttributes a = doc->LookupObject(id)->Attributes();
    a.m_name = L"n1";
    doc->ModifyObjectAttributes(doc->LookupObject(id), a);
    doc->TransformObject(doc->LookupObject(id), ON_Xform::TranslationTransformation(0, 1, 0));
    doc->SetDocTextString(L"key", L"value");
    ON_Layer layer;
    layer.m_name = L"L";
    doc->m_layer_table.AddLayer(layer);
    doc->m_group_table.AddGroup(L"G", {id});
  });
  ASSERT_TRUE(doc->Undo());
  const CRhinoObject* o = doc->LookupObject(id);
  EXPECT_EQ(o, p);
  EXPECT_EQ(o->Attributes().m_name, L"n0");
  EXPECT_EQ(o->Attributes().GroupCount(), 0);
  EXPECT_EQ(doc->DocTextStringCount(), 0);
  EXPECT_EQ(doc->m_layer_table.LayerCount(), 1);
  EXPECT_EQ(doc->m_group_table.FindGroup(L"G"), -1);
  ASSERT_TRUE(doc->Redo());
  o = doc->LookupObject(id);
  // Both moves are in the result again, x from the first and y from the second, with the name,
  // group, layer and text string made between and after them.
  EXPECT_EQ(PointOf(o), ON_3dPoint(1, 1, 0));
  EXPECT_EQ(o->Attributes().m_name, L"n1");
  EXPECT_EQ(o->Attributes().Groups(), (std::vector<int>{doc->m_group_table.FindGroup(L"G")}));
  EXPECT_EQ(doc->m_layer_table.FindLayerFromFullPathName(L"L"), 1);
  ON_wString v;
  EXPECT_TRUE(doc->GetDocTextString(L"key", v));
}

struct LoggingUndo : CRhinoUndoEventHandler {
  // Points to the test's own vector, since the document owns the handler and the entries must
  // outlive it.
  std::vector<std::wstring>* log;
  std::wstring name;
  LoggingUndo(std::vector<std::wstring>* l, std::wstring n) : log(l), name(std::move(n)) {}
  void Undo(const CRhinoCommand*, CRhinoDoc&, bool bUndo, unsigned int) override {
    log->push_back(name + (bUndo ? L" undo" : L" redo"));
  }
};

TEST_F(DocTest, CustomUndoHandlersRunBackwardsOnUndoAndForwardsOnRedo) {
  std::vector<std::wstring> log;
  InRecord([&] {
    EXPECT_TRUE(doc->AddCustomUndoEvent(new LoggingUndo(&log, L"a")));
    EXPECT_TRUE(doc->AddCustomUndoEvent(new LoggingUndo(&log, L"b")));
  });
  ASSERT_TRUE(doc->Undo());
  ASSERT_TRUE(doc->Redo());
  // Undo runs the handlers last to first and redo first to last, so a handler may rely on the
  // state that the earlier ones in the record have set up.
  EXPECT_EQ(log, (std::vector<std::wstring>{L"b undo", L"a undo", L"a redo", L"b redo"}));
}

TEST_F(DocTest, CustomUndoEventIsRefusedWithoutAnOpenRecord) {
  std::vector<std::wstring> log;
  // It can live on the stack because a refused event stays with the caller. An accepted one would
  // belong to the document and would have to be allocated with new.
  LoggingUndo handler(&log, L"x");
  EXPECT_FALSE(doc->AddCustomUndoEvent(&handler));  // the caller keeps it
}

TEST_F(DocTest, ANewRecordAfterUndoClearsRedo) {
  InRecord([&] { AddPoint(1, 0, 0); });
  InRecord([&] { AddPoint(2, 0, 0); });
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(doc->RedoRecordCount(), 1);
  // An empty record changes nothing.
  InRecord([] {});
  // A record that stayed empty is not kept when it ends and leaves the redo list alone. Redo is
  // lost only once a record with a real change is made, as the next one shows.
  EXPECT_EQ(doc->RedoRecordCount(), 1);
  EXPECT_EQ(doc->UndoRecordCount(), 1);
  InRecord([&] { AddPoint(3, 0, 0); });
  EXPECT_EQ(doc->RedoRecordCount(), 0);
  EXPECT_FALSE(doc->Redo());
  // The first point's record and the third's. The second point's record was on the redo list and
  // went with it.
  EXPECT_EQ(doc->UndoRecordCount(), 2);
}

TEST_F(DocTest, NestedRecordsJoinTheOpenOneAndDisabledRecordingRecordsNothing) {
  const unsigned int outer = doc->BeginUndoRecordEx(L"outer");
  EXPECT_EQ(doc->CurrentUndoRecordSerialNumber(), outer);
  const unsigned int inner = doc->BeginUndoRecordEx(L"inner");
  // Zero tells the caller that a record is already open and that its changes will join that one.
  // Ending with 0 fails and closes nothing, so the second point still belongs to the outer record,
  // and one undo removes both points.
  EXPECT_EQ(inner, 0u);
  AddPoint(1, 0, 0);
  EXPECT_FALSE(doc->EndUndoRecord(inner));
  AddPoint(2, 0, 0);
  EXPECT_TRUE(doc->EndUndoRecord(outer));
  EXPECT_EQ(doc->UndoRecordCount(), 1);
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(doc->ObjectCount(), 0);

  // The return value is the earlier setting: true here, and false when recording is switched on
  // again below.
  EXPECT_TRUE(doc->EnableUndoRecording(false));
  InRecord([&] { AddPoint(3, 0, 0); });
  EXPECT_FALSE(doc->EnableUndoRecording(true));
  EXPECT_EQ(doc->UndoRecordCount(), 0);
  // The point added while recording was off left no record, and it did not clear the redo list
  // either.
  EXPECT_EQ(doc->RedoRecordCount(), 1);
}

TEST_F(DocTest, ChangesOutsideRecordsDoNotBreakLaterUndo) {
  const CRhinoObject* p = AddPoint(0, 0, 0);
  const ON_UUID id = p->Id();
  InRecord([&] { doc->TransformObject(p, ON_Xform::TranslationTransformation(1, 0, 0)); });
  // Unrecorded changes, as playback makes them.
  for (int i = 0; i < 5; ++i) doc->TransformObject(doc->LookupObject(id), ON_Xform::TranslationTransformation(0, 1, 0));
  // The idle pass destroys replaced versions that nothing needs any more. The versions before and
  // after the recorded move must survive it, because the undo and redo below put those very
  // objects back.
  vorlane::host::RunIdlePass();
  EXPECT_EQ(PointOf(doc->LookupObject(id)), ON_3dPoint(1, 5, 0));
  // Undo goes back to the version before the record, not to the current position less the recorded
  // step. The five unrecorded moves are therefore dropped too: (1, 5, 0) becomes (0, 0, 0), and
  // redo gives (1, 0, 0).
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(doc->LookupObject(id), p);
  EXPECT_EQ(PointOf(p), ON_3dPoint(0, 0, 0));
  ASSERT_TRUE(doc->Redo());
  EXPECT_EQ(PointOf(doc->LookupObject(id)), ON_3dPoint(1, 0, 0));
  EXPECT_EQ(doc->ObjectCount(), 1);
}

// Versions replaced outside undo records go as soon as the caller says it
// holds none, without an idle pass: in a run of moves, each round followed by
// the release, what stays alive never grows with the rounds. Undo still finds
// the versions its record holds.
TEST_F(DocTest, ReleasingReplacedObjectsKeepsOnlyWhatUndoNeeds) {
  ON_Point point(ON_3dPoint(0, 0, 0));
  // The local point carries one counted copy, and the duplicate made from it carries the next.
  // Each version that a transform makes adds another, so s_live counts the versions alive plus
  // this point.
  point.AttachUserData(new CDocVersionCountUserData());
  CRhinoObject* p = CRhinoObject::CreateForGeometry(point.DuplicateGeometry(), ON_3dmObjectAttributes());
  // The document takes the object over when AddObject succeeds, so the test reads `p` afterwards
  // but never deletes it.
  ASSERT_TRUE(doc->AddObject(p));
  const ON_UUID id = p->Id();
  InRecord([&] { doc->TransformObject(p, ON_Xform::TranslationTransformation(1, 0, 0)); });
  constexpr int kMoves = 5;
  for (int round = 0; round < 10; ++round) {
    for (int i = 0; i < kMoves; ++i)
      ASSERT_NE(doc->TransformObject(CRhinoObjRef(id), ON_Xform::TranslationTransformation(0, 1, 0)), nullptr);
    // Called only where no pointer to a replaced version is still in use; the loop looks the
    // object up by its id for that reason. Without the release, ten rounds would leave 53 copies
    // alive: the local point, the two versions of the record and 50 from the moves. The limit is
    // 9.
    vorlane::host::ReleaseReplacedObjects(*doc);
    // The copy outside the document, the version before the record and the
    // one it made, the current one, and one round's versions kept as spare storage.
    EXPECT_LE(CDocVersionCountUserData::s_live, 4 + kMoves) << "round " << round;
  }
  EXPECT_EQ(PointOf(doc->LookupObject(id)), ON_3dPoint(1, 10 * kMoves, 0));
  ASSERT_TRUE(doc->Undo());
  // The record still holds the first version, although 50 unrecorded moves came after it and their
  // versions were released.
  EXPECT_EQ(doc->LookupObject(id), p);
  EXPECT_EQ(PointOf(p), ON_3dPoint(0, 0, 0));
}

// Versions released in one pass are kept for reuse only up to a bound,
// only until the next idle pass, and never past the document.
TEST_F(DocTest, SpareVersionsAreBoundedAndFreedByTheNextPassAndTheDocument) {
  // The counts below assume that released versions are kept for a while, so the test is skipped
  // where the build frees them at once.
  if (!vorlane::host::KeepsSpareVersions()) GTEST_SKIP() << "no version is reused in this build";
  ON_Point point(ON_3dPoint(0, 0, 0));
  point.AttachUserData(new CDocVersionCountUserData());
  CRhinoObject* p = CRhinoObject::CreateForGeometry(point.DuplicateGeometry(), ON_3dmObjectAttributes());
  ASSERT_TRUE(doc->AddObject(p));
  const ON_UUID id = p->Id();
  constexpr int kMoves = 300;  // far more than one object's share of spares
  for (int i = 0; i < kMoves; ++i)
    ASSERT_NE(doc->TransformObject(CRhinoObjRef(id), ON_Xform::TranslationTransformation(0, 1, 0)), nullptr);
  // Nothing is freed before a pass: the local point, the first version and 300 moved ones make
  // 302.
  EXPECT_EQ(CDocVersionCountUserData::s_live, 2 + kMoves);  // the local point, every version
  vorlane::host::RunIdlePass();
  // The 2 taken off are the local point and the current version, so what remains are the spares,
  // between 1 and 64 out of 300 replaced versions.
  const int kept = CDocVersionCountUserData::s_live - 2;
  EXPECT_GT(kept, 0);
  EXPECT_LE(kept, 64);
  // No move came between the two passes, so the spares were not reused and this pass frees them,
  // leaving the local point and the current version.
  vorlane::host::RunIdlePass();
  EXPECT_EQ(CDocVersionCountUserData::s_live, 2);
  ASSERT_NE(doc->TransformObject(CRhinoObjRef(id), ON_Xform::TranslationTransformation(0, 1, 0)), nullptr);
  vorlane::host::RunIdlePass();
  EXPECT_EQ(CDocVersionCountUserData::s_live, 3);  // one spare
  // The document takes its current version and the spare with it. Only the local point's copy is
  // left, and that one goes at the end of the test.
  doc.reset();
  EXPECT_EQ(CDocVersionCountUserData::s_live, 1);
}

TEST_F(DocTest, ClearEmptiesEverything) {
  InRecord([&] { AddPoint(1, 0, 0); });
  ON_Layer layer;
  layer.m_name = L"L";
  doc->m_layer_table.AddLayer(layer);
  doc->m_group_table.AddGroup();
  doc->SetDocTextString(L"k", L"v");
  // Clearing returns the document to its starting state: the layer table goes back to its one
  // first layer instead of to none, and the undo history goes too, so the cleared objects cannot
  // be brought back by Undo. The modified flag is off afterwards.
  doc->Clear();
  EXPECT_EQ(doc->ObjectCount(true), 0);
  EXPECT_EQ(doc->m_layer_table.LayerCount(), 1);
  EXPECT_EQ(doc->m_group_table.GroupCount(), 0);
  EXPECT_EQ(doc->DocTextStringCount(), 0);
  EXPECT_EQ(doc->UndoRecordCount(), 0);
  EXPECT_FALSE(doc->IsModified());
}

}  // namespace

// ---- what the document holds is finite ----

namespace {

// A rational quarter circle whose homogeneous CVs are finite but whose
// middle CV, divided by its weight, is not.
ON_NurbsCurve OverflowingRationalCurve() {
  ON_NurbsCurve c;
  c.Create(3, true, 3, 3);
  // openNURBS stores order + CV count - 2 knots, here 3 + 3 - 2 = 4, without the extra knot at
  // each end that other conventions add.
  const double knots[4] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k) c.SetKnot(k, knots[k]);
  c.SetCV(0, ON_4dPoint(0, 0, 0, 1));
  // Each stored number is finite, but 1e308 / 1e-10 is 1e318, past the largest double of about
  // 1.8e308. A check of the stored numbers alone would let this curve through.
  c.SetCV(1, ON_4dPoint(1e308, 0, 0, 1e-10));
  c.SetCV(2, ON_4dPoint(1, 1, 0, 1));
  return c;
}

}  // namespace

TEST_F(DocTest, GeometryThatIsNotFiniteOrNotValidIsRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(doc->AddPointObject(ON_3dPoint(inf, 0, 0)), nullptr);
  EXPECT_EQ(doc->AddPointObject(ON_3dPoint(0, std::nan(""), 0)), nullptr);
  EXPECT_EQ(doc->AddCurveObject(OverflowingRationalCurve()), nullptr);
  EXPECT_EQ(doc->AddCurveObject(ON_NurbsCurve()), nullptr);  // empty
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(0, 0, 0));
  mesh.SetVertex(1, ON_3dPoint(1, 0, 0));
  mesh.SetVertex(2, ON_3dPoint(0, -inf, 0));
  mesh.SetTriangle(0, 0, 1, 2);
  EXPECT_EQ(doc->AddMeshObject(mesh), nullptr);
  // A refused object leaves no trace, not even one marked as deleted.
  EXPECT_EQ(doc->ObjectCount(true), 0);
  // Size alone is no reason to refuse: 1e308 is still finite.
  EXPECT_NE(doc->AddPointObject(ON_3dPoint(1e308, -1e308, 0)), nullptr);
}

TEST_F(DocTest, ReplaceAndTransformRefuseResultsThatAreNotFiniteAndChangeNothing) {
  // The point is valid but close to the largest double, so an ordinary finite transform is enough
  // to overflow it: 1e308 + 1e308 would be 2e308. The first two rows below test the result this
  // way, while the third has a transform that is itself not finite.
  const CRhinoObject* p = AddPoint(1e308, 0, 0);
  const ON_UUID id = p->Id();
  ASSERT_EQ(p->Select(), 1);
  EventLog log;
  struct Row {
    const char* what;
    ON_Xform xform;
  };
  const Row rows[] = {
      {"move past the largest double", ON_Xform::TranslationTransformation(ON_3dVector(1e308, 0, 0))},
      {"scale past it", ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 1e200)},
      {"a translation that is not finite", ON_Xform::TranslationTransformation(ON_3dVector(std::nan(""), 0, 0))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(doc->TransformObject(doc->LookupObject(id), row.xform), nullptr);
    EXPECT_EQ(doc->TransformObject(doc->LookupObject(id), row.xform, false), nullptr);  // as a copy
    EXPECT_EQ(doc->TransformObjects({id}, row.xform), 0);
  }
  EXPECT_FALSE(doc->ReplaceObject(p, ON_Point(ON_3dPoint(0, 0, std::numeric_limits<double>::infinity()))));
  // The lookup must return the very same object. An equal position alone would not show that no
  // new version was made.
  EXPECT_EQ(doc->LookupObject(id), p);
  EXPECT_EQ(PointOf(p), ON_3dPoint(1e308, 0, 0));
  EXPECT_EQ(doc->ObjectCount(true), 1);
  EXPECT_TRUE(p->IsSelected());
  // rfind with position 0 finds the word only at the start of the line, so npos means that the
  // line is not a replace event.
  for (const std::wstring& line : log.lines) EXPECT_EQ(line.rfind(L"replace", 0), std::wstring::npos) << ON_WideToUtf8(line);
}

// The selection is kept as a set beside the table: replacing, deleting, undo
// and clearing must keep it exactly the objects whose flag is set.
TEST_F(DocTest, SelectionFollowsReplaceDeleteUndoAndStaysInTableOrder) {
  std::vector<ON_UUID> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(AddPoint(i, 0, 0)->Id());
  auto select = [&](int i) { return doc->LookupObject(ids[(size_t)i])->Select(); };
  auto selectedXs = [&] {
    std::vector<double> xs;
    for (const CRhinoObject* o : doc->SelectedObjects()) xs.push_back(PointOf(o).x);
    return xs;
  };
  // Selected in the order 4, 1, 3 on purpose: SelectedObjects must report table order, 1, 3, 4,
  // whatever the order of the clicks.
  EXPECT_EQ(select(4), 1);
  EXPECT_EQ(select(1), 1);
  EXPECT_EQ(select(3), 1);
  EXPECT_EQ(selectedXs(), (std::vector<double>{1, 3, 4}));
  // A replaced object stays selected as its new version; a deleted one leaves the selection.
  InRecord([&] {
    ASSERT_NE(doc->TransformObject(doc->LookupObject(ids[3]), ON_Xform::TranslationTransformation(ON_3dVector(10, 0, 0))),
              nullptr);
    ASSERT_TRUE(doc->DeleteObject(doc->LookupObject(ids[1])));
  });
  // The moved object, now at x = 13, still comes before 4, so the new version keeps the place of
  // the old one in the table.
  EXPECT_EQ(selectedXs(), (std::vector<double>{13, 4}));
  ASSERT_TRUE(doc->Undo());
  // The transform undone: the earlier version takes the selection over; the undeleted object comes back unselected.
  EXPECT_EQ(selectedXs(), (std::vector<double>{3, 4}));
  EXPECT_FALSE(doc->LookupObject(ids[1])->IsSelected());
  EXPECT_EQ(doc->UnselectAll(), 2);
  EXPECT_TRUE(doc->SelectedObjects().empty());
  for (const CRhinoObject* o : doc->Objects()) EXPECT_FALSE(o->IsSelected());
  vorlane::host::RunIdlePass();  // destroys versions no longer needed; the selection holds none of them
  // With one object selected, a count of 1 from UnselectAll shows that the set holds no leftover
  // from the versions replaced, undone or destroyed before.
  EXPECT_EQ(select(0), 1);
  EXPECT_EQ(doc->UnselectAll(), 1);
}
