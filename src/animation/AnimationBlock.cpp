// The animation block: the persisted form of the whole manager, written into
// the document chunk and into undo snapshots. One flat sequence of values;
// the reader accepts format versions 1 to 22 and reads a field only from the
// version that introduced it.
//
// The block is outside input. The reader checks every read, stops at the
// first failure, bounds every count by the bytes left before allocating, and
// assembles everything into a staging record first: the manager changes only
// after the whole block was read.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "animation/AnimationBlock.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKindTable.h"
#include "common/DocumentGeneration.h"
#include "common/TransformMath.h"
#include "on_archive.h"
#include "on_brep.h"
#include "on_mesh.h"
#include "on_nurbscage.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_plane.h"
#include "on_subd.h"
#include "rh_app.h"

namespace {

// ---- writing ----

class BlockOut {
 public:
  explicit BlockOut(ON_BinaryArchive& a) : ar(a) {}
  void Int(int v) { ok = ar.WriteInt((ON__INT32)v) && ok; }
  void Double(double v) { ok = ar.WriteDouble(v) && ok; }
  void Bool(bool v) { ok = ar.WriteBool(v) && ok; }
  void Uuid(const ON_UUID& v) { ok = ar.WriteUuid(v) && ok; }
  void String(const ON_wString& v) { ok = ar.WriteString(v) && ok; }
  void Point(const ON_3dPoint& p) { Double(p.x), Double(p.y), Double(p.z); }
  void Vector(const ON_3dVector& v) { Double(v.x), Double(v.y), Double(v.z); }
  void Quaternion(const ON_Quaternion& q) { Double(q.a), Double(q.b), Double(q.c), Double(q.d); }
  void Plane(const ON_Plane& p) { Point(p.origin), Vector(p.xaxis), Vector(p.yaxis), Vector(p.zaxis); }
  void Colour(const ON_Color& c) { Int(c.Red()), Int(c.Green()), Int(c.Blue()), Int(c.Alpha()); }
  void Object(const ON_Object* o) { ok = ar.WriteObject(o) && ok; }
  // flag? object: the object only when present.
  void FlaggedObject(bool present, const ON_Object* o) {
    Bool(present && o);
    if (present && o) Object(o);
  }
  void Bytes(const std::vector<unsigned char>& b) { ok = ar.WriteCompressedBuffer(b.size(), b.data()) && ok; }
  void Count(size_t n) { Int(n > (size_t)std::numeric_limits<int>::max() ? -1 : (int)n); }

  ON_BinaryArchive& ar;
  bool ok = true;
};

void WriteKeyframe(BlockOut& out, const AnimationKeyframe& k) {
  out.Double(k.GetTime());
  out.Int(k.GetKeyType());
  out.Point(k.Value());
  out.Int(k.GetInterpolation());
  out.Bool(k.HasRotation());
  if (k.HasRotation()) out.Quaternion(k.Rotation());
  out.Bool(k.HasScale());
  if (k.HasScale()) out.Vector(k.Scale());
  out.Bool(k.HasGripOffsets());
  if (k.HasGripOffsets()) {
    out.Count(k.GripOffsets().size());
    for (const GripEntry& g : k.GripOffsets()) out.Int(g.first), out.Point(g.second);
  }
  out.FlaggedObject(k.HasCurveSnapshot(), k.GetCurveSnapshot());
  out.FlaggedObject(k.HasSurfaceSnapshot(), k.GetSurfaceSnapshot());
  out.FlaggedObject(k.HasBrepSnapshot(), k.GetBrepSnapshot());
  out.FlaggedObject(k.HasSubDSnapshot(), k.GetSubDSnapshot());
  out.Bool(k.HasVertexOffsets());
  if (k.HasVertexOffsets()) {
    out.Count(k.VertexOffsets().size());
    for (const ON_3dVector& v : k.VertexOffsets()) out.Vector(v);
  }
  out.Bool(k.HasComponentDeltas());
  if (k.HasComponentDeltas()) {
    out.Count(k.ComponentDeltas().size());
    for (const DeformationComponent& c : k.ComponentDeltas()) {
      out.Int(c.kind), out.Int(c.part), out.Int(c.indexI), out.Int(c.indexJ);
      out.Vector(c.delta), out.Bool(c.hasWeightDelta), out.Double(c.weightDelta);
    }
  }
  out.Bool(k.HasChannelValues());
  if (k.HasChannelValues()) {
    out.Count(k.ChannelValues().size());
    for (const auto& [id, value] : k.ChannelValues()) out.Uuid(id), out.Double(value);
  }
}

void WriteTrack(BlockOut& out, const AnimationTrack& t) {
  out.Int(t.GetKind());
  out.Bool(true);
  out.Uuid(t.GetTrackId());
  out.Int(t.GetCategory());
  out.Bool(t.ClipsEnabled());
  out.Bool(t.IsHistoryDriven());
  out.Bool(t.IsEnabled());
  out.Bool(t.DrivesTopGroup());
  out.Int(t.GetDriveGroupIndex());
  out.Uuid(t.GetLinkMasterId());
  out.Double(t.GetDuration());
  out.Bool(t.HasInitialPosition());
  if (t.HasInitialPosition()) out.Point(t.InitialPosition());
  out.Bool(t.HasPivot());
  if (t.HasPivot()) out.Point(t.StoredPivot());
  // The frame the track is evaluated in: a base-point frame bound to the
  // track comes before its plane, and only a plane is stored, so the bound
  // frame goes in its place. Read back, it is the plane, and the track
  // samples as it did (after an Open, and after an undo, which reads a block too).
  const bool hasFrame = t.HasFramePlane() || (t.HasInitialFrame() && t.InitialFrame().hasFrame);
  out.Bool(hasFrame);
  if (hasFrame) out.Plane(t.GetEffectiveFrame());
  out.Bool(t.HasScale());
  if (t.HasScale()) out.Vector(t.GetScale());
  out.FlaggedObject(t.HasCurveSnapshot(), t.GetCurveSnapshot());
  out.FlaggedObject(t.HasMeshSnapshot(), t.GetMeshSnapshot());
  out.FlaggedObject(t.HasSurfaceSnapshot(), t.GetSurfaceSnapshot());
  out.FlaggedObject(t.HasBrepSnapshot(), t.GetBrepSnapshot());
  out.FlaggedObject(t.HasSubDSnapshot(), t.GetSubDSnapshot());
  out.FlaggedObject(t.HasCageSnapshot(), t.GetCageSnapshot());
  out.FlaggedObject(t.HasMorphControlSnapshot(), t.GetMorphControlSnapshot());
  // Hashed containers are written in index order so equal tracks give equal bytes.
  std::vector<std::pair<int, CageGripIndex>> cage(t.GetCageGripMap().begin(), t.GetCageGripMap().end());
  std::sort(cage.begin(), cage.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out.Count(cage.size());
  for (const auto& [grip, ijk] : cage) out.Int(grip), out.Int(ijk.i), out.Int(ijk.j), out.Int(ijk.k);
  GripList grips;
  const bool hasGrips = t.GetGripSnapshot(grips);
  std::sort(grips.begin(), grips.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out.Bool(hasGrips);
  if (hasGrips) {
    out.Count(grips.size());
    for (const auto& [index, point] : grips) out.Int(index), out.Point(point);
  }
  out.Bool(t.HasRotationClips());
  out.Double(t.GetRotationClipAngle());
  out.Count(t.RotationClips().size());
  for (const RotationClip& c : t.RotationClips()) out.Double(c.start), out.Double(c.end);
  out.Count(t.Keyframes().size());
  for (const AnimationKeyframe& k : t.Keyframes()) WriteKeyframe(out, k);
  out.Count(t.QuaternionKeys().size());
  for (const QuaternionKeyframe& q : t.QuaternionKeys())
    out.Double(q.time), out.Point(q.position), out.Quaternion(q.rotation), out.Vector(q.scale);
  const bool gd1 = t.GetKind() == TrackType::GD1Clip;
  out.Bool(gd1);
  if (gd1) {
    out.Uuid(t.GetPathCurveId()), out.Uuid(t.GetTargetObjectId()), out.Int(t.GetGD1Count()),
        out.Double(t.GetGD1Spacing());
    out.Double(t.GetGD1Cycles()), out.Double(t.GetGD1StartParameter()), out.Double(t.GetGD1StartOffset()),
        out.Bool(t.GetGD1Reverse());
    out.Bool(t.GetGD1FollowDirection()), out.Bool(t.GetGD1Configured());
    out.Count(t.GD1ExtraObjects().size());
    for (const GD1ExtraObject& e : t.GD1ExtraObjects())
      out.Uuid(e.objectId), out.Double(e.startOffset), out.Bool(e.drivesGroup);
  }
  const bool gd2 = t.GetKind() == TrackType::GD2Clip;
  out.Bool(gd2);
  if (gd2) {
    out.Uuid(t.GetGD2PathCurveId()), out.Uuid(t.GetGD2TargetObjectId()), out.Double(t.GetGD2Cycles());
    out.Double(t.GetGD2StartOffsetRatio()), out.Double(t.GetGD2StartOffset()), out.Bool(t.GetGD2Reverse());
  }
  const bool xz1 = t.GetKind() == TrackType::XZ1Clip;
  out.Bool(xz1);
  if (xz1) out.Int(t.GetRotationAxisIndex()), out.Int(t.GetRotationAxisSpace());
  out.Bool(t.SupportsSpeedCurve());
  out.Int(t.GetSpeedCurveMode());
  out.Count(t.SpeedCurveKeys().size());
  for (const SpeedCurveKey& k : t.SpeedCurveKeys()) {
    out.Double(k.t), out.Double(k.value), out.Double(k.inSlope), out.Double(k.outSlope);
    out.Double(k.inWeight), out.Double(k.outWeight), out.Int(k.mode);
  }
}

const ON_Object* StoredObject(const StoredGeometry& g) {
  switch (g.kind) {
    case StoredGeometry::Curve: return g.curve.get();
    case StoredGeometry::Surface: return g.surface.get();
    case StoredGeometry::Brep: return g.brep.get();
    case StoredGeometry::SubD: return g.subd.get();
    default: return g.mesh.get();
  }
}

}  // namespace

bool SameAnimationButTheTime(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  // Where the header's current time lies: after the version, the end time and the frame rate.
  static const size_t timeAt = [] {
    ON_Write3dmBufferArchive header(0, 0, 70, 0);
    BlockOut out(header);
    out.Int(kAnimationBlockVersion);
    out.Double(0.0);
    out.Double(0.0);
    return static_cast<size_t>(header.SizeOfArchive());
  }();
  const size_t timeEnd = timeAt + sizeof(double);
  if (a.size() != b.size() || a.size() < timeEnd) return a == b;
  return std::equal(a.begin(), a.begin() + timeAt, b.begin()) &&
         std::equal(a.begin() + timeEnd, a.end(), b.begin() + timeEnd);
}

bool AnimationManager::WriteAnimationBlock(ON_BinaryArchive& archive, bool documentMode) const {
  BlockOut out(archive);
  out.Int(kAnimationBlockVersion);
  out.Double(endTime);
  out.Double(frameRate);
  out.Double(currentTime);
  out.Bool(looping);
  out.Bool(reservedFlag);
  out.Count(registry.ObjectCount());
  for (const auto& [objectId, kinds] : registry.Tracks()) {
    out.Uuid(objectId);
    out.Count(kinds.size());
    for (const auto& [kind, track] : kinds) WriteTrack(out, *track);
  }
  out.Count(timelineClips.Map().size());
  for (const auto& [id, clip] : timelineClips.Map()) {
    out.Uuid(clip.clipId), out.Int(clip.kind), out.Uuid(clip.ownerTrackId);
    out.Count(clip.members.size());
    for (const ON_UUID& m : clip.members) out.Uuid(m);
    out.String(clip.name);
    out.Colour(clip.colour);
    if (clip.kind == AnimationClip::AudioSegment) {
      out.String(clip.audioSourcePath), out.Uuid(clip.audioDataId);
      out.Double(clip.sourceIn), out.Double(clip.sourceOut), out.Double(clip.timelineStart), out.Double(clip.length);
    }
  }
  // Each referenced audio file once, by data id; undo snapshots hold none.
  const UuidMap<EmbeddedAudioData>& embedded = audio.Embedded();
  std::vector<const EmbeddedAudioData*> written;
  if (documentMode && !embedded.empty()) {
    UuidSet referenced;
    for (const auto& [id, clip] : timelineClips.Map())
      if (clip.kind == AnimationClip::AudioSegment && ON_UuidIsNotNil(clip.audioDataId) &&
          embedded.count(clip.audioDataId))
        referenced.insert(clip.audioDataId);
    for (const ON_UUID& id : referenced) written.push_back(&embedded.at(id));
  }
  out.Count(written.size());
  for (const EmbeddedAudioData* a : written)
    out.Uuid(a->dataId), out.String(a->sourcePath), out.String(a->extension), out.Bytes(a->bytes);
  out.Count(storedOriginals.Geometry().size());
  for (const auto& [objectId, geometry] : storedOriginals.Geometry()) {
    out.Uuid(objectId);
    out.Int(geometry.kind);
    out.FlaggedObject(geometry.IsValid(), StoredObject(geometry));
  }
  return out.ok && archive.IsOk();
}

// ---- reading ----

namespace {

constexpr double kSettled = 8.0 * std::numeric_limits<double>::epsilon();

// A new document's transport.
constexpr double kNewDocumentEndTime = 4.0;
constexpr double kNewDocumentFrameRate = 30.0;

// The fastest rate a block keeps. A rate that is not finite or not above 0
// reads as a new document's; a faster one as this, so that frame numbers
// (saturated at 2^52 where they are counted) stay exact and apart over any
// time a user can reach: a rate of 1e19 would put the keys of two
// neighbouring seconds past 2^63, where they are no frames at all.
constexpr double kFastestStoredFrameRate = 1000.0;

double StoredFrameRate(double fps) {
  if (!std::isfinite(fps) || !(fps > 0.0)) return kNewDocumentFrameRate;
  return std::min(fps, kFastestStoredFrameRate);
}

// Keeps an already unit quaternion bit for bit, so a key read back and
// written again gives the same bytes; others are unitized (identity when
// they cannot be).
ON_Quaternion StableUnit(const ON_Quaternion& q) {
  const double n = q.a * q.a + q.b * q.b + q.c * q.c + q.d * q.d;
  if (std::isfinite(n) && std::fabs(n - 1.0) <= kSettled) return q;
  ON_Quaternion u = q;
  return u.Unitize() ? u : ON_Quaternion(1, 0, 0, 0);
}

// x unitized, y made orthogonal to x and unitized, the stored z kept; a
// plane already in that form keeps its bits. The frames read are orthonormal
// within a rigid pose's tolerance (FrameKept), which one pass settles; each
// further pass starts from the previous one's result, and the bound only
// guards against a loop.
ON_Plane RebuildPlane(const ON_3dPoint& origin, ON_3dVector x, ON_3dVector y, const ON_3dVector& z) {
  for (int pass = 0; pass < 4; ++pass) {
    if (std::fabs(x * x - 1.0) <= kSettled && std::fabs(y * y - 1.0) <= kSettled && std::fabs(x * y) <= kSettled) break;
    if (!x.Unitize()) x = ON_3dVector(1, 0, 0);
    y = y - (y * x) * x;
    if (!y.Unitize())
      y = std::fabs(x.z) < 0.9 ? ON_CrossProduct(ON_3dVector(0, 0, 1), x) : ON_CrossProduct(x, ON_3dVector(1, 0, 0));
    y.Unitize();
  }
  return PlaneFromAxes(origin, x, y, z);
}

// What is read here is kept as a copy by the track, key or record that
// holds it, and copying counts one more copy of each user data the object
// carries (a base point among them; a SubD copy counts two). The kept copy
// takes the counts as they were stored, so a block read and written again
// gives the same bytes.
void KeepStoredCopyCounts(const ON_Object& stored, const ON_Object* kept) {
  if (!kept) return;
  for (int i = 0; ON_UserData* data = kept->UserDataAt(i); ++i)
    if (const ON_UserData* original = stored.GetUserData(data->m_userdata_uuid))
      data->m_userdata_copycount = original->m_userdata_copycount;
}

struct TrackRecord {
  int kind = 0;
  ON_UUID trackId = ON_nil_uuid;
  int category = 0;
  bool clipsEnabled = false, historyDriven = false, enabled = true, drivesGroup = false;
  int groupIndex = -1;
  ON_UUID linkId = ON_nil_uuid;
  double duration = 0.0;
  bool hasInitialPosition = false, hasPivot = false, hasFrame = false, hasScale = false;
  ON_3dPoint initialPosition, pivot;
  ON_Plane frame;
  ON_3dVector scale = ON_3dVector(1, 1, 1);
  std::unique_ptr<ON_NurbsCurve> curve;
  std::unique_ptr<ON_Mesh> mesh;
  std::unique_ptr<ON_NurbsSurface> surface;
  std::unique_ptr<ON_Brep> brep;
  std::unique_ptr<ON_SubD> subd;
  std::unique_ptr<ON_NurbsCage> cage;
  std::unique_ptr<ON_MorphControl> morph;
  std::unordered_map<int, CageGripIndex> cageGrips;
  bool hasGrips = false;
  std::vector<int> gripIndices;
  std::vector<ON_3dPoint> gripPoints;
  bool rotationActive = false;
  double rotationAngle = 360.0;
  std::vector<RotationClip> rotationClips;
  std::vector<AnimationKeyframe> keyframes;
  std::vector<QuaternionKeyframe> quaternionKeys;
  bool hasGD1 = false;
  ON_UUID gd1Path = ON_nil_uuid, gd1Target = ON_nil_uuid;
  int gd1Count = 1;
  double gd1Spacing = 0, gd1Cycles = 0, gd1Start = 0, gd1StartOffset = std::numeric_limits<double>::quiet_NaN();
  bool gd1Reverse = false, gd1Follow = false, gd1Configured = false;
  std::vector<GD1ExtraObject> gd1Extras;
  bool hasGD2 = false;
  ON_UUID gd2Path = ON_nil_uuid, gd2Target = ON_nil_uuid;
  double gd2Cycles = 0, gd2Ratio = 0, gd2Offset = 0;
  bool gd2Reverse = false;
  bool hasXZ1 = false;
  int axis = 2, axisSpace = 0;
  bool speedFlag = false;
  int speedMode = 0;
  std::vector<SpeedCurveKey> speedKeys;
};

struct ObjectRecord {
  ON_UUID objectId = ON_nil_uuid;
  std::vector<TrackRecord> tracks;  // one per kind, first record wins
};

struct BlockContents {
  int version = 0;
  double endTime = 0, frameRate = 0, currentTime = 0;
  bool looping = false, reserved = false;
  std::vector<ObjectRecord> objects;
  std::vector<AnimationClip> clips;
  std::vector<EmbeddedAudioData> audio;
  std::vector<std::pair<ON_UUID, StoredGeometry>> storedOriginals;
};

// Smallest number of bytes one record of each list takes, used to refuse
// counts that the bytes left cannot hold before anything is allocated.
constexpr size_t kObjectBytes = 20, kTrackBytes = 5, kQuatKeyBytes = 88, kRotationClipBytes = 16, kCageGripBytes = 16,
                 kGripBytes = 28, kVectorBytes = 24, kComponentBytes = 49, kChannelBytes = 24, kExtraBytes = 24,
                 kClipBytes = 60, kUuidBytes = 16, kAudioBytes = 37, kStoredBytes = 21, kSpeedKeyBytes = 52,
                 kOldSpeedKeyBytes = 32;

class BlockIn {
 public:
  BlockIn(ON_BinaryArchive& a, int v) : ar(a), version(v) {}

  bool Int(int& v) { return Fail(ar.ReadInt((ON__INT32*)&v)); }
  bool Double(double& v) { return Fail(ar.ReadDouble(&v)); }
  bool Bool(bool& v) { return Fail(ar.ReadBool(&v)); }
  bool Uuid(ON_UUID& v) { return Fail(ar.ReadUuid(v)); }
  bool String(ON_wString& v) { return Fail(ar.ReadString(v)); }
  bool Point(ON_3dPoint& p) { return Double(p.x) && Double(p.y) && Double(p.z); }
  bool Vector(ON_3dVector& v) { return Double(v.x) && Double(v.y) && Double(v.z); }
  bool Quaternion(ON_Quaternion& q) { return Double(q.a) && Double(q.b) && Double(q.c) && Double(q.d); }
  // The plane as stored, its axes not rebuilt.
  bool Plane(ON_Plane& plane) {
    ON_3dPoint o;
    ON_3dVector x, y, z;
    if (!Point(o) || !Vector(x) || !Vector(y) || !Vector(z)) return false;
    plane = PlaneFromAxes(o, x, y, z);
    return true;
  }
  bool Colour(ON_Color& c) {
    int r = 0, g = 0, b = 0, a = 0;
    if (!Int(r) || !Int(g) || !Int(b) || !Int(a)) return false;
    c = ON_Color(r & 0xFF, g & 0xFF, b & 0xFF);
    c.SetAlpha(a & 0xFF);
    return true;
  }
  // A count that does not fit the bytes it stands for fails the block: one
  // below zero, or one the bytes left cannot hold. Read as zero items, a
  // count below zero would leave its records to be read as what follows.
  bool Count(int& n, size_t itemBytes) {
    if (!Int(n)) return false;
    if (n < 0 || (unsigned long long)n * itemBytes > ar.BytesLeftInChunk()) {
      badCount = true;
      badCountValue = n;
      return false;
    }
    return true;
  }
  // flag? object of class T: an object of another class is dropped.
  template <class T>
  bool FlaggedObject(std::unique_ptr<T>& out) {
    bool present = false;
    if (!Bool(present)) return false;
    if (!present) return true;
    ON_Object* object = nullptr;
    const int rc = ar.ReadObject(&object);
    std::unique_ptr<ON_Object> owned(object);
    if (rc == 0) return Fail(false);
    if (T* typed = T::Cast(owned.get())) {
      owned.release();
      out.reset(typed);
    }
    return true;
  }
  bool Fail(bool ok) { return ok; }

  ON_BinaryArchive& ar;
  int version;
  const wchar_t* where = L"header";
  bool badCount = false;
  int badCountValue = 0;
  // The rate the block stores, and the one the document will have once read
  // (quaternion keys snap to its frames).
  double storedFrameRate = kNewDocumentFrameRate;
  double frameRate = kNewDocumentFrameRate;
  // Why a record that was read whole is refused (a value the track would
  // apply and then lose data by); empty for a failed read.
  ON_wString refusal;
};

// A scale no writer stores is refused, naming it. A key's factor is a ratio
// of measured lengths and lies where IsStoredScaleFactor keeps it: above
// kTransformZeroLength, at most kGreatestScaleFactor (the writers check
// narrower ranges still). Zero, negative and non-finite factors fall out.
bool FactorKept(BlockIn& in, const wchar_t* what, const ON_3dVector& s) {
  if (IsStoredScaleFactor(s)) return true;
  in.refusal.Format(L"%ls (%g, %g, %g) is not one a writer stores (each factor above %g and at most %g).", what, s.x,
                    s.y, s.z, kTransformZeroLength, kGreatestScaleFactor);
  return false;
}

// A track's scale is a reference size, a base point's extents, so its only
// bounds are being finite and lying above kTransformZeroLength, where the
// track takes a size as none (a stored 0 would be read as 1).
bool SizeKept(BlockIn& in, const ON_3dVector& s) {
  bool kept = true;
  for (int i = 0; i < 3; ++i) kept = kept && std::isfinite(s[i]) && s[i] > kTransformZeroLength;
  if (kept) return true;
  in.refusal.Format(L"track scale (%g, %g, %g) is not one a writer stores (each finite and above %g).", s.x, s.y, s.z,
                    kTransformZeroLength);
  return false;
}

// Every writer of a track's frame gives it orthonormal, right-handed axes (a
// base point's frame, world XY, another track's frame), so a stored frame
// further from that than a rigid pose may lie (IsRigidFrame) was written
// by none, and read it would turn the track's motion by axes made up from it.
// One within that tolerance is settled (RebuildPlane), as a read keeps it.
bool FrameKept(BlockIn& in, ON_Plane& frame) {
  if (!IsRigidFrame(frame)) {
    in.refusal.Format(
        L"track frame axes (%g, %g, %g), (%g, %g, %g), (%g, %g, %g) at (%g, %g, %g) are not unit, at right angles and "
        L"right-handed.",
        frame.xaxis.x, frame.xaxis.y, frame.xaxis.z, frame.yaxis.x, frame.yaxis.y, frame.yaxis.z, frame.zaxis.x,
        frame.zaxis.y, frame.zaxis.z, frame.origin.x, frame.origin.y, frame.origin.z);
    return false;
  }
  frame = RebuildPlane(frame.origin, frame.xaxis, frame.yaxis, frame.zaxis);
  return true;
}

bool ReadKeyframe(BlockIn& in, AnimationKeyframe& key) {
  double time = 0;
  int type = 0, interpolation = 0;
  ON_3dPoint value;
  if (!in.Double(time) || !in.Int(type) || !in.Point(value) || !in.Int(interpolation)) return false;
  // Every writer keys at a time of the time line; a track keeps a key at any
  // other (unlike a quaternion key, which it drops), off the time line.
  if (!std::isfinite(time)) {
    in.refusal.Format(L"keyframe time %g is not a time of the time line.", time);
    return false;
  }
  key = AnimationKeyframe(time, type, value);
  key.SetInterpolation(interpolation);
  bool flag = false;
  if (!in.Bool(flag)) return false;
  if (flag) {
    ON_Quaternion q;
    if (!in.Quaternion(q)) return false;
    key.rotation = StableUnit(q);
    key.hasRotation = true;
    key.value = QuaternionToEulerDegrees(key.rotation);
  }
  if (!in.Bool(flag)) return false;
  if (flag) {
    ON_3dVector s;
    if (!in.Vector(s) || !FactorKept(in, L"key scale", s)) return false;
    key.SetScale(s);
  }
  if (in.version >= 3) {
    if (!in.Bool(flag)) return false;
    if (flag) {
      int n = 0;
      if (!in.Count(n, kGripBytes)) return false;
      std::vector<GripEntry> grips(static_cast<size_t>(n));
      for (GripEntry& g : grips)
        if (!in.Int(g.first) || !in.Point(g.second)) return false;
      key.SetGripOffsets(grips);
    }
  }
  std::unique_ptr<ON_NurbsCurve> curve;
  std::unique_ptr<ON_NurbsSurface> surface;
  std::unique_ptr<ON_Brep> brep;
  std::unique_ptr<ON_SubD> subd;
  if (!in.FlaggedObject(curve) || !in.FlaggedObject(surface) || !in.FlaggedObject(brep) || !in.FlaggedObject(subd))
    return false;
  if (curve) key.SetCurveSnapshot(*curve), KeepStoredCopyCounts(*curve, key.GetCurveSnapshot());
  if (surface) key.SetSurfaceSnapshot(*surface), KeepStoredCopyCounts(*surface, key.GetSurfaceSnapshot());
  if (brep) key.SetBrepSnapshot(*brep), KeepStoredCopyCounts(*brep, key.GetBrepSnapshot());
  if (subd) key.SetSubDSnapshot(*subd), KeepStoredCopyCounts(*subd, key.GetSubDSnapshot());
  if (!in.Bool(flag)) return false;
  if (flag) {
    int n = 0;
    if (!in.Count(n, kVectorBytes)) return false;
    std::vector<ON_3dVector> offsets(static_cast<size_t>(n));
    for (ON_3dVector& v : offsets)
      if (!in.Vector(v)) return false;
    key.SetVertexOffsets(offsets);
  }
  if (!in.Bool(flag)) return false;
  if (flag) {
    int n = 0;
    if (!in.Count(n, kComponentBytes)) return false;
    std::vector<DeformationComponent> deltas(static_cast<size_t>(n));
    for (DeformationComponent& c : deltas)
      if (!in.Int(c.kind) || !in.Int(c.part) || !in.Int(c.indexI) || !in.Int(c.indexJ) || !in.Vector(c.delta) ||
          !in.Bool(c.hasWeightDelta) || !in.Double(c.weightDelta))
        return false;
    key.SetComponentDeltas(deltas);
  }
  if (!in.Bool(flag)) return false;
  if (flag) {
    int n = 0;
    if (!in.Count(n, kChannelBytes)) return false;
    ChannelMap channels;
    for (int i = 0; i < n; ++i) {
      ON_UUID id;
      double v = 0;
      if (!in.Uuid(id) || !in.Double(v)) return false;
      channels.emplace(id, v);  // a repeated channel keeps its first value
    }
    key.SetChannelValues(channels);
  }
  return true;
}

size_t KeyframeBytes(int version) { return 48 + (version >= 3 ? 1 : 0); }

// How many of the quaternion keys a track of a quaternion-key kind keeps at
// the rate, as it takes a list: every finite time snapped to the rate's
// frames (none below a rate above 0), keys off the time line dropped, and of
// keys on one frame the last only.
size_t KeptQuaternionKeyCount(const std::vector<QuaternionKeyframe>& keys, double fps) {
  std::vector<double> times;
  times.reserve(keys.size());
  for (const QuaternionKeyframe& q : keys) {
    const double t = fps > 0.0 && std::isfinite(q.time) ? FrameIndexOf(q.time, fps) / fps : q.time;
    if (std::isfinite(t)) times.push_back(t);
  }
  std::sort(times.begin(), times.end());
  const auto sameFrame = [fps](double a, double b) {
    return fps > 0.0 ? FrameIndexOf(a, fps) == FrameIndexOf(b, fps) : std::fabs(a - b) <= TimeTolerance(true);
  };
  size_t kept = times.empty() ? 0 : 1;
  for (size_t i = 1; i < times.size(); ++i)
    if (!sameFrame(times[i - 1], times[i])) ++kept;
  return kept;
}

// The grid the block's own rate gives its keys: none for a rate that is not
// finite or not above 0.
double StoredGrid(double fps) { return std::isfinite(fps) && fps > 0.0 ? fps : 0.0; }

// A record's quaternion keys are the track's only on a kind that uses them,
// and only while the rate the document reads with (one above the fastest
// kept, or none, is replaced) keeps the keys the block's own rate keeps;
// otherwise the track would drop or merge keys as it takes the list. Such a record is refused, so the block is kept as stored instead of
// losing keys at the next Save. (Keys off the time line, and a second key
// on one frame of the block's own rate, are left to the track as the
// format has them.)
bool QuaternionKeysKept(BlockIn& in, const TrackRecord& t) {
  const std::vector<QuaternionKeyframe>& keys = t.quaternionKeys;
  if (keys.empty()) return true;
  if (!IsQuaternionKeyKind(t.kind)) {
    in.refusal.Format(L"a track of kind %d stores %d quaternion keys, which its kind does not use.", t.kind,
                      static_cast<int>(keys.size()));
    return false;
  }
  const size_t stored = KeptQuaternionKeyCount(keys, StoredGrid(in.storedFrameRate));
  const size_t read = KeptQuaternionKeyCount(keys, in.frameRate);
  if (read != stored) {
    in.refusal.Format(L"frame rate %g reads as %g, on whose frames a track keeps %d of its quaternion keys, not %d.",
                      in.storedFrameRate, in.frameRate, static_cast<int>(read), static_cast<int>(stored));
    return false;
  }
  return true;
}

// False on a failed read; present is false for a record written without a track.
bool ReadTrack(BlockIn& in, TrackRecord& t, bool& present) {
  const int v = in.version;
  if (!in.Int(t.kind) || !in.Bool(present)) return false;
  if (!present) return true;
  // A kind this version does not know would be applied as read, and the
  // keys of the record that kind does not use dropped.
  if (!FindTrackKind(t.kind)) {
    in.refusal.Format(L"track kind %d is not a known kind (0 to %d).", t.kind, kTrackTypeCount - 1);
    return false;
  }
  t.historyDriven = TrackKindIs(t.kind, &TrackKindRow::historyDriven);
  if (!in.Uuid(t.trackId) || !in.Int(t.category) || !in.Bool(t.clipsEnabled)) return false;
  // Every track is made with an id; one without would take a new id at each
  // read, and its clips and links would name none.
  if (ON_UuidIsNil(t.trackId)) {
    in.refusal.Format(L"a track of kind %d has no id.", t.kind);
    return false;
  }
  if (v >= 4 && !in.Bool(t.historyDriven)) return false;
  if (v >= 5 && !in.Bool(t.enabled)) return false;
  if (v >= 6 && !in.Bool(t.drivesGroup)) return false;
  if (v >= 17 && !in.Int(t.groupIndex)) return false;
  if (v >= 21 && !in.Uuid(t.linkId)) return false;
  if (!in.Double(t.duration)) return false;
  if (!in.Bool(t.hasInitialPosition) || (t.hasInitialPosition && !in.Point(t.initialPosition))) return false;
  if (!in.Bool(t.hasPivot) || (t.hasPivot && !in.Point(t.pivot))) return false;
  if (!in.Bool(t.hasFrame) || (t.hasFrame && (!in.Plane(t.frame) || !FrameKept(in, t.frame)))) return false;
  if (!in.Bool(t.hasScale) || (t.hasScale && (!in.Vector(t.scale) || !SizeKept(in, t.scale)))) return false;
  in.where = L"track snapshots";
  if (!in.FlaggedObject(t.curve) || !in.FlaggedObject(t.mesh) || !in.FlaggedObject(t.surface) ||
      !in.FlaggedObject(t.brep) || !in.FlaggedObject(t.subd))
    return false;
  if (v >= 3) {
    if (!in.FlaggedObject(t.cage) || !in.FlaggedObject(t.morph)) return false;
    int n = 0;
    if (!in.Count(n, kCageGripBytes)) return false;
    for (int i = 0; i < n; ++i) {
      int grip = 0;
      CageGripIndex ijk;
      if (!in.Int(grip) || !in.Int(ijk.i) || !in.Int(ijk.j) || !in.Int(ijk.k)) return false;
      t.cageGrips[grip] = ijk;
    }
    if (!in.Bool(t.hasGrips)) return false;
    if (t.hasGrips) {
      if (!in.Count(n, kGripBytes)) return false;
      t.gripIndices.resize(static_cast<size_t>(n));
      t.gripPoints.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i)
        if (!in.Int(t.gripIndices[i]) || !in.Point(t.gripPoints[i])) return false;
    }
  }
  in.where = L"rotation clips";
  int n = 0;
  if (!in.Bool(t.rotationActive) || !in.Double(t.rotationAngle) || !in.Count(n, kRotationClipBytes)) return false;
  t.rotationClips.resize(static_cast<size_t>(n));
  for (RotationClip& c : t.rotationClips)
    if (!in.Double(c.start) || !in.Double(c.end)) return false;
  in.where = L"keyframes";
  if (!in.Count(n, KeyframeBytes(v))) return false;
  t.keyframes.resize(static_cast<size_t>(n));
  for (AnimationKeyframe& k : t.keyframes)
    if (!ReadKeyframe(in, k)) return false;
  if (v >= 2) {
    in.where = L"quaternion keys";
    if (!in.Count(n, kQuatKeyBytes)) return false;
    t.quaternionKeys.resize(static_cast<size_t>(n));
    for (QuaternionKeyframe& q : t.quaternionKeys)
      if (!in.Double(q.time) || !in.Point(q.position) || !in.Quaternion(q.rotation) || !in.Vector(q.scale) ||
          !FactorKept(in, L"quaternion key scale", q.scale))
        return false;
    if (!QuaternionKeysKept(in, t)) return false;
  }
  in.where = L"path parameters";
  if (v >= 7) {
    if (!in.Bool(t.hasGD1)) return false;
    if (t.hasGD1) {
      if (!in.Uuid(t.gd1Path) || !in.Uuid(t.gd1Target) || !in.Int(t.gd1Count) || !in.Double(t.gd1Spacing) ||
          !in.Double(t.gd1Cycles) || !in.Double(t.gd1Start))
        return false;
      if (v >= 11 && !in.Double(t.gd1StartOffset)) return false;
      if (!in.Bool(t.gd1Reverse)) return false;
      if (v >= 8 && !in.Bool(t.gd1Follow)) return false;
      if (v >= 10 && !in.Bool(t.gd1Configured)) return false;
      if (v >= 12) {
        if (!in.Count(n, kExtraBytes)) return false;
        for (int i = 0; i < n; ++i) {
          GD1ExtraObject e;
          if (!in.Uuid(e.objectId) || !in.Double(e.startOffset) || (v >= 15 && !in.Bool(e.drivesGroup))) return false;
          if (ON_UuidIsNotNil(e.objectId)) t.gd1Extras.push_back(e);
        }
      }
    }
  }
  if (v >= 16) {
    if (!in.Bool(t.hasGD2)) return false;
    if (t.hasGD2 && (!in.Uuid(t.gd2Path) || !in.Uuid(t.gd2Target) || !in.Double(t.gd2Cycles) ||
                     !in.Double(t.gd2Ratio) || !in.Double(t.gd2Offset) || !in.Bool(t.gd2Reverse)))
      return false;
  }
  if (v >= 9) {
    if (!in.Bool(t.hasXZ1)) return false;
    if (t.hasXZ1 && (!in.Int(t.axis) || !in.Int(t.axisSpace))) return false;
  }
  // The writer stores each kind's parameter block for that kind alone; on
  // another kind the track would take it and the next Save leave it out.
  const struct {
    bool stored;
    int kind;
  } blocks[] = {{t.hasGD1, TrackType::GD1Clip}, {t.hasGD2, TrackType::GD2Clip}, {t.hasXZ1, TrackType::XZ1Clip}};
  for (const auto& block : blocks) {
    if (!block.stored || block.kind == t.kind) continue;
    in.refusal.Format(L"a track of kind %d stores %ls parameters, which its kind does not use.", t.kind,
                      FindTrackKind(block.kind)->name);
    return false;
  }
  in.where = L"speed curve";
  if (v >= 13) {
    if (!in.Bool(t.speedFlag)) return false;
    if (v >= 19 && !in.Int(t.speedMode)) return false;
    if (!in.Count(n, v >= 14 ? kSpeedKeyBytes : kOldSpeedKeyBytes)) return false;
    t.speedKeys.resize(static_cast<size_t>(n));
    for (SpeedCurveKey& k : t.speedKeys) {
      if (!in.Double(k.t) || !in.Double(k.value) || !in.Double(k.inSlope) || !in.Double(k.outSlope)) return false;
      if (v >= 14 && (!in.Double(k.inWeight) || !in.Double(k.outWeight) || !in.Int(k.mode))) return false;
    }
  }
  return true;
}

bool ReadStoredOriginal(BlockIn& in, ON_UUID& objectId, StoredGeometry& g, bool& valid) {
  valid = false;
  int kind = StoredGeometry::Mesh;
  bool present = false;
  if (!in.Uuid(objectId) || !in.Int(kind) || !in.Bool(present)) return false;
  g.kind = (kind >= 0 && kind <= 3) ? kind : int(StoredGeometry::Mesh);
  if (!present) return true;
  ON_Object* object = nullptr;
  const int rc = in.ar.ReadObject(&object);
  std::unique_ptr<ON_Object> owned(object);
  if (rc == 0) return false;
  // A kind outside the table reads as a mesh; any other object would be
  // dropped for it.
  if ((kind < 0 || kind > StoredGeometry::Mesh) && owned && !ON_Mesh::Cast(owned.get())) {
    in.refusal.Format(L"stored original kind %d is not a known kind (0 to %d), and its object is not a mesh.", kind,
                      int(StoredGeometry::Mesh));
    return false;
  }
  switch (g.kind) {
    case StoredGeometry::Curve:
      if (const ON_NurbsCurve* c = ON_NurbsCurve::Cast(owned.get())) g.curve = std::make_shared<ON_NurbsCurve>(*c);
      break;
    case StoredGeometry::Surface:
      if (const ON_NurbsSurface* s = ON_NurbsSurface::Cast(owned.get()))
        g.surface = std::make_shared<ON_NurbsSurface>(*s);
      break;
    case StoredGeometry::Brep:
      if (const ON_Brep* b = ON_Brep::Cast(owned.get())) g.brep = std::make_shared<ON_Brep>(*b);
      break;
    case StoredGeometry::SubD:
      if (const ON_SubD* s = ON_SubD::Cast(owned.get())) g.subd = std::make_shared<ON_SubD>(*s);
      break;
    default:
      if (const ON_Mesh* m = ON_Mesh::Cast(owned.get())) {
        auto mesh = std::make_shared<ON_Mesh>(*m);
        mesh->Compact();
        g.mesh = mesh;
      }
      break;
  }
  if (owned) KeepStoredCopyCounts(*owned, StoredObject(g));
  valid = g.IsValid();
  return true;
}

bool ReadBlock(BlockIn& in, BlockContents& b) {
  const int v = in.version;
  if (!in.Double(b.endTime) || !in.Double(b.frameRate) || !in.Double(b.currentTime) || !in.Bool(b.looping) ||
      !in.Bool(b.reserved))
    return false;
  in.storedFrameRate = b.frameRate;
  in.frameRate = StoredFrameRate(b.frameRate);
  in.where = L"objects";
  int objectCount = 0;
  if (!in.Count(objectCount, kObjectBytes)) return false;
  for (int i = 0; i < objectCount; ++i) {
    in.where = L"objects";
    ObjectRecord object;
    int trackCount = 0;
    if (!in.Uuid(object.objectId) || !in.Count(trackCount, kTrackBytes)) return false;
    for (int j = 0; j < trackCount; ++j) {
      in.where = L"track record";
      TrackRecord track;
      bool present = false;
      if (!ReadTrack(in, track, present)) return false;
      if (!present) continue;
      const bool repeatedKind = std::any_of(object.tracks.begin(), object.tracks.end(),
                                            [&](const TrackRecord& t) { return t.kind == track.kind; });
      if (!repeatedKind) object.tracks.push_back(std::move(track));
    }
    b.objects.push_back(std::move(object));
  }
  in.where = L"clips";
  int clipCount = 0;
  if (!in.Count(clipCount, kClipBytes)) return false;
  for (int i = 0; i < clipCount; ++i) {
    AnimationClip c;
    int memberCount = 0;
    if (!in.Uuid(c.clipId) || !in.Int(c.kind) || !in.Uuid(c.ownerTrackId) || !in.Count(memberCount, kUuidBytes))
      return false;
    for (int m = 0; m < memberCount; ++m) {
      ON_UUID id;
      if (!in.Uuid(id)) return false;
      if (std::find(c.members.begin(), c.members.end(), id) == c.members.end()) c.members.push_back(id);
    }
    if (!in.String(c.name) || !in.Colour(c.colour)) return false;
    if (c.kind == AnimationClip::AudioSegment && v >= 18) {
      if (!in.String(c.audioSourcePath)) return false;
      if (v >= 20 && !in.Uuid(c.audioDataId)) return false;
      if (!in.Double(c.sourceIn) || !in.Double(c.sourceOut) || !in.Double(c.timelineStart) || !in.Double(c.length))
        return false;
      if (!std::isfinite(c.sourceIn)) c.sourceIn = 0.0;
      if (!std::isfinite(c.sourceOut)) c.sourceOut = c.sourceIn;
      if (c.sourceIn > c.sourceOut) std::swap(c.sourceIn, c.sourceOut);
      if (!std::isfinite(c.length) || c.length < 0.0) c.length = 0.0;
      if (c.length > 1e-9) {
        const double out = c.sourceIn + c.length;
        c.sourceOut = std::isfinite(out) ? out : c.sourceIn;
      }
    }
    b.clips.push_back(std::move(c));
  }
  if (v >= 20) {
    in.where = L"embedded audio";
    int count = 0;
    if (!in.Count(count, kAudioBytes)) return false;
    for (int i = 0; i < count; ++i) {
      EmbeddedAudioData a;
      size_t size = 0;
      if (!in.Uuid(a.dataId) || !in.String(a.sourcePath) || !in.String(a.extension) ||
          !in.ar.ReadCompressedBufferSize(&size))
        return false;
      a.bytes.resize(size);
      bool badCrc = false;
      if (!in.ar.ReadCompressedBuffer(size, a.bytes.data(), &badCrc)) return false;
      b.audio.push_back(std::move(a));
    }
  }
  if (v >= 22) {
    in.where = L"stored originals";
    int count = 0;
    if (!in.Count(count, kStoredBytes)) return false;
    for (int i = 0; i < count; ++i) {
      ON_UUID id;
      StoredGeometry g;
      bool valid = false;
      if (!ReadStoredOriginal(in, id, g, valid)) return false;
      if (valid && ON_UuidIsNotNil(id)) b.storedOriginals.emplace_back(id, std::move(g));
    }
  }
  return true;
}

std::unique_ptr<AnimationTrack> AssembleTrack(TrackOwner* owner, const ON_UUID& objectId, TrackRecord& r, int version) {
  auto t = std::make_unique<AnimationTrack>(objectId, r.category);
  t->SetOwner(owner);
  t->SetKind(r.kind);
  t->SetTrackId(r.trackId);
  if (ON_UuidIsNotNil(r.linkId)) t->SetLinkMasterId(r.linkId);
  t->SetClipsEnabled(r.clipsEnabled);
  t->SetHistoryDriven(r.historyDriven);
  t->SetEnabled(r.enabled);
  t->SetDrivesTopGroup(r.drivesGroup);
  if (r.drivesGroup && r.groupIndex >= 0) t->SetTopGroupIndex(r.groupIndex);
  t->SetDuration(r.duration);
  if (r.hasInitialPosition) t->SetInitialPosition(r.initialPosition);
  if (r.hasPivot)
    t->SetPivot(r.pivot);
  else
    t->ClearPivot();
  if (r.hasFrame) t->SetFramePlane(r.frame);
  // A rotation clip turns about the base-point frame bound to it when it was
  // made; read back, the stored pivot and plane are that frame again, or the
  // pass would take whatever base point the object carries at the moment
  // (turned, at its pose at the saved or undone time) for the track's own.
  if (r.kind == TrackType::XZ1Clip && r.hasPivot) {
    XYZFrame bound;
    bound.hasPoint = true;
    bound.point = r.pivot;
    bound.hasFrame = r.hasFrame;
    if (r.hasFrame) bound.frame = t->GetEffectiveFrame();  // the plane as set above: written back alike
    t->SetCurrentXYZFrame(bound);
  }
  if (r.hasScale) t->SetScale(r.scale);
  if (r.curve) t->SetCurveSnapshot(*r.curve), KeepStoredCopyCounts(*r.curve, t->GetCurveSnapshot());
  if (r.mesh) t->SetMeshSnapshot(*r.mesh), KeepStoredCopyCounts(*r.mesh, t->GetMeshSnapshot());
  if (r.surface) t->SetSurfaceSnapshot(*r.surface), KeepStoredCopyCounts(*r.surface, t->GetSurfaceSnapshot());
  if (r.brep) t->SetBrepSnapshot(*r.brep), KeepStoredCopyCounts(*r.brep, t->GetBrepSnapshot());
  if (r.subd) t->SetSubDSnapshot(*r.subd), KeepStoredCopyCounts(*r.subd, t->GetSubDSnapshot());
  if (r.cage) t->SetCageSnapshot(*r.cage), KeepStoredCopyCounts(*r.cage, t->GetCageSnapshot());
  if (r.morph) t->SetMorphControlSnapshot(*r.morph), KeepStoredCopyCounts(*r.morph, t->GetMorphControlSnapshot());
  if (!r.cageGrips.empty()) t->SetCageGripMap(r.cageGrips);
  if (r.hasGrips && !r.gripIndices.empty()) t->SetGripSnapshot(r.gripIndices, r.gripPoints);
  t->SetKeyframes(r.keyframes);
  t->AssignRotationClips(r.rotationClips, r.rotationAngle, r.rotationActive);
  if (!r.quaternionKeys.empty()) t->SetQuaternionKeys(std::move(r.quaternionKeys));
  t->SetSpeedCurveEnabled(r.speedFlag);
  if (version >= 19) t->SetSpeedCurveMode(r.speedMode);
  if (!r.speedKeys.empty()) t->SetSpeedCurveKeys(r.speedKeys);
  if (r.hasGD1) {
    t->SetPathCurveId(r.gd1Path);
    t->SetTargetObjectId(r.gd1Target);
    t->SetGD1Count(r.gd1Count);
    t->SetGD1Spacing(r.gd1Spacing);
    t->SetGD1Cycles(r.gd1Cycles);
    t->SetGD1StartParameter(r.gd1Start);
    t->SetGD1StartOffset(r.gd1StartOffset);
    t->SetGD1Reverse(r.gd1Reverse);
    t->SetGD1FollowDirection(r.gd1Follow);
    t->SetGD1Configured(r.gd1Configured);
    if (!r.gd1Extras.empty()) {
      t->ClearGD1ChainMembers();
      for (const GD1ExtraObject& e : r.gd1Extras) t->AddGD1ChainMember(e.objectId, e.startOffset, e.drivesGroup);
    }
  }
  if (r.hasGD2) {
    t->SetGD2PathCurveId(r.gd2Path);
    t->SetGD2TargetObjectId(r.gd2Target);
    t->SetGD2Cycles(r.gd2Cycles);
    t->SetGD2StartOffsetRatio(r.gd2Ratio);
    t->SetGD2StartOffset(r.gd2Offset);
    t->SetGD2Reverse(r.gd2Reverse);
  }
  if (r.kind == TrackType::XZ1Clip) {
    const bool stored = version >= 9 && r.hasXZ1;
    t->SetRotationAxis(stored ? r.axis : 2);
    t->SetRotationAxisSpace(stored ? r.axisSpace : 0);
  }
  return t;
}

ON_UUID FreshId(const UuidSet& taken) {
  for (;;) {
    const ON_UUID id = ON_CreateUuid();
    if (ON_UuidIsNotNil(id) && !taken.count(id)) return id;
  }
}

}  // namespace

int LastReadBlockVersion(const AnimationManager& manager) { return manager.lastReadBlockVersion; }

size_t LastReadBlockKeyCount(const AnimationManager& manager) { return manager.lastReadKeyCount; }

void ResetToNewDocument(AnimationManager& manager) { manager.ResetDocumentState(/*keepAudio=*/false); }

// What a new document starts with; the audio bytes stay when an undo step
// restores the block, as the undo record does not carry them.
void AnimationManager::ResetDocumentState(bool keepAudio) {
  // Every page bound to a clip, track or object of the animation replaced
  // here binds again before it edits anything.
  AdvanceDocumentGeneration();
  ClearAllTracks();
  storedOriginals.Clear();
  morph.ForgetDocument();
  if (!keepAudio) audio.ForgetEmbedded();
  startTime = 0.0;
  endTime = kNewDocumentEndTime;
  frameRate = kNewDocumentFrameRate;
  currentTime = 0.0;
  looping = false;
  reservedFlag = false;
  playing = false;
  gumball.ForgetSuspensions();
  ClearRunTimeCaches();
}

bool HoldsNewDocumentAnimation(const AnimationManager& m) {
  return m.registry.ObjectCount() == 0 && m.timelineClips.Map().empty() && m.audio.Embedded().empty() &&
         m.storedOriginals.Geometry().empty() && m.startTime == 0.0 && m.endTime == kNewDocumentEndTime &&
         m.frameRate == kNewDocumentFrameRate && !m.looping && !m.reservedFlag;
}

bool AnimationBlockReads(ON_BinaryArchive& archive) {
  int version = 0;
  if (!archive.ReadInt(&version) || version < 1 || version > kAnimationBlockVersion) return false;
  BlockContents block;
  block.version = version;
  BlockIn in(archive, version);
  return ReadBlock(in, block);
}

bool AnimationManager::ReadAnimationBlock(ON_BinaryArchive& archive, bool undoRestore) {
  int version = 0;
  if (!archive.ReadInt(&version)) {
    RhinoApp().Print(L"[TMN] Animation block: read failed at the format version.\n");
    return false;
  }
  if (version < 1 || version > kAnimationBlockVersion) {
    RhinoApp().Print(L"[TMN] Animation block: format version %d is not supported (1 to %d).\n", version,
                     kAnimationBlockVersion);
    return false;
  }
  BlockContents block;
  block.version = version;
  BlockIn in(archive, version);
  if (!ReadBlock(in, block)) {
    if (!in.refusal.IsEmpty())
      RhinoApp().Print(L"[TMN] Animation block: %ls\n", in.refusal.Array());
    else if (in.badCount && in.badCountValue < 0)
      RhinoApp().Print(L"[TMN] Animation block: %ls count %d is below zero.\n", in.where, in.badCountValue);
    else if (in.badCount)
      RhinoApp().Print(L"[TMN] Animation block: %ls count %d exceeds the data left.\n", in.where, in.badCountValue);
    else
      RhinoApp().Print(L"[TMN] Animation block: read failed in %ls.\n", in.where);
    return false;
  }

  // ---- the whole block was read: replace the manager's state ----
  // The time is part of the block: an undo step brings the edit back at the
  // time it was made, where the document's own steps of its record stand.
  ResetDocumentState(/*keepAudio=*/undoRestore);
  endTime = std::isfinite(block.endTime) ? std::max(0.0, block.endTime) : kNewDocumentEndTime;
  frameRate = StoredFrameRate(block.frameRate);
  currentTime =
      std::isfinite(block.currentTime) ? std::min(std::max(block.currentTime, startTime), endTime) : startTime;
  looping = block.looping;
  reservedFlag = block.reserved;
  lastReadBlockVersion = version;
  lastReadKeyCount = 0;

  UuidSet takenTrackIds;
  for (const ObjectRecord& o : block.objects)
    for (const TrackRecord& t : o.tracks) takenTrackIds.insert(t.trackId);
  UuidSet usedTrackIds;
  for (ObjectRecord& o : block.objects) {
    if (registry.HasObject(o.objectId)) continue;  // the first record of an object wins
    KindMap kinds;
    for (TrackRecord& r : o.tracks) {
      if (ON_UuidIsNotNil(r.trackId) && usedTrackIds.count(r.trackId)) {
        const ON_UUID fresh = FreshId(takenTrackIds);
        RhinoApp().Print(L"[TMN] Animation block: track id %ls repeated; the later track gets %ls.\n",
                         ON_UuidToString(r.trackId).Array(), ON_UuidToString(fresh).Array());
        r.trackId = fresh;
        takenTrackIds.insert(fresh);
      }
      lastReadKeyCount += r.keyframes.size() + KeptQuaternionKeyCount(r.quaternionKeys, StoredGrid(block.frameRate));
      std::unique_ptr<AnimationTrack> track = AssembleTrack(this, o.objectId, r, version);
      usedTrackIds.insert(track->GetTrackId());
      kinds[r.kind] = std::move(track);
    }
    if (kinds.empty()) continue;
    registry.AdoptObject(o.objectId, std::move(kinds));
  }

  for (AnimationClip& c : block.clips) {
    if (ON_UuidIsNil(c.clipId)) {
      UuidSet taken;
      for (const auto& [id, clip] : timelineClips.Map()) taken.insert(id);
      for (const AnimationClip& other : block.clips) taken.insert(other.clipId);
      c.clipId = FreshId(taken);
      RhinoApp().Print(L"[TMN] Animation block: a clip without an id gets %ls.\n", ON_UuidToString(c.clipId).Array());
    }
    timelineClips.Map().emplace(c.clipId, std::move(c));  // the first record of a clip id wins
  }
  timelineClips.SetEnsured(!timelineClips.Map().empty());

  for (EmbeddedAudioData& a : block.audio) audio.SetEmbedded(std::move(a));
  for (auto& [id, g] : block.storedOriginals) storedOriginals.Geometry()[id] = std::move(g);

  // Links: chains collapse onto their root; links to a missing, linked,
  // procedural or mismatched master are dropped.
  for (const TrackListEntry& e : GetTrackList()) {
    if (ON_UuidIsNil(e.trackId) || !e.track->IsLinked()) continue;
    const ON_UUID root = ResolveLinkMaster(e.trackId);
    const AnimationTrack* master = GetTrackById(root);
    if (!master || master == e.track || master->IsLinked() || !master->IsKeyframeDriven() ||
        master->GetKind() != e.track->GetKind() || master->GetCategory() != e.track->GetCategory())
      e.track->ClearLinkMasterId();
    else if (e.track->GetLinkMasterId() != root)
      e.track->SetLinkMasterId(root);
  }
  return true;
}
