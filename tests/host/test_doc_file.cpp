// The host's document file, in process: what a round trip keeps, the
// plug-in document hooks, and damaged bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "doc_file.h"
#include "host/host_test_util.h"
#include "host_session.h"
#include "rhinoSdk.h"

using namespace vorlane::host;
using vorlane::host::test::ReadFileBytes;
using vorlane::host::test::TempDir;
using vorlane::host::test::WriteFileBytes;

// ---- fixtures: user data, a plug-in ----

// Outside the anonymous namespace: the class id macro defines members that must be linkable.
namespace doc_file_test {

class TestUserData : public ON_UserData {
  ON_OBJECT_DECLARE(TestUserData);

 public:
  TestUserData() {
    m_userdata_uuid = ON_UuidFromString("4f6f2a51-0a8e-4d1c-9f3e-5b7c0d2e1a01");
    m_application_uuid = ON_UuidFromString("4f6f2a51-0a8e-4d1c-9f3e-5b7c0d2e1a02");
    m_userdata_copycount = 1;
  }
  bool Archive() const override { return true; }
  bool Write(ON_BinaryArchive& a) const override { return a.WriteInt((ON__INT32)m_value) && a.WriteString(m_text); }
  bool Read(ON_BinaryArchive& a) override {
    ON__INT32 v = 0;
    if (!a.ReadInt(&v) || !a.ReadString(m_text)) return false;
    m_value = v;
    return true;
  }
  int m_value = 0;
  ON_wString m_text;
};
ON_OBJECT_IMPLEMENT(TestUserData, ON_UserData, "4f6f2a51-0a8e-4d1c-9f3e-5b7c0d2e1a00");
}  // namespace doc_file_test
using doc_file_test::TestUserData;

namespace {

const TestUserData* FindTestData(const ON_Object& o) {
  return TestUserData::Cast(o.GetUserData(ON_UuidFromString("4f6f2a51-0a8e-4d1c-9f3e-5b7c0d2e1a01")));
}

// Registered by construction, as a plug-in library's object is. Writes known
// bytes and records what it is given to read.
class TestPlugIn : public CRhinoPlugIn {
 public:
  TestPlugIn(const char* id, const wchar_t* name)
      : m_id(ON_UuidFromString(id)), m_name(name), m_payload(std::begin(kPayload), std::end(kPayload)) {}
  // Bytes of every kind, zeros and 0xFF included.
  static constexpr unsigned char kPayload[] = {0x00, 0xFF, 0x10, 0x80, 0x7F, 0x56, 0x4C, 0x00, 0x01};
  const wchar_t* PlugInName() const override { return m_name; }
  const wchar_t* PlugInVersion() const override { return L"1.0"; }
  ON_UUID PlugInID() const override { return m_id; }
  bool CallWriteDocument(const CRhinoFileWriteOptions&) override { return m_wants_to_write; }
  bool WriteDocument(CRhinoDoc&, ON_BinaryArchive& archive, const CRhinoFileWriteOptions&) override {
    return m_write_result && archive.WriteByte(m_payload.size(), m_payload.data());
  }
  bool ReadDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileReadOptions&) override {
    ++m_read_calls;
    if (m_read_throws) throw std::runtime_error("cannot read");
    m_read_doc_sn = doc.RuntimeSerialNumber();
    m_read_object_count = doc.ObjectCount();
    m_read_bytes.assign((size_t)archive.BytesLeftInChunk(), 0);
    archive.ReadByte(m_read_bytes.size(), m_read_bytes.data());
    if (m_read_bytes.empty()) {
      int major = 0, minor = 0;
      m_empty_archive_had_chunk = archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor);
      m_empty_archive_ok = archive.IsOk();
    }
    return m_read_result;
  }

  ON_UUID m_id;
  const wchar_t* m_name;
  bool m_wants_to_write = true;
  bool m_write_result = true;
  bool m_read_result = true;
  bool m_read_throws = false;
  std::vector<unsigned char> m_payload;
  int m_read_calls = 0;
  unsigned int m_read_doc_sn = 0;
  int m_read_object_count = -1;
  std::vector<unsigned char> m_read_bytes;
  bool m_empty_archive_had_chunk = true;
  bool m_empty_archive_ok = false;
};

// ---- a document with one of each thing the file stores ----

struct RichDocument {
  std::unique_ptr<CRhinoDoc> doc = std::make_unique<CRhinoDoc>();
  ON_UUID pointId, circleId, meshId, boxId, deletedId;
  ON_UUID wallsLayerId, hiddenLayerId;
};

RichDocument MakeRichDocument() {
  RichDocument r;
  CRhinoDoc& doc = *r.doc;
  doc.SetAbsoluteTolerance(0.01);
  ON_Layer walls;
  walls.m_name = L"Walls";
  walls.m_color = ON_Color(200, 10, 20);
  walls.m_locked = true;
  EXPECT_EQ(doc.LayerTable().AddLayer(walls), 1);
  ON_Layer hidden;
  hidden.m_name = L"Hidden stuff";
  hidden.m_visible = false;
  EXPECT_EQ(doc.LayerTable().AddLayer(hidden), 2);
  r.wallsLayerId = doc.LayerTable()[1].m_id;
  r.hiddenLayerId = doc.LayerTable()[2].m_id;
  doc.LayerTable().SetCurrentLayerIndex(2);
  EXPECT_EQ(doc.GroupTable().AddGroup(L"Team"), 0);
  EXPECT_EQ(doc.GroupTable().AddGroup(L"Gone"), 1);
  doc.GroupTable().DeleteGroup(1);
  EXPECT_EQ(doc.GroupTable().AddGroup(nullptr), 2);
  doc.SetDocTextString(L"alpha", L"1");
  doc.SetDocTextString(L"beta", L"two words \u00e9\u4e2d");

  ON_3dmObjectAttributes pointAttributes;
  pointAttributes.m_name = L"Corner \u00e9";
  pointAttributes.m_layer_index = 1;
  pointAttributes.AddToGroup(0);
  pointAttributes.SetUserString(L"key", L"value");
  auto* attributeData = new TestUserData();
  attributeData->m_value = 11;
  attributeData->m_text = L"on the attributes";
  pointAttributes.AttachUserData(attributeData);
  auto* point = new ON_Point(1, 2, 3);
  auto* geometryData = new TestUserData();
  geometryData->m_value = 7;
  geometryData->m_text = L"seven";
  point->AttachUserData(geometryData);
  point->SetUserString(L"on geometry", L"yes");
  CRhinoObject* pointObject = CRhinoObject::CreateForGeometry(point, pointAttributes);
  EXPECT_TRUE(doc.AddObject(pointObject));
  r.pointId = pointObject->Id();

  ON_3dmObjectAttributes circleAttributes;
  circleAttributes.AddToGroup(0);
  circleAttributes.AddToGroup(2);
  circleAttributes.m_color = ON_Color(1, 2, 3);
  ON_NurbsCurve circle;
  circle.CreateCircle(ON_Plane::World_xy, 2.5);
  r.circleId = doc.AddCurveObject(circle, &circleAttributes)->Id();

  ON_3dmObjectAttributes meshAttributes;
  meshAttributes.m_mode = ON::object_mode::hidden_object;
  meshAttributes.m_layer_index = 2;
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(0, 0, 0));
  mesh.SetVertex(1, ON_3dPoint(1, 0, 0));
  mesh.SetVertex(2, ON_3dPoint(0, 1, 0));
  mesh.SetTriangle(0, 0, 1, 2);
  r.meshId = doc.AddMeshObject(mesh, &meshAttributes)->Id();

  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3))));
  ON_3dmObjectAttributes boxAttributes;
  boxAttributes.m_mode = ON::object_mode::locked_object;
  r.boxId = doc.AddBrepObject(*box, &boxAttributes)->Id();

  r.deletedId = doc.AddPointObject(ON_3dPoint(9, 9, 9))->Id();
  EXPECT_TRUE(doc.DeleteObject(CRhinoObjRef(r.deletedId)));
  return r;
}

std::vector<unsigned char> Write(CRhinoDoc& doc, const std::vector<CRhinoPlugIn*>& plugIns = {}) {
  std::vector<unsigned char> bytes;
  std::wstring reason;
  EXPECT_TRUE(WriteDocumentBuffer(doc, plugIns, bytes, reason)) << ON_WideToUtf8(reason);
  return bytes;
}

std::unique_ptr<CRhinoDoc> Read(const std::vector<unsigned char>& bytes, std::wstring& reason,
                                const std::vector<CRhinoPlugIn*>& plugIns = {}) {
  return ReadDocumentBuffer(bytes.data(), bytes.size(), plugIns, reason);
}

// ---- top-level chunks of a written file ----

ON__UINT64 LoadU64(const std::vector<unsigned char>& b, size_t at) {
  ON__UINT64 v = 0;
  for (size_t i = 0; i < 8; ++i) v |= (ON__UINT64)b[at + i] << (8 * i);
  return v;
}

// Offset of the content of top-level chunk `index` (0 = the version chunk) and its length without the CRC.
std::pair<size_t, size_t> ChunkContent(const std::vector<unsigned char>& b, int index) {
  size_t at = 16;
  for (int i = 0; i < index; ++i) at += 12 + (size_t)LoadU64(b, at + 4);
  return {at + 12, (size_t)LoadU64(b, at + 4) - 4};
}

void SetIntInChunk(std::vector<unsigned char>& b, int index, size_t offset, ON__INT32 value) {
  const auto [content, length] = ChunkContent(b, index);
  std::memcpy(&b[content + offset], &value, 4);
  const ON__UINT32 crc = ON_CRC32(0, length, &b[content]);
  std::memcpy(&b[content + length], &crc, 4);
}

}  // namespace

TEST(DocumentFile, RoundTripKeepsEverythingAndRewritesTheSameBytes) {
  RichDocument r = MakeRichDocument();
  TestPlugIn plugIn("8d1a6c3e-2b4f-4e7a-9c1d-0f5e3a7b9c01", L"Test plug-in");
  const std::vector<unsigned char> bytes = Write(*r.doc, {&plugIn});
  std::wstring reason;
  std::unique_ptr<CRhinoDoc> doc = Read(bytes, reason, {&plugIn});
  ASSERT_TRUE(doc) << ON_WideToUtf8(reason);

  EXPECT_EQ(doc->AbsoluteTolerance(), 0.01);
  ASSERT_EQ(doc->LayerTable().LayerCount(), 3);
  EXPECT_EQ(doc->LayerTable()[0].m_id, r.doc->LayerTable()[0].m_id);
  EXPECT_EQ(doc->LayerTable()[1].m_name, L"Walls");
  EXPECT_EQ(doc->LayerTable()[1].m_id, r.wallsLayerId);
  EXPECT_EQ((unsigned int)doc->LayerTable()[1].m_color, (unsigned int)ON_Color(200, 10, 20));
  EXPECT_TRUE(doc->LayerTable()[1].m_locked);
  EXPECT_FALSE(doc->LayerTable()[2].m_visible);
  EXPECT_EQ(doc->LayerTable()[2].m_id, r.hiddenLayerId);
  EXPECT_EQ(doc->LayerTable().CurrentLayerIndex(), 2);
  ASSERT_EQ(doc->GroupTable().GroupCount(), 3);
  EXPECT_EQ(doc->GroupTable()[0].m_name, L"Team");
  EXPECT_TRUE(doc->GroupTable()[1].IsDeleted());
  EXPECT_EQ(doc->GroupTable()[2].m_name, L"Group01");
  EXPECT_EQ(doc->GetDocTextStrings(), r.doc->GetDocTextStrings());
  EXPECT_EQ(doc->DocTextStringCount(), 2);

  ASSERT_EQ(doc->ObjectCount(), 4);
  EXPECT_EQ(doc->LookupObject(r.deletedId), nullptr);
  const std::vector<const CRhinoObject*> objects = doc->Objects();
  EXPECT_EQ(objects[0]->Id(), r.pointId);
  EXPECT_EQ(objects[1]->Id(), r.circleId);
  EXPECT_EQ(objects[2]->Id(), r.meshId);
  EXPECT_EQ(objects[3]->Id(), r.boxId);

  const CRhinoObject& point = *objects[0];
  EXPECT_EQ(point.Attributes().m_name, L"Corner \u00e9");
  EXPECT_EQ(point.Attributes().m_layer_index, 1);
  EXPECT_EQ(point.Attributes().Groups(), std::vector<int>{0});
  ON_wString value;
  EXPECT_TRUE(point.Attributes().GetUserString(L"key", value));
  EXPECT_EQ(value, L"value");
  EXPECT_TRUE(point.Geometry()->GetUserString(L"on geometry", value));
  EXPECT_EQ(value, L"yes");
  EXPECT_EQ(ON_Point::Cast(point.Geometry())->point, ON_3dPoint(1, 2, 3));
  const TestUserData* onGeometry = FindTestData(*point.Geometry());
  ASSERT_NE(onGeometry, nullptr);
  EXPECT_EQ(onGeometry->m_value, 7);
  EXPECT_EQ(onGeometry->m_text, L"seven");
  const TestUserData* onAttributes = FindTestData(point.Attributes());
  ASSERT_NE(onAttributes, nullptr);
  EXPECT_EQ(onAttributes->m_value, 11);

  EXPECT_EQ(objects[1]->Attributes().Groups(), (std::vector<int>{0, 2}));
  EXPECT_EQ((unsigned int)objects[1]->Attributes().m_color, (unsigned int)ON_Color(1, 2, 3));
  EXPECT_TRUE(objects[2]->IsHidden());
  EXPECT_TRUE(objects[3]->IsLocked());
  EXPECT_EQ(objects[3]->BoundingBox().m_max, ON_3dPoint(1, 2, 3));

  EXPECT_EQ(plugIn.m_read_calls, 1);
  EXPECT_EQ(plugIn.m_read_bytes, plugIn.m_payload);
  EXPECT_EQ(plugIn.m_read_doc_sn, doc->RuntimeSerialNumber());
  EXPECT_EQ(plugIn.m_read_object_count, 4);  // plug-in data is read after the objects
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->UndoRecordCount(), 0);

  const std::vector<unsigned char> again = Write(*doc, {&plugIn});
  ASSERT_EQ(again.size(), bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i)
    if (again[i] != bytes[i]) {
      ADD_FAILURE() << "first difference at byte " << i;
      break;
    }
}

// A deleted group's name is free for a live one, before it in the table (a
// rename) or after it (a new group): the file keeps each group as it was.
TEST(DocumentFile, DeletedGroupsWhoseNamesLiveGroupsHaveReadBackAsTheyWere) {
  CRhinoDoc doc;
  CRhinoGroupTable& groups = doc.GroupTable();
  ASSERT_EQ(groups.AddGroup(L"Wheels"), 0);
  ASSERT_EQ(groups.AddGroup(L"Doors"), 1);
  ASSERT_TRUE(groups.DeleteGroup(1));
  CRhinoGroup renamed = groups[0];
  renamed.m_name = L"Doors";
  ASSERT_TRUE(groups.ModifyGroup(renamed, 0));
  ASSERT_EQ(groups.AddGroup(nullptr), 2);
  ASSERT_TRUE(groups.DeleteGroup(2));
  ASSERT_EQ(groups.AddGroup(nullptr), 3);
  const std::vector<unsigned char> bytes = Write(doc);
  std::wstring reason;
  const std::unique_ptr<CRhinoDoc> read = Read(bytes, reason);
  ASSERT_TRUE(read) << ON_WideToUtf8(reason);
  const CRhinoGroupTable& back = read->GroupTable();
  ASSERT_EQ(back.GroupCount(), groups.GroupCount());
  for (int g = 0; g < groups.GroupCount(); ++g) {
    EXPECT_EQ(back[g].Name(), groups[g].Name()) << g;
    EXPECT_EQ(back[g].IsDeleted(), groups[g].IsDeleted()) << g;
  }
  EXPECT_EQ(Write(*read), bytes);
}

TEST(DocumentFile, PlugInWithoutDataInTheFileGetsAnEmptyArchive) {
  RichDocument r = MakeRichDocument();
  TestPlugIn writer("8d1a6c3e-2b4f-4e7a-9c1d-0f5e3a7b9c02", L"Writer");
  TestPlugIn silent("8d1a6c3e-2b4f-4e7a-9c1d-0f5e3a7b9c03", L"Silent");
  silent.m_wants_to_write = false;
  const std::vector<unsigned char> bytes = Write(*r.doc, {&writer, &silent});

  // Data of a plug-in that is not loaded is skipped.
  std::wstring reason;
  EXPECT_TRUE(Read(bytes, reason, {}));
  EXPECT_EQ(writer.m_read_calls, 0);

  ASSERT_TRUE(Read(bytes, reason, {&silent, &writer})) << ON_WideToUtf8(reason);
  EXPECT_EQ(writer.m_read_bytes, writer.m_payload);
  EXPECT_EQ(silent.m_read_calls, 1);
  EXPECT_TRUE(silent.m_read_bytes.empty());
  EXPECT_FALSE(silent.m_empty_archive_had_chunk);
  EXPECT_TRUE(silent.m_empty_archive_ok);

  // Without the silent plug-in's chunk the file is the one written for the writer alone.
  EXPECT_EQ(bytes, Write(*r.doc, {&writer}));
}

// As on the modelling host, a plug-in that cannot read its data (or throws)
// does not stop the document from opening; one that cannot write stops the save.
TEST(DocumentFile, PlugInThatFailsToReadStillOpensButOneThatFailsToWriteStopsTheSave) {
  RichDocument r = MakeRichDocument();
  TestPlugIn plugIn("8d1a6c3e-2b4f-4e7a-9c1d-0f5e3a7b9c04", L"Picky");
  TestPlugIn after("8d1a6c3e-2b4f-4e7a-9c1d-0f5e3a7b9c0a", L"After");
  const std::vector<unsigned char> bytes = Write(*r.doc, {&plugIn, &after});
  std::wstring reason;
  plugIn.m_read_result = false;
  std::unique_ptr<CRhinoDoc> doc = Read(bytes, reason, {&plugIn, &after});
  ASSERT_TRUE(doc) << ON_WideToUtf8(reason);
  EXPECT_EQ(doc->ObjectCount(), 4);
  plugIn.m_read_throws = true;
  doc = Read(bytes, reason, {&plugIn, &after});
  ASSERT_TRUE(doc) << ON_WideToUtf8(reason);
  EXPECT_EQ(plugIn.m_read_calls, 2);
  EXPECT_EQ(after.m_read_calls, 2);  // the plug-ins after it still read theirs
  EXPECT_EQ(after.m_read_bytes, after.m_payload);

  plugIn.m_write_result = false;
  std::vector<unsigned char> out;
  EXPECT_FALSE(WriteDocumentBuffer(*r.doc, {&plugIn}, out, reason));
  EXPECT_EQ(reason, L"plug-in Picky could not write its data");

  // A failed save leaves the file that was there, and nothing beside it.
  TempDir dir;
  const std::string path = dir.File("kept.vdoc");
  WriteFileBytes(path, "old content");
  HostSession::Instance().AddLoadedPlugIn(&plugIn);
  std::wstring error;
  EXPECT_FALSE(WriteDocumentFile(*r.doc, ON_Utf8ToWide(path), error));
  HostSession::Instance().RemoveLoadedPlugIn(&plugIn);
  EXPECT_EQ(error, ON_Utf8ToWide(path) + L" cannot be written (plug-in Picky could not write its data)");
  EXPECT_EQ(ReadFileBytes(path), "old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

TEST(DocumentFile, EveryTruncationFails) {
  RichDocument r = MakeRichDocument();
  TestPlugIn plugIn("8d1a6c3e-2b4f-4e7a-9c1d-0f5e3a7b9c05", L"Truncated");
  const std::vector<unsigned char> bytes = Write(*r.doc, {&plugIn});
  for (size_t length = 0; length < bytes.size(); ++length) {
    std::wstring reason;
    const std::vector<unsigned char> prefix(bytes.begin(), bytes.begin() + (std::ptrdiff_t)length);
    EXPECT_FALSE(Read(prefix, reason, {&plugIn})) << length;
    EXPECT_EQ(reason, length < 16 ? L"no document header" : L"truncated") << length;
  }
  // The plug-in is only called for a file that checked out whole.
  EXPECT_EQ(plugIn.m_read_calls, 0);
}

TEST(DocumentFile, EveryChangedByteFails) {
  RichDocument r = MakeRichDocument();
  TestPlugIn plugIn("8d1a6c3e-2b4f-4e7a-9c1d-0f5e3a7b9c06", L"Flipped");
  std::vector<unsigned char> bytes = Write(*r.doc, {&plugIn});
  for (size_t at = 0; at < bytes.size(); ++at) {
    bytes[at] ^= 0x5A;
    std::wstring reason;
    EXPECT_FALSE(Read(bytes, reason, {&plugIn})) << at;
    EXPECT_FALSE(reason.empty()) << at;
    bytes[at] ^= 0x5A;
  }
  EXPECT_EQ(plugIn.m_read_calls, 0);
}

TEST(DocumentFile, CountsBeyondTheDataAreRefused) {
  RichDocument r = MakeRichDocument();
  const std::vector<unsigned char> good = Write(*r.doc);
  struct Row {
    int chunk;
    const wchar_t* reason;
  };
  const Row rows[] = {{2, L"damaged layer table"},
                      {3, L"damaged group table"},
                      {4, L"damaged document strings"},
                      {5, L"damaged block definitions"},
                      {6, L"damaged object table"},
                      {7, L"damaged history records"}};
  for (const Row& row : rows) {
    for (ON__INT32 count : {0x7FFFFFFF, -1, 1 << 20}) {
      std::vector<unsigned char> bytes = good;
      SetIntInChunk(bytes, row.chunk, 8, count);  // after the chunk's two version ints
      std::wstring reason;
      EXPECT_FALSE(Read(bytes, reason)) << row.chunk << " " << count;
      EXPECT_EQ(reason, row.reason) << row.chunk << " " << count;
    }
  }
}

TEST(DocumentFile, VersionsAndTrailingBytes) {
  RichDocument r = MakeRichDocument();
  const std::vector<unsigned char> good = Write(*r.doc);
  std::wstring reason;

  std::vector<unsigned char> newer = good;
  SetIntInChunk(newer, 0, 0, 2);
  EXPECT_FALSE(Read(newer, reason));
  EXPECT_EQ(reason, L"format version 2.1 is not one this host reads");

  // A later minor version of the format is read.
  std::vector<unsigned char> minor = good;
  SetIntInChunk(minor, 0, 4, 7);
  EXPECT_TRUE(Read(minor, reason)) << ON_WideToUtf8(reason);

  std::vector<unsigned char> record = good;
  SetIntInChunk(record, 6, 0, 3);
  EXPECT_FALSE(Read(record, reason));
  EXPECT_EQ(reason, L"object table version 3 is not one this host reads");

  std::vector<unsigned char> trailing = good;
  trailing.push_back(0);
  EXPECT_FALSE(Read(trailing, reason));
  EXPECT_EQ(reason, L"unexpected bytes after the end record");

  std::vector<unsigned char> header = good;
  header[3] = 'X';
  EXPECT_FALSE(Read(header, reason));
  EXPECT_EQ(reason, L"no document header");
}

// Opening through the session: a failed open leaves the active document as
// it was; a good one replaces it and closes the old one.
TEST(DocumentFile, SessionOpenSwapsOnlyAfterAWholeRead) {
  struct CloseCounter : public CRhinoEventWatcher {
    CloseCounter() {
      Register();
      Enable(true);
    }
    void OnCloseDocument(CRhinoDoc& doc) override { closed.push_back(doc.RuntimeSerialNumber()); }
    void OnBeginOpenDocument(CRhinoDoc& doc, const wchar_t*, bool, bool) override { begun.push_back(doc.RuntimeSerialNumber()); }
    void OnEndOpenDocument(CRhinoDoc& doc, const wchar_t*, bool, bool) override { opened.push_back(doc.RuntimeSerialNumber()); }
    std::vector<unsigned int> closed, begun, opened;
  } watcher;

  HostSession& session = HostSession::Instance();
  session.CloseAllDocuments();
  CRhinoDoc& active = session.ActiveDocument();
  const unsigned int activeSn = active.RuntimeSerialNumber();
  const ON_UUID keptId = active.AddPointObject(ON_3dPoint(4, 5, 6))->Id();

  TempDir dir;
  RichDocument r = MakeRichDocument();
  const std::vector<unsigned char> good = Write(*r.doc);
  auto attempt = [&](const std::vector<unsigned char>& bytes, const std::wstring& expected) {
    const std::string path = dir.File("attempt.vdoc");
    WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
    std::wstring message;
    EXPECT_FALSE(session.OpenDocument(ON_Utf8ToWide(path), message));
    EXPECT_EQ(message, ON_Utf8ToWide(path) + L" is not a valid document (" + expected + L")");
    EXPECT_EQ(&session.ActiveDocument(), &active);
    EXPECT_EQ(RhinoApp().ActiveDoc(), &active);
    ASSERT_EQ(active.ObjectCount(), 1);
    EXPECT_EQ(active.Objects()[0]->Id(), keptId);
  };
  for (size_t length : {size_t{0}, size_t{15}, size_t{16}, size_t{40}, good.size() / 2, good.size() - 1})
    attempt(std::vector<unsigned char>(good.begin(), good.begin() + (std::ptrdiff_t)length),
            length < 16 ? L"no document header" : L"truncated");
  std::vector<unsigned char> flipped = good;
  flipped[ChunkContent(good, 6).first + 20] ^= 1;
  attempt(flipped, L"damaged object table");
  EXPECT_TRUE(std::find(watcher.closed.begin(), watcher.closed.end(), activeSn) == watcher.closed.end());
  EXPECT_TRUE(watcher.opened.empty());
  EXPECT_TRUE(watcher.begun.empty());  // nobody hears of an open that does not happen

  const std::string path = dir.File("good.vdoc");
  WriteFileBytes(path, std::string(good.begin(), good.end()));
  std::wstring message;
  ASSERT_TRUE(session.OpenDocument(ON_Utf8ToWide(path), message)) << ON_WideToUtf8(message);
  CRhinoDoc& opened = session.ActiveDocument();
  EXPECT_NE(opened.RuntimeSerialNumber(), activeSn);
  EXPECT_EQ(RhinoApp().ActiveDoc(), &opened);
  EXPECT_EQ(opened.ObjectCount(), 4);
  EXPECT_EQ(opened.GetPathName(), ON_Utf8ToWide(path).c_str());
  EXPECT_EQ(watcher.opened, std::vector<unsigned int>{opened.RuntimeSerialNumber()});
  EXPECT_EQ(watcher.begun, std::vector<unsigned int>{opened.RuntimeSerialNumber()});
  EXPECT_EQ(watcher.closed.back(), activeSn);
  EXPECT_EQ(CRhinoDoc::FromRuntimeSerialNumber(activeSn), nullptr);
  session.CloseAllDocuments();
}

// ---- what Save writes, Open reads back equal ----

namespace {

// One object of every kind the document holds, at coordinates near 1e300
// whose boxes are still finite.
std::unique_ptr<CRhinoDoc> MakeExtremeDocument() {
  auto doc = std::make_unique<CRhinoDoc>();
  const double big = 1e300;
  EXPECT_TRUE(doc->AddPointObject(ON_3dPoint(big, -big, big)));
  ON_NurbsCurve line;
  EXPECT_TRUE(line.CreateLine(ON_Line(ON_3dPoint(-big, -big, -big), ON_3dPoint(big, big, big))));
  EXPECT_TRUE(doc->AddCurveObject(line));
  ON_NurbsCurve circle;
  ON_Plane plane = ON_Plane::World_xy;
  plane.SetOrigin(ON_3dPoint(big, 0, -big));
  EXPECT_TRUE(circle.CreateCircle(plane, big));  // rational CVs reach 2e300
  EXPECT_TRUE(doc->AddCurveObject(circle));
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(-big, -big, -big), ON_3dPoint(big, big, big))));
  EXPECT_TRUE(doc->AddBrepObject(*box));
  EXPECT_TRUE(doc->AddSurfaceObject(box->m_F[0]));
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(-big, -big, 0));
  mesh.SetVertex(1, ON_3dPoint(big, -big, 0));
  mesh.SetVertex(2, ON_3dPoint(big, big, big));
  mesh.SetTriangle(0, 0, 1, 2);
  EXPECT_TRUE(doc->AddMeshObject(mesh));
  return doc;
}

}  // namespace

TEST(DocumentFile, EveryObjectKindAtExtremeFiniteValuesReadsBackEqual) {
  std::unique_ptr<CRhinoDoc> doc = MakeExtremeDocument();
  ASSERT_EQ(doc->ObjectCount(), 6);
  const std::vector<unsigned char> bytes = Write(*doc);
  std::wstring reason;
  std::unique_ptr<CRhinoDoc> back = Read(bytes, reason);
  ASSERT_TRUE(back) << ON_WideToUtf8(reason);
  const auto before = doc->Objects(), after = back->Objects();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after[i]->Id(), before[i]->Id());
    EXPECT_EQ(after[i]->ObjectType(), before[i]->ObjectType());
    const ON_BoundingBox a = before[i]->BoundingBox(), b = after[i]->BoundingBox();
    ASSERT_TRUE(a.IsValid());
    EXPECT_EQ(b.m_min, a.m_min);
    EXPECT_EQ(b.m_max, a.m_max);
  }
  EXPECT_EQ(Write(*back), bytes);
}

// Results that are not finite cannot come to exist, so no file holds them.
TEST(DocumentFile, SaveRefusesAnObjectItsReaderWouldRejectAndLeavesTheFile) {
  std::unique_ptr<CRhinoDoc> doc = MakeExtremeDocument();
  const CRhinoObject* point = doc->Objects()[0];
  // Only a caller that changes geometry behind the document's back gets here.
  const_cast<ON_Point*>(ON_Point::Cast(point->Geometry()))->point.x = 1e308 * 10;
  std::vector<unsigned char> out;
  std::wstring reason;
  EXPECT_FALSE(WriteDocumentBuffer(*doc, {}, out, reason));
  EXPECT_EQ(reason, L"object " + ON_UuidToString(point->Id()).str() + L" is not valid or not finite");

  TempDir dir;
  const std::string path = dir.File("kept.vdoc");
  WriteFileBytes(path, "old content");
  std::wstring error;
  EXPECT_FALSE(WriteDocumentFile(*doc, ON_Utf8ToWide(path), error));
  EXPECT_EQ(error, ON_Utf8ToWide(path) + L" cannot be written (" + reason + L")");
  EXPECT_EQ(ReadFileBytes(path), "old content");
}

// The document never lets an object name a layer or a group it does not
// have; a caller that changed the attributes behind its back is told which.
TEST(DocumentFile, SaveSaysWhichLayerOrGroupAnObjectNamesThatTheDocumentDoesNotHave) {
  struct Row {
    const char* name;
    void (*change)(ON_3dmObjectAttributes&, int goneGroup);
    std::wstring said;
  };
  const Row rows[] = {
      {"a deleted group", [](ON_3dmObjectAttributes& a, int gone) { a.AddToGroup(gone); },
       L"is in group \"Gone\", which was deleted"},
      {"a group past the table", [](ON_3dmObjectAttributes& a, int gone) { a.AddToGroup(gone + 3); },
       L"is in group 4, which the document does not have"},
      {"a layer past the table", [](ON_3dmObjectAttributes& a, int) { a.m_layer_index = 9; },
       L"is on layer 9, which the document does not have"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CRhinoDoc doc;
    doc.GroupTable().AddGroup(L"Kept");
    const int gone = doc.GroupTable().AddGroup(L"Gone");
    ASSERT_EQ(gone, 1);
    ASSERT_TRUE(doc.GroupTable().DeleteGroup(gone));
    const CRhinoObject* point = doc.AddPointObject(ON_3dPoint(1, 2, 3));
    ASSERT_NE(point, nullptr);
    row.change(const_cast<ON_3dmObjectAttributes&>(point->Attributes()), gone);
    std::vector<unsigned char> out;
    std::wstring reason;
    EXPECT_FALSE(WriteDocumentBuffer(doc, {}, out, reason));
    EXPECT_EQ(reason, L"object " + ON_UuidToString(point->Id()).str() + L" " + row.said);
  }
}

// ---- what this process cannot read is kept ----

namespace {

// Replaces the stored class id of the document's one mesh by a class no one
// registered, as a file from a plug-in that is not loaded holds.
std::vector<unsigned char> WithUnknownMeshClass(std::vector<unsigned char> bytes) {
  ON_Write3dmBufferArchive known(0, 0, 70, 0), unknown(0, 0, 70, 0);
  known.WriteUuid(ON_Mesh().ClassId()->Uuid());
  unknown.WriteUuid(ON_UuidFromString("2f0c6a58-93e1-4d0f-b6a2-7c5d1e9f3a10"));
  const auto at = std::search(bytes.begin(), bytes.end(), known.Bytes().begin(), known.Bytes().end());
  EXPECT_NE(at, bytes.end());
  std::copy(unknown.Bytes().begin(), unknown.Bytes().end(), at);
  const auto [content, length] = ChunkContent(bytes, 6);
  const ON__UINT32 crc = ON_CRC32(0, length, &bytes[content]);
  std::memcpy(&bytes[content + length], &crc, 4);
  return bytes;
}

}  // namespace

TEST(DocumentFile, UnknownObjectsAndDataOfPlugInsNotLoadedAreWrittenBackUnchanged) {
  RichDocument r = MakeRichDocument();
  TestPlugIn absent("8d1a6c3e-2b4f-4e7a-9c1d-0f5e3a7b9c0b", L"Absent");
  TestPlugIn loaded("8d1a6c3e-2b4f-4e7a-9c1d-0f5e3a7b9c0c", L"Loaded");
  const std::vector<unsigned char> file = WithUnknownMeshClass(Write(*r.doc, {&absent, &loaded}));

  std::wstring reason;
  KeptRecords kept;
  std::unique_ptr<CRhinoDoc> doc = ReadDocumentBuffer(file.data(), file.size(), {&loaded}, reason, &kept);
  ASSERT_TRUE(doc) << ON_WideToUtf8(reason);
  EXPECT_EQ(doc->ObjectCount(), 3);
  EXPECT_EQ(doc->LookupObject(r.meshId), nullptr);
  ASSERT_EQ(kept.objects.size(), 1u);
  EXPECT_EQ(kept.objects[0].position, 2u);  // after the point and the circle
  ASSERT_EQ(kept.plugIns.size(), 1u);
  EXPECT_EQ(kept.plugIns[0].id, absent.PlugInID());
  EXPECT_EQ(kept.plugIns[0].position, 0u);  // before the loaded plug-in's chunk
  EXPECT_EQ(loaded.m_read_bytes, loaded.m_payload);

  // Saved again: the same bytes, the unknown object in its place.
  std::vector<unsigned char> again;
  ASSERT_TRUE(WriteDocumentBuffer(*doc, {&loaded}, again, reason, &kept)) << ON_WideToUtf8(reason);
  EXPECT_EQ(again, file);
  // A plug-in that is loaded now writes its own data instead of the kept one.
  kept.plugIns[0].bytes.assign(kept.plugIns[0].bytes.size(), 0);
  ASSERT_TRUE(WriteDocumentBuffer(*doc, {&absent, &loaded}, again, reason, &kept));
  EXPECT_EQ(again, file);

  // Through the session, as Open then Save with no plug-in loaded.
  TempDir dir;
  const std::string in = dir.File("in.vdoc"), out = dir.File("out.vdoc");
  WriteFileBytes(in, std::string(file.begin(), file.end()));
  HostSession& session = HostSession::Instance();
  std::wstring message;
  ASSERT_TRUE(session.OpenDocument(ON_Utf8ToWide(in), message)) << ON_WideToUtf8(message);
  ASSERT_TRUE(session.SaveDocument(session.ActiveDocument(), ON_Utf8ToWide(out), message)) << ON_WideToUtf8(message);
  EXPECT_TRUE(ReadFileBytes(out) == ReadFileBytes(in));
  session.CloseAllDocuments();
}

// A plug-in hears of nothing from an open that fails: its data is read only
// once the whole file checked out, and the plug-in's data chunk is checked too.
TEST(DocumentFile, DamagedPlugInChunkFailsTheOpenBeforeAnyPlugInReads) {
  RichDocument r = MakeRichDocument();
  TestPlugIn first("8d1a6c3e-2b4f-4e7a-9c1d-0f5e3a7b9c0d", L"First");
  TestPlugIn second("8d1a6c3e-2b4f-4e7a-9c1d-0f5e3a7b9c0e", L"Second");
  std::vector<unsigned char> bytes = Write(*r.doc, {&first, &second});
  // The nested chunk's length in the second plug-in chunk (index 9), made too short.
  SetIntInChunk(bytes, 9, 8 + 16 + 4, 2);  // after the versions, the plug-in id and the nested typecode
  std::wstring reason;
  EXPECT_FALSE(Read(bytes, reason, {&first, &second}));
  EXPECT_EQ(reason, L"damaged plug-in data");
  EXPECT_EQ(first.m_read_calls, 0);
  EXPECT_EQ(second.m_read_calls, 0);
}

// ---- counted tables: a count that does not match its records ----

namespace {

// A document with records in every counted table and list of the file.
struct CountedDocument {
  std::unique_ptr<CRhinoDoc> doc = std::make_unique<CRhinoDoc>();
  ON_UUID parentLayerId, definitionId, groupedId, outputId, recordId;
};

CountedDocument MakeCountedDocument() {
  CountedDocument c;
  CRhinoDoc& doc = *c.doc;
  ON_Layer parent;
  parent.m_name = L"Parent";
  EXPECT_EQ(doc.LayerTable().AddLayer(parent), 1);
  c.parentLayerId = doc.LayerTable()[1].m_id;
  ON_Layer child;
  child.m_name = L"Child";
  child.m_parent_layer_id = c.parentLayerId;
  child.SetUserString(L"s1", L"a");
  child.SetUserString(L"s2", L"b");
  EXPECT_EQ(doc.LayerTable().AddLayer(child), 2);
  EXPECT_EQ(doc.GroupTable().AddGroup(L"G1"), 0);
  EXPECT_EQ(doc.GroupTable().AddGroup(L"G2"), 1);
  doc.SetDocTextString(L"k1", L"v");
  doc.SetDocTextString(L"k2", L"w");
  const ON_Point p1(1, 0, 0), p2(2, 0, 0);
  const std::vector<const ON_Geometry*> pair = {&p1, &p2};
  const int definition = doc.InstanceDefinitionTable().AddInstanceDefinition(L"Pair", pair);
  c.definitionId = doc.InstanceDefinitionTable()[definition].Id();

  ON_3dmObjectAttributes grouped;
  grouped.AddToGroup(0);
  grouped.AddToGroup(1);
  grouped.SetUserString(L"u1", L"x");
  grouped.SetUserString(L"u2", L"y");
  c.groupedId = doc.AddPointObject(ON_3dPoint(0, 0, 1), &grouped)->Id();
  c.outputId = doc.AddPointObject(ON_3dPoint(0, 0, 2))->Id();
  ON_HistoryRecord record;
  record.m_record_id = c.recordId = ON_CreateUuid();
  record.m_command_id = ON_CreateUuid();
  record.AddAntecedent(c.groupedId);
  record.AddDescendant(c.outputId);
  record.SetIntValue(1, 10);
  record.SetIntValue(2, 20);
  EXPECT_TRUE(doc.HistoryRecordTable().AddRecord(record));

  ON_MorphControl control;
  EXPECT_TRUE(control.CreateBoxCage({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, 2, 2, 2));
  CRhinoObject* cage = CRhinoObject::CreateForGeometry(new ON_MorphControl(control), ON_3dmObjectAttributes());
  EXPECT_TRUE(doc.AddObject(cage));
  for (double x : {1.0, 3.0}) {
    const ON_UUID captive = doc.AddPointObject(ON_3dPoint(x, 1, 1))->Id();
    EXPECT_TRUE(RestoreCaptive(doc, captive, cage->Id(), std::make_unique<ON_Point>(x, 1, 1)));
  }
  return c;
}

ON__INT32 LoadI32(const std::vector<unsigned char>& b, size_t at) {
  ON__INT32 v = 0;
  std::memcpy(&v, &b[at], 4);
  return v;
}

// Offset in chunk `index`'s content just past the last copy of `pattern` there.
size_t PastLast(const std::vector<unsigned char>& b, int index, const std::vector<unsigned char>& pattern) {
  const auto [content, length] = ChunkContent(b, index);
  const auto begin = b.begin() + (std::ptrdiff_t)content, end = begin + (std::ptrdiff_t)length;
  const auto found = std::find_end(begin, end, pattern.begin(), pattern.end());
  EXPECT_NE(found, end);
  return (size_t)(found - begin) + pattern.size();
}

std::vector<unsigned char> UuidBytes(const ON_UUID& id) {
  ON_Write3dmBufferArchive a(0, 0, 70, 0);
  a.WriteUuid(id);
  return a.Bytes();
}

// Renews the CRC of the versioned chunk nested at `header` in chunk
// `index`'s content, one that has a CRC of its own (an anonymous chunk).
void RenewNestedCrc(std::vector<unsigned char>& b, int index, size_t header) {
  const size_t at = ChunkContent(b, index).first + header;
  const size_t length = (size_t)LoadU64(b, at + 4) - 4;
  const ON__UINT32 crc = ON_CRC32(0, length, &b[at + 12]);
  std::memcpy(&b[at + 12 + length], &crc, 4);
}

// A stored wide string: its count of UTF-16 units with the zero, then the units.
std::vector<unsigned char> StringBytes(const wchar_t* text) {
  ON_Write3dmBufferArchive a(0, 0, 70, 0);
  a.WriteString(ON_wString(text));
  return a.Bytes();
}

}  // namespace

// One record fewer than a table holds would read short, and the next Save
// would write it short; one more runs past them. Either way the whole
// document is refused, and the file stays as it was.
TEST(DocumentFile, EveryCountBelowOrAboveItsRecordsIsRefused) {
  const CountedDocument c = MakeCountedDocument();
  const std::vector<unsigned char> good = Write(*c.doc);
  {
    std::wstring reason;
    std::unique_ptr<CRhinoDoc> back = Read(good, reason);
    ASSERT_TRUE(back) << ON_WideToUtf8(reason);
    EXPECT_EQ(Write(*back), good);
  }
  constexpr int kLayers = 2, kGroups = 3, kStrings = 4, kDefinitions = 5, kObjects = 6, kHistory = 7, kCaptives = 8;
  struct Row {
    const char* what;
    int chunk;
    size_t countAt;  // in the chunk's content
    const wchar_t* reason;
    size_t nested = 0;  // when not 0: where a nested chunk with a CRC of its own that holds the count starts
  };
  // A record's anonymous chunk: its header and two version ints, then the record's id.
  const auto recordChunk = [&good](int chunk, const ON_UUID& id) {
    return PastLast(good, chunk, UuidBytes(id)) - 16 - 8 - 12;
  };
  const Row rows[] = {
      {"layers", kLayers, 8, L"damaged layer table"},
      {"a layer's user strings", kLayers, PastLast(good, kLayers, UuidBytes(c.parentLayerId)), L"damaged layer table"},
      {"groups", kGroups, 8, L"damaged group table"},
      {"document strings", kStrings, 8, L"damaged document strings"},
      {"block definitions", kDefinitions, 8, L"damaged block definitions"},
      {"a definition's geometry", kDefinitions, PastLast(good, kDefinitions, UuidBytes(c.definitionId)),
       L"damaged block definitions"},
      {"objects", kObjects, 8, L"damaged object table"},
      // The attributes: id, empty name, layer, colour, visible, mode, then the groups.
      {"an object's groups", kObjects, PastLast(good, kObjects, UuidBytes(c.groupedId)) + 4 + 4 + 4 + 1 + 1,
       L"damaged object table", recordChunk(kObjects, c.groupedId)},
      {"an object's user strings", kObjects,
       PastLast(good, kObjects, StringBytes(L"u1")) - StringBytes(L"u1").size() - 4, L"damaged object table"},
      {"history records", kHistory, 8, L"damaged history records"},
      {"a history record's values", kHistory, PastLast(good, kHistory, UuidBytes(c.outputId)),
       L"damaged history records", recordChunk(kHistory, c.recordId)},
      {"captives", kCaptives, 8, L"damaged captives"},
  };
  TempDir dir;
  const std::string path = dir.File("counted.vdoc");
  HostSession& session = HostSession::Instance();
  for (const Row& row : rows) {
    const ON__INT32 count = LoadI32(good, ChunkContent(good, row.chunk).first + row.countAt);
    ASSERT_GE(count, 1) << row.what;
    for (const ON__INT32 delta : {-1, 1}) {
      std::vector<unsigned char> bytes = good;
      const ON__INT32 changed = count + delta;
      if (row.nested) {
        std::memcpy(&bytes[ChunkContent(bytes, row.chunk).first + row.countAt], &changed, 4);
        RenewNestedCrc(bytes, row.chunk, row.nested);
      }
      SetIntInChunk(bytes, row.chunk, row.countAt, changed);
      WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
      std::wstring message;
      EXPECT_FALSE(session.OpenDocument(ON_Utf8ToWide(path), message)) << row.what << " " << delta;
      EXPECT_EQ(message, ON_Utf8ToWide(path) + L" is not a valid document (" + row.reason + L")")
          << row.what << " " << delta;
      EXPECT_TRUE(ReadFileBytes(path) == std::string(bytes.begin(), bytes.end())) << row.what << " " << delta;
    }
  }
  session.CloseAllDocuments();
}

// A table of a newer minor version than this host writes: records past a
// count one too low cannot be told from fields the newer version added, and
// the next Save would drop them, so the document is refused with what this
// host does not read; a count one too high runs past the records. The same
// table holding nothing more than this host reads is read.
TEST(DocumentFile, ATableOfANewerMinorVersionIsReadOnlyWhenItHoldsNothingMore) {
  const CountedDocument c = MakeCountedDocument();
  // A deleted layer: the layer table is written at the newest minor version this host writes.
  ASSERT_TRUE(c.doc->LayerTable().DeleteLayer(2));
  const std::vector<unsigned char> good = Write(*c.doc);
  ASSERT_EQ(LoadI32(good, ChunkContent(good, 2).first + 4), 2);
  constexpr int kLayers = 2, kGroups = 3, kStrings = 4, kDefinitions = 5, kObjects = 6, kHistory = 7, kCaptives = 8;
  struct Row {
    const char* what;
    int chunk;
    size_t countAt;      // in the chunk's content
    int newestMinor;      // of the table holding the count, as this host writes it
    const wchar_t* name;  // the table's name in the messages
    // The fields a later minor version added follow all the records (the
    // layers' tree): one record fewer reads the last as those fields, which
    // it is not, and that is damage.
    bool fieldsAfterRecords = false;
  };
  const size_t userStrings = PastLast(good, kObjects, StringBytes(L"u1")) - StringBytes(L"u1").size() - 4;
  const Row rows[] = {
      {"layers", kLayers, 8, 2, L"layer table", true},
      {"groups", kGroups, 8, 0, L"group table"},
      {"document strings", kStrings, 8, 0, L"document strings"},
      {"block definitions", kDefinitions, 8, 0, L"block definitions"},
      {"objects", kObjects, 8, 0, L"object table"},
      {"history records", kHistory, 8, 0, L"history records"},
      {"captives", kCaptives, 8, 0, L"captives"},
      // Nested in an object's record, without a CRC of its own.
      {"an object's user strings", kObjects, userStrings, 0, nullptr},
  };
  for (const Row& row : rows) {
    const ON__INT32 count = LoadI32(good, ChunkContent(good, row.chunk).first + row.countAt);
    ASSERT_GE(count, 1) << row.what;
    const ON__INT32 newer = row.newestMinor + 1;
    for (const ON__INT32 delta : {0, -1, 1}) {
      std::vector<unsigned char> bytes = good;
      SetIntInChunk(bytes, row.chunk, row.countAt - 4, newer);  // the minor before the count
      SetIntInChunk(bytes, row.chunk, row.countAt, count + delta);
      std::wstring reason;
      const std::unique_ptr<CRhinoDoc> doc = Read(bytes, reason);
      if (delta == 0) {
        EXPECT_TRUE(doc) << row.what << ": " << ON_WideToUtf8(reason);
        continue;
      }
      EXPECT_FALSE(doc) << row.what << " " << delta;
      const std::wstring table = row.name ? row.name : L"object table";
      const bool more = delta < 0 && row.name && !row.fieldsAfterRecords;
      const std::wstring expected =
          more ? table + L" version 1." + std::to_wstring(newer) + L" holds more than this host reads"
               : L"damaged " + table;
      EXPECT_EQ(reason, expected) << row.what << " " << delta;
    }
  }
}

// A key stored twice would keep one value, and the next Save would write one string fewer.
TEST(DocumentFile, ADocumentStringKeyStoredTwiceIsRefused) {
  const CountedDocument c = MakeCountedDocument();
  std::vector<unsigned char> bytes = Write(*c.doc);
  const size_t second = PastLast(bytes, 4, StringBytes(L"k2")) - 4;  // the '2' of "k2"
  SetIntInChunk(bytes, 4, second, LoadI32(bytes, ChunkContent(bytes, 4).first + second) - ('2' - '1'));
  std::wstring reason;
  EXPECT_FALSE(Read(bytes, reason));
  EXPECT_EQ(reason, L"damaged document strings");
}

// Names and user and document strings are kept as C text: one stored with a
// zero unit inside would end there, and the next Save would write it shorter,
// or (a value that starts with it) not at all.
TEST(DocumentFile, TextWithAZeroUnitInsideIsRefused) {
  const CountedDocument c = MakeCountedDocument();
  const std::vector<unsigned char> good = Write(*c.doc);
  constexpr int kLayers = 2, kGroups = 3, kStrings = 4, kDefinitions = 5, kObjects = 6;
  struct Row {
    int chunk;
    const wchar_t* text;
    const wchar_t* reason;
  };
  const Row rows[] = {{kLayers, L"a", L"damaged layer table"},         {kGroups, L"G1", L"damaged group table"},
                      {kStrings, L"k1", L"damaged document strings"},  {kStrings, L"w", L"damaged document strings"},
                      {kDefinitions, L"Pair", L"damaged block definitions"}, {kObjects, L"x", L"damaged object table"}};
  for (const Row& row : rows) {
    std::vector<unsigned char> bytes = good;
    // The text's last unit and its ending zero, both zero.
    SetIntInChunk(bytes, row.chunk, PastLast(bytes, row.chunk, StringBytes(row.text)) - 4, 0);
    std::wstring reason;
    EXPECT_FALSE(Read(bytes, reason)) << ON_WideToUtf8(row.text);
    EXPECT_EQ(reason, row.reason) << ON_WideToUtf8(row.text);
  }
}
