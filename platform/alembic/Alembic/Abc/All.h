#pragma once
// Archives, objects, properties, metadata and time samplings: the subset of
// the Alembic library's Abc layer that Vorlane's export uses, under the same
// names. Writing only. Every handle shares the archive it belongs to: the
// file is completed (its tables written and its frozen byte set) when the
// archive and every handle into it have been released.
#include <Imath/ImathBox.h>
#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Alembic/AbcCoreOgawa/All.h"
#include "Alembic/Util/All.h"

namespace Alembic::AbcCoreOgawa::detail {
struct ArchiveImpl;
struct ObjectImpl;
struct PropertyImpl;
}  // namespace Alembic::AbcCoreOgawa::detail
namespace Alembic::AbcGeom {
class OXformSchema;
}  // namespace Alembic::AbcGeom

namespace Alembic::Abc {

using namespace Alembic::Util;
using Imath::Box3d;
using Imath::M44d;
using Imath::V2f;
using Imath::V3d;
using Imath::V3f;

// ---- metadata ----

// Key=value pairs, written byte-sorted by key as "k1=v1;k2=v2". Keys and
// values may hold neither ';' nor '=' (set throws); pairs with an empty
// value are not written.
class MetaData {
 public:
  void set(const std::string& key, const std::string& value);
  // The value, or "" when the key is not set.
  std::string get(const std::string& key) const;
  std::string serialize() const;
  bool empty() const { return m_pairs.empty(); }
  const std::map<std::string, std::string>& pairs() const { return m_pairs; }

 private:
  std::map<std::string, std::string> m_pairs;
};

// ---- time ----

class TimeSamplingType {
 public:
  enum AcyclicFlag { kAcyclic };
  // Uniform, one sample every `timePerCycle` seconds.
  TimeSamplingType() : TimeSamplingType(1.0) {}
  explicit TimeSamplingType(chrono_t timePerCycle) : m_samplesPerCycle(1), m_timePerCycle(timePerCycle) {}
  // Cyclic: `samplesPerCycle` times repeating every `timePerCycle` seconds.
  TimeSamplingType(uint32_t samplesPerCycle, chrono_t timePerCycle)
      : m_samplesPerCycle(samplesPerCycle), m_timePerCycle(timePerCycle) {}
  // Acyclic: every sample has its own time.
  explicit TimeSamplingType(AcyclicFlag) : m_samplesPerCycle(0), m_timePerCycle(AcyclicTimePerCycle()) {}

  bool isUniform() const { return m_samplesPerCycle == 1; }
  bool isCyclic() const { return m_samplesPerCycle > 1; }
  bool isAcyclic() const { return m_samplesPerCycle == 0; }
  uint32_t getNumSamplesPerCycle() const { return m_samplesPerCycle; }
  chrono_t getTimePerCycle() const { return m_timePerCycle; }
  // The time per cycle that marks an acyclic sampling in a file.
  static chrono_t AcyclicTimePerCycle();

 private:
  uint32_t m_samplesPerCycle;
  chrono_t m_timePerCycle;
};

// When a property's samples are taken. Construction checks the times
// (finite, strictly increasing, a positive time per cycle, a cycle's times
// within one cycle) and throws otherwise.
class TimeSampling {
 public:
  // The identity: one sample per second from 0.
  TimeSampling() : TimeSampling(1.0, 0.0) {}
  // Uniform from `startTime`, one sample every `timePerCycle` seconds.
  TimeSampling(chrono_t timePerCycle, chrono_t startTime);
  TimeSampling(const TimeSamplingType& type, const std::vector<chrono_t>& storedTimes);

  const TimeSamplingType& getTimeSamplingType() const { return m_type; }
  const std::vector<chrono_t>& getStoredTimes() const { return m_times; }
  // Exactly equal type and times.
  friend bool operator==(const TimeSampling& a, const TimeSampling& b);

 private:
  TimeSamplingType m_type;
  std::vector<chrono_t> m_times;
};
using TimeSamplingPtr = std::shared_ptr<TimeSampling>;

// ---- samples ----

// An array sample handed to a property: it refers to the caller's values,
// which must stay alive until set returns. For the string types `data`
// points at std::string (std::wstring) values.
class ArraySample {
 public:
  ArraySample() = default;
  ArraySample(const void* data, const DataType& type, const Dimensions& dims) : m_data(data), m_type(type), m_dims(dims) {}
  const void* getData() const { return m_data; }
  const DataType& getDataType() const { return m_type; }
  const Dimensions& getDimensions() const { return m_dims; }
  std::size_t size() const { return static_cast<std::size_t>(m_dims.numPoints()); }

 private:
  const void* m_data = nullptr;
  DataType m_type;
  Dimensions m_dims;
};

// ---- archive, objects, properties ----

class OObject;
class OCompoundProperty;

class OArchive {
 public:
  OArchive() = default;
  // Creates (truncates) the file and writes its header; throws when it
  // cannot. The archive's metadata is `metaData` with the library's
  // "_ai_AlembicVersion" added when it does not give one.
  OArchive(AbcCoreOgawa::WriteArchive, const std::string& fileName, const MetaData& metaData = MetaData());
  ~OArchive();
  OArchive(const OArchive&) = default;
  OArchive& operator=(const OArchive&) = default;

  bool valid() const { return m_archive != nullptr; }
  explicit operator bool() const { return valid(); }
  const std::string& getName() const;
  // The top object ("ABC", full name "/").
  OObject getTop() const;
  // The index of the sampling in the archive's table: an equal one already
  // there is reused. Index 0 is the identity.
  uint32_t addTimeSampling(const TimeSampling& sampling);
  uint32_t getNumTimeSamplings() const;
  TimeSamplingPtr getTimeSampling(uint32_t index) const;
  // Releases this handle; the file is completed when no handle is left.
  void reset() { m_archive.reset(); }

 private:
  friend class OObject;
  std::shared_ptr<AbcCoreOgawa::detail::ArchiveImpl> m_archive;
};

class OObject {
 public:
  OObject() = default;
  // A new child of `parent`. Throws for an empty name, a name holding '/',
  // or a name one of the parent's children already has.
  OObject(const OObject& parent, const std::string& name, const MetaData& metaData = MetaData());
  virtual ~OObject();
  OObject(const OObject&) = default;
  OObject& operator=(const OObject&) = default;

  bool valid() const { return m_object != nullptr; }
  explicit operator bool() const { return valid(); }
  const std::string& getName() const;
  std::string getFullName() const;
  const MetaData& getMetaData() const;
  std::size_t getNumChildren() const;
  OArchive getArchive() const;
  OCompoundProperty getProperties() const;
  // Adds the child `name`, an instance of `target`: an object of its own
  // with the metadata "isInstance=1" and the one property ".instanceSource"
  // naming the target's full path, through which readers see the target's
  // properties and children there too. The target must belong to this
  // archive and may be neither the top object, an instance, this object
  // nor one of its ancestors. False (nothing added) for a name that is
  // empty, holds '/' or is taken, or a target that cannot be instanced here.
  bool addChildInstance(const OObject& target, const std::string& name);
  void reset();

 protected:
  friend class OCompoundProperty;
  friend class OArchive;
  std::shared_ptr<AbcCoreOgawa::detail::ArchiveImpl> m_archive;
  std::shared_ptr<AbcCoreOgawa::detail::ObjectImpl> m_object;
};

// Handle of any property: a compound, scalar or array property.
class OBaseProperty {
 public:
  bool valid() const { return m_property != nullptr; }
  explicit operator bool() const { return valid(); }
  const std::string& getName() const;
  const MetaData& getMetaData() const;
  void reset();

 protected:
  std::shared_ptr<AbcCoreOgawa::detail::ArchiveImpl> m_archive;
  std::shared_ptr<AbcCoreOgawa::detail::PropertyImpl> m_property;
  friend class OCompoundProperty;
  friend class AbcGeom::OXformSchema;
};

class OCompoundProperty : public OBaseProperty {
 public:
  OCompoundProperty() = default;
  // A new compound child of `parent`; names as for objects, unique among the
  // parent's properties.
  OCompoundProperty(const OCompoundProperty& parent, const std::string& name, const MetaData& metaData = MetaData());
  std::size_t getNumProperties() const;
  // The child compound of that name, or an invalid handle when there is none
  // or it is not a compound.
  OCompoundProperty getCompoundProperty(const std::string& name) const;

 private:
  friend class OObject;
  friend class OScalarProperty;
  friend class OArrayProperty;
};

// One value (of `extent` elements of the data type) per sample.
class OScalarProperty : public OBaseProperty {
 public:
  OScalarProperty() = default;
  OScalarProperty(const OCompoundProperty& parent, const std::string& name, const DataType& type,
                  const MetaData& metaData = MetaData(), uint32_t timeSamplingIndex = 0);
  // `sample` points at extent values of the type (std::string / std::wstring
  // for the string types; strings may not hold a NUL).
  void set(const void* sample);
  // Repeats the previous sample; throws when there is none.
  void setFromPrevious();
  void setTimeSampling(uint32_t index);
  std::size_t getNumSamples() const;
  const DataType& getDataType() const;
};

// A list of elements per sample.
class OArrayProperty : public OBaseProperty {
 public:
  OArrayProperty() = default;
  OArrayProperty(const OCompoundProperty& parent, const std::string& name, const DataType& type,
                 const MetaData& metaData = MetaData(), uint32_t timeSamplingIndex = 0);
  // The sample's data type must be the property's.
  void set(const ArraySample& sample);
  void setFromPrevious();
  void setTimeSampling(uint32_t index);
  std::size_t getNumSamples() const;
  const DataType& getDataType() const;
};

// ---- typed scalar properties ----

class OStringProperty : public OScalarProperty {
 public:
  OStringProperty() = default;
  OStringProperty(const OCompoundProperty& parent, const std::string& name, uint32_t timeSamplingIndex = 0)
      : OScalarProperty(parent, name, DataType(kStringPOD, 1), MetaData(), timeSamplingIndex) {}
  void set(const std::string& value) { OScalarProperty::set(&value); }
};

class OBoolProperty : public OScalarProperty {
 public:
  OBoolProperty() = default;
  OBoolProperty(const OCompoundProperty& parent, const std::string& name, uint32_t timeSamplingIndex = 0)
      : OScalarProperty(parent, name, DataType(kBooleanPOD, 1), MetaData(), timeSamplingIndex) {}
  void set(bool value) {
    const uint8_t byte = value ? 1 : 0;
    OScalarProperty::set(&byte);
  }
};

// Three floats with the interpretation "vector".
class OV3fProperty : public OScalarProperty {
 public:
  OV3fProperty() = default;
  OV3fProperty(const OCompoundProperty& parent, const std::string& name, uint32_t timeSamplingIndex = 0);
  void set(const V3f& value) { OScalarProperty::set(&value.x); }
};

}  // namespace Alembic::Abc
