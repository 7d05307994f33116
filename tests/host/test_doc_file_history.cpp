// Block definitions, instances, extrusions and construction history in the
// host's document file: what a round trip keeps, that a read document's
// history still replays, and that every cut of such a file is refused.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "builtin_commands.h"
#include "doc_file.h"
#include "rhinoSdk.h"

using namespace vorlane::host;

namespace {

// The ids are kept beside the document because a document read back holds objects of its own: the
// tests find the same circle, extrusion, instance and definition there by id, not by pointer.
struct Scene {
  std::unique_ptr<CRhinoDoc> doc = std::make_unique<CRhinoDoc>();
  ON_UUID circle, extrusion, instance, definition;
};

std::wstring Id(const ON_UUID& id) { return ON_UuidToString(id).str(); }

// A circle extruded with history, and a block of a box placed once.
Scene MakeScene() {
  RegisterBuiltinCommands();
  Scene s;
  CRhinoDoc& doc = *s.doc;
  ON_NurbsCurve circle;
  circle.CreateCircle(ON_Plane::World_xy, 2.0);
  s.circle = doc.AddCurveObject(circle)->Id();
  // Recording has to be on before ExtrudeCrv runs, or the extrusion would carry no history record
  // for the tests to follow.
  EXPECT_TRUE(RunMacroInDocument(doc, L"History Record Yes _Enter", L"", 1, 0).Ok());
  // SelNone comes first so that the id picks just the circle. The circle lies at z = 0, so the
  // height of 3 gives an extrusion from z = 0 to z = 3.
  EXPECT_TRUE(RunMacroInDocument(doc, L"_-SelNone ExtrudeCrv " + Id(s.circle) + L" _Enter 3", L"", 1, 0).Ok());
  const std::vector<const CRhinoObject*> objects = doc.Objects();
  EXPECT_EQ(objects.size(), 2u);
  // With only the circle and its extrusion present, the last object is the extrusion; the instance
  // is added later for this reason.
  s.extrusion = objects.back()->Id();
  // The box is freed when this function returns, while the definition made from it is used long
  // after.
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3))));
  const int index = doc.InstanceDefinitionTable().AddInstanceDefinition(L"Crate", {box.get()});
  s.definition = doc.InstanceDefinitionTable()[index].Id();
  s.instance = doc.AddInstanceObject(index, ON_Xform::TranslationTransformation(10, 0, 0))->Id();
  return s;
}

// A failed write is reported without stopping the test, so callers still get whatever bytes there
// are.
std::vector<unsigned char> WriteHistoryDoc(CRhinoDoc& doc) {
  std::vector<unsigned char> bytes;
  std::wstring reason;
  EXPECT_TRUE(WriteDocumentBuffer(doc, {}, bytes, reason)) << ON_WideToUtf8(reason);
  return bytes;
}

TEST(DocumentFileHistory, BlocksExtrusionsAndHistoryReadBackAndTheHistoryStillReplays) {
  Scene s = MakeScene();
  // This pointer belongs to the first document, which stays alive to the end of the test.
  const CRhinoHistoryRecord* written = s.doc->LookupObject(s.extrusion)->HistoryRecord();
  ASSERT_NE(written, nullptr);
  const std::vector<unsigned char> bytes = WriteHistoryDoc(*s.doc);
  std::wstring reason;
  std::unique_ptr<CRhinoDoc> doc = ReadDocumentBuffer(bytes.data(), bytes.size(), {}, reason);
  ASSERT_TRUE(doc) << ON_WideToUtf8(reason);

  ASSERT_EQ(doc->InstanceDefinitionTable().InstanceDefinitionCount(), 1);
  const CRhinoInstanceDefinition& definition = doc->InstanceDefinitionTable()[0];
  EXPECT_EQ(definition.Name(), L"Crate");
  EXPECT_EQ(definition.Id(), s.definition);
  // The corner is in the definition's own coordinates; the shift by 10 along X belongs to the
  // instance alone.
  EXPECT_EQ(definition.BoundingBox().m_max, ON_3dPoint(1, 2, 3));
  const auto* instance = dynamic_cast<const CRhinoInstanceObject*>(doc->LookupObject(s.instance));
  ASSERT_NE(instance, nullptr);
  // Comparing addresses shows that the instance refers to the entry in its own document's table.
  EXPECT_EQ(instance->InstanceDefinition(), &definition);
  EXPECT_EQ(instance->InstanceXform() * ON_3dPoint(0, 0, 0), ON_3dPoint(10, 0, 0));

  const CRhinoObject* extrusion = doc->LookupObject(s.extrusion);
  ASSERT_NE(extrusion, nullptr);
  EXPECT_EQ(extrusion->ObjectType(), ON::extrusion_object);
  const CRhinoHistoryRecord* record = extrusion->HistoryRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->HistoryRecordId(), written->HistoryRecordId());
  EXPECT_EQ(record->m_antecedents, std::vector<ON_UUID>{s.circle});
  EXPECT_FALSE(doc->IsModified());

  // Writing again must give identical bytes, which can only be checked before the move below
  // changes the document.
  EXPECT_EQ(WriteHistoryDoc(*doc), bytes);

  // The record read back still rebuilds the extrusion from its moved curve.
  doc->TransformObject(CRhinoObjRef(s.circle), ON_Xform::TranslationTransformation(0, 0, 4));
  EXPECT_EQ(RhinoHistoryManager(*doc)->UpdateDescendants(), 1);
  // The circle rose from z = 0 to 4, so the replayed extrusion spans 4 to 4 + 3 = 7.
  EXPECT_NEAR(doc->LookupObject(s.extrusion)->BoundingBox().m_min.z, 4.0, 1e-12);
  EXPECT_NEAR(doc->LookupObject(s.extrusion)->BoundingBox().m_max.z, 7.0, 1e-12);
}

TEST(DocumentFileHistory, ARecordOfADeletedOutputIsNotWritten) {
  Scene s = MakeScene();
  ASSERT_TRUE(s.doc->DeleteObject(CRhinoObjRef(s.extrusion)));
  const std::vector<unsigned char> bytes = WriteHistoryDoc(*s.doc);
  std::wstring reason;
  std::unique_ptr<CRhinoDoc> doc = ReadDocumentBuffer(bytes.data(), bytes.size(), {}, reason);
  ASSERT_TRUE(doc) << ON_WideToUtf8(reason);
  EXPECT_EQ(doc->HistoryRecordTable().RecordCount(), 0);
}

TEST(DocumentFileHistory, EveryTruncationAndEveryChangedByteFails) {
  Scene s = MakeScene();
  std::vector<unsigned char> bytes = WriteHistoryDoc(*s.doc);
  // Stops one byte short of the full size, since the whole buffer is valid.
  for (size_t length = 16; length < bytes.size(); ++length) {
    std::wstring reason;
    EXPECT_FALSE(ReadDocumentBuffer(bytes.data(), length, {}, reason)) << length;
    EXPECT_EQ(reason, L"truncated") << length;
  }
  for (size_t at = 16; at < bytes.size(); ++at) {
    // The XOR always changes the byte, and repeating it restores it: 0x40 becomes 0x61, then 0x40
    // again. Each pass thus tests a single changed byte.
    bytes[at] ^= 0x21;
    std::wstring reason;
    EXPECT_FALSE(ReadDocumentBuffer(bytes.data(), bytes.size(), {}, reason)) << at;
    bytes[at] ^= 0x21;
  }
}

}  // namespace
