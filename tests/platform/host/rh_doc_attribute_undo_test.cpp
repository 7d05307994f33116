// Undo and Redo of an attribute change reach the object as it stands, also
// when a version was made since without a record (a pose set by a plug-in).
#include "host_test_support.h"

namespace {

using AttributeUndoTest = hosttest::HostTest;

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

}  // namespace
