/*
 * Writes a bake of animated objects to an Alembic (Ogawa) archive. The entry function checks the
 * bake, opens the archive on a temp file, lets one ArchiveWrite fill it, and commits the temp file
 * once the archive handle is closed. ArchiveWrite works from the top down: scene node, shared time
 * sampling, group nodes, then the objects. That order matters, because an object hangs below its
 * group's node and its motion is written relative to the matrices recorded while that node was
 * written. Time lists that match the bake's share one sampling index, and the mesh caches, the
 * name table and the counts are shared by the objects of one write.
 */
#include "export/AbcArchiveWriter.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "common/NumberText.h"
#include "export/AbcExporter.h"
#include "export/AbcMeshNodes.h"
#include "export/AbcNodeTree.h"
#include "export/AbcOutputPath.h"
#include "rhinoSdk.h"
#include "win_text.h"

using namespace Alembic::AbcGeom;

namespace {

// Sample times closer than this to the archive's are the archive's.
constexpr double kSampleTimeTolerance = 1e-6;
// The least tolerance of the uniform-sampling test, and its share of a step.
constexpr double kUniformMinTolerance = 1e-6;
constexpr double kUniformStepShare = 1e-4;
// Two successive translations closer than this (squared) are one.
constexpr double kRepeatedTranslationSquared = 1e-18;

const wchar_t* NameOf(const AbcAnimatedObject& o) { return o.name.IsEmpty() ? L"(unnamed)" : o.name.Array(); }

bool Finite(const ON_3dPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool MeshIsFinite(const ON_Mesh& mesh) {
  for (const ON_3dPoint& p : mesh.m_V)
    if (!Finite(p)) return false;
  return true;
}

bool XformIsFinite(const ON_Xform& x) {
  for (const auto& row : x.m_xform)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

// Refuses, with a message and before any file is touched, a bake the
// archive could not hold truthfully: times that are not finite or do not
// increase, and geometry or motion that is not finite.
bool ValidateBake(const AbcExportBake& bake) {
  // The test is a negated `>`, so a repeated time is refused as well as a falling one: 0, 0.5, 0.5
  // stops at time 2. The first time has no predecessor and needs only to be finite.
  for (int i = 0; i < bake.sampleTimes.Count(); ++i)
    if (!std::isfinite(bake.sampleTimes[i]) || (i > 0 && !(bake.sampleTimes[i] > bake.sampleTimes[i - 1]))) {
      RhinoApp().Print(L"[ABC Export] Sample times must be finite and increasing (time %d).\n", i);
      return false;
    }
  for (int k = 0; k < bake.objects.Count(); ++k) {
    const AbcAnimatedObject& o = bake.objects[k];
    // An object that Run would leave out by the same test is not checked, so its data cannot stop
    // the export of the others.
    if (!IsExportableObject(o)) continue;
    if (!MeshIsFinite(o.referenceMesh)) {
      RhinoApp().Print(L"[ABC Export] Object %ls: its mesh has vertices that are not finite.\n", NameOf(o));
      return false;
    }
    // An object has its own list of times, which need not match the bake's. It is held to the same
    // order because TimeSamplingOf may add it to the archive as a sampling of its own.
    for (int i = 0; i < o.samples.Count(); ++i) {
      const AbcSampleMesh& s = o.samples[i];
      if (!std::isfinite(s.time) || (i > 0 && !(s.time > o.samples[i - 1].time))) {
        RhinoApp().Print(L"[ABC Export] Object %ls: sample times must be finite and increasing (sample %d).\n",
                         NameOf(o), i);
        return false;
      }
      // The matrix is looked at only when the sample says it carries one; the position is checked
      // either way.
      if (!Finite(s.worldPosition) || (s.hasTransform && !XformIsFinite(s.transform))) {
        RhinoApp().Print(L"[ABC Export] Object %ls: sample %d has a transform that is not finite.\n", NameOf(o), i);
        return false;
      }
      if (s.hasMesh && !MeshIsFinite(s.mesh)) {
        RhinoApp().Print(L"[ABC Export] Object %ls: the mesh of sample %d has vertices that are not finite.\n",
                         NameOf(o), i);
        return false;
      }
    }
  }
  return true;
}

// One sample that passes this turns the whole object into a vertex-animated one in WriteObject,
// with a mesh at each of its node's samples. Having a mesh is not enough: the sample must also be
// marked as deformed or as changed in topology.
bool IsVertexAnimatedSample(const AbcSampleMesh& s) {
  return s.hasMesh && s.mesh.IsValid() && s.mesh.VertexCount() > 0 && (s.hasDeformation || s.topologyChanged);
}

// Unlike the test above, this one asks for faces and ignores the deformation marks. In a
// vertex-animated object, a sample that fails it is written with the reference mesh instead.
bool UsableSampleMesh(const AbcSampleMesh& s) {
  return s.hasMesh && s.mesh.IsValid() && s.mesh.VertexCount() > 0 && s.mesh.FaceCount() > 0;
}

// The samples at the start, the middle and the end of an animated object,
// in world space as baked (not the relative transforms written).
void PrintObjectDebugFrames(const AbcAnimatedObject& o) {
  const int n = o.samples.Count();
  // With 5 samples this gives 0, 2 and 4. Short lists repeat an index (2 samples give 0, 1, 1),
  // and an empty one gives 0, 0 and -1, which the range test below skips.
  for (int i : {0, n / 2, n - 1}) {
    if (i < 0 || i >= n) continue;
    const AbcSampleMesh& s = o.samples[i];
    const ON_Xform w = SampleWorldTransform(s);
    RhinoApp().Print(L"[DEBUG] Object %ls Frame %d/%d:\n", NameOf(o), i, n - 1);
    RhinoApp().Print(L"  worldPosition=(%.3f, %.3f, %.3f)\n", s.worldPosition.x, s.worldPosition.y, s.worldPosition.z);
    RhinoApp().Print(L"  worldRotation=(%.4f, %.4f, %.4f, %.4f)\n", s.worldRotation.a, s.worldRotation.b,
                     s.worldRotation.c, s.worldRotation.d);
    RhinoApp().Print(L"  ✅ EXPORTED Transform matrix (完整世界Transform):\n");
    for (const auto& row : w.m_xform)
      RhinoApp().Print(L"    [%.6f, %.6f, %.6f, %.6f]\n", row[0], row[1], row[2], row[3]);
    if (s.hasMesh) {
      const ON_BoundingBox box = s.mesh.BoundingBox();
      RhinoApp().Print(L"  Mesh BoundingBox (本地坐标): (%.3f,%.3f,%.3f) to (%.3f,%.3f,%.3f)\n", box.m_min.x,
                       box.m_min.y, box.m_min.z, box.m_max.x, box.m_max.y, box.m_max.z);
    }
  }
}

// One sample of the first object as the log shows it: the translation
// written, and the baked rotation kept in the hemisphere of the previous
// one printed (`previous`, updated) so that successive values read smoothly.
void PrintFirstObjectSampleTransform(int i, bool firstOrLast, const AbcSampleMesh& s, const ON_3dVector& t,
                                     bool hasPrevious, ON_Quaternion& previous) {
  // A quaternion and its negative are the same rotation. A negative dot product with the previous
  // one means the two lie in opposite hemispheres, so the sign is flipped for the log; the data
  // written is not touched.
  ON_Quaternion q = s.worldRotation;
  if (hasPrevious && q.a * previous.a + q.b * previous.b + q.c * previous.c + q.d * previous.d < 0.0)
    q.Set(-q.a, -q.b, -q.c, -q.d);
  RhinoApp().Print(L"🔍 [ABC Export] Frame %d (time=%.3f) Transform:\n", i, s.time);
  RhinoApp().Print(L"   Translation = (%.6f, %.6f, %.6f)\n", t.x, t.y, t.z);
  RhinoApp().Print(L"   Rotation (quat) = (%.6f, %.6f, %.6f, %.6f)\n", q.a, q.b, q.c, q.d);
  RhinoApp().Print(L"   Scale = (%.6f, %.6f, %.6f)\n", s.worldScale.x, s.worldScale.y, s.worldScale.z);
  if (firstOrLast) {
    ON_3dVector axis(1.0, 0.0, 0.0);
    double degrees = 0.0;
    ON_Quaternion unit = q;
    if (unit.Unitize()) {
      // The angle is twice atan2 of the vector part's length and the scalar part: (0.7071, 0, 0,
      // 0.7071) gives 90 degrees about z. A flipped scalar part gives more than 180, as (-0.7071,
      // 0, 0, 0.7071) gives 270. Near the identity the vector part is too short to give a
      // direction, so the x axis and 0 degrees set above stay.
      const ON_3dVector v(unit.b, unit.c, unit.d);
      const double length2 = v.LengthSquared();
      const double angle = 2.0 * std::atan2(std::sqrt(length2), unit.a) * 180.0 / ON_PI;
      if (std::isfinite(angle) && std::isfinite(length2) && length2 > 1e-24 && std::fabs(angle) > 1e-9) {
        axis = v / std::sqrt(length2);
        degrees = angle;
      }
    }
    RhinoApp().Print(L"   Rotation axis = (%.6f, %.6f, %.6f), angle = %.3f degrees\n", axis.x, axis.y, axis.z, degrees);
  }
  // The value after the flip is kept, so the next sample is compared with what was printed and not
  // with what was baked.
  previous = q;
}

// ---- one write ----

class ArchiveWrite {
 public:
  // Holds references to the archive, the bake and the scene record, so the three must outlive it.
  // The diagnostics switch is read once here and stays the same for the whole write.
  ArchiveWrite(OArchive& archive, const AbcExportBake& bake, const AbcSceneRecord& scene)
      : m_archive(archive), m_bake(bake), m_scene(scene), m_debug(DiagOn(Diag::AbcWriter)) {}

  // False when a mesh could not be written (its message printed).
  bool Run();
  const MeshExportStats& Stats() const { return m_stats; }

 private:
  void MakeSceneNode();
  void MakeGlobalTimeSampling();
  std::uint32_t NodeTimeSampling(const AbcAnimatedObject& object, bool isObjectNode);
  std::uint32_t TimeSamplingOf(const std::vector<double>& times, const AbcAnimatedObject& object, bool isObjectNode);
  void WriteGroupNode(GroupNodeRecord& record, const std::string& name, bool virtualGroup);
  void WriteUserProperties(OXform& node, const AbcAnimatedObject& source, const ON_UUID* id, const std::string* idText,
                           const ON_wString& layerPath);
  ON_Xform RelativeFrameTransform(int k, const ObjectNodeFrame& frame) const;
  const GroupNodeSamples* MovingGroupOf(int k) const;
  bool WriteObject(int k);

  OArchive& m_archive;
  const AbcExportBake& m_bake;
  const AbcSceneRecord& m_scene;
  const bool m_debug;
  OXform m_sceneNode;
  // The bake's times as the archive holds them. MakeGlobalTimeSampling fills the list and puts a
  // single 0 in an empty one; TimeSamplingOf compares node times with it.
  std::vector<double> m_globalTimes;
  std::uint32_t m_globalTimeSampling = 0;
  // One flag per object of the bake, at the same index, set in Run before the groups are assigned.
  std::vector<bool> m_exportable;
  ExportGroups m_groups;
  UniqueNameTable m_names;
  // Kept for the whole write and not per object, so that objects with the same mesh content can
  // find the same prototype.
  MeshNodeCaches m_caches;
  AbcWriterOptions m_options;
  MeshExportStats m_stats;
};

void ArchiveWrite::MakeSceneNode() {
  // The test is for a value above zero, so zero, a negative number and NaN all fall back: 30
  // frames per second here, one metre per unit below.
  const double fps = m_bake.fps > 0.0 ? m_bake.fps : 30.0;
  const double metersPerUnit = m_bake.metersPerUnit > 0.0 ? m_bake.metersPerUnit : 1.0;
  MetaData md;
  md.set("FramesPerTimeUnit", FormatDoubleNarrow("%f", fps));
  md.set("_ai_AlembicVersion", "Alembic 1.8.8");
  md.set("_ai_Application", "Tamsorin");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char date[64];
  // The date is left out when the local time cannot be had or the text does not fit the buffer;
  // strftime returns 0 in that case and the buffer's content is then not defined.
  if (localtime_r(&now, &local) && std::strftime(date, sizeof date, "%c", &local) > 0) md.set("_ai_DateWritten", date);
  md.set("_ai_Description", "Rhino Alembic export");
  const std::string metersText = FormatDoubleNarrow("%.6f", metersPerUnit);
  md.set("MetersPerUnit", metersText);
  md.set("metersPerUnit", metersText);
  // The other nodes of the archive are created below this one, so it must exist before a group or
  // an object is written.
  m_sceneNode = OXform(m_archive.getTop(), "RhinoScene", md);
}

// Decides whether the bake's times are evenly spaced. Even times are stored as a start and a step,
// others as an explicit list. The index obtained here is what TimeSamplingOf returns for nodes
// whose times match, so this runs before the first node that needs a sampling.
void ArchiveWrite::MakeGlobalTimeSampling() {
  for (int i = 0; i < m_bake.sampleTimes.Count(); ++i) m_globalTimes.push_back(m_bake.sampleTimes[i]);
  const size_t n = m_globalTimes.size();
  const double first = n ? m_globalTimes.front() : 0.0, last = n ? m_globalTimes.back() : 0.0, span = last - first;
  double step = 0.0, tol = 0.0, maxDev = 0.0;
  // The largest value stands for "no deviation found": it fails the `< n` test in the log call,
  // which then prints 0 and does not read past the list.
  size_t maxDevIndex = std::numeric_limits<size_t>::max();
  bool uniform = false;
  if (n >= 2 && span > 0.0) {
    // The mean step over the n - 1 intervals. Each time is compared with its place on the line
    // from the first time, not with its neighbour, so small errors cannot add up unseen over a
    // long bake.
    step = span / static_cast<double>(n - 1);
    // At 24 samples a second the step is about 0.041667, which allows about 4.2e-6. For steps
    // under 0.01 the share falls below 1e-6 and the fixed minimum takes over.
    tol = std::max(kUniformMinTolerance, std::fabs(step) * kUniformStepShare);
    uniform = true;
    for (size_t i = 1; i < n; ++i) {
      const double dev = std::fabs(m_globalTimes[i] - (first + step * static_cast<double>(i)));
      if (dev > maxDev) {
        maxDev = dev;
        maxDevIndex = i;
      }
      // One time off the grid settles it. The loop stops there, so the deviation logged for uneven
      // times is that of the first sample to fail, not the greatest of the whole list.
      if (dev > tol) {
        uniform = false;
        break;
      }
    }
  }
  if (m_debug && n >= 2)
    RhinoApp().Print(
        L"[ABC Export] Uniform detection: first=%.6f last=%.6f span=%.6f step=%.6f tol=%.6f maxDev=%.9f "
        L"(index=%zu time=%.6f) -> %ls\n",
        first, last, span, step, tol, maxDev, maxDevIndex, maxDevIndex < n ? m_globalTimes[maxDevIndex] : 0.0,
        uniform ? L"Uniform" : L"Acyclic");
  if (uniform) {
    m_globalTimeSampling = m_archive.addTimeSampling(TimeSampling(step, first));
  } else {
    // Reached also by a bake with one time or none, as two times are needed for a step. An empty
    // list gets a time at 0 so that the sampling has at least one.
    if (m_globalTimes.empty()) m_globalTimes.push_back(0.0);
    m_globalTimeSampling =
        m_archive.addTimeSampling(TimeSampling(TimeSamplingType(TimeSamplingType::kAcyclic), m_globalTimes));
  }
  if (m_debug) {
    RhinoApp().Print(L"[ABC Export] Exporting using %zu time sample(s).\n", m_globalTimes.size());
    RhinoApp().Print(L"[ABC Export] Sampling mode: %ls\n", uniform ? L"Uniform" : L"Acyclic");
  }
}

std::uint32_t ArchiveWrite::NodeTimeSampling(const AbcAnimatedObject& object, bool isObjectNode) {
  std::vector<double> times;
  for (int i = 0; i < object.samples.Count(); ++i) times.push_back(object.samples[i].time);
  return TimeSamplingOf(times, object, isObjectNode);
}

// Gives the archive's index for a list of times. A list of the same length as the bake's, with
// each time within 1e-6 of its counterpart, shares the global index; anything else is added as an
// explicit list. With no times at all, a single time at 0 is used.
std::uint32_t ArchiveWrite::TimeSamplingOf(const std::vector<double>& given, const AbcAnimatedObject& object,
                                           bool isObjectNode) {
  std::vector<double> times = given;
  const int m = static_cast<int>(times.size());
  bool global = times.size() == m_globalTimes.size();
  for (size_t i = 0; global && i < times.size(); ++i)
    global = std::isfinite(times[i]) && std::fabs(times[i] - m_globalTimes[i]) <= kSampleTimeTolerance;
  if (global) return m_globalTimeSampling;
  if (times.empty()) times.push_back(0.0);
  const std::uint32_t index =
      m_archive.addTimeSampling(TimeSampling(TimeSamplingType(TimeSamplingType::kAcyclic), times));
  if (isObjectNode && m_debug)
    RhinoApp().Print(L"[ABC Export] Object %ls: Using per-object time sampling (%d samples).\n", NameOf(object), m);
  return index;
}

// Either `idText` or `id` must be given: when `idText` is null, `id` is dereferenced. Objects pass
// their UUID, virtual groups their text id. An empty layer path and a missing base frame write no
// property, so a reader must not count on finding them.
void ArchiveWrite::WriteUserProperties(OXform& node, const AbcAnimatedObject& source, const ON_UUID* id,
                                       const std::string* idText, const ON_wString& layerPath) {
  OCompoundProperty user = node.getSchema().getUserProperties();
  if (!user.valid()) return;
  OStringProperty(user, "rhinoObjectId").set(idText ? *idText : WideToUtf8(ON_UuidToString(*id)));
  // The pivot and the axes below are stored in single precision, so coordinates far from the
  // origin lose their last digits; the node matrices go through doubles.
  OV3fProperty(user, "rhinoPivot")
      .set(V3f(static_cast<float>(source.pivot.x), static_cast<float>(source.pivot.y),
               static_cast<float>(source.pivot.z)));
  OBoolProperty(user, "rhinoHistoryDriven").set(source.historyDriven);
  if (!layerPath.IsEmpty()) OStringProperty(user, "rhinoLayerPath").set(WideToUtf8(layerPath));
  if (source.hasBaseFrame) {
    auto axis = [](const ON_3dVector& v) {
      return V3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
    };
    OV3fProperty(user, "rhinoBaseFrameXAxis").set(axis(source.baseFrame.xaxis));
    OV3fProperty(user, "rhinoBaseFrameYAxis").set(axis(source.baseFrame.yaxis));
    OV3fProperty(user, "rhinoBaseFrameZAxis").set(axis(source.baseFrame.zaxis));
  }
}

// Writes a group's node from the motion of one member, the representative, whose index must not be
// negative. The matrices it writes and their inverses are also kept in the record, because the
// members are written later relative to them.
void ArchiveWrite::WriteGroupNode(GroupNodeRecord& record, const std::string& name, bool virtualGroup) {
  const AbcAnimatedObject& rep = m_bake.objects[record.representative];
  record.node = OXform(m_sceneNode, name);
  // The group's motion sits on the outer node, and the members hang below this inner one, which is
  // held at the identity and so adds nothing to their placement.
  record.contents = OXform(record.node, "Contents");
  XformSample identity;
  identity.setMatrix(M44d());
  record.contents.getSchema().set(identity);
  // Only virtual groups carry user properties, with the text id in place of a UUID and the other
  // values taken from the representative.
  if (virtualGroup) {
    const ON_wString& layer = m_groups.cleanLayerPath[static_cast<size_t>(record.representative)];
    WriteUserProperties(record.node, rep, nullptr, &record.id, layer);
  }
  record.timeSampling = NodeTimeSampling(rep, false);
  record.animated = false;
  record.samples = GroupNodeSamples();
  const int n = rep.samples.Count();
  // Each sample is compared with the first and not with the one before it, so a slow drift is seen
  // as motion even when its single steps stay within the tolerance.
  if (n > 1) {
    const ON_Xform w0 = SampleWorldTransform(rep.samples[0]);
    for (int i = 1; i < n && !record.animated; ++i)
      record.animated = !XformsNearlyEqual(SampleWorldTransform(rep.samples[i]), w0, kAbcTransformTolerance);
  }
  OXformSchema& schema = record.node.getSchema();
  if (record.animated) schema.setTimeSampling(record.timeSampling);
  // A group that stands still gets its first sample only, and the record then holds one entry,
  // which serves its members at each of their times.
  for (int i = 0; i < (record.animated ? n : std::min(n, 1)); ++i) {
    const ON_Xform w = SampleWorldTransform(rep.samples[i]);
    XformSample sample;
    sample.setMatrix(ToImathMatrix(w));
    schema.set(sample);
    ON_Xform inverse = w;
    // A matrix that cannot be inverted, such as one with a zero scale, is replaced by the identity
    // here; the members' relative transform is then their world transform.
    if (!inverse.Invert()) inverse = ON_Xform::IdentityTransformation;
    // The three lists grow together and share their index: the inverse looked up for a time is the
    // one of the matrix written at that time.
    record.samples.times.push_back(rep.samples[i].time);
    record.samples.worldXforms.push_back(w);
    record.samples.inverseXforms.push_back(inverse);
  }
}

// The object's motion in the frame of its group node, at one of its node's times.
ON_Xform ArchiveWrite::RelativeFrameTransform(int k, const ObjectNodeFrame& frame) const {
  // The group's inverse times the object's world matrix: with the group moved to x = 10 and the
  // object at x = 12, the result is a move of 2. The object's matrix is found by sample index and
  // the group's by time, since the two can be sampled differently. An object outside a group keeps
  // its world matrix.
  const ON_Xform world = SampleWorldTransform(m_bake.objects[k].samples[frame.sample]);
  const int g = m_groups.groupOf[static_cast<size_t>(k)];
  auto found = g >= 0 ? m_groups.groups.find(g) : m_groups.groups.end();
  if (found == m_groups.groups.end()) return world;
  return NearestGroupInverse(found->second.samples, frame.time) * world;
}

// Null for an object with no group and for a group that stands still; only a moving group makes
// the object's node take on further times.
const GroupNodeSamples* ArchiveWrite::MovingGroupOf(int k) const {
  const int g = m_groups.groupOf[static_cast<size_t>(k)];
  auto found = g >= 0 ? m_groups.groups.find(g) : m_groups.groups.end();
  return found != m_groups.groups.end() && found->second.animated ? &found->second.samples : nullptr;
}

bool ArchiveWrite::WriteObject(int k) {
  const AbcAnimatedObject& o = m_bake.objects[k];
  const size_t ku = static_cast<size_t>(k);
  // The parent: the object's virtual group, else its group, else the scene.
  OXform* parent = &m_sceneNode;
  // Set only when the virtual group's node was really written. Otherwise the object falls through
  // to its ordinary group, and then to the scene node.
  bool inVirtualGroup = false;
  if (!m_groups.vgroupId[ku].empty()) {
    auto found = m_groups.virtualGroupIndex.find(m_groups.vgroupId[ku]);
    if (found != m_groups.virtualGroupIndex.end() && m_groups.virtualGroups[found->second].contents.valid()) {
      parent = &m_groups.virtualGroups[found->second].contents;
      inVirtualGroup = true;
    }
  }
  if (!inVirtualGroup && m_groups.groupOf[ku] >= 0) {
    auto found = m_groups.groups.find(m_groups.groupOf[ku]);
    if (found != m_groups.groups.end())
      parent = found->second.contents.valid() ? &found->second.contents : &found->second.node;
  }
  const std::string name = m_names.UniqueNodeName(o.name, *parent);
  OXform node(*parent, name);
  const ON_wString& clean = m_groups.cleanLayerPath[ku];
  WriteUserProperties(node, o, &o.id, nullptr, clean.IsEmpty() ? o.layerPath : clean);

  // One deforming sample is enough, and the search ends there, so the log names the first one
  // only.
  bool vertexAnimated = false;
  for (int i = 0; i < o.samples.Count() && !vertexAnimated; ++i)
    if (IsVertexAnimatedSample(o.samples[i])) {
      vertexAnimated = true;
      if (m_debug)
        RhinoApp().Print(
            L"[DEBUG] Sample %d marked as vertex animation: hasDeformation=%d topologyChanged=%d (hasMesh=%d)\n", i,
            o.samples[i].hasDeformation ? 1 : 0, o.samples[i].topologyChanged ? 1 : 0, o.samples[i].hasMesh ? 1 : 0);
    }
  // Below a group node that moves, the node is written at the group's times
  // too (a mesh per sample keeps the object's own times).
  const std::vector<ObjectNodeFrame> frames =
      ObjectNodeFrames(o, inVirtualGroup || vertexAnimated ? nullptr : MovingGroupOf(k), kSampleTimeTolerance);
  // From here on the counts and times are those of the node's frames, which can outnumber the
  // object's samples below a moving group. Each frame names the sample it takes its data from.
  const int n = static_cast<int>(frames.size());
  std::vector<double> frameTimes;
  for (const ObjectNodeFrame& frame : frames) frameTimes.push_back(frame.time);
  const std::uint32_t ts = TimeSamplingOf(frameTimes, o, true);
  // Motion is judged relative to the group. An object carried rigidly by its group has the same
  // relative matrix at each frame and is written once, while the group's node carries the
  // movement.
  bool transformAnimated = false;
  if (n > 1) {
    const ON_Xform first = RelativeFrameTransform(k, frames[0]);
    for (int i = 1; i < n && !transformAnimated; ++i)
      transformAnimated =
          !XformsNearlyEqual(RelativeFrameTransform(k, frames[static_cast<size_t>(i)]), first, kAbcTransformTolerance);
  }
  if (m_debug)
    RhinoApp().Print(L"[ABC Export] Object %ls: transform_anim=%d vertex_anim=%d\n", NameOf(o),
                     transformAnimated ? 1 : 0, vertexAnimated ? 1 : 0);
  // Vertex-animated objects are kept out because the translation branch below moves on to the next
  // frame before the mesh is written.
  bool translationOnly = transformAnimated && !vertexAnimated && n > 1;
  for (int i = 0; translationOnly && i < n; ++i)
    translationOnly =
        IsPureTranslation(RelativeFrameTransform(k, frames[static_cast<size_t>(i)]), kAbcTransformTolerance);

  // The count is shared by the whole write; the difference at the end gives this object's part for
  // the log.
  const std::uint32_t meshesBefore = m_stats.meshes;
  MeshNodeWriter meshes(name, node, vertexAnimated, ts, m_caches, m_options, m_stats);
  OXformSchema& schema = node.getSchema();
  // A piece of a block instance stands where its group node puts it; a
  // deforming piece still gets its mesh at every sample, under the identity.
  const bool perSample = inVirtualGroup ? vertexAnimated : (transformAnimated || vertexAnimated);
  if (!perSample) {
    // One sample in the default sampling is enough. Reading the first frame relies on the object
    // having a sample, which IsExportableObject asks for.
    XformSample sample;
    sample.setMatrix(inVirtualGroup ? M44d() : ToImathMatrix(RelativeFrameTransform(k, frames[0])));
    schema.set(sample);
  } else {
    schema.setTimeSampling(ts);
    if (m_debug) PrintObjectDebugFrames(o);
    bool haveTranslation = false;
    ON_3dVector lastTranslation;
    ON_Quaternion printedRotation;
    for (int i = 0; i < n; ++i) {
      const ObjectNodeFrame& frame = frames[static_cast<size_t>(i)];
      const ON_Xform m = inVirtualGroup ? ON_Xform::IdentityTransformation : RelativeFrameTransform(k, frame);
      const ON_3dVector t(m.m_xform[0][3], m.m_xform[1][3], m.m_xform[2][3]);
      if (m_debug && k == 0 && !translationOnly)
        PrintFirstObjectSampleTransform(i, i == 0 || i == n - 1, o.samples[frame.sample], t, i > 0, printedRotation);
      if (translationOnly) {
        // The comparison is with the last translation written, not with the previous frame, so a
        // slow creep is not lost. The limit is a distance of 1e-9: with steps of 6e-10 the second
        // frame repeats the first, and the third, 1.2e-9 away, is written. A repeated frame still
        // takes a sample, which keeps the samples in line with their times.
        if (haveTranslation && (t - lastTranslation).LengthSquared() <= kRepeatedTranslationSquared) {
          schema.setFromPrevious();
        } else {
          XformSample sample;
          sample.setTranslation(V3d(t.x, t.y, t.z));
          schema.set(sample);
          haveTranslation = true;
          lastTranslation = t;
        }
        continue;
      }
      XformSample sample;
      sample.setMatrix(ToImathMatrix(m));
      schema.set(sample);
      if (vertexAnimated) {
        const AbcSampleMesh& s = o.samples[frame.sample];
        // A mesh sample is written for each transform sample, with the reference mesh filling in
        // where the frame has none to use. Skipping the frame would shift the later meshes to
        // earlier times.
        const bool own = UsableSampleMesh(s);
        if (!meshes.WriteMeshSample(own ? s.mesh : o.referenceMesh, !own)) {
          RhinoApp().Print(L"[ABC Export] Failed to write mesh sample for object %ls (frame %d).\n", o.name.Array(), i);
          // One failed mesh ends the whole write: Run passes the failure on and the temp file is
          // not committed.
          return false;
        }
      }
    }
  }

  // Geometry.
  bool hasPieces = false, instanced = false;
  const bool isBlock = m_groups.isBlockInstance[ku];
  // A rigid block is split into its connected parts, each with a node of its own under an identity
  // "Contents" node. A deforming block has had its meshes written in the loop above and skips
  // this.
  if (isBlock && !vertexAnimated) {
    std::vector<ON_Mesh> pieces;
    if (SplitConnectedComponents(o.referenceMesh, pieces)) {
      OXform contents(node, "Contents");
      XformSample identity;
      identity.setMatrix(M44d());
      contents.getSchema().set(identity);
      for (size_t i = 0; i < pieces.size(); ++i) {
        const ON_Mesh& piece = pieces[i];
        // The index counts the skipped pieces too, so the names can have gaps, such as _piece_0
        // followed by _piece_2.
        if (piece.VertexCount() < 1 || piece.FaceCount() < 1) continue;
        const std::string pieceName = name + "_piece_" + std::to_string(i);
        OXform pieceNode(contents, pieceName);
        pieceNode.getSchema().set(identity);
        OPolyMesh pieceMesh(pieceNode, pieceName + "_mesh");
        AlembicMeshBuffers buffers;
        OPolyMeshSchema::Sample sample;
        if (!MeshSampleOrFallback(piece, m_options, buffers, sample)) continue;  // its nodes stay, without a sample
        pieceMesh.getSchema().set(sample);
        ++m_stats.meshes;
        m_stats.vertices += static_cast<std::uint64_t>(piece.VertexCount());
        m_stats.faces += static_cast<std::uint64_t>(piece.FaceCount());
        // Set only once a piece has a mesh sample. If none gets that far, the block is written by
        // one of the ways below instead.
        hasPieces = true;
      }
      if (hasPieces && m_debug)
        RhinoApp().Print(L"[ABC Export] Object %ls: Exported block contents (%zu component mesh(es)).\n",
                         o.name.Array(), pieces.size());
    }
  }
  // The next choice for a rigid block: blocks with the same content key share one prototype mesh,
  // and this node refers to it. Without a valid prototype, or when the instance cannot be added,
  // `instanced` stays false and the block gets a mesh of its own.
  if (!hasPieces && isBlock && !vertexAnimated) {
    const std::string key = MeshContentHash(m_options, o.referenceMesh);
    OPolyMesh prototype = GetOrCreatePrototype(key, o.referenceMesh, m_caches, m_sceneNode, m_names, m_options);
    if (prototype.valid()) instanced = node.addChildInstance(prototype, "mesh");
  }
  if (!hasPieces) {
    if (!instanced && !vertexAnimated) {
      if (m_debug) {
        RhinoApp().Print(L"[ABC Export] Object %ls: Writing static mesh.\n", o.name.Array());
        if (k == 0) {
          const ON_BoundingBox box = o.referenceMesh.BoundingBox();
          const ON_3dPoint c = 0.5 * (box.m_min + box.m_max);
          RhinoApp().Print(L"🔍 [DEBUG] ReferenceMesh BoundingBox (should be local coord, centered at origin):\n");
          RhinoApp().Print(L"   Min = (%.3f, %.3f, %.3f)\n", box.m_min.x, box.m_min.y, box.m_min.z);
          RhinoApp().Print(L"   Max = (%.3f, %.3f, %.3f)\n", box.m_max.x, box.m_max.y, box.m_max.z);
          RhinoApp().Print(L"   Center = (%.3f, %.3f, %.3f)\n", c.x, c.y, c.z);
        }
      }
      if (!meshes.WriteMeshSample(o.referenceMesh, true)) {
        RhinoApp().Print(L"[ABC Export] Failed to write static mesh for object %ls.\n", o.name.Array());
        return false;
      }
    } else if (!instanced && m_debug) {
      // Nothing is left to write here: the mesh samples of a vertex-animated object went out
      // together with its transforms.
      RhinoApp().Print(L"[ABC Export] Object %ls: Writing %d mesh samples (vertex animation).\n", o.name.Array(), n);
    } else if (m_debug) {
      RhinoApp().Print(L"[ABC Export] Object %ls: Using instanced mesh.\n", o.name.Array());
    }
  }
  // Counts only objects that ended up with geometry. WriteAlembicArchive refuses an archive in
  // which this count is 0.
  if (meshes.HasMeshNode() || instanced || hasPieces) {
    ++m_stats.objects;
    if (m_debug)
      RhinoApp().Print(L"[ABC Export] Object %ls contributed %u mesh sample(s).\n", NameOf(o),
                       instanced ? 0u : m_stats.meshes - meshesBefore);
  } else if (m_debug) {
    RhinoApp().Print(L"[ABC Export] Object %ls produced no mesh samples.\n", NameOf(o));
  }
  return true;
}

// The order of the steps is needed: node samplings are compared with the global one, a group node
// needs its representative, and an object needs its parent node and the group's recorded matrices.
// The first object that cannot be written stops the run.
bool ArchiveWrite::Run() {
  MakeSceneNode();
  if (m_debug) {
    if (m_bake.objects.Count() > 0 && m_bake.objects[0].samples.Count() > 0) {
      const auto& samples = m_bake.objects[0].samples;
      const ON_Quaternion& q0 = samples[0].localRotation;
      const ON_Quaternion& qn = samples[samples.Count() - 1].localRotation;
      RhinoApp().Print(L"🔥 EARLY CHECK (before ABC write):\n");
      RhinoApp().Print(L"   Frame 0:   localRotation=(%.4f,%.4f,%.4f,%.4f)\n", q0.a, q0.b, q0.c, q0.d);
      RhinoApp().Print(L"   Frame %d: localRotation=(%.4f,%.4f,%.4f,%.4f)\n", samples.Count() - 1, qn.a, qn.b, qn.c,
                       qn.d);
    }
    RhinoApp().Print(L"[ABC Export] Struct sizes: bake=%zu sample=%zu\n", sizeof(AbcExportBake), sizeof(AbcSampleMesh));
    RhinoApp().Print(L"[ABC Export] Debug: bake.sampleTimes size=%d\n", m_bake.sampleTimes.Count());
    RhinoApp().Print(L"[ABC Export] Debug: bake.objects=%d\n", m_bake.objects.Count());
    RhinoApp().Print(L"[ABC Export] Bake mode: %ls\n",
                     m_bake.sceneEvaluation ? L"Scene evaluation (precise)" : L"Track evaluation");
  }
  MakeGlobalTimeSampling();
  for (int k = 0; k < m_bake.objects.Count(); ++k) m_exportable.push_back(IsExportableObject(m_bake.objects[k]));
  m_groups.Assign(m_bake, m_scene, m_exportable);
  if (m_debug && !m_groups.groups.empty()) {
    RhinoApp().Print(L"[ABC Export] Group assignment: %zu group node(s).\n", m_groups.groups.size());
    for (const auto& [index, record] : m_groups.groups)
      RhinoApp().Print(
          L"[ABC Export]   groupIndex=%d name=%ls exportedMembers=%zu repObject=%d\n", index,
          m_scene.GroupExists(index) ? m_scene.groups[static_cast<size_t>(index)].name.Array() : L"(unknown)",
          record.members.size(), record.representative);
  }
  const std::vector<double> subsampled = SubsampleTimes(m_globalTimes);
  // A negative representative means that no member was chosen; the count is then 0, and the next
  // loop writes no node for that group.
  for (auto& [index, record] : m_groups.groups) {
    const int rep = ChooseGroupRepresentative(m_bake, record.members, subsampled);
    record.representative = rep;
    record.representativeSampleCount = rep >= 0 ? m_bake.objects[rep].samples.Count() : 0;
  }
  for (auto& [index, record] : m_groups.groups) {
    if (record.representative < 0) continue;
    ON_wString text;
    if (m_scene.GroupExists(index)) text = m_scene.groups[static_cast<size_t>(index)].name;
    // A group that the scene record does not know, or that has no name, is called after its index:
    // index 7 gives Group_7.
    if (text.IsEmpty()) text = ON_wString::FormatToString(L"Group_%d", index);
    WriteGroupNode(record, m_names.UniqueNodeName(text, m_sceneNode), false);
  }
  for (GroupNodeRecord& record : m_groups.virtualGroups) {
    // The member with the most samples leads a virtual group. Only a greater count replaces the
    // leader, so a tie keeps the earlier one: counts of 1, 24 and 24 choose the second member.
    for (int member : record.members)
      if (record.representative < 0 || m_bake.objects[member].samples.Count() > record.representativeSampleCount) {
        record.representative = member;
        record.representativeSampleCount = m_bake.objects[member].samples.Count();
      }
    // The name's suffix is made of the last eight hex digits of the id in lower case, other
    // characters dropped: AB-12CD34EF56 gives cd34ef56. It helps to tell apart groups that share a
    // label. An id with no hex digits adds no suffix.
    std::string hex;
    for (char c : record.id)
      if (std::isxdigit(static_cast<unsigned char>(c)))
        hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (hex.size() > 8) hex = hex.substr(hex.size() - 8);
    const std::string base = SanitizeArchiveName(
        ON_wString(vorlane::win::FromUtf8(record.label.empty() ? record.id : record.label).c_str()));
    WriteGroupNode(record, m_names.Claim(hex.empty() ? base : base + "_" + hex, m_sceneNode), true);
    if (m_debug)
      RhinoApp().Print(L"[ABC Export] VirtualGroup %hs: members=%zu repObject=%d\n", record.id.c_str(),
                       record.members.size(), record.representative);
  }
  for (int k = 0; k < m_bake.objects.Count(); ++k)
    if (m_exportable[static_cast<size_t>(k)] && !WriteObject(k)) return false;
  if (m_debug)
    RhinoApp().Print(L"[ABC Export] Export summary: objects=%u meshes=%u verts=%llu faces=%llu.\n", m_stats.objects,
                     m_stats.meshes, static_cast<unsigned long long>(m_stats.vertices),
                     static_cast<unsigned long long>(m_stats.faces));
  return true;
}

void PrintCannotWrite(const ON_wString& destination) {
  RhinoApp().Print(L"[ABC Export] 无法写入输出路径：%ls\n", destination.Array());
  RhinoApp().Print(L"[ABC Export] 请检查目录是否存在/是否有写入权限，或换一个输出目录。\n");
}

}  // namespace

// ValidateBake and Run both go by this test, so an object that is written has been validated. It
// also guarantees the first sample and the non-empty reference mesh that the writer relies on.
bool IsExportableObject(const AbcAnimatedObject& object) {
  return object.samples.Count() > 0 && object.referenceMesh.VertexCount() > 0 && object.referenceMesh.FaceCount() > 0;
}

// Returns true only when the finished file has been committed to its destination. The checks on
// data and path come first, so that a bad bake or a folder that cannot be written is reported
// before the costly work starts.
bool WriteAlembicArchive(const ON_wString& path, const AbcExportBake& bake, const AbcSceneRecord& scene) {
  if (!ValidateBake(bake)) return false;
  ON_wString destination = EnsureAbcExtension(path);
  // When no full path can be had, the path stays as it was given, with its extension ensured.
  const ON_wString full = GetFullPath(destination);
  if (!full.IsEmpty()) destination = full;
  if (!ProbeWritePermission(destination)) {
    PrintCannotWrite(destination);
    return false;
  }
  TempExportFile temp;
  int error = 0;
  if (!temp.Create(destination, error)) {
    PrintCannotWrite(destination);
    return false;
  }
  // The archive is opened by a narrow path. A path that the system's code page cannot express
  // comes back empty and ends the export here with a message.
  const std::string narrow = WideToAnsi(temp.Path());
  if (narrow.empty()) {
    RhinoApp().Print(L"[ABC Export] 输出路径无法转换为系统 ANSI 路径（可能包含特殊字符）。\n");
    RhinoApp().Print(L"[ABC Export] 路径：%ls\n", temp.Path().Array());
    return false;
  }
  // Declared after `temp`, so on an early return the archive handle is destroyed first, before the
  // temp file object ends.
  OArchive archive;
  try {
    archive = OArchive(Alembic::AbcCoreOgawa::WriteArchive(), narrow);
  } catch (const std::exception& e) {
    RhinoApp().Print(L"[ABC Export] 创建 Alembic 归档失败：%hs\n", e.what());
    RhinoApp().Print(L"[ABC Export] 路径：%ls\n", temp.Path().Array());
    return false;
  } catch (...) {
    // An exception of unknown type says nothing of its cause, so the Alembic runtime is tested
    // here to tell a library that did not load from other failures.
    ON_wString runtimeError;
    if (!EnsureAlembicRuntime(runtimeError))
      RhinoApp().Print(L"[ABC Export] 运行库加载失败：%ls\n", runtimeError.Array());
    RhinoApp().Print(L"[ABC Export] 创建 Alembic 归档失败（未知错误）。\n");
    RhinoApp().Print(L"[ABC Export] 路径：%ls\n", temp.Path().Array());
    return false;
  }
  if (!archive.valid()) {
    RhinoApp().Print(L"[ABC Export] 无法打开 Alembic 输出文件：%ls\n", temp.Path().Array());
    return false;
  }
  MeshExportStats stats;
  {
    // The inner scope is needed: this object holds nodes and caches, and Alembic's nodes keep the
    // archive open. They must be gone before the reset below, or that would not be the last handle
    // and the file would not be complete when it is committed.
    ArchiveWrite write(archive, bake, scene);
    const bool written = write.Run();
    // Copied out because the writer ends with this scope, while the counts are needed after it.
    stats = write.Stats();
    if (!written) return false;
  }
  if (stats.objects == 0) {
    RhinoApp().Print(L"[ABC Export] Validation failed: no objects exported.\n");
    return false;
  }
  if (DiagOn(Diag::AbcWriter)) {
    const int firstSamples = bake.objects.Count() > 0 ? bake.objects[0].samples.Count() : 0;
    RhinoApp().Print(L"🔥 BAKE INPUT: %d objects, %d sampleTimes, first object has %d samples 🔥\n", bake.objects.Count(),
                     bake.sampleTimes.Count(), firstSamples);
    if (firstSamples > 0) {
      const ON_Quaternion& q0 = bake.objects[0].samples[0].worldRotation;
      const ON_Quaternion& qn = bake.objects[0].samples[firstSamples - 1].worldRotation;
      RhinoApp().Print(L"🔥 SAMPLE DATA CHECK:\n");
      RhinoApp().Print(L"   Frame 0:   rotation=(%.4f,%.4f,%.4f,%.4f)\n", q0.a, q0.b, q0.c, q0.d);
      RhinoApp().Print(L"   Frame %d: rotation=(%.4f,%.4f,%.4f,%.4f)\n", firstSamples - 1, qn.a, qn.b, qn.c, qn.d);
    }
    RhinoApp().Print(L"ABC animation export: %u objects, %u samples.\n", stats.objects, stats.meshes);
  }
  archive.reset();  // the last handle: the file is completed here
  if (!temp.Commit(error)) {
    // An error of 0 is reported as a file that could not be completed, any other value as a failed
    // move; in the second case the user is also told the destination and where the temp file is.
    if (error == 0) {
      RhinoApp().Print(L"[ABC Export] The Alembic file could not be completed: %ls\n", temp.Path().Array());
    } else {
      RhinoApp().Print(L"[ABC Export] Failed to move temp Alembic file to destination.\n");
      RhinoApp().Print(L"[ABC Export] Destination: %ls\n", destination.Array());
      RhinoApp().Print(L"[ABC Export] Temp file retained at: %ls\n", temp.Path().Array());
    }
    return false;
  }
  return true;
}
