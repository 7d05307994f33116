/*
 * Implements the writing handles for archives, objects and properties, with the metadata, time
 * sampling and data type helpers they rely on. A handle holds shared pointers to the archive and
 * to the object or property it stands for, so copying one copies no file data. The handles check
 * parents, kinds, names and indices, then pass new properties and samples to ArchiveImpl. A
 * property is created under a valid compound and takes its samples in order; its time sampling
 * must be settled before the first of them. Creating something under an invalid parent throws,
 * while queries such as getName and getNumSamples return an empty or zero value.
 */
#include <cfloat>
#include <cmath>

#include "Alembic/Abc/All.h"
#include "ArchiveImpl.h"

namespace Alembic {
namespace Util {

// Bytes per element of a fixed-size type. The string types and values outside the enumeration fall
// to the default and give 0, so a caller must rule those out before using the result as a stride
// or divisor.
std::size_t PODNumBytes(PlainOldDataType pod) {
  switch (pod) {
    case kBooleanPOD: case kUint8POD: case kInt8POD: return 1;
    case kUint16POD: case kInt16POD: case kFloat16POD: return 2;
    case kUint32POD: case kInt32POD: case kFloat32POD: return 4;
    case kUint64POD: case kInt64POD: case kFloat64POD: return 8;
    default: return 0;
  }
}

const char* PODName(PlainOldDataType pod) {
  // Indexed by the enumeration value: the order must follow PlainOldDataType, and a new type needs
  // its name at the same position.
  static const char* const names[] = {"bool_t",  "uint8_t",  "int8_t",    "uint16_t",  "int16_t",
                                      "uint32_t", "int32_t", "uint64_t",  "int64_t",   "float16_t",
                                      "float32_t", "float64_t", "string", "wstring"};
  // An enumeration variable can hold a number that names no type, so both ends are tested before
  // the table is read.
  return pod >= 0 && pod < kNumPlainOldDataTypes ? names[pod] : "unknown";
}

uint64_t Dimensions::numPoints() const {
  // No dimensions at all count as no points, not as the empty product 1. Otherwise {2, 3} gives 6,
  // and a zero extent makes the whole product 0.
  if (m_dims.empty()) return 0;
  uint64_t n = 1;
  for (uint64_t d : m_dims) n *= d;
  return n;
}

bool operator==(const Digest& a, const Digest& b) {
  for (int i = 0; i < 16; ++i)
    if (a.d[i] != b.d[i]) return false;
  return true;
}

}  // namespace Util

namespace Abc {

using AbcCoreOgawa::detail::ArchiveImpl;
using AbcCoreOgawa::detail::CheckName;
using AbcCoreOgawa::detail::ObjectImpl;
using AbcCoreOgawa::detail::PropertyImpl;

namespace {

// Both characters are separators in the text that serialize builds, which has no escaping: a value
// "1;b=2" under the key "a" would read back as two pairs.
void CheckMetaDataText(const std::string& text) {
  if (text.find_first_of(";=") != std::string::npos)
    throw Exception("Metadata may not hold ';' or '=': " + text);
}

// Turns a handle's pointer into a reference, throwing when the handle is empty or its property is
// of another kind. The typed accessors go through it before they touch the property.
PropertyImpl& Checked(const std::shared_ptr<PropertyImpl>& p, PropertyImpl::Kind kind) {
  if (!p || p->kind != kind) throw Exception("Invalid property handle");
  return *p;
}

std::shared_ptr<PropertyImpl> AddProperty(PropertyImpl& parent, const std::string& name, PropertyImpl::Kind kind,
                                          const DataType& type, const MetaData& md, uint32_t ts, ArchiveImpl& archive) {
  return archive.AddProperty(parent, name, kind, type, md, ts);
}

void SetTimeSamplingOf(PropertyImpl& p, ArchiveImpl& archive, uint32_t index) {
  if (index >= archive.samplings.size()) throw Exception("Invalid time sampling index for property " + p.name);
  // There is one data reference per sample, so a non-empty list means samples were already taken
  // under the current sampling; changing it now would move them in time.
  if (!p.dataRefs.empty()) throw Exception("The time sampling of " + p.name + " is set after its first sample");
  p.timeSampling = index;
}

// Climbs the parent links from object until it meets candidate or passes the top object, whose
// parent is null.
bool IsAncestorOrSelf(const ObjectImpl* candidate, const ObjectImpl* object) {
  for (const ObjectImpl* o = object; o; o = o->parent)
    if (o == candidate) return true;
  return false;
}

}  // namespace

// ---- metadata ----

void MetaData::set(const std::string& key, const std::string& value) {
  // An empty key would be written as "=value". The checks run before the map is touched, so a
  // rejected call leaves the metadata unchanged.
  if (key.empty()) throw Exception("Metadata keys may not be empty");
  CheckMetaDataText(key);
  CheckMetaDataText(value);
  m_pairs[key] = value;
}

std::string MetaData::get(const std::string& key) const {
  auto found = m_pairs.find(key);
  return found == m_pairs.end() ? std::string() : found->second;
}

// The map iterates in key order, which gives the sorted output. With b=2, a=1 and an empty c, the
// result is "a=1;b=2".
std::string MetaData::serialize() const {
  std::string out;
  for (const auto& [key, value] : m_pairs) {
    if (value.empty()) continue;
    // Testing the output rather than the position keeps a skipped first pair from leaving a
    // leading ';'.
    if (!out.empty()) out.push_back(';');
    out += key;
    out.push_back('=');
    out += value;
  }
  return out;
}

// ---- time sampling ----

chrono_t TimeSamplingType::AcyclicTimePerCycle() { return DBL_MAX / 32.0; }

TimeSampling::TimeSampling(chrono_t timePerCycle, chrono_t startTime)
    : TimeSampling(TimeSamplingType(timePerCycle), std::vector<chrono_t>{startTime}) {}

// The checks on the times apply to all three kinds of sampling; those on the time per cycle and
// the number of times apply only to uniform and cyclic ones.
TimeSampling::TimeSampling(const TimeSamplingType& type, const std::vector<chrono_t>& times) : m_type(type), m_times(times) {
  if (m_times.empty()) throw Exception("A time sampling needs at least one time");
  for (std::size_t i = 0; i < m_times.size(); ++i) {
    if (!std::isfinite(m_times[i])) throw Exception("A time sampling's times must be finite");
    // Equal neighbours are rejected too, since two samples may not share a time.
    if (i > 0 && !(m_times[i] > m_times[i - 1])) throw Exception("A time sampling's times must increase");
  }
  const chrono_t tpc = type.getTimePerCycle();
  // An acyclic type carries the marker value as its time per cycle, which the next check would
  // reject. It may also have any number of times from one up.
  if (type.isAcyclic()) return;
  // The acyclic marker is itself positive and finite, so it needs its own test; otherwise a
  // uniform or cyclic sampling could be mistaken for an acyclic one.
  if (!std::isfinite(tpc) || !(tpc > 0.0) || tpc == TimeSamplingType::AcyclicTimePerCycle())
    throw Exception("A time sampling's time per cycle must be positive and finite");
  if (type.isUniform() && m_times.size() != 1) throw Exception("A uniform time sampling has one start time");
  if (type.isCyclic()) {
    if (m_times.size() != type.getNumSamplesPerCycle()) throw Exception("A cyclic time sampling needs one time per sample of its cycle");
    // The span must be strictly shorter than the cycle, or the last time would meet the first time
    // of the next cycle. With 1.0 per cycle, {0, 0.5} passes and {0, 1.0} throws.
    if (!(m_times.back() - m_times.front() < tpc)) throw Exception("A cyclic time sampling's times must lie within one cycle");
  }
}

// Compares the doubles without tolerance: 1.0 / 24.0 and 0.0416667 are different samplings and
// would not be merged.
bool operator==(const TimeSampling& a, const TimeSampling& b) {
  return a.m_type.getNumSamplesPerCycle() == b.m_type.getNumSamplesPerCycle() &&
         a.m_type.getTimePerCycle() == b.m_type.getTimePerCycle() && a.m_times == b.m_times;
}

// ---- archive ----

OArchive::OArchive(AbcCoreOgawa::WriteArchive, const std::string& fileName, const MetaData& metaData)
    : m_archive(std::make_shared<ArchiveImpl>(fileName, metaData)) {}

OArchive::~OArchive() = default;

const std::string& OArchive::getName() const {
  // The function returns a reference, so an invalid handle needs an object that outlives the call.
  static const std::string none;
  return m_archive ? m_archive->fileName : none;
}

OObject OArchive::getTop() const {
  OObject top;
  if (m_archive) {
    top.m_archive = m_archive;
    top.m_object = m_archive->top;
  }
  return top;
}

uint32_t OArchive::addTimeSampling(const TimeSampling& sampling) {
  if (!m_archive) throw Exception("Invalid archive");
  return m_archive->AddTimeSampling(sampling);
}

uint32_t OArchive::getNumTimeSamplings() const { return m_archive ? static_cast<uint32_t>(m_archive->samplings.size()) : 0; }

TimeSamplingPtr OArchive::getTimeSampling(uint32_t index) const {
  if (!m_archive || index >= m_archive->samplings.size()) return nullptr;
  // Hands out a copy, so changing it does not alter the archive's table or samples that use this
  // index.
  return std::make_shared<TimeSampling>(m_archive->samplings[index]);
}

// ---- objects ----

OObject::OObject(const OObject& parent, const std::string& name, const MetaData& metaData) {
  if (!parent.valid()) throw Exception("Invalid parent object for " + name);
  CheckName(name, "an object");
  ObjectImpl& p = *parent.m_object;
  // A linear scan over the siblings, so adding n children to one parent costs on the order of n
  // squared comparisons.
  for (const auto& child : p.children)
    if (child.name == name) throw Exception("An object named " + name + " already exists under " + p.fullName);
  auto o = std::make_shared<ObjectImpl>();
  o->name = name;
  // Only the top object has no parent, and its full name is already "/". Appending "/" to it would
  // give "//a"; this way a child of the top is "/a" and its child "/a/b".
  o->fullName = (p.parent ? p.fullName + "/" : std::string("/")) + name;
  o->metaData = metaData;
  // A plain back pointer that owns nothing. It is used to build full names and to search for
  // ancestors.
  o->parent = &p;
  o->properties = std::make_shared<PropertyImpl>();
  p.children.push_back({name, o});
  m_archive = parent.m_archive;
  m_object = o;
}

OObject::~OObject() = default;

const std::string& OObject::getName() const {
  static const std::string none;
  return m_object ? m_object->name : none;
}

std::string OObject::getFullName() const { return m_object ? m_object->fullName : std::string(); }

const MetaData& OObject::getMetaData() const {
  static const MetaData none;
  return m_object ? m_object->metaData : none;
}

std::size_t OObject::getNumChildren() const { return m_object ? m_object->children.size() : 0; }

OArchive OObject::getArchive() const {
  OArchive a;
  a.m_archive = m_archive;
  return a;
}

OCompoundProperty OObject::getProperties() const {
  OCompoundProperty c;
  if (m_object) {
    c.m_archive = m_archive;
    // The object's root compound is shared, not copied: handles from repeated calls add to the
    // same property list.
    c.m_property = m_object->properties;
  }
  return c;
}

bool OObject::addChildInstance(const OObject& target, const std::string& name) {
  if (!m_object || !target.m_object || target.m_archive != m_archive) return false;
  if (name.empty() || name.find('/') != std::string::npos) return false;
  const ObjectImpl& source = *target.m_object;
  // Instancing this object or an ancestor of it would make the hierarchy contain itself. For
  // "/a/b", the targets "/a" and "/a/b" are refused, but a sibling "/a/c" is accepted.
  if (!source.parent || source.isInstance || IsAncestorOrSelf(&source, m_object.get())) return false;
  for (const auto& child : m_object->children)
    if (child.name == name) return false;
  // An object of its own that names its source by full path: readers know
  // an instance only so, and read a group referenced twice as a plain copy.
  auto o = std::make_shared<ObjectImpl>();
  o->name = name;
  o->fullName = (m_object->parent ? m_object->fullName + "/" : std::string("/")) + name;
  o->metaData.set("isInstance", "1");
  o->parent = m_object.get();
  o->isInstance = true;
  o->properties = std::make_shared<PropertyImpl>();
  // Uses time sampling 0, since the path is written as a single sample and does not change.
  auto property = AddProperty(*o->properties, ".instanceSource", PropertyImpl::kScalar, DataType(kStringPOD, 1), MetaData(), 0,
                              *m_archive);
  // For a string type the sample pointer addresses a std::string object, not its characters.
  m_archive->AddSample(*property, &source.fullName, 1, nullptr);
  m_object->children.push_back({name, o});
  return true;
}

void OObject::reset() {
  // The object is dropped before the archive, the same order in which the destructor releases
  // them, as members are destroyed in reverse order of declaration.
  m_object.reset();
  m_archive.reset();
}

// ---- properties ----

const std::string& OBaseProperty::getName() const {
  static const std::string none;
  return m_property ? m_property->name : none;
}

const MetaData& OBaseProperty::getMetaData() const {
  static const MetaData none;
  return m_property ? m_property->metaData : none;
}

void OBaseProperty::reset() {
  m_property.reset();
  m_archive.reset();
}

OCompoundProperty::OCompoundProperty(const OCompoundProperty& parent, const std::string& name, const MetaData& md) {
  if (!parent.valid()) throw Exception("Invalid parent property for " + name);
  // A compound takes no samples itself, hence the default data type and time sampling 0.
  m_property = AddProperty(*parent.m_property, name, PropertyImpl::kCompound, DataType(), md, 0, *parent.m_archive);
  m_archive = parent.m_archive;
}

std::size_t OCompoundProperty::getNumProperties() const { return m_property ? m_property->children.size() : 0; }

OCompoundProperty OCompoundProperty::getCompoundProperty(const std::string& name) const {
  OCompoundProperty c;
  if (!m_property) return c;
  for (const auto& child : m_property->children)
    if (child->name == name && child->kind == PropertyImpl::kCompound) {
      c.m_archive = m_archive;
      c.m_property = child;
    }
  return c;
}

OScalarProperty::OScalarProperty(const OCompoundProperty& parent, const std::string& name, const DataType& type,
                                 const MetaData& md, uint32_t ts) {
  if (!parent.valid()) throw Exception("Invalid parent property for " + name);
  m_property = AddProperty(*parent.m_property, name, PropertyImpl::kScalar, type, md, ts, *parent.m_archive);
  m_archive = parent.m_archive;
}

void OScalarProperty::set(const void* sample) {
  PropertyImpl& p = Checked(m_property, PropertyImpl::kScalar);
  if (!sample) throw Exception("Null sample for " + p.name);
  // The count is 1 whatever the extent: OV3fProperty passes three floats as one element of extent
  // 3, not as three elements.
  m_archive->AddSample(p, sample, 1, nullptr);
}

void OScalarProperty::setFromPrevious() { m_archive->RepeatSample(Checked(m_property, PropertyImpl::kScalar)); }

void OScalarProperty::setTimeSampling(uint32_t index) {
  SetTimeSamplingOf(Checked(m_property, PropertyImpl::kScalar), *m_archive, index);
}

// Repeated samples are meant to count as well, so this is the number of time steps written and not
// of distinct values.
std::size_t OScalarProperty::getNumSamples() const { return m_property ? m_property->dataRefs.size() : 0; }

const DataType& OScalarProperty::getDataType() const { return Checked(m_property, PropertyImpl::kScalar).dataType; }

OArrayProperty::OArrayProperty(const OCompoundProperty& parent, const std::string& name, const DataType& type,
                               const MetaData& md, uint32_t ts) {
  if (!parent.valid()) throw Exception("Invalid parent property for " + name);
  m_property = AddProperty(*parent.m_property, name, PropertyImpl::kArray, type, md, ts, *parent.m_archive);
  m_archive = parent.m_archive;
}

void OArrayProperty::set(const ArraySample& sample) {
  PropertyImpl& p = Checked(m_property, PropertyImpl::kArray);
  // The data travels on as an untyped pointer and is read by the property's type. With a mismatch,
  // such as floats given to a double property, the read would run past the caller's buffer.
  if (!(sample.getDataType() == p.dataType)) throw Exception("Sample data type does not match property " + p.name);
  m_archive->AddSample(p, sample.getData(), sample.size(), &sample.getDimensions());
}

void OArrayProperty::setFromPrevious() { m_archive->RepeatSample(Checked(m_property, PropertyImpl::kArray)); }

void OArrayProperty::setTimeSampling(uint32_t index) {
  SetTimeSamplingOf(Checked(m_property, PropertyImpl::kArray), *m_archive, index);
}

std::size_t OArrayProperty::getNumSamples() const { return m_property ? m_property->dataRefs.size() : 0; }

const DataType& OArrayProperty::getDataType() const { return Checked(m_property, PropertyImpl::kArray).dataType; }

OV3fProperty::OV3fProperty(const OCompoundProperty& parent, const std::string& name, uint32_t ts)
    : OScalarProperty(parent, name, DataType(kFloat32POD, 3),
                      [] {
                        // The base class needs the finished metadata before this constructor's
                        // body runs, so it is built inside the initializer list.
                        MetaData md;
                        md.set("interpretation", "vector");
                        return md;
                      }(),
                      ts) {}

}  // namespace Abc
}  // namespace Alembic
