// Transforming document objects: the copy a transform makes may reuse the
// storage of versions an idle pass destroyed, and must come out exactly as a
// fresh copy would, whatever the storage held before.
#include "host_test_support.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

// Copied with its owner, written with it.
class CDocMoveTestUserData : public ON_UserData {
  ON_OBJECT_DECLARE(CDocMoveTestUserData);

 public:
  CDocMoveTestUserData() {
    m_userdata_uuid = ON_UuidFromString(L"4a4f3b0e-8d51-4f0e-9a44-6b7f6f1d2c01");
    m_application_uuid = ON_UuidFromString(L"4a4f3b0e-8d51-4f0e-9a44-6b7f6f1d2c02");
    m_userdata_copycount = 1;
  }
  bool Archive() const override { return true; }
  bool Write(ON_BinaryArchive& a) const override { return a.WriteInt(m_value); }
  bool Read(ON_BinaryArchive& a) override { return a.ReadInt(&m_value); }
  ON__INT32 m_value = 0;
};
ON_OBJECT_IMPLEMENT(CDocMoveTestUserData, ON_UserData, "4a4f3b0e-8d51-4f0e-9a44-6b7f6f1d2c03")

namespace {

using hosttest::PointOf;

std::vector<unsigned char> TransformedBytes(const ON_Geometry& g) {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  EXPECT_TRUE(archive.WriteObject(g));
  return archive.Bytes();
}

std::unique_ptr<ON_Geometry> TransformedBox(double x) {
  return std::unique_ptr<ON_Geometry>(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(x, 0, 0), ON_3dPoint(x + 1, 2, 3))));
}

std::unique_ptr<ON_Geometry> TransformedTriangle(double x) {
  auto mesh = std::make_unique<ON_Mesh>();
  mesh->SetVertex(0, ON_3dPoint(x, 0, 0));
  mesh->SetVertex(1, ON_3dPoint(x + 1, 0, 0));
  mesh->SetVertex(2, ON_3dPoint(x, 1, 0));
  mesh->SetTriangle(0, 0, 1, 2);
  return mesh;
}

std::unique_ptr<ON_Geometry> TransformedSegment(double x) {
  auto curve = std::make_unique<ON_NurbsCurve>();
  curve->CreateLine(ON_Line(ON_3dPoint(x, 0, 0), ON_3dPoint(x, 5, 1)));
  return curve;
}

std::unique_ptr<ON_Geometry> TransformedDot(double x) { return std::make_unique<ON_Point>(ON_3dPoint(x, 1, 2)); }

using DocTransformTest = hosttest::HostTest;

// Objects of every class the document reuses, one of each pair carrying user
// data and a user string, moved by different transforms between idle passes
// (each pass turns the replaced versions into storage for the next copies):
// every result is byte for byte the geometry, user data included, that
// transforming a fresh copy gives, and nothing of another object leaks in.
TEST_F(DocTransformTest, CopiesInReusedStorageEqualFreshCopies) {
  using Make = std::unique_ptr<ON_Geometry> (*)(double);
  const Make makers[] = {TransformedBox, TransformedTriangle, TransformedSegment, TransformedDot};
  struct Tracked {
    ON_UUID id;
    std::unique_ptr<ON_Geometry> expected;
  };
  std::vector<Tracked> objects;
  for (Make make : makers)
    for (int withData = 0; withData < 2; ++withData) {
      std::unique_ptr<ON_Geometry> g = make(3.0 * (double)objects.size());
      if (withData) {
        auto* data = new CDocMoveTestUserData();
        data->m_value = 41 + (int)objects.size();
        ASSERT_TRUE(g->AttachUserData(data));
        g->SetUserString(L"tag", L"carried");
      }
      // The document holds a copy, and so does the reference: copies count in the user data.
      CRhinoObject* o = CRhinoObject::CreateForGeometry(g->DuplicateGeometry(), ON_3dmObjectAttributes());
      ASSERT_TRUE(doc->AddObject(o));
      objects.push_back({o->Id(), std::unique_ptr<ON_Geometry>(g->DuplicateGeometry())});
    }
  const bool undo = doc->EnableUndoRecording(false);
  for (int round = 0; round < 4; ++round) {
    for (size_t i = 0; i < objects.size(); ++i) {
      const ON_Xform x = ON_Xform::RotationTransformation(0.3 + 0.1 * (double)i, ON_3dVector(1, (double)round, 2),
                                                          ON_3dPoint((double)i, 0, 1)) *
                         ON_Xform::TranslationTransformation(0.5 * (double)round, -1.0 * (double)i, 0.25);
      ASSERT_NE(doc->TransformObject(CRhinoObjRef(objects[i].id), x), nullptr);
      // A transform moves a copy of the geometry.
      objects[i].expected.reset(objects[i].expected->DuplicateGeometry());
      ASSERT_TRUE(objects[i].expected->Transform(x));
    }
    for (const Tracked& t : objects) {
      const CRhinoObject* o = doc->LookupObject(t.id);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(TransformedBytes(*o->Geometry()), TransformedBytes(*t.expected)) << "round " << round;
      EXPECT_EQ(o->Geometry()->UserDataCount(), t.expected->UserDataCount());
      EXPECT_EQ(o->Geometry()->UserStringCount(), t.expected->UserStringCount());
    }
    vorlane::host::RunIdlePass();
  }
  doc->EnableUndoRecording(undo);
}

// The replace event of a move sees the version before it unchanged and the
// new one moved, also when the new one's storage was reused.
struct ReplaceLog : CRhinoEventWatcher {
  std::vector<std::pair<ON_3dPoint, ON_3dPoint>> moves;
  ReplaceLog() {
    Register();
    Enable(true);
  }
  void OnReplaceObject(CRhinoDoc&, CRhinoObject& before, CRhinoObject& after) override {
    moves.emplace_back(PointOf(&before), PointOf(&after));
  }
};

TEST_F(DocTransformTest, ReplaceEventsSeeTheOldVersionIntactAcrossIdlePasses) {
  const ON_UUID a = doc->AddPointObject(ON_3dPoint(0, 0, 0))->Id();
  const ON_UUID b = doc->AddPointObject(ON_3dPoint(100, 0, 0))->Id();
  ReplaceLog log;
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(doc->TransformObject(CRhinoObjRef(a), ON_Xform::TranslationTransformation(1, 0, 0)), nullptr);
    ASSERT_NE(doc->TransformObject(CRhinoObjRef(b), ON_Xform::TranslationTransformation(0, 1, 0)), nullptr);
    vorlane::host::RunIdlePass();
  }
  const std::vector<std::pair<ON_3dPoint, ON_3dPoint>> expected = {
      {{0, 0, 0}, {1, 0, 0}}, {{100, 0, 0}, {100, 1, 0}}, {{1, 0, 0}, {2, 0, 0}},
      {{100, 1, 0}, {100, 2, 0}}, {{2, 0, 0}, {3, 0, 0}}, {{100, 2, 0}, {100, 3, 0}}};
  EXPECT_EQ(log.moves, expected);
}


// A version released by an idle pass serves as the next move's new version
// (object and geometry storage). Whatever it carried, the new version is
// what a fresh copy of its source would be: the source's attributes only,
// a serial number never given before, unselected, no grips, no meshes.
TEST_F(DocTransformTest, AReusedVersionCarriesNothingOfItsPast) {
  if (!vorlane::host::KeepsSpareVersions()) GTEST_SKIP() << "no version is reused in this build";
  struct Look {
    const wchar_t* name;
    const wchar_t* tag;  // a user string, null for none
    int dataValue;       // attribute user data, 0 for none
    int group;           // -1 for none
  };
  const Look plain = {L"", nullptr, 0, -1}, rich = {L"rich", L"kept", 7, 2};
  const struct {
    const char* label;
    Look released, source;
    bool releasedDecorated;  // selected, grips on, meshes made before it went
  } rows[] = {
      {"released version carried everything", rich, plain, true},
      {"source carries everything", plain, rich, false},
  };
  auto attributesFor = [](const Look& look) {
    ON_3dmObjectAttributes a;
    a.m_name = look.name;
    if (look.tag) a.SetUserString(L"tag", look.tag);
    if (look.dataValue) {
      auto* data = new CDocMoveTestUserData();
      data->m_value = look.dataValue;
      a.AttachUserData(data);
    }
    if (look.group >= 0) a.AddToGroup(look.group);
    return a;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    doc->Clear();
    // The groups the attributes name: an object joins no group the document does not have.
    for (int g = 0; g <= rich.group; ++g) ASSERT_EQ(doc->GroupTable().AddGroup(), g);
    const bool undo = doc->EnableUndoRecording(false);
    std::unique_ptr<ON_Geometry> box = TransformedBox(0);
    const ON_3dmObjectAttributes releasedAttributes = attributesFor(row.released);
    const ON_3dmObjectAttributes sourceAttributes = attributesFor(row.source);
    const CRhinoObject* first = doc->AddBrepObject(*ON_Brep::Cast(box.get()), &releasedAttributes);
    const CRhinoObject* source = doc->AddBrepObject(*ON_Brep::Cast(box.get()), &sourceAttributes);
    ASSERT_TRUE(first && source);
    const ON_UUID sourceId = source->Id();
    if (row.releasedDecorated) {
      ASSERT_EQ(first->Select(true), 1);
      ASSERT_TRUE(first->EnableGrips(true));
      ASSERT_GT(first->CreateMeshes(ON::render_mesh, ON_MeshParameters()), 0);
    }
    const auto releasedAddress = reinterpret_cast<std::uintptr_t>(first);
    unsigned int highestSn = std::max(first->RuntimeSerialNumber(), source->RuntimeSerialNumber());
    ASSERT_NE(doc->TransformObject(CRhinoObjRef(first->Id()), ON_Xform::TranslationTransformation(5, 0, 0)), nullptr);
    highestSn = std::max(highestSn, doc->LookupObject(first->Id())->RuntimeSerialNumber());
    vorlane::host::RunIdlePass();

    const ON_Xform move = ON_Xform::TranslationTransformation(0, 0, 2);
    const CRhinoObject* moved = doc->TransformObject(CRhinoObjRef(sourceId), move);
    ASSERT_NE(moved, nullptr);
    // The released version's storage was taken: the case this test is about.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(moved), releasedAddress);
    EXPECT_GT(moved->RuntimeSerialNumber(), highestSn);
    EXPECT_EQ(doc->LookupObjectByRuntimeSerialNumber(moved->RuntimeSerialNumber()), moved);
    EXPECT_EQ(doc->LookupObject(sourceId), moved);
    EXPECT_EQ(moved->Document(), doc.get());
    EXPECT_FALSE(moved->IsSelected());
    EXPECT_FALSE(moved->IsDeleted());
    EXPECT_FALSE(moved->GripsOn());
    ON_SimpleArray<const ON_Mesh*> meshes;
    EXPECT_EQ(moved->GetMeshes(ON::render_mesh, meshes), 0);

    const ON_3dmObjectAttributes& a = moved->Attributes();
    EXPECT_TRUE(a.m_uuid == sourceId);
    EXPECT_EQ(a.m_name, ON_wString(row.source.name));
    EXPECT_EQ(a.GetUserStrings(), sourceAttributes.GetUserStrings());
    EXPECT_EQ(a.Groups(), sourceAttributes.Groups());
    ASSERT_EQ(a.UserDataCount(), sourceAttributes.UserDataCount());
    if (row.source.dataValue) {
      const auto* data = static_cast<const CDocMoveTestUserData*>(a.FirstUserData());
      EXPECT_EQ(data->m_value, row.source.dataValue);
    }
    std::unique_ptr<ON_Geometry> expected = TransformedBox(0);
    ASSERT_TRUE(expected->Transform(move));
    EXPECT_EQ(TransformedBytes(*moved->Geometry()), TransformedBytes(*expected));
    doc->EnableUndoRecording(undo);
  }
}

}  // namespace
