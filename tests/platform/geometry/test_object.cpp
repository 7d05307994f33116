// Class ids, user data, user strings, object attributes and objects in archives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "on_archive.h"
#include "on_brep.h"
#include "on_history.h"
#include "on_pointgeometry.h"
#include "on_xform.h"

namespace {

// Base id of the user data kinds: KindNumber changes its first field to get further kinds. It also
// serves as an object id and a history record id in the archive tests.
const ON_UUID kTestKind = ON_UuidFromString("4abf2096-1e43-4686-81f3-400948610d2b");
const ON_UUID kTestApp = ON_UuidFromString("6d4f461c-4a06-45ba-83b6-8af9e7d5fffb");
const ON_UUID kTransientKind = ON_UuidFromString("c2641775-037f-49a9-9a77-ddd54c0961f2");
// Kept as text because the ON_ClassId constructor takes its uuid as a string; lookups convert it
// with ON_UuidFromString.
const char* const kTransientObjectUuid = "4a13cef4-6403-4217-9f8c-a8cb8be21d2b";
const char* const kTransientUserDataUuid = "d89a2197-3e41-4348-b190-f1e51e191f7c";

bool SameUuid(const ON_UUID& a, const ON_UUID& b) { return std::memcmp(&a, &b, sizeof(ON_UUID)) == 0; }

// Replaces Data1 and keeps the other fields of kTestKind, so different numbers give different
// kinds, equal numbers give equal ones, and no result is the nil uuid that AttachUserData refuses.
ON_UUID KindNumber(unsigned int n) {
  ON_UUID id = kTestKind;
  id.Data1 = n;
  return id;
}

}  // namespace

// A saved user data kind with a value and a text.
class CTestUserData : public ON_UserData {
  ON_OBJECT_DECLARE(CTestUserData);

 public:
  // A copy count of 1 makes the item copyable. With 0 it would be left behind when its owner is
  // copied, as the copy test shows.
  CTestUserData() {
    m_userdata_uuid = kTestKind;
    m_application_uuid = kTestApp;
    m_userdata_copycount = 1;
  }
  bool Archive() const override { return m_archive; }
  // Read must take the value and the text in this same order. The && stops at the first failing
  // call and passes the failure on to the archive.
  bool Write(ON_BinaryArchive& a) const override { return a.WriteInt(m_value) && a.WriteString(m_text); }
  bool Read(ON_BinaryArchive& a) override { return a.ReadInt(&m_value) && a.ReadString(m_text); }

  ON__INT32 m_value = 0;
  ON_wString m_text;
  // Returned by Archive(). A test clears it to have the item left out when its owner is written;
  // the flag itself is not stored.
  bool m_archive = true;
};
// This uuid is what an archive stores to name the class, so it is the key by which a reader finds
// the factory again.
ON_OBJECT_IMPLEMENT(CTestUserData, ON_UserData, "f50ef4cb-e233-401d-b5db-e8243fb216a3")

namespace {

// Classes whose ids live only while a test holds them, as a plug-in's classes
// live only while its library is loaded.
std::unique_ptr<ON_ClassId>& TransientObjectId() {
  // Empty until TransientClasses fills it, and empty again afterwards. In between, the pointer
  // inside is the id that CTransientObject::ClassId returns.
  static std::unique_ptr<ON_ClassId> id;
  return id;
}
std::unique_ptr<ON_ClassId>& TransientUserDataId() {
  static std::unique_ptr<ON_ClassId> id;
  return id;
}

// Written without the declare and implement macros, whose id is a static member of the class. Here
// ClassId asks the holder, so it returns null when no TransientClasses is alive.
class CTransientObject : public ON_Object {
 public:
  const ON_ClassId* ClassId() const override { return TransientObjectId().get(); }
  ON_Object* DuplicateObject() const override { return new CTransientObject(*this); }
  bool Write(ON_BinaryArchive& a) const override { return a.WriteString(ON_wString(L"opaque plug-in data")); }
  // The text is read to consume it and then dropped; the result just tells whether a string was
  // there.
  bool Read(ON_BinaryArchive& a) override {
    ON_wString s;
    return a.ReadString(s);
  }
};

class CTransientUserData : public ON_UserData {
 public:
  CTransientUserData() { m_userdata_uuid = kTransientKind; }
  const ON_ClassId* ClassId() const override { return TransientUserDataId().get(); }
  ON_Object* DuplicateObject() const override { return new CTransientUserData(*this); }
  bool Archive() const override { return true; }
  bool Write(ON_BinaryArchive& a) const override { return a.WriteDouble(1.5) && a.WriteDouble(2.5); }
  // Takes both doubles of Write in one array read and drops the values. The number read must match
  // the number written, or bytes of the item would be left over.
  bool Read(ON_BinaryArchive& a) override {
    double d[2];
    return a.ReadDouble(2, d);
  }
};

// Registers both transient classes for its lifetime.
struct TransientClasses {
  // The lambdas are the factories through which a reader creates an instance once it has found the
  // class by its stored uuid. Constructing the ON_ClassId is what registers it.
  TransientClasses() {
    TransientObjectId() = std::make_unique<ON_ClassId>(
        "CTransientObject", "ON_Object", []() -> ON_Object* { return new CTransientObject(); }, kTransientObjectUuid);
    TransientUserDataId() = std::make_unique<ON_ClassId>(
        "CTransientUserData", "ON_UserData", []() -> ON_Object* { return new CTransientUserData(); },
        kTransientUserDataUuid);
  }
  // Destroying an ON_ClassId takes it out of the registry, so the end of this object's scope turns
  // both classes into unknown ones. Tests declare it before their transient objects, so that those
  // objects are destroyed first.
  ~TransientClasses() {
    TransientObjectId().reset();
    TransientUserDataId().reset();
  }
};

// A point with a box, to see geometry transforms reach the user data.
class CTestGeometry : public ON_Geometry {
 public:
  ON_3dPoint m_point = ON_3dPoint(1, 1, 1);
  bool GetBBox(double* boxmin, double* boxmax, bool) const override {
    // The box of a single point has the same corner twice, so BoundingBox shows directly where
    // m_point is.
    for (int i = 0; i < 3; ++i) boxmin[i] = boxmax[i] = m_point[i];
    return true;
  }
  bool Transform(const ON_Xform& xform) override {
    m_point = xform * m_point;
    // The base call passes the transform on to the attached user data. Without it m_point would
    // move while m_userdata_xform stayed the identity.
    return ON_Geometry::Transform(xform);
  }
};

// The caller owns the result until AttachUserData accepts it. Where a test expects a refusal, it
// holds the item in a unique_ptr, since a refused item stays with the caller.
CTestUserData* NewTestUserData(const ON_UUID& kind, unsigned int copyCount, int value) {
  auto* ud = new CTestUserData();
  ud->m_userdata_uuid = kind;
  ud->m_userdata_copycount = copyCount;
  ud->m_value = value;
  return ud;
}

// Writes the objects one after the other into a single buffer, so one reader can take them in the
// same order. A failed write is reported but does not stop the function, and the bytes so far are
// still returned.
std::vector<unsigned char> WriteObjects(std::initializer_list<const ON_Object*> objects) {
  ON_Write3dmBufferArchive a(0, 0, 0, 0);
  for (const ON_Object* o : objects) EXPECT_TRUE(a.WriteObject(o));
  EXPECT_TRUE(a.IsOk());
  return a.Bytes();
}

}  // namespace

// ---- class ids ----

TEST(ClassId, LookupByNameAndUuidAndTheBaseChain) {
  const ON_ClassId* attributes = ON_ClassId::ClassId("ON_3dmObjectAttributes");
  // Compares addresses: the registry hands out the class's own static id, not a copy, so ids can
  // be compared by pointer everywhere else.
  ASSERT_EQ(attributes, &ON_3dmObjectAttributes::m_ON_3dmObjectAttributes_class_rtti);
  EXPECT_EQ(ON_ClassId::ClassId(attributes->Uuid()), attributes);
  // Pins the uuid itself. If it changed, attributes in archives written before would be taken for
  // an unknown class.
  EXPECT_EQ(ON_ClassId::ClassId(ON_UuidFromString("dc5efcae-bd9f-427d-9151-17bd9a88b36c")), attributes);
  EXPECT_EQ(attributes->BaseClass(), &ON_Object::m_ON_Object_class_rtti);
  EXPECT_EQ(ON_Object::m_ON_Object_class_rtti.BaseClass(), nullptr);
  EXPECT_EQ(ON_ClassId::ClassId("ON_Geometry"), &ON_Geometry::m_ON_Geometry_class_rtti);
  // ON_Geometry has an id but nothing to create an instance with, so Create answers null.
  EXPECT_EQ(ON_Geometry::m_ON_Geometry_class_rtti.Create(), nullptr);
  // Two steps up: CTestUserData to ON_UserData, then ON_UserData to ON_Object.
  EXPECT_EQ(ON_ClassId::ClassId("CTestUserData")->BaseClass()->BaseClass(), &ON_Object::m_ON_Object_class_rtti);
  EXPECT_EQ(ON_ClassId::ClassId("NoSuchClass"), nullptr);
  EXPECT_EQ(ON_ClassId::ClassId((const char*)nullptr), nullptr);
  EXPECT_EQ(ON_ClassId::ClassId(ON_nil_uuid), nullptr);

  std::unique_ptr<ON_Object> created(ON_ClassId::ClassId("CTestUserData")->Create());
  ASSERT_NE(created, nullptr);
  // An object made through the registry must report the very id it was made from, or writing it
  // would store another class.
  EXPECT_EQ(created->ClassId(), &CTestUserData::m_CTestUserData_class_rtti);
}

TEST(ClassId, IsKindOfAndCastFollowTheHierarchy) {
  CTestUserData ud;
  ON_3dmObjectAttributes attr;
  CTestGeometry geometry;
  EXPECT_TRUE(ud.IsKindOf(&ON_UserData::m_ON_UserData_class_rtti));
  EXPECT_TRUE(ud.IsKindOf(&ON_Object::m_ON_Object_class_rtti));
  EXPECT_FALSE(ud.IsKindOf(&ON_3dmObjectAttributes::m_ON_3dmObjectAttributes_class_rtti));
  EXPECT_FALSE(attr.IsKindOf(&ON_UserData::m_ON_UserData_class_rtti));
  EXPECT_FALSE(attr.IsKindOf(nullptr));
  // CTestGeometry declares no id of its own and so answers with the one inherited from
  // ON_Geometry.
  EXPECT_TRUE(geometry.IsKindOf(&ON_Geometry::m_ON_Geometry_class_rtti));
  // A successful Cast returns the same object, and a cast to an unrelated class or from null
  // returns null. The static_cast hides the real type, so the answer has to come from the class
  // ids at run time.
  EXPECT_EQ(CTestUserData::Cast(static_cast<ON_Object*>(&ud)), &ud);
  EXPECT_EQ(ON_UserData::Cast(static_cast<const ON_Object*>(&ud)), &ud);
  EXPECT_EQ(CTestUserData::Cast(static_cast<ON_Object*>(&attr)), nullptr);
  EXPECT_EQ(ON_Geometry::Cast(static_cast<ON_Object*>(&geometry)), &geometry);
  EXPECT_EQ(ON_Geometry::Cast(static_cast<ON_Object*>(&attr)), nullptr);
  EXPECT_EQ(ON_3dmObjectAttributes::Cast(static_cast<ON_Object*>(nullptr)), nullptr);
}

TEST(ClassId, DestroyedIdsUnregisterAndDuplicatesDoNotReplace) {
  {
    TransientClasses classes;
    const ON_ClassId* id = ON_ClassId::ClassId("CTransientObject");
    ASSERT_EQ(id, TransientObjectId().get());
    EXPECT_EQ(ON_ClassId::ClassId(ON_UuidFromString(kTransientObjectUuid)), id);
    EXPECT_TRUE(id->IsDerivedFrom(&ON_Object::m_ON_Object_class_rtti));
  }
  // The block above has ended and its ids are destroyed, so neither the name nor the uuid may lead
  // to them any more.
  EXPECT_EQ(ON_ClassId::ClassId("CTransientObject"), nullptr);
  EXPECT_EQ(ON_ClassId::ClassId(ON_UuidFromString(kTransientObjectUuid)), nullptr);

  const ON_ClassId* original = ON_ClassId::ClassId("ON_3dmObjectAttributes");
  {
    // Takes a name and a uuid that are already registered. The first id must stay the answer while
    // the duplicate lives, and the duplicate's destruction must not remove the first one's
    // entries.
    ON_ClassId duplicate("ON_3dmObjectAttributes", "ON_Object", nullptr, "dc5efcae-bd9f-427d-9151-17bd9a88b36c");
    EXPECT_EQ(ON_ClassId::ClassId("ON_3dmObjectAttributes"), original);
  }
  EXPECT_EQ(ON_ClassId::ClassId("ON_3dmObjectAttributes"), original);
  EXPECT_EQ(ON_ClassId::ClassId(original->Uuid()), original);
}

// A cast remembers the bases it resolved: a base that registers or goes
// afterwards must change what the next cast answers.
TEST(ClassId, DerivationFollowsBasesThatComeAndGoAfterACast) {
  // The base is given by name, so a child can be built before its base exists. Until a class of
  // that name registers, the chain stops at the child.
  const ON_ClassId child("CLateChild", "CLateBase", nullptr, "6b0f7c52-2d1e-4a8b-9e53-0c4a1f7d2e91");
  EXPECT_FALSE(child.IsDerivedFrom(&ON_Object::m_ON_Object_class_rtti));  // its base is unknown yet
  {
    const ON_ClassId base("CLateBase", "ON_Object", nullptr, "0d7e3a61-8c24-4f59-b1a6-5e2f9c8d4b07");
    EXPECT_TRUE(child.IsDerivedFrom(&base));
    // Goes through the new base: CLateChild to CLateBase to ON_Object. The same question was
    // answered with false just before, so that earlier answer must not be kept.
    EXPECT_TRUE(child.IsDerivedFrom(&ON_Object::m_ON_Object_class_rtti));
  }
  // CLateBase is destroyed here. A remembered chain would still lead through the dead id, so the
  // answer has to fall back to false.
  EXPECT_FALSE(child.IsDerivedFrom(&ON_Object::m_ON_Object_class_rtti));
  // A class counts as derived from itself, even while its base is unknown.
  EXPECT_TRUE(child.IsDerivedFrom(&child));
  EXPECT_FALSE(child.IsDerivedFrom(nullptr));
}

// ---- user data ----

TEST(UserData, StartsWithIdentityAndEmptyDescription) {
  CTestUserData ud;
  ON_Xform identity(1.0);
  // Compares all sixteen doubles bytewise with the identity. TransformAccumulatesOnTheLeft relies
  // on this start value.
  EXPECT_EQ(std::memcmp(ud.m_userdata_xform, identity.m_xform, sizeof(identity.m_xform)), 0);
  // Filled beforehand to show that GetDescription clears the text it is given and does not merely
  // leave it alone.
  ON_wString description(L"stale");
  EXPECT_TRUE(ud.GetDescription(description));
  EXPECT_TRUE(description.IsEmpty());
  EXPECT_EQ(ud.Owner(), nullptr);
  EXPECT_EQ(ud.ObjectType(), ON::userdata_object);
}

TEST(UserData, AttachKeepsOrderAndRefusesNilOrDuplicateKinds) {
  ON_Object owner;
  // Kind 3 is attached before kind 1, so the checks below tell the order of attachment from an
  // order by uuid.
  CTestUserData* a = NewTestUserData(KindNumber(3), 1, 10);
  CTestUserData* b = NewTestUserData(KindNumber(1), 1, 20);
  ASSERT_TRUE(owner.AttachUserData(a));
  ASSERT_TRUE(owner.AttachUserData(b));
  EXPECT_EQ(a->Owner(), &owner);
  EXPECT_EQ(owner.UserDataCount(), 2);
  EXPECT_EQ(owner.FirstUserData(), a);
  EXPECT_EQ(owner.UserDataAt(1), b);
  EXPECT_EQ(owner.UserDataAt(2), nullptr);
  EXPECT_EQ(owner.UserDataAt(-1), nullptr);
  EXPECT_EQ(owner.GetUserData(KindNumber(1)), b);

  // A fresh item of a kind the owner already has. The unique_ptr frees it, because the refused
  // attach does not take it over.
  std::unique_ptr<CTestUserData> sameKind(NewTestUserData(KindNumber(3), 1, 30));
  EXPECT_FALSE(owner.AttachUserData(sameKind.get()));
  std::unique_ptr<CTestUserData> nilKind(NewTestUserData(ON_nil_uuid, 1, 40));
  EXPECT_FALSE(owner.AttachUserData(nilKind.get()));
  EXPECT_FALSE(owner.AttachUserData(nullptr));
  ON_Object other;
  // An item has one owner at a time. Were this accepted, two objects would both hold the same
  // pointer.
  EXPECT_FALSE(other.AttachUserData(a)) << "already owned elsewhere";
  EXPECT_EQ(sameKind->Owner(), nullptr);

  ASSERT_TRUE(owner.DetachUserData(a));
  // Detaching hands the item back to the caller, who must free it from here on. The owner keeps b,
  // which moves up to first place.
  std::unique_ptr<CTestUserData> detached(a);
  EXPECT_EQ(a->Owner(), nullptr);
  EXPECT_EQ(owner.UserDataCount(), 1);
  EXPECT_EQ(owner.FirstUserData(), b);
  EXPECT_FALSE(owner.DetachUserData(a));
  owner.PurgeUserData();
  EXPECT_EQ(owner.UserDataCount(), 0);
}

TEST(UserData, CopiesTakeCopyableItemsAndCountTheGeneration) {
  ON_3dmObjectAttributes source;
  // Copy counts 0, 1 and 5: the first item is not copyable, the other two are. Attached items
  // belong to source, so the test keeps no pointers to them.
  source.AttachUserData(NewTestUserData(KindNumber(1), 0, 10));
  source.AttachUserData(NewTestUserData(KindNumber(2), 1, 20));
  source.AttachUserData(NewTestUserData(KindNumber(3), 5, 30));
  source.SetUserString(L"key", L"value");

  const ON_3dmObjectAttributes copy(source);
  // Kinds 2 and 3 were copied, in their old order. The user string was copied too but is not
  // counted as user data.
  ASSERT_EQ(copy.UserDataCount(), 2);
  EXPECT_EQ(copy.GetUserData(KindNumber(1)), nullptr);
  const auto* second = CTestUserData::Cast(copy.UserDataAt(0));
  const auto* third = CTestUserData::Cast(copy.UserDataAt(1));
  ASSERT_NE(second, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(SameUuid(second->m_userdata_uuid, KindNumber(2)));
  // Each copied item has its count raised by one, 1 to 2 here and 5 to 6 for the third, while the
  // items on the source keep theirs.
  EXPECT_EQ(second->m_userdata_copycount, 2u);
  EXPECT_EQ(second->m_value, 20);
  // The copied item must point to its new owner; pointing to source would tie it to an object with
  // its own lifetime.
  EXPECT_EQ(second->Owner(), &copy);
  EXPECT_EQ(third->m_userdata_copycount, 6u);
  EXPECT_EQ(source.GetUserData(KindNumber(2))->m_userdata_copycount, 1u);
  ON_wString value;
  EXPECT_TRUE(copy.GetUserString(L"key", value));
  EXPECT_EQ(value, L"value");

  // Assignment drops what the target had and takes the source's copyable items.
  ON_3dmObjectAttributes target;
  target.AttachUserData(NewTestUserData(KindNumber(9), 1, 90));
  target.SetUserString(L"old", L"x");
  target = source;
  EXPECT_EQ(target.UserDataCount(), 2);
  EXPECT_EQ(target.GetUserData(KindNumber(9)), nullptr);
  EXPECT_FALSE(target.GetUserString(L"old", value));

  // Duplicate must treat user data as the copy constructor does: kind 1 is dropped and kind 3
  // arrives with 6.
  std::unique_ptr<ON_3dmObjectAttributes> duplicate(source.Duplicate());
  EXPECT_EQ(duplicate->UserDataCount(), 2);
  EXPECT_EQ(duplicate->GetUserData(KindNumber(3))->m_userdata_copycount, 6u);
}

TEST(UserData, TransformAccumulatesOnTheLeft) {
  CTestGeometry geometry;
  CTestUserData* ud = NewTestUserData(KindNumber(1), 1, 0);
  // The geometry owns the item from here on; ud stays usable as a plain pointer while geometry
  // lives.
  geometry.AttachUserData(ud);
  ASSERT_TRUE(geometry.Translate(ON_3dVector(1, 2, 3)));
  ASSERT_TRUE(geometry.Scale(2.0));
  // Scale after translate: S * T.
  const double expected[4][4] = {{2, 0, 0, 2}, {0, 2, 0, 4}, {0, 0, 2, 6}, {0, 0, 0, 1}};
  // The translation column is scaled too: 2 * (1, 2, 3) = (2, 4, 6). Multiplying on the right, T *
  // S, would leave it at (1, 2, 3).
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(ud->m_userdata_xform[i][j], expected[i][j]) << i << "," << j;
  // The point takes the same path: (1, 1, 1) moves to (2, 3, 4) and is doubled to (4, 6, 8). The
  // box must follow it.
  EXPECT_EQ(geometry.m_point, ON_3dPoint(4, 6, 8));
  const ON_BoundingBox box = geometry.BoundingBox();
  EXPECT_EQ(box.m_min, ON_3dPoint(4, 6, 8));
  EXPECT_EQ(box.m_max, ON_3dPoint(4, 6, 8));
}

// ---- user strings ----

TEST(UserStrings, SetGetReplaceDeleteAndKeyOrder) {
  ON_Object o;
  EXPECT_TRUE(o.SetUserString(L"beta", L"2"));
  EXPECT_TRUE(o.SetUserString(L"alpha", L"1"));
  EXPECT_TRUE(o.SetUserString(L"Alpha", L"3"));
  EXPECT_TRUE(o.SetUserString(L"beta", L"two"));
  EXPECT_FALSE(o.SetUserString(L"", L"x"));
  EXPECT_FALSE(o.SetUserString(nullptr, L"x"));
  // Keys differ by case, so alpha and Alpha are two entries, while the second beta replaces the
  // first value. The calls without a key added nothing.
  ASSERT_EQ(o.UserStringCount(), 3);
  const auto all = o.GetUserStrings();
  // Keys are sorted by character code, where capitals come before small letters, whatever the
  // order in which they were set.
  EXPECT_EQ(all[0].first, L"Alpha");
  EXPECT_EQ(all[1].first, L"alpha");
  EXPECT_EQ(all[2].second, L"two");

  // Setting an empty or a null value deletes the key and still counts as success, so no entry with
  // an empty value is kept.
  EXPECT_TRUE(o.SetUserString(L"alpha", L""));
  EXPECT_TRUE(o.SetUserString(L"Alpha", nullptr));
  ON_wString value(L"stale");
  EXPECT_FALSE(o.GetUserString(L"alpha", value));
  // A failed lookup clears the output, so a caller cannot mistake an old text for the value.
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_EQ(o.UserStringCount(), 1);
  EXPECT_TRUE(o.DeleteUserString(L"beta"));
  EXPECT_EQ(o.UserStringCount(), 0);
}

// Copies share their strings until one side changes them: each change,
// on either side, leaves the other as it was.
TEST(UserStrings, CopiesKeepTheirOwnStringsWhicheverSideChanges) {
  using Change = void (*)(ON_Object&);
  // Each row is one way to change the strings of an object. The lambdas capture nothing, so they
  // convert to the plain function pointer Change.
  const struct {
    const char* label;
    Change change;
  } rows[] = {
      {"set a new key", [](ON_Object& o) { o.SetUserString(L"gamma", L"3"); }},
      {"replace a value", [](ON_Object& o) { o.SetUserString(L"alpha", L"one"); }},
      {"delete a key", [](ON_Object& o) { o.DeleteUserString(L"beta"); }},
      {"delete every key", [](ON_Object& o) { o.DeleteAllUserStrings(); }},
      {"assign an object without strings", [](ON_Object& o) { o = ON_Object(); }},
  };
  for (const auto& row : rows) {
    for (const bool changeTheCopy : {true, false}) {
      ON_Object original;
      original.SetUserString(L"alpha", L"1");
      original.SetUserString(L"beta", L"2");
      // A snapshot taken before any copying. The sides that were not changed are compared with it
      // afterwards.
      const auto before = original.GetUserStrings();
      ON_Object copy(original);
      ON_Object assigned;
      // A third holder of the same strings, made by assignment instead of construction. It must
      // stay as it was whichever of the other two changes.
      assigned = original;
      ON_Object& changed = changeTheCopy ? copy : original;
      const ON_Object& kept = changeTheCopy ? original : copy;
      row.change(changed);
      EXPECT_EQ(kept.GetUserStrings(), before) << row.label << (changeTheCopy ? " (copy)" : " (original)");
      EXPECT_EQ(assigned.GetUserStrings(), before) << row.label;
      // Makes sure that the row did change something. Otherwise the two checks above would pass
      // without testing anything.
      EXPECT_NE(changed.GetUserStrings(), before) << row.label;
    }
  }
}

// ---- attributes ----

TEST(Attributes, GroupListStaysSortedAndUnique) {
  ON_3dmObjectAttributes attr;
  // The negative -1 is ignored and the second 5 and 2 add nothing, which leaves 2, 5 and 9 in
  // rising order.
  for (int g : {5, 2, 5, -1, 9, 2}) attr.AddToGroup(g);
  EXPECT_EQ(attr.Groups(), (std::vector<int>{2, 5, 9}));
  EXPECT_EQ(attr.TopGroup(), 9);
  EXPECT_TRUE(attr.IsInGroup(5));
  const int hit[] = {1, 9};
  const int miss[] = {1, 3};
  // One common group is enough: 9 is in the list although 1 is not.
  EXPECT_TRUE(attr.IsInGroups(2, hit));
  EXPECT_FALSE(attr.IsInGroups(2, miss));
  attr.RemoveFromGroup(5);
  // Group 4 was not in the list, so removing it has no effect.
  attr.RemoveFromGroup(4);
  EXPECT_EQ(attr.Groups(), (std::vector<int>{2, 9}));
  attr.RemoveFromAllGroups();
  // With no groups left the list pointer is null and the top group is -1, so callers must check
  // before reading through the pointer.
  EXPECT_EQ(attr.GroupList(), nullptr);
  EXPECT_EQ(attr.TopGroup(), -1);
}

namespace {

// The attributes chunk as a reader of another version would find it, or as
// a faulty writer left it (the group list's stored count off by countDelta).
std::vector<unsigned char> AttributesChunk(int major, int minor, ON__UINT8 mode, bool extraField,
                                           const std::vector<int>& groups, int countDelta) {
  // Writes the fields by hand in the order the attributes reader expects: id, name, layer, color,
  // visibility, mode, then the group count and the groups. A new field in the known version has to
  // be added here as well.
  ON_Write3dmBufferArchive a(0, 0, 0, 0);
  a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, major, minor);
  a.WriteUuid(kTestApp);
  a.WriteString(ON_wString(L"name"));
  a.WriteInt((ON__INT32)4);
  a.WriteColor(ON_Color(1, 2, 3));
  a.WriteBool(false);
  a.WriteChar(mode);
  // countDelta changes the count alone; the groups written below stay complete. With two groups
  // and -1 the chunk says one, and four bytes remain unread.
  a.WriteInt((ON__INT32)groups.size() + countDelta);
  for (int g : groups) a.WriteInt((ON__INT32)g);
  if (extraField) a.WriteDouble(99.0);
  a.EndWrite3dmChunk();
  // A marker behind the chunk. Reading it back shows that the reader moved to the end of the
  // chunk, however much of it was used.
  a.WriteInt((ON__INT32)1234);
  EXPECT_TRUE(a.IsOk());
  return a.Bytes();
}

}  // namespace

// Runs each variant of the chunk through Read and checks three things: whether it was accepted,
// that a refused record left the name empty, and that the archive stands right behind the chunk in
// both cases.
TEST(Attributes, ReaderAcceptsLaterMinorVersionsOnly) {
  struct Row {
    const char* name;
    int major, minor;
    ON__UINT8 mode;
    bool extra;
    bool accepted;
    // Rows that leave out the last two values get these defaults: two groups in falling order and
    // a correct count.
    std::vector<int> groups = {7, 3};
    int countDelta = 0;
  };
  const Row rows[] = {
      {"current", 1, 0, 2, false, true},
      {"later minor with a new field", 1, 4, 1, true, true},
      {"later major", 2, 0, 1, false, false},
      {"unknown mode", 1, 0, 3, false, false},
      // In a chunk of a known minor version every byte belongs to a field.
      {"current with bytes after its fields", 1, 0, 2, true, false},
      {"groups counted one fewer", 1, 0, 2, false, false, {7, 3}, -1},
      {"a group twice", 1, 0, 2, false, false, {3, 3}},
      {"a negative group", 1, 0, 2, false, false, {-1, 3}},
  };
  for (const Row& row : rows) {
    const auto bytes = AttributesChunk(row.major, row.minor, row.mode, row.extra, row.groups, row.countDelta);
    ON_Read3dmBufferArchive r(bytes.size(), bytes.data(), false, 0, 0);
    ON_3dmObjectAttributes attr;
    EXPECT_EQ(attr.Read(r), row.accepted) << row.name;
    // Refusing a record is an answer about its content and not an archive error, so reading can go
    // on.
    EXPECT_TRUE(r.IsOk()) << row.name;
    if (row.accepted) {
      EXPECT_TRUE(SameUuid(attr.m_uuid, kTestApp)) << row.name;
      EXPECT_EQ(attr.m_name, L"name") << row.name;
      EXPECT_EQ(attr.m_layer_index, 4) << row.name;
      EXPECT_EQ(attr.m_color, ON_Color(1, 2, 3)) << row.name;
      EXPECT_FALSE(attr.m_visible) << row.name;
      EXPECT_EQ((int)attr.m_mode, row.mode) << row.name;
      // The default groups are stored as 7, 3 and come back sorted. A wrong order is put right,
      // while the repeated and negative groups in the rows above are refused.
      EXPECT_EQ(attr.Groups(), (std::vector<int>{3, 7})) << row.name;
    } else {
      EXPECT_TRUE(attr.m_name.IsEmpty()) << row.name << ": a refused record leaves the attributes alone";
    }
    ON__INT32 after = 0;
    EXPECT_TRUE(r.ReadInt(&after)) << row.name;
    EXPECT_EQ(after, 1234) << row.name;
  }
}

// ---- objects in archives ----

TEST(ObjectArchive, AttributesWithUserStringsAndUserDataRoundTrip) {
  ON_3dmObjectAttributes attr;
  attr.m_uuid = kTestKind;
  attr.m_name = L"Wheel \u00e9";
  attr.m_layer_index = 3;
  attr.m_color = ON_Color(200, 100, 50);
  attr.m_visible = false;
  attr.m_mode = ON::object_mode::locked_object;
  attr.AddToGroup(4);
  attr.AddToGroup(1);
  attr.SetUserString(L"speed", L"12.5");
  attr.SetUserString(L"axis", L"z");
  CTestUserData* saved = NewTestUserData(KindNumber(1), 1, 77);
  saved->m_text = L"payload";
  // One entry away from the identity, so a reader that left the transform at its default would be
  // noticed.
  saved->m_userdata_xform[0][3] = 5.0;
  attr.AttachUserData(saved);
  CTestUserData* notSaved = NewTestUserData(KindNumber(2), 1, 88);
  // Stays on attr in memory but is left out of the archive, which is why one item is expected
  // back, not two.
  notSaved->m_archive = false;
  attr.AttachUserData(notSaved);

  const auto bytes = WriteObjects({&attr});
  ON_Read3dmBufferArchive r(bytes.size(), bytes.data(), false, 0, 0);
  ON_Object* read = nullptr;
  ASSERT_EQ(r.ReadObject(&read), 1);
  // Takes ownership at once, so the object is freed even when one of the ASSERT checks below
  // leaves the test early.
  std::unique_ptr<ON_Object> owned(read);
  const auto* back = ON_3dmObjectAttributes::Cast(read);
  ASSERT_NE(back, nullptr);
  // The object was the sole record, so its reader must stop exactly at the end of the buffer.
  EXPECT_EQ(r.CurrentPosition(), bytes.size());
  EXPECT_TRUE(SameUuid(back->m_uuid, kTestKind));
  EXPECT_EQ(back->m_name, attr.m_name);
  EXPECT_EQ(back->m_layer_index, 3);
  EXPECT_EQ(back->m_color, attr.m_color);
  EXPECT_FALSE(back->m_visible);
  EXPECT_EQ(back->m_mode, ON::object_mode::locked_object);
  // Added as 4 and then 1, but kept and stored in sorted order.
  EXPECT_EQ(back->Groups(), (std::vector<int>{1, 4}));
  EXPECT_EQ(back->GetUserStrings(), attr.GetUserStrings());

  ASSERT_EQ(back->UserDataCount(), 1);
  const auto* ud = CTestUserData::Cast(back->FirstUserData());
  ASSERT_NE(ud, nullptr);
  EXPECT_EQ(ud->Owner(), back);
  EXPECT_TRUE(SameUuid(ud->m_userdata_uuid, KindNumber(1)));
  EXPECT_TRUE(SameUuid(ud->m_application_uuid, kTestApp));
  // Reading is not copying: the stored count comes back as it was and is not raised by one.
  EXPECT_EQ(ud->m_userdata_copycount, 1u);
  EXPECT_EQ(ud->m_userdata_xform[0][3], 5.0);
  EXPECT_EQ(ud->m_userdata_xform[1][1], 1.0);
  EXPECT_EQ(ud->m_value, 77);
  EXPECT_EQ(ud->m_text, L"payload");
}

TEST(ObjectArchive, UnknownClassIsSkippedAndTheNextObjectReads) {
  // Declared outside the block, so the bytes outlive the registration of the class that wrote
  // them.
  std::vector<unsigned char> bytes;
  {
    // Comes first in the block and is therefore destroyed last. The transient object and the one
    // read back still have their class id when they are destroyed.
    TransientClasses classes;
    CTransientObject plugInObject;
    plugInObject.SetUserString(L"k", L"v");
    plugInObject.AttachUserData(NewTestUserData(KindNumber(1), 1, 5));
    ON_3dmObjectAttributes attr;
    attr.m_name = L"after";
    bytes = WriteObjects({&plugInObject, &attr});

    // While the class is known, it reads.
    ON_Read3dmBufferArchive r(bytes.size(), bytes.data(), false, 0, 0);
    ON_Object* read = nullptr;
    ASSERT_EQ(r.ReadObject(&read), 1);
    std::unique_ptr<ON_Object> owned(read);
    EXPECT_EQ(read->ClassId(), TransientObjectId().get());
    EXPECT_EQ(read->UserDataCount(), 1);
  }
  ON_Read3dmBufferArchive r(bytes.size(), bytes.data(), false, 0, 0);
  ON_Object dummy;
  ON_Object* read = &dummy;  // must be reset
  // 3 reports a class that is not registered. The whole record is passed over, including its user
  // string and its user data of a known class.
  EXPECT_EQ(r.ReadObject(&read), 3);
  EXPECT_EQ(read, nullptr);
  EXPECT_TRUE(r.IsOk());
  ASSERT_EQ(r.ReadObject(&read), 1);
  std::unique_ptr<ON_Object> owned(read);
  const auto* attr = ON_3dmObjectAttributes::Cast(read);
  ASSERT_NE(attr, nullptr);
  EXPECT_EQ(attr->m_name, L"after");
  // At the end of the data the result is 0 and the archive stays in good order. The attributes
  // read before remain in owned, so reusing read here loses nothing.
  EXPECT_EQ(r.ReadObject(&read), 0) << "nothing left";
  EXPECT_TRUE(r.IsOk());
}

TEST(ObjectArchive, UnknownUserDataIsSkippedAndTheRestKept) {
  std::vector<unsigned char> bytes;
  {
    TransientClasses classes;
    ON_3dmObjectAttributes attr;
    // The unknown item is attached first, so the reader has to step over it to reach the known
    // item behind it.
    attr.AttachUserData(new CTransientUserData());
    attr.AttachUserData(NewTestUserData(KindNumber(1), 1, 42));
    attr.SetUserString(L"k", L"v");
    bytes = WriteObjects({&attr});
  }
  ON_Read3dmBufferArchive r(bytes.size(), bytes.data(), false, 0, 0);
  ON_3dmObjectAttributes attr;
  // The transient id is gone by now. An unknown item costs just itself: the object still counts as
  // read, with the other item and its user string.
  ASSERT_EQ(r.ReadObject(attr), 1);
  ASSERT_EQ(attr.UserDataCount(), 1);
  EXPECT_EQ(CTestUserData::Cast(attr.FirstUserData())->m_value, 42);
  ON_wString value;
  EXPECT_TRUE(attr.GetUserString(L"k", value));
  EXPECT_EQ(r.CurrentPosition(), bytes.size());
}

TEST(ObjectArchive, ReadingIntoAnExistingObjectChecksTheStoredClass) {
  ON_3dmObjectAttributes attr;
  attr.m_name = L"stored";
  ON_Object plain;
  plain.SetUserString(L"p", L"1");
  // Three records for three targets: attributes into a plain ON_Object, a plain ON_Object into
  // attributes, and attributes into attributes.
  const auto bytes = WriteObjects({&attr, &plain, &attr});
  ON_Read3dmBufferArchive r(bytes.size(), bytes.data(), false, 0, 0);

  ON_Object base;  // a base of the stored class
  // A target whose class is a base of the stored class is accepted.
  EXPECT_EQ(r.ReadObject(base), 1);
  ON_3dmObjectAttributes wrong;  // stored ON_Object is not an attributes record
  // The other direction is refused before anything reaches the target, so the stored string p does
  // not appear on it.
  EXPECT_EQ(r.ReadObject(wrong), 0);
  EXPECT_EQ(wrong.UserStringCount(), 0);
  EXPECT_TRUE(r.IsOk()) << "the refused object is skipped";
  ON_3dmObjectAttributes same;
  same.AttachUserData(NewTestUserData(KindNumber(1), 1, 1));
  // Gets the third record, which shows that the second was passed over whole.
  EXPECT_EQ(r.ReadObject(same), 1);
  EXPECT_EQ(same.m_name, L"stored");
  EXPECT_EQ(same.UserDataCount(), 1) << "data already on the object stays when none is stored";
}

TEST(ObjectArchive, StoredUserDataReplacesTheSameKindOnTheTarget) {
  ON_3dmObjectAttributes attr;
  attr.AttachUserData(NewTestUserData(KindNumber(1), 1, 5));
  const auto bytes = WriteObjects({&attr});
  ON_Read3dmBufferArchive r(bytes.size(), bytes.data(), false, 0, 0);
  ON_3dmObjectAttributes target;
  // Same kind as the stored item but with the value 6. The stored 5 must win and the count must
  // stay at one, since an object holds one item per kind.
  target.AttachUserData(NewTestUserData(KindNumber(1), 1, 6));
  ASSERT_EQ(r.ReadObject(target), 1);
  ASSERT_EQ(target.UserDataCount(), 1);
  EXPECT_EQ(CTestUserData::Cast(target.FirstUserData())->m_value, 5);
}

// ---- counted records: a stored count that does not match its records ----

namespace {

// An object's class chunk as the archive writes it (of the minor version
// given), with the data chunk (and bytes after the object's data, when
// asked) and the item chunks (user strings, user data) each writer puts in.
void WriteClassChunk(ON_BinaryArchive& a, const ON_Object& object,
                     const std::function<void(ON_BinaryArchive&)>& writeItems, int minor = 0,
                     bool bytesAfterData = false) {
  // The outer chunk holds, in this order, the class uuid, the object's data, the items and an end
  // marker. Each Begin needs its End, and the outer chunk is closed last so that its length covers
  // the others.
  a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS, 1, minor);
  a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_UUID, 0);
  a.WriteUuid(object.ClassId()->Uuid());
  a.EndWrite3dmChunk();
  a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_DATA, 0);
  object.Write(a);
  // Goes inside the data chunk, after what object.Write stored, so the object's own Read leaves
  // four bytes over.
  if (bytesAfterData) a.WriteInt((ON__INT32)7);
  a.EndWrite3dmChunk();
  writeItems(a);
  // An empty chunk that marks the end of the items.
  a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_END, 0);
  a.EndWrite3dmChunk();
  a.EndWrite3dmChunk();
}

}  // namespace

// Records past a count that is too low would be skipped with the rest of
// their chunk and dropped by the next write; a count that is too high runs
// past them. Both are refused, in every counted list an object stores.
TEST(ObjectArchive, ACountBelowOrAboveItsRecordsIsRefused) {
  // write puts the records down with a count that is off by countDelta; read tells whether they
  // were accepted.
  struct Row {
    const char* what;
    std::function<void(ON_BinaryArchive&, int countDelta)> write;
    std::function<bool(ON_BinaryArchive&)> read;
  };
  const Row rows[] = {
      {"a history record's values",
       [](ON_BinaryArchive& a, int delta) {
         a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0);
         a.WriteUuid(kTestKind);  // the record
         a.WriteUuid(kTestApp);   // the command
         a.WriteInt((ON__INT32)1);
         a.WriteBool(false);
         a.WriteArray(std::vector<ON_UUID>{KindNumber(1)});  // antecedents
         a.WriteArray(std::vector<ON_UUID>{KindNumber(2)});  // descendants
         // Two values follow whatever this says: with delta -1 the count is 1 and with +1 it is 3.
         // Each value is a key, a type number and an integer.
         a.WriteInt((ON__INT32)(2 + delta));
         for (ON__INT32 key : {1, 2}) {
           a.WriteInt(key);
           a.WriteInt((ON__INT32)2);  // an integer
           a.WriteInt(key * 10);
         }
         a.EndWrite3dmChunk();
       },
       [](ON_BinaryArchive& a) { return ON_HistoryRecord().Read(a); }},
      {"a brep's faces",
       [](ON_BinaryArchive& a, int delta) {
         const std::unique_ptr<ON_Brep> box(
             ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1))));
         a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0);
         // A box has six faces, so the stored count is 5, 6 or 7 while six surfaces follow.
         a.WriteInt((ON__INT32)box->m_F.size() + delta);
         for (const ON_NurbsSurface& face : box->m_F) face.Write(a);
         a.EndWrite3dmChunk();
       },
       [](ON_BinaryArchive& a) { return ON_Brep().Read(a); }},
      {"an object's user strings",
       [](ON_BinaryArchive& a, int delta) {
         // The temporary point lives until the end of this call, long enough for WriteClassChunk
         // to use it by reference.
         WriteClassChunk(a, ON_Point(1, 2, 3), [delta](ON_BinaryArchive& a) {
           a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_USERSTRINGS, 1, 0);
           a.WriteInt((ON__INT32)(2 + delta));
           // Keys and values alternate, so four texts make the two pairs that the count speaks of.
           for (const wchar_t* text : {L"k1", L"v1", L"k2", L"v2"}) a.WriteString(ON_wString(text));
           a.EndWrite3dmChunk();
         });
       },
       [](ON_BinaryArchive& a) {
         ON_Object* read = nullptr;
         const int rc = a.ReadObject(&read);
         std::unique_ptr<ON_Object> owned(read);
         // The result code is checked first, so owned is not used after a failed read.
         return rc == 1 && owned->UserStringCount() == 2;
       }},
  };
  for (const Row& row : rows) {
    // Delta 0 is the control case: it proves that the layout written by hand is valid, so a
    // refusal at -1 or 1 can be put down to the count.
    for (const int delta : {0, -1, 1}) {
      ON_Write3dmBufferArchive out(0, 0, 0, 0);
      row.write(out, delta);
      ASSERT_TRUE(out.IsOk()) << row.what;
      ON_Read3dmBufferArchive in(out.SizeOfArchive(), out.Buffer(), false, 0, 0);
      EXPECT_EQ(row.read(in), delta == 0) << row.what << ", count off by " << delta;
    }
  }
}

// What an item of user data leaves unread is refused in a chunk of a minor
// version the archive writes; a later minor version may hold more.
TEST(ObjectArchive, UserDataItemsAreReadWholeUpToTheMinorVersionsWritten) {
  for (const int minor : {0, 1}) {
    for (const bool after : {false, true}) {
      ON_Write3dmBufferArchive out(0, 0, 0, 0);
      WriteClassChunk(out, ON_Point(1, 2, 3), [&](ON_BinaryArchive& a) {
        // Needed just for its class uuid. The fields of the item are written by hand below, so
        // that bytes can be added behind them.
        const CTestUserData data;
        a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_USERDATA, 1, minor);
        // The item's header is the class, the kind, the application, the copy count and the
        // sixteen doubles of the transform. The integer and the text after it are what
        // CTestUserData::Read takes.
        a.WriteUuid(data.ClassId()->Uuid());
        a.WriteUuid(kTestKind);
        a.WriteUuid(kTestApp);
        a.WriteInt((ON__UINT32)1);
        a.WriteDouble(16, &ON_Xform::IdentityTransformation.m_xform[0][0]);
        a.WriteInt((ON__INT32)5);
        a.WriteString(ON_wString(L"five"));
        // Four bytes that CTestUserData::Read does not ask for.
        if (after) a.WriteInt((ON__INT32)6);
        a.EndWrite3dmChunk();
      });
      ON_Read3dmBufferArchive in(out.SizeOfArchive(), out.Buffer(), false, 0, 0);
      ON_Object* read = nullptr;
      const int rc = in.ReadObject(&read);
      std::unique_ptr<ON_Object> owned(read);
      // One of the four cases fails: minor version 0 with bytes left over. With minor version 1
      // the same bytes are accepted and skipped.
      EXPECT_EQ(rc == 1, !after || minor > 0) << "minor " << minor << ", bytes after: " << after;
      if (rc == 1) {
        EXPECT_EQ(owned->UserDataCount(), 1) << "minor " << minor;
      }
    }
  }
}

// Strings the object could not hold as stored: read, they would be written
// back fewer.
TEST(ObjectArchive, AUserStringKeyTwiceOrAnEmptyKeyOrValueIsRefused) {
  struct Row {
    const char* what;
    // A flat list in which each key is followed by its value, so its length must be even.
    std::vector<const wchar_t*> pairs;
    bool accepted;
  };
  const Row rows[] = {
      {"two keys", {L"k1", L"v1", L"k2", L"v2"}, true},
      {"a key twice", {L"k1", L"v1", L"k1", L"v2"}, false},
      {"an empty key", {L"", L"v1"}, false},
      {"an empty value", {L"k1", L""}, false},
  };
  for (const Row& row : rows) {
    ON_Write3dmBufferArchive out(0, 0, 0, 0);
    WriteClassChunk(out, ON_Point(1, 2, 3), [&row](ON_BinaryArchive& a) {
      a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_USERSTRINGS, 1, 0);
      // The count is right in every row, for example 4 / 2 = 2 pairs, so a refusal comes from the
      // keys and values themselves.
      a.WriteInt((ON__INT32)(row.pairs.size() / 2));
      for (const wchar_t* text : row.pairs) a.WriteString(ON_wString(text));
      a.EndWrite3dmChunk();
    });
    ON_Read3dmBufferArchive in(out.SizeOfArchive(), out.Buffer(), false, 0, 0);
    ON_Object* read = nullptr;
    const int rc = in.ReadObject(&read);
    std::unique_ptr<ON_Object> owned(read);
    EXPECT_EQ(rc == 1, row.accepted) << row.what;
  }
}

// Bytes after an object's data, or an item the archive does not know, can
// come only from a later minor version of the class chunk.
TEST(ObjectArchive, AClassChunkOfAKnownMinorVersionIsReadWhole) {
  // Takes the type code of the user strings plus 0x100 to get an item that the reader does not
  // know. It is a well-formed chunk, so it can be stepped over by its length.
  const auto unknownItem = [](ON_BinaryArchive& a) {
    a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_USERSTRINGS + 0x100u, 1, 0);
    a.WriteInt((ON__INT32)7);
    a.EndWrite3dmChunk();
  };
  const auto noItem = [](ON_BinaryArchive&) {};
  for (const int minor : {0, 1}) {
    for (const bool dataTail : {false, true}) {
      for (const bool unknown : {false, true}) {
        ON_Write3dmBufferArchive out(0, 0, 0, 0);
        // The two lambdas have different types, so one side is converted to std::function to give
        // the conditional a common type.
        WriteClassChunk(out, ON_Point(1, 2, 3), unknown ? std::function<void(ON_BinaryArchive&)>(unknownItem) : noItem,
                        minor, dataTail);
        // A marker behind the object, read back below to show where the reader stopped.
        out.WriteInt((ON__INT32)1234);
        ON_Read3dmBufferArchive in(out.SizeOfArchive(), out.Buffer(), false, 0, 0);
        ON_Object* read = nullptr;
        const int rc = in.ReadObject(&read);
        std::unique_ptr<ON_Object> owned(read);
        const bool whole = !dataTail && !unknown;
        // With minor version 0 one of the four combinations is read, the one without extra bytes
        // or an unknown item. With minor version 1 all four are.
        EXPECT_EQ(rc == 1, whole || minor > 0) << "minor " << minor << ", data tail " << dataTail << ", unknown item "
                                                << unknown;
        ON__INT32 after = 0;
        EXPECT_TRUE(in.ReadInt(&after) && after == 1234) << "the object's chunk is left either way";
      }
    }
  }
}
