/*
 * Keeps a command's inputs, outputs and keyed values, and carries them through one versioned
 * archive chunk. The setters store a tagged Value under an integer key, and the getters go through
 * Find, which insists on the same tag. Setting an object id also lists it as an antecedent, so the
 * values and the id lists are linked. Write and Read must agree field by field; Read builds a
 * separate record and hands its contents over once the whole chunk has passed.
 */
#include "on_history.h"

#include <algorithm>

#include "on_archive.h"

ON_OBJECT_IMPLEMENT(ON_HistoryRecord, ON_Object, "7d2c4e91-5b38-4f0a-a6c1-3e9f8d2b5a67");

namespace {

// Read refuses any other major version; the stored minor is passed to ReadChunkWhole.
constexpr int kHistoryMajorVersion = 1;
constexpr int kHistoryMinorVersion = 0;
// A stored id is 16 bytes; a stored value at least its key and kind.
constexpr ON__UINT64 kMinIdBytes = 16;
// Four bytes of key and four of kind. With 800 bytes left, a count above 100 is refused before the
// loop starts.
constexpr ON__UINT64 kMinValueBytes = 8;

// A nil or repeated id is dropped silently, and the search is linear in the list's length.
void AppendOnce(std::vector<ON_UUID>& ids, const ON_UUID& id) {
  if (!ON_UuidIsNil(id) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

bool WriteIds(ON_BinaryArchive& archive, const std::vector<ON_UUID>& ids) {
  bool ok = archive.WriteInt((ON__INT32)ids.size());
  for (const ON_UUID& id : ids) ok = ok && archive.WriteUuid(id);
  return ok;
}

// Ids read back must be what the writer can write: distinct and not nil.
bool ReadIds(ON_BinaryArchive& archive, std::vector<ON_UUID>& ids) {
  ON__INT32 count = 0;
  // Dividing the bytes left avoids overflow in a product: 40 bytes hold two ids, so a count of 3
  // fails here.
  if (!archive.ReadInt(&count) || count < 0 || (ON__UINT64)count > archive.BytesLeftInChunk() / kMinIdBytes) return false;
  ids.clear();
  for (ON__INT32 i = 0; i < count; ++i) {
    ON_UUID id;
    // A nil or repeated id fails the whole read instead of being skipped.
    if (!archive.ReadUuid(id) || ON_UuidIsNil(id) || std::find(ids.begin(), ids.end(), id) != ids.end()) return false;
    ids.push_back(id);
  }
  return true;
}

}  // namespace

// Read applies this to the finished temporary, so a stored record with either id nil is not
// loaded.
bool ON_HistoryRecord::IsValid() const {
  return !ON_UuidIsNil(m_record_id) && !ON_UuidIsNil(m_command_id);
}

// A key of another kind gives null, just like a missing key. The pointer refers into m_values, so
// use it before the map changes.
const ON_HistoryRecord::Value* ON_HistoryRecord::Find(int value_id, ValueType type) const {
  const auto it = m_values.find(value_id);
  return it != m_values.end() && it->second.type == type ? &it->second : nullptr;
}

bool ON_HistoryRecord::SetBoolValue(int value_id, bool b) {
  Value v;
  v.type = ValueType::boolean;
  // Booleans share the integer field; the type tag alone keeps GetIntValue from returning them.
  v.i = b ? 1 : 0;
  // Assigning the whole Value also clears fields left by an earlier kind under this key.
  m_values[value_id] = v;
  return true;
}

bool ON_HistoryRecord::SetIntValue(int value_id, int i) {
  Value v;
  v.type = ValueType::integer;
  v.i = i;
  m_values[value_id] = v;
  return true;
}

bool ON_HistoryRecord::SetDoubleValue(int value_id, double d) {
  // Refused before the map is touched, so the key keeps its old value. Read rejects such numbers
  // too.
  if (!ON_IsValid(d)) return false;
  Value v;
  v.type = ValueType::number;
  v.d[0] = d;
  m_values[value_id] = v;
  return true;
}

bool ON_HistoryRecord::SetPointValue(int value_id, const ON_3dPoint& p) {
  if (!p.IsValid()) return false;
  Value v;
  v.type = ValueType::point;
  v.d[0] = p.x;
  v.d[1] = p.y;
  v.d[2] = p.z;
  m_values[value_id] = v;
  return true;
}

bool ON_HistoryRecord::SetVectorValue(int value_id, const ON_3dVector& vec) {
  if (!vec.IsValid()) return false;
  Value v;
  v.type = ValueType::vector;
  v.d[0] = vec.x;
  v.d[1] = vec.y;
  v.d[2] = vec.z;
  m_values[value_id] = v;
  return true;
}

bool ON_HistoryRecord::SetUuidValue(int value_id, const ON_UUID& id) {
  // Read refuses a nil id value, so one must not get into the map.
  if (ON_UuidIsNil(id)) return false;
  Value v;
  v.type = ValueType::uuid;
  v.u = id;
  m_values[value_id] = v;
  // The same object may sit under several keys and is still listed once.
  AddAntecedent(id);
  return true;
}

bool ON_HistoryRecord::GetBoolValue(int value_id, bool* b) const {
  const Value* v = Find(value_id, ValueType::boolean);
  // On failure the caller's variable keeps its value.
  if (!v || !b) return false;
  *b = v->i != 0;
  return true;
}

bool ON_HistoryRecord::GetIntValue(int value_id, int* i) const {
  const Value* v = Find(value_id, ValueType::integer);
  if (!v || !i) return false;
  *i = v->i;
  return true;
}

bool ON_HistoryRecord::GetDoubleValue(int value_id, double* d) const {
  const Value* v = Find(value_id, ValueType::number);
  if (!v || !d) return false;
  *d = v->d[0];
  return true;
}

bool ON_HistoryRecord::GetPointValue(int value_id, ON_3dPoint& p) const {
  const Value* v = Find(value_id, ValueType::point);
  if (!v) return false;
  p = ON_3dPoint(v->d[0], v->d[1], v->d[2]);
  return true;
}

bool ON_HistoryRecord::GetVectorValue(int value_id, ON_3dVector& vec) const {
  const Value* v = Find(value_id, ValueType::vector);
  if (!v) return false;
  vec = ON_3dVector(v->d[0], v->d[1], v->d[2]);
  return true;
}

bool ON_HistoryRecord::GetUuidValue(int value_id, ON_UUID* id) const {
  const Value* v = Find(value_id, ValueType::uuid);
  if (!v || !id) return false;
  *id = v->u;
  return true;
}

bool ON_HistoryRecord::IsAntecedent(const ON_UUID& id) const {
  return std::find(m_antecedents.begin(), m_antecedents.end(), id) != m_antecedents.end();
}

bool ON_HistoryRecord::IsDescendant(const ON_UUID& id) const {
  return std::find(m_descendants.begin(), m_descendants.end(), id) != m_descendants.end();
}

void ON_HistoryRecord::AddAntecedent(const ON_UUID& id) { AppendOnce(m_antecedents, id); }
void ON_HistoryRecord::AddDescendant(const ON_UUID& id) { AppendOnce(m_descendants, id); }

bool ON_HistoryRecord::Write(ON_BinaryArchive& archive) const {
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, kHistoryMajorVersion, kHistoryMinorVersion)) return false;
  // This order is the stored layout, and Read must follow it; the first failure skips the
  // remaining writes.
  bool ok = archive.WriteUuid(m_record_id) && archive.WriteUuid(m_command_id) && archive.WriteInt((ON__INT32)m_version) &&
            archive.WriteBool(m_bCopyOnReplaceObject) && WriteIds(archive, m_antecedents) &&
            WriteIds(archive, m_descendants) && archive.WriteInt((ON__INT32)m_values.size());
  // The map iterates by ascending key, so the order in which values were set does not affect the
  // output.
  for (const auto& [key, v] : m_values) {
    if (!ok) break;
    // The enum's numbers are stored as they are, so renumbering ValueType would change the meaning
    // of existing records.
    ok = archive.WriteInt((ON__INT32)key) && archive.WriteInt((ON__INT32)v.type);
    switch (v.type) {
      case ValueType::boolean:
      case ValueType::integer:
        ok = ok && archive.WriteInt((ON__INT32)v.i);
        break;
      case ValueType::number:
        ok = ok && archive.WriteDouble(v.d[0]);
        break;
      case ValueType::point:
      case ValueType::vector:
        ok = ok && archive.WriteDouble(3, v.d);
        break;
      case ValueType::uuid:
        ok = ok && archive.WriteUuid(v.u);
        break;
    }
  }
  // The chunk is closed even after a failed write, to pair with the begin call.
  if (!archive.EndWrite3dmChunk()) ok = false;
  return ok;
}

bool ON_HistoryRecord::Read(ON_BinaryArchive& archive) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  ON_HistoryRecord read;
  ON__INT32 version = 0, count = 0;
  // The major version is tested first, so fields of an unknown layout are not parsed.
  bool ok = major == kHistoryMajorVersion && archive.ReadUuid(read.m_record_id) && archive.ReadUuid(read.m_command_id) &&
            archive.ReadInt(&version) && archive.ReadBool(&read.m_bCopyOnReplaceObject) &&
            ReadIds(archive, read.m_antecedents) && ReadIds(archive, read.m_descendants) && archive.ReadInt(&count) &&
            count >= 0 && (ON__UINT64)count <= archive.BytesLeftInChunk() / kMinValueBytes;
  read.m_version = version;
  for (ON__INT32 k = 0; ok && k < count; ++k) {
    ON__INT32 key = 0, type = 0;
    // A repeated key fails the read; otherwise the later value would silently replace the earlier
    // one.
    ok = archive.ReadInt(&key) && archive.ReadInt(&type) && read.m_values.count(key) == 0;
    if (!ok) break;
    Value v;
    // ValueType has int as its fixed underlying type, so any stored number can be cast; unknown
    // ones reach the default case and fail.
    v.type = (ValueType)type;
    switch (v.type) {
      case ValueType::boolean:
        ok = archive.ReadInt(&v.i) && (v.i == 0 || v.i == 1);
        break;
      case ValueType::integer:
        ok = archive.ReadInt(&v.i);
        break;
      case ValueType::number:
        ok = archive.ReadDouble(&v.d[0]) && ON_IsValid(v.d[0]);
        break;
      case ValueType::point:
      case ValueType::vector:
        ok = archive.ReadDouble(3, v.d) && ON_IsValid(v.d[0]) && ON_IsValid(v.d[1]) && ON_IsValid(v.d[2]);
        break;
      case ValueType::uuid:
        ok = archive.ReadUuid(v.u) && !ON_UuidIsNil(v.u);
        break;
      default:
        ok = false;
    }
    if (ok) read.m_values[key] = v;
  }
  ok = ok && archive.ReadChunkWhole(minor, kHistoryMinorVersion);
  if (!archive.EndRead3dmChunk()) ok = false;
  if (!ok || !read.IsValid()) return false;
  // Nothing can fail from here on, so the members change together or not at all.
  m_record_id = read.m_record_id;
  m_command_id = read.m_command_id;
  m_version = read.m_version;
  m_bCopyOnReplaceObject = read.m_bCopyOnReplaceObject;
  m_antecedents = std::move(read.m_antecedents);
  m_descendants = std::move(read.m_descendants);
  m_values = std::move(read.m_values);
  return true;
}
