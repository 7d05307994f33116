#pragma once
// Transform and poly-mesh objects with their samples and geometry
// parameters: the subset of the Alembic library's AbcGeom layer that
// Vorlane's export uses, under the same names.
#include <vector>

#include "Alembic/Abc/All.h"

namespace Alembic::AbcGeom {

using namespace Alembic::Abc;

namespace detail {
struct AnimatedChannels;
}  // namespace detail

// Where a geometry parameter's values sit.
enum GeometryScope {
  kConstantScope = 0,
  kUniformScope,      // one per face
  kVaryingScope,
  kVertexScope,       // one per point
  kFacevaryingScope,  // one per face corner
  kUnknownScope = 127
};

// A read-only view of the caller's values; they must stay alive until the
// sample has been set on its schema.
template <class T>
class TypedArraySample {
 public:
  TypedArraySample() = default;
  TypedArraySample(const T* values, std::size_t count) : m_values(values), m_count(count) {}
  TypedArraySample(const std::vector<T>& values) : m_values(values.data()), m_count(values.size()) {}  // NOLINT
  const T* get() const { return m_values; }
  std::size_t size() const { return m_count; }
  bool valid() const { return m_values != nullptr || m_count == 0; }

 private:
  const T* m_values = nullptr;
  std::size_t m_count = 0;
};
using P3fArraySample = TypedArraySample<V3f>;
using N3fArraySample = TypedArraySample<V3f>;
using V2fArraySample = TypedArraySample<V2f>;
using Int32ArraySample = TypedArraySample<int32_t>;

// A geometry parameter written in its plain (non-indexed) form.
template <class T>
class OTypedGeomParam {
 public:
  class Sample {
   public:
    Sample() = default;
    Sample(const TypedArraySample<T>& values, GeometryScope scope) : m_values(values), m_scope(scope), m_set(true) {}
    const TypedArraySample<T>& getVals() const { return m_values; }
    GeometryScope getScope() const { return m_scope; }
    bool valid() const { return m_set; }

   private:
    TypedArraySample<T> m_values;
    GeometryScope m_scope = kUnknownScope;
    bool m_set = false;
  };
};
using ON3fGeomParam = OTypedGeomParam<V3f>;
using OV2fGeomParam = OTypedGeomParam<V2f>;

// ---- transforms ----

// One transform sample: a list of operations (translate, matrix) with their
// channel values. A transform schema's samples must all have the operations
// of its first sample.
class XformSample {
 public:
  // Replaces the operations by one matrix (row vectors: translation in row 3).
  void setMatrix(const M44d& matrix);
  // Replaces the operations by one translation.
  void setTranslation(const V3d& translation);
  // The composed matrix.
  M44d getMatrix() const;
  void reset();

  // Operation codes ((type << 4) | hint) and their channels, in order.
  const std::vector<uint8_t>& getOpCodes() const { return m_ops; }
  const std::vector<double>& getChannels() const { return m_channels; }

 private:
  std::vector<uint8_t> m_ops;
  std::vector<double> m_channels;
};

// A transform's samples. When the archive closes, a transform whose
// channels vary gets ".animChans": the indices (into its channels, across
// its operations) of those that differ anywhere from the first sample's by
// more than kAnimatedChannelTolerance.
class OXformSchema {
 public:
  static constexpr double kAnimatedChannelTolerance = 1e-12;
  bool valid() const { return m_schema.valid(); }
  void set(const XformSample& sample);
  // Repeats the previous sample; throws when there is none.
  void setFromPrevious();
  // Before the first sample.
  void setTimeSampling(uint32_t index);
  std::size_t getNumSamples() const { return m_numSamples; }
  // The ".userProperties" compound inside the schema, made on first use.
  OCompoundProperty getUserProperties();

 private:
  friend class OXform;
  OCompoundProperty m_schema;
  OScalarProperty m_inherits, m_ops, m_valsScalar;
  OArrayProperty m_valsArray;
  OScalarProperty m_notConstantIdentity;
  OCompoundProperty m_userProperties;
  std::vector<uint8_t> m_opCodes;
  std::size_t m_channelCount = 0;
  std::size_t m_numSamples = 0;
  uint32_t m_timeSampling = 0;
  // Shared by the copies of this handle and by the archive's closing step.
  std::shared_ptr<detail::AnimatedChannels> m_channels;
};

class OXform : public OObject {
 public:
  OXform() = default;
  OXform(const OObject& parent, const std::string& name, uint32_t timeSamplingIndex = 0);
  // With metadata of the caller's beside the schema's keys.
  OXform(const OObject& parent, const std::string& name, const MetaData& metaData, uint32_t timeSamplingIndex = 0);
  OXformSchema& getSchema() { return m_schema; }

 private:
  OXformSchema m_schema;
};

// ---- poly meshes ----

class OPolyMeshSchema {
 public:
  class Sample {
   public:
    Sample() = default;
    Sample(const P3fArraySample& positions, const Int32ArraySample& faceIndices, const Int32ArraySample& faceCounts,
           const OV2fGeomParam::Sample& uvs = OV2fGeomParam::Sample(),
           const ON3fGeomParam::Sample& normals = ON3fGeomParam::Sample())
        : m_positions(positions), m_faceIndices(faceIndices), m_faceCounts(faceCounts), m_uvs(uvs), m_normals(normals) {}
    void setPositions(const P3fArraySample& positions) { m_positions = positions; }
    void setFaceIndices(const Int32ArraySample& indices) { m_faceIndices = indices; }
    void setFaceCounts(const Int32ArraySample& counts) { m_faceCounts = counts; }
    void setUVs(const OV2fGeomParam::Sample& uvs) { m_uvs = uvs; }
    void setNormals(const ON3fGeomParam::Sample& normals) { m_normals = normals; }
    const P3fArraySample& getPositions() const { return m_positions; }
    const Int32ArraySample& getFaceIndices() const { return m_faceIndices; }
    const Int32ArraySample& getFaceCounts() const { return m_faceCounts; }
    const OV2fGeomParam::Sample& getUVs() const { return m_uvs; }
    const ON3fGeomParam::Sample& getNormals() const { return m_normals; }

   private:
    P3fArraySample m_positions;
    Int32ArraySample m_faceIndices, m_faceCounts;
    OV2fGeomParam::Sample m_uvs;
    ON3fGeomParam::Sample m_normals;
  };

  bool valid() const { return m_schema.valid(); }
  // Throws when the face counts do not add up to the face indices, a count
  // is below 1, an index lies outside the positions, or a geometry
  // parameter's length does not fit its scope.
  void set(const Sample& sample);
  void setFromPrevious();
  void setTimeSampling(uint32_t index);
  std::size_t getNumSamples() const { return m_numSamples; }
  OCompoundProperty getUserProperties();

 private:
  friend class OPolyMesh;
  template <class T>
  void SetGeomParam(OArrayProperty& property, const char* name, const typename OTypedGeomParam<T>::Sample& param,
                    const char* interpretation, std::size_t pointCount, std::size_t faceCount, std::size_t cornerCount);
  OCompoundProperty m_schema;
  OScalarProperty m_selfBounds;
  OArrayProperty m_positions, m_faceIndices, m_faceCounts, m_normals, m_uvs;
  OCompoundProperty m_userProperties;
  std::size_t m_numSamples = 0;
  uint32_t m_timeSampling = 0;
};

class OPolyMesh : public OObject {
 public:
  OPolyMesh() = default;
  OPolyMesh(const OObject& parent, const std::string& name, uint32_t timeSamplingIndex = 0);
  OPolyMeshSchema& getSchema() { return m_schema; }

 private:
  OPolyMeshSchema m_schema;
};

}  // namespace Alembic::AbcGeom
