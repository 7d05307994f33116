// Class ids, the object base with its user data and user strings, object
// attributes and the geometry base.
#include "on_object.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "on_archive.h"
#include "on_mesh.h"
#include "on_xform.h"

// ---- class id registry ----

namespace {

// Registration runs during static initialization: nothing here may call into
// another translation unit whose statics might not be ready yet.
struct UuidBytesLess {
  // Compares raw bytes, so on a little-endian machine the order is not the order of the printed
  // ids. The map needs no more than a consistent order.
  bool operator()(const ON_UUID& a, const ON_UUID& b) const { return std::memcmp(&a, &b, sizeof(ON_UUID)) < 0; }
};

// The mutex guards all three maps. The pointers are not owned: each id enters itself in its
// constructor and takes itself out in its destructor.
struct ClassRegistry {
  std::mutex mutex;
  std::map<std::string, const ON_ClassId*> by_name;
  std::map<ON_UUID, const ON_ClassId*, UuidBytesLess> by_uuid;
  // Each class's base as its name resolves now, filled by IsDerivedFrom and
  // emptied whenever a class comes or goes: a cast walks the bases without
  // looking a name up at every step.
  std::unordered_map<const ON_ClassId*, const ON_ClassId*> base_of;
};

// Function-local so that it exists before the first class id registers, from
// whichever library's static initialization comes first, and outlives them all.
ClassRegistry& Registry() {
  static ClassRegistry registry;
  return registry;
}

// Gives -1 for a character that is no hex digit, the terminating zero included, which is how
// ParseClassUuid notices a text that ends early.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 32 hex digits, with an optional opening brace and optional dashes at the 8-4-4-4-12
// places. Reading stops at the 16th byte, so a closing brace is not looked at. Null or malformed
// text gives the nil id, which the constructor then leaves out of the uuid index.
ON_UUID ParseClassUuid(const char* text) {
  ON_UUID id = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  if (!text) return id;
  if (*text == '{') ++text;
  unsigned char bytes[16];
  int byteCount = 0;
  // A byte takes two characters, so i moves once in the body and once in the loop header. For
  // "5d613541-023c" the bytes start at 0, 2, 4 and 6, the dash at 8 is skipped, and the next byte
  // starts at 9.
  for (int i = 0; byteCount < 16; ++i) {
    if (text[i] == '-' && (i == 8 || i == 13 || i == 18 || i == 23)) continue;
    const int hi = HexValue(text[i]);
    // The second digit is read after the first proved valid, so the scan does not step past the
    // end of a short text.
    const int lo = hi < 0 ? -1 : HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return ON_UUID{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    bytes[byteCount++] = (unsigned char)(hi * 16 + lo);
    ++i;
  }
  // The bytes are put together by shifts, most significant first, so the value does not depend on
  // the machine's byte order: 5d 61 35 41 becomes 0x5d613541.
  id.Data1 = ((ON__UINT32)bytes[0] << 24) | ((ON__UINT32)bytes[1] << 16) | ((ON__UINT32)bytes[2] << 8) | bytes[3];
  id.Data2 = (ON__UINT16)((bytes[4] << 8) | bytes[5]);
  id.Data3 = (ON__UINT16)((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) id.Data4[i] = bytes[8 + i];
  return id;
}

bool IsNilUuid(const ON_UUID& id) {
  static const unsigned char zeros[sizeof(ON_UUID)] = {};
  return std::memcmp(&id, zeros, sizeof(ON_UUID)) == 0;
}

}  // namespace

// The name pointers are kept as given, not copied, so the strings must outlive the id, as literals
// do. The uuid is parsed before the lock is taken; registration then happens under it.
ON_ClassId::ON_ClassId(const char* class_name, const char* base_class_name, CreateFunc create, const char* uuid_text)
    : m_class_name(class_name ? class_name : ""),
      m_base_class_name(base_class_name ? base_class_name : ""),
      m_create(create),
      m_uuid(ParseClassUuid(uuid_text)) {
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The first registration of a name or id wins; a later duplicate is not
  // reachable by lookup and unregisters nothing when it goes away.
  if (*m_class_name) r.by_name.emplace(m_class_name, this);
  // Ids without a uuid are left out; otherwise they would all compete for the one nil key.
  if (!IsNilUuid(m_uuid)) r.by_uuid.emplace(m_uuid, this);
  // A base may register after the class derived from it, so a base cached as null, or under an
  // older registration, may resolve differently now.
  r.base_of.clear();
}

// An entry is erased only if it points to this id, so the end of a duplicate leaves the first
// registration in place.
ON_ClassId::~ON_ClassId() {
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto n = r.by_name.find(m_class_name);
  if (n != r.by_name.end() && n->second == this) r.by_name.erase(n);
  auto u = r.by_uuid.find(m_uuid);
  if (u != r.by_uuid.end() && u->second == this) r.by_uuid.erase(u);
  r.base_of.clear();
}

// Takes the registry mutex, which is not recursive, so it must not be called by code that already
// holds it.
const ON_ClassId* ON_ClassId::ClassId(const char* class_name) {
  if (!class_name || !*class_name) return nullptr;
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.by_name.find(class_name);
  return it == r.by_name.end() ? nullptr : it->second;
}

const ON_ClassId* ON_ClassId::ClassId(const ON_UUID& uuid) {
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.by_uuid.find(uuid);
  return it == r.by_uuid.end() ? nullptr : it->second;
}

// Resolved by name at each call. Null for a root class, whose base name is empty, and for a base
// that is not registered.
const ON_ClassId* ON_ClassId::BaseClass() const { return ClassId(m_base_class_name); }

// Walks from this class through its bases until it meets the parent or runs out. A class counts as
// derived from itself, and that case is answered without taking the lock.
bool ON_ClassId::IsDerivedFrom(const ON_ClassId* potential_parent) const {
  if (!potential_parent) return false;
  if (this == potential_parent) return true;
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The depth bound guards against a cycle of misdeclared base names.
  const ON_ClassId* c = this;
  for (int depth = 0; c && depth < 256; ++depth) {
    if (c == potential_parent) return true;
    auto known = r.base_of.find(c);
    if (known == r.base_of.end()) {
      // The name is looked up in the map directly because ClassId() would lock the mutex a second
      // time. A missing base is cached as null too, so the next walk ends here without a lookup.
      const char* name = c->m_base_class_name;
      const auto it = (name && *name) ? r.by_name.find(name) : r.by_name.end();
      known = r.base_of.emplace(c, it == r.by_name.end() ? nullptr : it->second).first;
    }
    c = known->second;
  }
  return false;
}

// ---- ON_Object ----

static ON_Object* Create_ON_Object() { return new ON_Object(); }
const ON_ClassId ON_Object::m_ON_Object_class_rtti("ON_Object", nullptr, Create_ON_Object,
                                                   "5d613541-023c-4bdf-ad56-0a64208833c4");

// The list of user data starts empty and is filled with duplicates, since each item has a single
// owner. User strings are copied directly.
ON_Object::ON_Object(const ON_Object& src) : m_user_strings(src.m_user_strings) { CopyUserData(src); }

ON_Object& ON_Object::operator=(const ON_Object& src) {
  // Copies of geometry mostly carry neither user data nor user strings; then
  // there is nothing to purge or copy.
  if (m_userdata.empty() && src.m_userdata.empty() && m_user_strings.IsEmpty() && src.m_user_strings.IsEmpty())
    return *this;
  // Without this test a self-assignment would purge the very data it is about to copy. The purge
  // must also come before CopyUserData, which skips ids that are already attached.
  if (this != &src) {
    PurgeUserData();
    m_user_strings = src.m_user_strings;
    CopyUserData(src);
  }
  return *this;
}

ON_Object::~ON_Object() { PurgeUserData(); }

const ON_ClassId* ON_Object::ClassId() const { return &m_ON_Object_class_rtti; }

ON_Object* ON_Object::DuplicateObject() const { return new ON_Object(*this); }

// ClassId() is virtual, so the test uses the object's actual class. A null pClassId gives false.
bool ON_Object::IsKindOf(const ON_ClassId* pClassId) const {
  const ON_ClassId* id = ClassId();
  return id && id->IsDerivedFrom(pClassId);
}

// An object without data of its own writes and reads nothing.
bool ON_Object::Write(ON_BinaryArchive&) const { return true; }
bool ON_Object::Read(ON_BinaryArchive&) { return true; }

// Takes ownership on success. On false the caller still owns the item: it is null, already has an
// owner, is this object itself, has a nil id, or has an id that is already attached here.
bool ON_Object::AttachUserData(ON_UserData* pUserData) {
  if (!pUserData || pUserData->m_owner || pUserData == this) return false;
  if (IsNilUuid(pUserData->m_userdata_uuid)) return false;
  if (GetUserData(pUserData->m_userdata_uuid)) return false;
  pUserData->m_owner = this;
  m_userdata.emplace_back(pUserData);
  return true;
}

// Hands ownership back to the caller. Returns false, changing nothing, when the item is not
// attached to this object.
bool ON_Object::DetachUserData(ON_UserData* pUserData) {
  if (!pUserData) return false;
  for (auto it = m_userdata.begin(); it != m_userdata.end(); ++it) {
    if (it->get() == pUserData) {
      // Released before the erase, which would otherwise delete the item the caller is about to
      // receive.
      it->release();
      m_userdata.erase(it);
      pUserData->m_owner = nullptr;
      return true;
    }
  }
  return false;
}

ON_UserData* ON_Object::GetUserData(const ON_UUID& userdata_uuid) const {
  for (const auto& ud : m_userdata)
    if (ud->m_userdata_uuid == userdata_uuid) return ud.get();
  return nullptr;
}

ON_UserData* ON_Object::FirstUserData() const { return m_userdata.empty() ? nullptr : m_userdata.front().get(); }

ON_UserData* ON_Object::UserDataAt(int i) const {
  return (i >= 0 && i < (int)m_userdata.size()) ? m_userdata[(size_t)i].get() : nullptr;
}

void ON_Object::PurgeUserData() {
  // Moved out first so that a user data destructor looking at its owner sees a consistent list.
  std::vector<std::unique_ptr<ON_UserData>> items;
  items.swap(m_userdata);
  for (auto& ud : items) ud->m_owner = nullptr;
  items.clear();
}

// Adds duplicates to what is already attached: an item whose id is present here is kept, and a
// source item with copy count 0 is not copied.
void ON_Object::CopyUserData(const ON_Object& source) {
  if (&source == this) return;
  for (const auto& ud : source.m_userdata) {
    if (ud->m_userdata_copycount == 0 || GetUserData(ud->m_userdata_uuid)) continue;
    ON_Object* dup = ud->DuplicateObject();
    ON_UserData* copy = ON_UserData::Cast(dup);
    if (!copy) {
      // The duplicate is either null, where delete does nothing, or an object that is not user
      // data and cannot be attached.
      delete dup;
      continue;
    }
    // AttachUserData refuses an item that has an owner, so the duplicate must start without one.
    copy->m_owner = nullptr;
    // The count grows with each generation: a source at 1 gives a copy at 2, and a copy of that
    // one gets 3.
    copy->m_userdata_copycount = ud->m_userdata_copycount + 1;
    if (!AttachUserData(copy)) delete copy;
  }
}

// Results of the individual transforms are ignored, so one item that fails does not keep the rest
// from being transformed.
void ON_Object::TransformUserData(const ON_Xform& xform) {
  for (auto& ud : m_userdata) ud->Transform(xform);
}

// A null value is passed on as an empty one. A null or empty key is refused.
bool ON_Object::SetUserString(const wchar_t* key, const wchar_t* value) {
  if (!key || !*key) return false;
  return m_user_strings.Set(key, value ? std::wstring_view(value) : std::wstring_view());
}

// The value is emptied first, so it is empty after a miss and never keeps an earlier result.
bool ON_Object::GetUserString(const wchar_t* key, ON_wString& value) const {
  value.Empty();
  std::wstring_view found;
  if (!key || !m_user_strings.Find(key, found)) return false;
  // Assigned in place: a caller reading several keys into one string
  // allocates once.
  value.Append(found.data(), static_cast<int>(found.size()));
  return true;
}

std::vector<std::pair<ON_wString, ON_wString>> ON_Object::GetUserStrings() const {
  std::vector<std::pair<ON_wString, ON_wString>> out;
  const int count = m_user_strings.Count();
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::wstring_view key = m_user_strings.KeyAt(i), value = m_user_strings.ValueAt(i);
    out.emplace_back(ON_wString(key.data(), static_cast<int>(key.size())),
                     ON_wString(value.data(), static_cast<int>(value.size())));
  }
  return out;
}

// ---- ON_UserData ----

ON_OBJECT_IMPLEMENT(ON_UserData, ON_Object, "6419cb73-b184-4cc9-97ed-5d120da8da2a")

static void SetIdentity(double m[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = (i == j) ? 1.0 : 0.0;
}

ON_UserData::ON_UserData() { SetIdentity(m_userdata_xform); }

// The owner is not copied: the new item belongs to no object until it is attached.
ON_UserData::ON_UserData(const ON_UserData& src)
    : ON_Object(src),
      m_userdata_uuid(src.m_userdata_uuid),
      m_application_uuid(src.m_application_uuid),
      m_userdata_copycount(src.m_userdata_copycount) {
  std::memcpy(m_userdata_xform, src.m_userdata_xform, sizeof(m_userdata_xform));
}

// The owner stays: assignment changes the data, not where it hangs.
ON_UserData& ON_UserData::operator=(const ON_UserData& src) {
  if (this != &src) {
    ON_Object::operator=(src);
    m_userdata_uuid = src.m_userdata_uuid;
    m_application_uuid = src.m_application_uuid;
    m_userdata_copycount = src.m_userdata_copycount;
    std::memcpy(m_userdata_xform, src.m_userdata_xform, sizeof(m_userdata_xform));
  }
  return *this;
}

// Multiplies the new map on the left, so the matrix accumulates every map in the order applied.
// After a translation by 1 in x and then a scale by 2, entry [0][3] is 2 * 1 = 2; the other order
// would leave 1.
bool ON_UserData::Transform(const ON_Xform& xform) {
  // A separate product is needed because each entry uses a whole column of the old matrix.
  double product[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += xform.m_xform[i][k] * m_userdata_xform[k][j];
      product[i][j] = s;
    }
  std::memcpy(m_userdata_xform, product, sizeof(product));
  return true;
}

bool ON_UserData::GetDescription(ON_wString& description) {
  description.Empty();
  return true;
}

// ---- ON_3dmObjectAttributes ----

ON_OBJECT_IMPLEMENT(ON_3dmObjectAttributes, ON_Object, "dc5efcae-bd9f-427d-9151-17bd9a88b36c")

namespace {
constexpr int kAttributesMajorVersion = 1;
constexpr int kAttributesMinorVersion = 0;
}  // namespace

// The order of the fields is the stored format and must match the order in Read.
bool ON_3dmObjectAttributes::Write(ON_BinaryArchive& archive) const {
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, kAttributesMajorVersion, kAttributesMinorVersion)) return false;
  bool ok = archive.WriteUuid(m_uuid) && archive.WriteString(m_name) && archive.WriteInt((ON__INT32)m_layer_index) &&
            archive.WriteColor(m_color) && archive.WriteBool(m_visible) && archive.WriteChar((ON__UINT8)m_mode) &&
            archive.WriteArray(m_group);
  // The chunk is closed even after a failed write, to pair with its begin, and a failed close
  // fails the whole write.
  if (!archive.EndWrite3dmChunk()) ok = false;
  return ok;
}

// Everything is read into locals and assigned after all checks pass, so a bad record leaves the
// attributes as they were.
bool ON_3dmObjectAttributes::Read(ON_BinaryArchive& archive) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  // A different major version skips the fields but still goes on to end the chunk below.
  bool ok = (major == kAttributesMajorVersion);
  ON_UUID uuid = ON_nil_uuid;
  ON_wString name;
  ON__INT32 layer = 0;
  ON_Color color;
  bool visible = true;
  ON__UINT8 mode = 0;
  std::vector<int> groups;
  if (ok)
    ok = archive.ReadUuid(uuid) && archive.ReadString(name) && archive.ReadInt(&layer) && archive.ReadColor(color) &&
         archive.ReadBool(&visible) && archive.ReadChar(&mode) && archive.ReadArray(groups);
  // The stored byte can be anything from 0 to 255, so its range is checked before the cast to the
  // enum.
  if (ok && mode > (ON__UINT8)ON::object_mode::locked_object) ok = false;
  // A repeated or negative group index would be dropped below, and the
  // object written back in fewer groups than were stored.
  if (ok) {
    // Sorting a copy brings repeats side by side: {3, 1, 3} becomes {1, 3, 3} and is rejected,
    // while {3, 1} passes and ends up in m_group as {1, 3}.
    std::vector<int> sorted = groups;
    std::sort(sorted.begin(), sorted.end());
    ok = (sorted.empty() || sorted.front() >= 0) && std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  }
  // Fields a later minor version added may follow, and ending the chunk skips
  // them; in a chunk of a known minor version, bytes left (groups past a
  // count that is too low) are damage.
  ok = ok && archive.ReadChunkWhole(minor, kAttributesMinorVersion);
  if (!archive.EndRead3dmChunk()) ok = false;
  if (!ok) return false;
  m_uuid = uuid;
  m_name = name;
  m_layer_index = layer;
  m_color = color;
  m_visible = visible;
  m_mode = (ON::object_mode)mode;
  // AddToGroup adds to what is there, so the old groups must go first.
  m_group.clear();
  for (int g : groups) AddToGroup(g);
  return true;
}

// Stores a new immutable copy and swaps the pointer, so whoever shares the previous parameters
// keeps them unchanged.
void ON_3dmObjectAttributes::SetCustomRenderMeshParameters(const ON_MeshParameters& mp) {
  m_custom_render_mesh = std::make_shared<const ON_MeshParameters>(mp);
}

// Keeps m_group sorted and free of repeats, which the searches below rely on. Adding 3 to {1, 4}
// finds the place of 4 and inserts before it; adding 4 changes nothing. Negative indices are
// ignored.
void ON_3dmObjectAttributes::AddToGroup(int group_index) {
  if (group_index < 0) return;
  auto it = std::lower_bound(m_group.begin(), m_group.end(), group_index);
  if (it == m_group.end() || *it != group_index) m_group.insert(it, group_index);
}

// The search gives the first entry not less than the index, so it must be compared before erasing.
// An index that is not present changes nothing.
void ON_3dmObjectAttributes::RemoveFromGroup(int group_index) {
  auto it = std::lower_bound(m_group.begin(), m_group.end(), group_index);
  if (it != m_group.end() && *it == group_index) m_group.erase(it);
}

bool ON_3dmObjectAttributes::IsInGroup(int group_index) const {
  return std::binary_search(m_group.begin(), m_group.end(), group_index);
}

// True as soon as one listed group matches; an empty or null list gives false.
bool ON_3dmObjectAttributes::IsInGroups(int group_count, const int* group_list) const {
  if (group_count <= 0 || !group_list) return false;
  for (int i = 0; i < group_count; ++i)
    if (IsInGroup(group_list[i])) return true;
  return false;
}

// ---- ON_Geometry ----

const ON_ClassId ON_Geometry::m_ON_Geometry_class_rtti("ON_Geometry", "ON_Object", nullptr,
                                                       "40ef0861-062e-4fc0-96b6-891b5f24ebdb");

const ON_ClassId* ON_Geometry::ClassId() const { return &m_ON_Geometry_class_rtti; }

// The class id walk is what makes the static_cast valid. Null, or an object of another class,
// gives null.
ON_Geometry* ON_Geometry::Cast(ON_Object* p) {
  return (p && p->IsKindOf(&m_ON_Geometry_class_rtti)) ? static_cast<ON_Geometry*>(p) : nullptr;
}

const ON_Geometry* ON_Geometry::Cast(const ON_Object* p) {
  return (p && p->IsKindOf(&m_ON_Geometry_class_rtti)) ? static_cast<const ON_Geometry*>(p) : nullptr;
}

// With a map, a duplicate is transformed and its box taken, so this object stays unchanged. The
// result tells whether the final box is valid, which can be true for a grown box even when this
// object added nothing to it.
bool ON_Geometry::GetTightBoundingBox(ON_BoundingBox& tight_bbox, bool bGrowBox, const ON_Xform* xform) const {
  ON_BoundingBox own;
  if (!xform) {
    own = BoundingBox();
  } else {
    std::unique_ptr<ON_Geometry> copy(DuplicateGeometry());
    if (copy && copy->Transform(*xform)) own = copy->BoundingBox();
  }
  // A given box that is invalid is replaced even when growing was asked for, and a valid one is
  // kept when this object has no box.
  if (bGrowBox && tight_bbox.IsValid()) {
    if (own.IsValid()) tight_bbox.Union(own);
  } else {
    tight_bbox = own;
  }
  return tight_bbox.IsValid();
}

// Built on the virtual GetBBox. A class whose GetBBox asks BoundingBox() must therefore override
// this one too, or the two would call each other without end.
ON_BoundingBox ON_Geometry::BoundingBox() const {
  ON_BoundingBox box;
  double boxmin[3] = {0, 0, 0}, boxmax[3] = {0, 0, 0};
  if (GetBBox(boxmin, boxmax, false)) {
    box.m_min = ON_3dPoint(boxmin);
    box.m_max = ON_3dPoint(boxmax);
  }
  return box;
}

// The base has no points of its own: a grown box stays as given.
bool ON_Geometry::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const {
  if (!bGrowBox || !boxmin || !boxmax) return false;
  return boxmin[0] <= boxmax[0] && boxmin[1] <= boxmax[1] && boxmin[2] <= boxmax[2];
}

// Shared helper that turns a box into the array form of GetBBox. The arrays are input as well when
// growing, so they are read before being written, and they stay untouched when the result is
// false.
bool ON_Geometry::GetBBoxFromBox(const ON_BoundingBox& own, double* boxmin, double* boxmax, bool bGrowBox) {
  if (!boxmin || !boxmax) return false;
  ON_BoundingBox box = own;
  if (bGrowBox) {
    const ON_BoundingBox given{ON_3dPoint(boxmin), ON_3dPoint(boxmax)};
    if (given.IsValid()) box.Union(given);
  }
  if (!box.IsValid()) return false;
  for (int i = 0; i < 3; ++i) {
    boxmin[i] = box.m_min[i];
    boxmax[i] = box.m_max[i];
  }
  return true;
}

// Moves just the attached user data. An override that changes its own points has to see to the
// user data as well, by calling this or TransformUserData.
bool ON_Geometry::Transform(const ON_Xform& xform) {
  TransformUserData(xform);
  return true;
}

// A zero move returns early, so neither the geometry nor the user data matrices are touched.
bool ON_Geometry::Translate(const ON_3dVector& delta) {
  if (delta.IsZero()) return true;
  return Transform(ON_Xform::TranslationTransformation(delta));
}

// The angle is compared exactly: a full turn is not skipped and goes through Transform with its
// rounding.
bool ON_Geometry::Rotate(double angle_radians, const ON_3dVector& axis, const ON_3dPoint& center) {
  if (angle_radians == 0.0) return true;
  return Transform(ON_Xform::RotationTransformation(angle_radians, axis, center));
}

// Scales about the world origin, so geometry away from it also changes its position: a point at x
// = 3 scaled by 2 lands at x = 6.
bool ON_Geometry::Scale(double scale_factor) {
  if (scale_factor == 1.0) return true;
  return Transform(ON_Xform::ScaleTransformation(ON_3dPoint::Origin, scale_factor));
}
