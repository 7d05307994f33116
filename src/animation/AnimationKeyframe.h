#pragma once
// The value records every animation track is made of: the general keyframe
// with its optional deformation payloads, the plain TRS key of quaternion
// tracks, control-point deltas, the kind enumerations and the comparison
// tolerances. Records are plain copyable values; geometry payloads are shared
// so copying a keyframe never copies geometry, and a setter always gives the
// key its own new copy, never writing into geometry another key shares.
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "on_point.h"
#include "on_quaternion.h"
#include "on_string.h"
#include "on_uuid.h"

class ON_NurbsCurve;
class ON_NurbsSurface;
class ON_Brep;
class ON_SubD;

// ---- enumerations (stored and written as plain ints) ----

struct TrackType {
  enum Value : int {
    XZ1Clip = 0,           // rotation clips generating Rotation keys
    Keyframe = 1,          // general keyframe track (default kind)
    QuaternionKey = 2,     // world TRS keys (QuaternionKeyframe)
    HistoryTransform = 3,  // like QuaternionKey, sampled from construction history
    BZ1Position = 4,       // exploded-view offset keys
    GD1Clip = 5,           // path follow
    GravitySim = 6,        // baked gravity simulation
    YD1Position = 7,       // move keys
    GD2Clip = 8,           // path deformation
    Curl = 9,              // curl-deformer channels
  };
};

struct KeyframeType {
  enum Value : int { Start = 0, End = 1, Position = 2, Rotation = 3, Scale = 4, Curve = 5, Visibility = 6, Custom = 7 };
};

struct InterpolationType {
  enum Value : int { Linear = 0, Step = 1, Bezier = 2 };
};

struct DeformationPayloadKind {
  enum Value : int { MeshOffsets = 0, CurveSnapshot = 1, SurfaceSnapshot = 2, BrepSnapshot = 3, SubDSnapshot = 4 };
};

struct DeformationComponentKind {
  enum Value : int { CurveCV = 0, SurfaceCV = 1, SubDVertex = 3, Grip = 4 };
};

// Names as logs and the key dump print them; "Unknown" outside the table.
const wchar_t* TrackTypeName(int kind);
const wchar_t* KeyframeTypeName(int type);
const wchar_t* InterpolationTypeName(int interpolation);
const wchar_t* DeformationPayloadKindName(int kind);
const wchar_t* DeformationComponentKindName(int kind);

// QuaternionKey and HistoryTransform.
inline bool IsQuaternionKeyKind(int kind) { return kind == TrackType::QuaternionKey || kind == TrackType::HistoryTransform; }

// ---- tolerances ----

// Strict (1e-6 s) for quaternion keys and speed-curve ranges, loose (1e-5 s) for keyframes.
double TimeTolerance(bool strict);
// Coarse: 0.001745 rad (about 0.1 degree); fine: 1e-6 rad.
double AngleTolerance(bool coarse);
double ScaleTolerance();
// Coarse: max(1e-4, 0.5 x document tolerance); fine: max(1e-5, 0.25 x document tolerance).
double PositionTolerance(double documentTolerance, bool coarse);

// ---- records ----

// One changed control point of a Custom key. Two components refer to the same
// control point when kind, part, indexI and indexJ are all equal.
struct DeformationComponent {
  int kind = DeformationComponentKind::CurveCV;
  int part = -1;    // Brep face of a SurfaceCV taken from a Brep; -1 otherwise
  int indexI = -1;  // CV index (u), SubD vertex id or grip index
  int indexJ = -1;  // CV index in v for SurfaceCV; -1 otherwise
  ON_3dVector delta = ON_3dVector(0, 0, 0);
  bool hasWeightDelta = false;
  double weightDelta = 0.0;
};

// A grip index and the grip's absolute location.
using GripEntry = std::pair<int, ON_3dPoint>;

using ChannelMap = std::map<ON_UUID, double, ON_UuidByteLess>;

class AnimationKeyframe {
 public:
  AnimationKeyframe() = default;
  AnimationKeyframe(double time, int type, const ON_3dPoint& value);

  // ---- setters (each keeps the has-flag equal to payload presence) ----
  void SetTime(double t) { time = t; }
  void SetInterpolation(int i) { interpolation = i; }
  // Stores the unit rotation (identity when it cannot be unitized); value becomes its Euler degrees.
  void SetRotation(const ON_Quaternion& q);
  // value becomes the same three numbers.
  void SetScale(const ON_3dVector& s);
  // A valid curve is copied; an invalid one clears the snapshot.
  void SetCurveSnapshot(const ON_NurbsCurve& curve);
  void SetSurfaceSnapshot(const ON_NurbsSurface& surface);
  void SetBrepSnapshot(const ON_Brep& brep);
  void SetSubDSnapshot(const ON_SubD& subd);
  void SetVertexOffsets(const std::vector<ON_3dVector>& offsets);
  void SetComponentDeltas(const std::vector<DeformationComponent>& deltas);
  void SetGripOffsets(const std::vector<GripEntry>& grips);
  void SetChannelValues(const ChannelMap& channels);

  // ---- accessors ----
  double GetTime() const { return time; }
  int GetKeyType() const { return type; }
  int GetInterpolation() const { return interpolation; }
  const ON_3dPoint& Value() const { return value; }
  const ON_Quaternion& Rotation() const { return rotation; }
  bool HasRotation() const { return hasRotation; }
  const ON_3dVector& Scale() const { return scale; }
  bool HasScale() const { return hasScale; }
  const ON_NurbsCurve* GetCurveSnapshot() const { return curveSnapshot.get(); }
  bool HasCurveSnapshot() const { return curveSnapshot != nullptr; }
  const ON_NurbsSurface* GetSurfaceSnapshot() const { return surfaceSnapshot.get(); }
  bool HasSurfaceSnapshot() const { return hasSurfaceSnapshot; }
  const ON_Brep* GetBrepSnapshot() const { return brepSnapshot.get(); }
  bool HasBrepSnapshot() const { return hasBrepSnapshot; }
  const ON_SubD* GetSubDSnapshot() const { return subdSnapshot.get(); }
  bool HasSubDSnapshot() const { return hasSubDSnapshot; }
  const std::vector<ON_3dVector>& VertexOffsets() const { return vertexOffsets; }
  bool HasVertexOffsets() const { return hasVertexOffsets; }
  const std::vector<DeformationComponent>& ComponentDeltas() const { return componentDeltas; }
  bool HasComponentDeltas() const { return hasComponentDeltas; }
  const ChannelMap& ChannelValues() const { return channelValues; }
  bool HasChannelValues() const { return hasChannelValues; }
  const std::vector<GripEntry>& GripOffsets() const { return gripOffsets; }
  bool HasGripOffsets() const { return hasGripOffsets; }

  // ---- fields (a plain record; prefer the setters, which keep the flags right) ----
  double time = 0.0;  // seconds
  int type = KeyframeType::Position;
  // Position: the offset in the track frame; Rotation: Euler degrees; Scale: the factors.
  ON_3dPoint value = ON_3dPoint(0, 0, 0);
  int interpolation = InterpolationType::Linear;
  ON_Quaternion rotation = ON_Quaternion(1, 0, 0, 0);
  bool hasRotation = false;
  ON_3dVector scale = ON_3dVector(1, 1, 1);
  bool hasScale = false;
  std::shared_ptr<const ON_NurbsCurve> curveSnapshot;
  std::vector<ON_3dVector> vertexOffsets;
  bool hasVertexOffsets = false;
  std::vector<DeformationComponent> componentDeltas;
  bool hasComponentDeltas = false;
  ChannelMap channelValues;
  bool hasChannelValues = false;
  std::shared_ptr<const ON_NurbsSurface> surfaceSnapshot;
  bool hasSurfaceSnapshot = false;
  std::shared_ptr<const ON_Brep> brepSnapshot;
  bool hasBrepSnapshot = false;
  std::shared_ptr<const ON_SubD> subdSnapshot;
  bool hasSubDSnapshot = false;
  std::vector<GripEntry> gripOffsets;
  bool hasGripOffsets = false;
};

// True when the key carries offsets, deltas, channels, any snapshot or grips.
bool KeyHasCustomPayload(const AnimationKeyframe& key);

// World-space TRS key of the quaternion-key kinds, and a transform sample elsewhere.
struct QuaternionKeyframe {
  double time = 0.0;
  ON_3dPoint position = ON_3dPoint(0, 0, 0);
  ON_Quaternion rotation = ON_Quaternion(1, 0, 0, 0);
  ON_3dVector scale = ON_3dVector(1, 1, 1);

  // True when the key may be written into a quaternion track; otherwise error
  // holds the localized reason of the first failed check. error is emptied on entry.
  bool Validate(ON_wString& error) const;
};
