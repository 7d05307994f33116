/*
 * Writes transforms and polygon meshes as objects whose data lies in one schema compound, ".xform"
 * or ".geom". The object constructors create that compound and note the time sampling; the first
 * call of set creates the sample properties with it, which is why the sampling cannot change
 * afterwards. Each later set or setFromPrevious adds one sample to the properties that follow the
 * animation, and m_numSamples counts these steps. Properties that appear late or hold a summary,
 * such as normals, user properties and the list of animated channels, are handled separately so
 * that they exist only when needed.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Alembic/AbcGeom/All.h"
#include "ArchiveImpl.h"

namespace Alembic::AbcGeom {

namespace detail {
// Which channels of a transform have left their first sample's value.
struct AnimatedChannels {
  // Both lists have one entry per channel, in the order in which the operations store their
  // values.
  std::vector<double> first;
  std::vector<bool> varies;
};
}  // namespace detail

namespace {

// The kind of operation sits in the high four bits, so readers of the code shift right by 4: this
// one gives 1 and takes three channels, while the matrix gives 3 and takes sixteen.
constexpr uint8_t kTranslateOp = 1 << 4;
constexpr uint8_t kMatrixOp = 3 << 4;
// Above this many channels a transform's values are stored as an array.
constexpr std::size_t kMaxScalarChannels = 256;

// Starts from the caller's pairs and then sets the schema's own, which win when a key is given
// twice. The compound name is used only for the title, so it may be null without one; a null base
// type is left out.
MetaData SchemaMetaData(const char* schema, const char* baseType, const char* compound, bool withTitle,
                        MetaData md = MetaData()) {
  md.set("schema", schema);
  if (baseType) md.set("schemaBaseType", baseType);
  if (withTitle) md.set("schemaObjTitle", std::string(schema) + ":" + compound);
  return md;
}

const char* ScopeText(GeometryScope scope) {
  switch (scope) {
    case kConstantScope: return "con";
    case kUniformScope: return "uni";
    case kVaryingScope: return "var";
    case kVertexScope: return "vtx";
    case kFacevaryingScope: return "fvr";
    // SetGeomParam throws on a scope outside the five above before it asks for the text, so this
    // fallback is not written from there.
    default: return "unk";
  }
}

// Walks the operations with a running offset into the flat channel list and compares exactly,
// without tolerance. A NaN equals nothing, so it makes the sample count as not identity.
bool IsIdentity(const XformSample& s) {
  const std::vector<double>& c = s.getChannels();
  std::size_t at = 0;
  for (uint8_t op : s.getOpCodes()) {
    if ((op >> 4) == 1) {
      if (c[at] != 0.0 || c[at + 1] != 0.0 || c[at + 2] != 0.0) return false;
      at += 3;
    } else {
      for (int i = 0; i < 16; ++i)
        if (c[at + i] != ((i % 5 == 0) ? 1.0 : 0.0)) return false;
      at += 16;
    }
  }
  return true;
}

}  // namespace

// ---- transform samples ----

void XformSample::setMatrix(const M44d& m) {
  // Replaces whatever operations the sample had, as setTranslation does, so the two do not
  // accumulate.
  m_ops.assign(1, kMatrixOp);
  // Relies on the matrix holding its 16 values contiguously, row by row; getMatrix and IsIdentity
  // read them back in the same order.
  m_channels.assign(&m[0][0], &m[0][0] + 16);
}

void XformSample::setTranslation(const V3d& t) {
  m_ops.assign(1, kTranslateOp);
  m_channels = {t.x, t.y, t.z};
}

M44d XformSample::getMatrix() const {
  M44d result;  // identity
  std::size_t at = 0;
  for (uint8_t op : m_ops) {
    M44d m;
    if ((op >> 4) == 1) {
      m.setTranslation(V3d(m_channels[at], m_channels[at + 1], m_channels[at + 2]));
      at += 3;
    } else {
      for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = m_channels[at + i];
      at += 16;
    }
    // Operation 0 is the outermost: later operations apply first.
    result = m * result;
  }
  return result;
}

// Leaves a sample whose matrix is the identity but which the schema's set refuses, since it has no
// operation.
void XformSample::reset() {
  m_ops.clear();
  m_channels.clear();
}

// ---- transform schema ----

OXform::OXform(const OObject& parent, const std::string& name, uint32_t ts) : OXform(parent, name, MetaData(), ts) {}

OXform::OXform(const OObject& parent, const std::string& name, const MetaData& metaData, uint32_t ts)
    : OObject(parent, name, SchemaMetaData("AbcGeom_Xform_v3", nullptr, ".xform", true, metaData)) {
  // The base class has already created the object, so its root compound can take the schema here.
  // The title goes on the object's metadata only.
  m_schema.m_schema = OCompoundProperty(getProperties(), ".xform", SchemaMetaData("AbcGeom_Xform_v3", nullptr, nullptr, false));
  m_schema.setTimeSampling(ts);
}

void OXformSchema::setTimeSampling(uint32_t index) {
  if (m_numSamples > 0) throw Exception("The time sampling of a transform is set after its first sample");
  // Only recorded here; the properties receive it when the first sample creates them.
  m_timeSampling = index;
}

void OXformSchema::set(const XformSample& sample) {
  if (!valid()) throw Exception("Invalid transform schema");
  if (sample.getOpCodes().empty()) throw Exception("A transform sample needs an operation");
  const std::vector<double>& channels = sample.getChannels();
  if (m_numSamples == 0) {
    // The first sample fixes the operations for the whole animation. As they determine the number
    // of channels, later samples can be compared with the first one index by index.
    m_opCodes = sample.getOpCodes();
    m_channelCount = channels.size();
    m_channels = std::make_shared<detail::AnimatedChannels>();
    m_channels->first = channels;
    m_channels->varies.assign(channels.size(), false);
    // The list is complete only with the last sample: the archive writes it when it closes.
    std::shared_ptr<AbcCoreOgawa::detail::PropertyImpl> schema = m_schema.m_property;
    // The callback may run after this schema handle is gone, so it shares the state instead of
    // pointing at the handle. It takes the archive as an argument: holding a shared pointer to it
    // would keep the archive from ever being released.
    std::shared_ptr<detail::AnimatedChannels> state = m_channels;
    const uint32_t ts = m_timeSampling;
    m_schema.m_archive->OnClose([schema, state, ts](AbcCoreOgawa::detail::ArchiveImpl& archive) {
      std::vector<uint32_t> indices;
      for (std::size_t i = 0; i < state->varies.size(); ++i)
        if (state->varies[i]) indices.push_back(static_cast<uint32_t>(i));
      // A transform that never changed gets no ".animChans" property at all.
      if (indices.empty()) return;
      auto property = archive.AddProperty(*schema, ".animChans", AbcCoreOgawa::detail::PropertyImpl::kArray,
                                          DataType(kUint32POD, 1), MetaData(), ts);
      archive.AddSample(*property, indices.data(), indices.size(), nullptr);
    });
    m_inherits = OScalarProperty(m_schema, ".inherits", DataType(kBooleanPOD, 1), MetaData(), m_timeSampling);
    m_ops = OScalarProperty(m_schema, ".ops", DataType(kUint8POD, static_cast<uint8_t>(m_opCodes.size())));
    if (m_channelCount <= kMaxScalarChannels)
      m_valsScalar = OScalarProperty(m_schema, ".vals", DataType(kFloat64POD, static_cast<uint8_t>(m_channelCount)),
                                     MetaData(), m_timeSampling);
    else
      m_valsArray = OArrayProperty(m_schema, ".vals", DataType(kFloat64POD, 1), MetaData(), m_timeSampling);
  } else if (sample.getOpCodes() != m_opCodes) {
    throw Exception("A transform sample's operations differ from those of its first sample");
  } else {
    detail::AnimatedChannels& state = *m_channels;
    for (std::size_t i = 0; i < channels.size(); ++i) {
      // Compares with the first sample, not the previous one, so a slow drift is noticed once its
      // total passes the tolerance. A channel once marked stays marked, even if it returns to its
      // first value.
      const double first = state.first[i], value = channels[i];
      // A channel that turns NaN, or stops being one, has changed too.
      if (!state.varies[i] && (std::fabs(value - first) > kAnimatedChannelTolerance || std::isnan(value) != std::isnan(first)))
        state.varies[i] = true;
    }
  }
  const uint8_t inherits = 1;
  m_inherits.set(&inherits);
  m_ops.set(m_opCodes.data());
  if (m_valsScalar.valid())
    m_valsScalar.set(sample.getChannels().data());
  else
    m_valsArray.set(ArraySample(sample.getChannels().data(), DataType(kFloat64POD, 1), Dimensions(m_channelCount)));
  // Written once, at the first sample that is not the identity, and not repeated afterwards. While
  // it is absent, the transform has been the identity in all samples so far.
  if (!m_notConstantIdentity.valid() && !IsIdentity(sample)) {
    m_notConstantIdentity = OScalarProperty(m_schema, "isNotConstantIdentity", DataType(kBooleanPOD, 1));
    const uint8_t yes = 1;
    m_notConstantIdentity.set(&yes);
  }
  ++m_numSamples;
}

// The channel flags and the identity marker need no update, because a repeated sample brings no
// new value.
void OXformSchema::setFromPrevious() {
  if (m_numSamples == 0) throw Exception("No previous transform sample to repeat");
  m_inherits.setFromPrevious();
  m_ops.setFromPrevious();
  if (m_valsScalar.valid())
    m_valsScalar.setFromPrevious();
  else
    m_valsArray.setFromPrevious();
  ++m_numSamples;
}

OCompoundProperty OXformSchema::getUserProperties() {
  // Created on first request and then kept, so asking for it already adds the compound to the
  // file. On an invalid schema the returned handle is invalid too.
  if (!m_userProperties.valid() && valid()) m_userProperties = OCompoundProperty(m_schema, ".userProperties");
  return m_userProperties;
}

// ---- poly meshes ----

OPolyMesh::OPolyMesh(const OObject& parent, const std::string& name, uint32_t ts)
    : OObject(parent, name, SchemaMetaData("AbcGeom_PolyMesh_v1", "AbcGeom_GeomBase_v1", ".geom", true)) {
  m_schema.m_schema =
      OCompoundProperty(getProperties(), ".geom", SchemaMetaData("AbcGeom_PolyMesh_v1", "AbcGeom_GeomBase_v1", nullptr, false));
  m_schema.setTimeSampling(ts);
}

void OPolyMeshSchema::setTimeSampling(uint32_t index) {
  if (m_numSamples > 0) throw Exception("The time sampling of a mesh is set after its first sample");
  m_timeSampling = index;
}

template <class T>
void OPolyMeshSchema::SetGeomParam(OArrayProperty& property, const char* name, const typename OTypedGeomParam<T>::Sample& param,
                                   const char* interpretation, std::size_t pointCount, std::size_t faceCount,
                                   std::size_t cornerCount) {
  // The number of floats in one value: 3 for V3f and 2 for V2f.
  constexpr uint8_t extent = sizeof(T) / sizeof(float);
  if (!param.valid()) {
    // A parameter that earlier samples had keeps its last value.
    if (property.valid()) property.setFromPrevious();
    return;
  }
  const std::size_t count = param.getVals().size();
  std::size_t expected = count;
  // The scope decides how many values are needed. For a cube with 8 points, 6 faces and 24
  // corners: constant 1, uniform 6, varying or vertex 8, facevarying 24.
  switch (param.getScope()) {
    case kConstantScope: expected = 1; break;
    case kUniformScope: expected = faceCount; break;
    case kVaryingScope: case kVertexScope: expected = pointCount; break;
    case kFacevaryingScope: expected = cornerCount; break;
    default: throw Exception(std::string("Unknown scope for the geometry parameter ") + name);
  }
  if (count != expected) throw Exception(std::string("The geometry parameter ") + name + " does not fit its scope");
  if (!property.valid()) {
    MetaData md;
    md.set("arrayExtent", "1");
    md.set("geoScope", ScopeText(param.getScope()));
    md.set("interpretation", interpretation);
    md.set("isGeomParam", "true");
    md.set("podExtent", std::to_string(extent));
    md.set("podName", "float32_t");
    property = OArrayProperty(m_schema, name, DataType(kFloat32POD, extent), md, m_timeSampling);
    // Samples before the first that carried the parameter are empty.
    for (std::size_t i = 0; i < m_numSamples; ++i)
      property.set(ArraySample(nullptr, DataType(kFloat32POD, extent), Dimensions(uint64_t(0))));
  }
  property.set(ArraySample(param.getVals().get(), DataType(kFloat32POD, extent), Dimensions(uint64_t(count))));
}

// Checks the topology before creating or writing anything, so a sample with bad faces leaves the
// mesh as it was.
void OPolyMeshSchema::set(const Sample& sample) {
  if (!valid()) throw Exception("Invalid mesh schema");
  const P3fArraySample& P = sample.getPositions();
  const Int32ArraySample& indices = sample.getFaceIndices();
  const Int32ArraySample& counts = sample.getFaceCounts();
  if (!P.valid() || !indices.valid() || !counts.valid()) throw Exception("A mesh sample needs positions and faces");
  uint64_t corners = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // Must come before the cast: a negative count would turn into a huge unsigned number and spoil
    // the sum.
    if (counts.get()[i] < 1) throw Exception("A mesh face has fewer than one corner");
    corners += static_cast<uint64_t>(counts.get()[i]);
  }
  // Counts {4, 3} need exactly 7 indices; otherwise faces would run past the list or leave some of
  // it unused.
  if (corners != indices.size()) throw Exception("A mesh's face counts do not add up to its face indices");
  for (std::size_t i = 0; i < indices.size(); ++i)
    if (indices.get()[i] < 0 || static_cast<std::size_t>(indices.get()[i]) >= P.size())
      throw Exception("A mesh face index lies outside its positions");
  if (m_numSamples == 0) {
    MetaData box;
    box.set("interpretation", "box");
    m_selfBounds = OScalarProperty(m_schema, ".selfBnds", DataType(kFloat64POD, 6), box, m_timeSampling);
    MetaData point;
    point.set("geoScope", "vtx");
    point.set("interpretation", "point");
    m_positions = OArrayProperty(m_schema, "P", DataType(kFloat32POD, 3), point, m_timeSampling);
    m_faceIndices = OArrayProperty(m_schema, ".faceIndices", DataType(kInt32POD, 1), MetaData(), m_timeSampling);
    m_faceCounts = OArrayProperty(m_schema, ".faceCounts", DataType(kInt32POD, 1), MetaData(), m_timeSampling);
  }
  // Minimum x, y, z and then maximum x, y, z. Starting from the opposite extremes lets the first
  // point set both; with no points the box stays inverted.
  double bounds[6] = {DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};
  for (std::size_t i = 0; i < P.size(); ++i) {
    const V3f& p = P.get()[i];
    const double c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      bounds[k] = std::min(bounds[k], c[k]);
      bounds[k + 3] = std::max(bounds[k + 3], c[k]);
    }
  }
  m_selfBounds.set(bounds);
  m_positions.set(ArraySample(P.get(), DataType(kFloat32POD, 3), Dimensions(uint64_t(P.size()))));
  m_faceIndices.set(ArraySample(indices.get(), DataType(kInt32POD, 1), Dimensions(uint64_t(indices.size()))));
  m_faceCounts.set(ArraySample(counts.get(), DataType(kInt32POD, 1), Dimensions(uint64_t(counts.size()))));
  SetGeomParam<V3f>(m_normals, "N", sample.getNormals(), "normal", P.size(), counts.size(), indices.size());
  SetGeomParam<V2f>(m_uvs, "uv", sample.getUVs(), "vector", P.size(), counts.size(), indices.size());
  // Raised last, because SetGeomParam needs the number of samples before this one for its
  // backfill.
  ++m_numSamples;
}

void OPolyMeshSchema::setFromPrevious() {
  if (m_numSamples == 0) throw Exception("No previous mesh sample to repeat");
  m_selfBounds.setFromPrevious();
  m_positions.setFromPrevious();
  m_faceIndices.setFromPrevious();
  m_faceCounts.setFromPrevious();
  // Parameters not seen so far stay absent. The repeat still counts in m_numSamples, so a later
  // first appearance is padded for it as well.
  if (m_normals.valid()) m_normals.setFromPrevious();
  if (m_uvs.valid()) m_uvs.setFromPrevious();
  ++m_numSamples;
}

OCompoundProperty OPolyMeshSchema::getUserProperties() {
  if (!m_userProperties.valid() && valid()) m_userProperties = OCompoundProperty(m_schema, ".userProperties");
  return m_userProperties;
}

}  // namespace Alembic::AbcGeom
