// Undo and Redo of an attribute change reach the object as it stands, also
// when a version was made since without a record (a pose set by a plug-in);
// and a version an undo record holds never changes after it was recorded.
#include "host_test_support.h"

#include <functional>
#include <sstream>

namespace {

using AttributeUndoTest = hosttest::HostTest;

// What the attributes say that a user sees: name, layer, mode, groups, one user string.
std::wstring Summary(const ON_3dmObjectAttributes& a) {
  std::wostringstream s;
  ON_wString note;
  a.GetUserString(L"note", note);
  s << L"name=" << a.m_name.Array() << L" layer=" << a.m_layer_index << L" mode=" << (int)a.m_mode << L" groups=";
  for (int g : a.Groups()) s << g << L",";
  s << L" note=" << note.Array();
  return s.str();
}

std::wstring SummaryOf(const CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* o = doc.LookupObject(id);
  return o ? Summary(o->Attributes()) + (o->IsDeleted() ? L" deleted" : L"") : L"gone";
}

TEST_F(AttributeUndoTest, ReachesTheVersionMadeSinceWithoutARecord) {
  const CRhinoObject* point = doc->AddPointObject(ON_3dPoint(0, 0, 0));
  ASSERT_NE(point, nullptr);
  const ON_UUID id = point->Id();
  const unsigned int sn = doc->BeginUndoRecordEx(L"name");
  ON_3dmObjectAttributes named = point->Attributes();
  named.m_name = L"P";
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(id), named));
  doc->EndUndoRecord(sn);

  // Moved with no record open, as a playback pass moves it.
  auto unrecordedMove = [&](double x) {
    doc->EnableUndoRecording(false);
    ASSERT_NE(doc->TransformObject(CRhinoObjRef(id), ON_Xform::TranslationTransformation(x, 0, 0), true), nullptr);
    doc->EnableUndoRecording(true);
  };
  unrecordedMove(1);
  ASSERT_TRUE(doc->Undo());
  ASSERT_NE(doc->LookupObject(id), nullptr);
  EXPECT_EQ(doc->LookupObject(id)->Attributes().m_name, ON_wString());
  unrecordedMove(2);
  ASSERT_TRUE(doc->Redo());
  EXPECT_EQ(doc->LookupObject(id)->Attributes().m_name, ON_wString(L"P"));
  // The pose is left as it stands: only the attributes are replayed.
  EXPECT_EQ(doc->LookupObject(id)->BoundingBox().m_min, ON_3dPoint(3, 0, 0));
}

// One kind of attribute change, made inside its own record (with what it
// needs, such as a new group or layer, made in the same record).
struct AttributeChange {
  const char* name;
  std::function<void(CRhinoDoc&, ON_3dmObjectAttributes&)> change;
};

const AttributeChange kChanges[] = {
    {"group", [](CRhinoDoc& doc, ON_3dmObjectAttributes& a) { a.AddToGroup(doc.GroupTable().AddGroup()); }},
    {"name", [](CRhinoDoc&, ON_3dmObjectAttributes& a) { a.m_name = L"Crate"; }},
    {"layer",
     [](CRhinoDoc& doc, ON_3dmObjectAttributes& a) {
       ON_Layer layer;
       layer.m_name = L"Props";
       a.m_layer_index = doc.LayerTable().AddLayer(layer);
     }},
    {"hidden", [](CRhinoDoc&, ON_3dmObjectAttributes& a) { a.m_mode = ON::object_mode::hidden_object; }},
    {"locked", [](CRhinoDoc&, ON_3dmObjectAttributes& a) { a.m_mode = ON::object_mode::locked_object; }},
    {"user string", [](CRhinoDoc&, ON_3dmObjectAttributes& a) { a.SetUserString(L"note", L"lid"); }},
};

// A recorded move, then a recorded attribute change, then the object put
// back with recording off (as a plug-in's undo step puts a hand move back):
// Undo twice and Redo once give the state after the move, Redo again the
// state after the change, whichever attribute it was.
TEST_F(AttributeUndoTest, RedoOfAMoveGivesTheAttributesItRecordedAfterAnUnrecordedPutBack) {
  for (const AttributeChange& row : kChanges) {
    SCOPED_TRACE(row.name);
    doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    const ON_UUID id = doc->AddPointObject(ON_3dPoint(0, 0, 0))->Id();
    unsigned int sn = doc->BeginUndoRecordEx(L"move");
    ASSERT_NE(doc->TransformObject(CRhinoObjRef(id), ON_Xform::TranslationTransformation(0, 0, 1), true), nullptr);
    doc->EndUndoRecord(sn);
    const std::wstring afterMove = SummaryOf(*doc, id);

    sn = doc->BeginUndoRecordEx(L"change");
    ON_3dmObjectAttributes changed = doc->LookupObject(id)->Attributes();
    row.change(*doc, changed);
    ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(id), changed));
    doc->EndUndoRecord(sn);
    const std::wstring afterChange = SummaryOf(*doc, id);
    ASSERT_NE(afterChange, afterMove);

    doc->EnableUndoRecording(false);
    ASSERT_TRUE(doc->ReplaceObject(CRhinoObjRef(id), ON_Point(ON_3dPoint(0, 0, 1)), true));
    doc->EnableUndoRecording(true);

    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(SummaryOf(*doc, id), afterMove);
    ASSERT_TRUE(doc->Undo());
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(SummaryOf(*doc, id), afterMove);
    EXPECT_EQ(hosttest::PointOf(doc->LookupObject(id)), ON_3dPoint(0, 0, 1));
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(SummaryOf(*doc, id), afterChange);
  }
}

// A change made with no record (the strings a plug-in writes between
// commands) stays with the version it was made in: a step that puts that
// version back brings it along, while a recorded change undone since does
// not come back with it.
TEST_F(AttributeUndoTest, AVersionKeepsItsUnrecordedChangesButNoChangeUndone) {
  const ON_UUID id = doc->AddPointObject(ON_3dPoint(2, 0, 0))->Id();
  unsigned int sn = doc->BeginUndoRecordEx(L"move");
  const CRhinoObject* moved = doc->TransformObject(CRhinoObjRef(id), ON_Xform::TranslationTransformation(1, 0, 0), true);
  doc->EndUndoRecord(sn);
  ASSERT_NE(moved, nullptr);
  ON_3dmObjectAttributes noted = moved->Attributes();
  noted.SetUserString(L"note", L"carried");
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(id), noted));
  const std::wstring afterMove = SummaryOf(*doc, id);

  sn = doc->BeginUndoRecordEx(L"name");
  ON_3dmObjectAttributes named = noted;
  named.m_name = L"P";
  named.SetUserString(L"note", L"renamed");
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(id), named));
  doc->EndUndoRecord(sn);
  // Put back with recording off, as a plug-in's undo step puts a hand move back.
  doc->EnableUndoRecording(false);
  ASSERT_TRUE(doc->ReplaceObject(CRhinoObjRef(id), ON_Point(ON_3dPoint(3, 0, 0)), true));
  doc->EnableUndoRecording(true);

  ASSERT_TRUE(doc->Undo());
  ASSERT_TRUE(doc->Undo());
  ASSERT_TRUE(doc->Redo());
  EXPECT_EQ(doc->LookupObject(id), moved);
  EXPECT_EQ(SummaryOf(*doc, id), afterMove);
}

// An object never names a group the document does not have: a change that
// would is refused, and an object added with one leaves it out.
TEST_F(AttributeUndoTest, NoObjectNamesAGroupTheDocumentDoesNotHave) {
  const int kept = doc->GroupTable().AddGroup(L"Kept");
  const int gone = doc->GroupTable().AddGroup(L"Gone");
  ASSERT_TRUE(doc->GroupTable().DeleteGroup(gone));
  const ON_UUID id = doc->AddPointObject(ON_3dPoint(0, 0, 0))->Id();
  for (int group : {gone, gone + 5}) {
    SCOPED_TRACE(group);
    ON_3dmObjectAttributes a = doc->LookupObject(id)->Attributes();
    a.AddToGroup(group);
    EXPECT_FALSE(doc->ModifyObjectAttributes(CRhinoObjRef(id), a));
    EXPECT_TRUE(doc->LookupObject(id)->Attributes().Groups().empty());
  }
  ON_3dmObjectAttributes both;
  both.AddToGroup(kept);
  both.AddToGroup(gone);
  both.AddToGroup(gone + 5);
  const CRhinoObject* added = doc->AddPointObject(ON_3dPoint(1, 0, 0), &both);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Attributes().Groups(), std::vector<int>{kept});
}

}  // namespace
