#pragma once
// The kinds of tracks, keys, interpolations and deformation payloads (stored
// and written as plain ints), their names, and the comparison tolerances of
// every keyframe operation. It includes nothing: code that only asks what
// kind a track or key is includes this alone.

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
// Every kind's table has this many rows (the last kind's value + 1).
inline constexpr int kTrackTypeCount = TrackType::Curl + 1;

// How a track of a kind gives its object's transform at a time (its kind's
// row says which; a track takes it over when its kind is set).
enum class TrackSampling : unsigned char {
  Keyframes,       // per-component keyframe interpolation in the track frame
  QuaternionKeys,  // one world TRS sample of its quaternion keys (or its pool)
  PathFollow,      // placed along its path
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
// A track kind's name and facts are its row in animation/TrackKindTable.
const wchar_t* TrackTypeName(int kind);
// Short names of the track kinds in logs: "XZ1Clip", "Keyframe", "Quaternion", ... ("Unknown").
const wchar_t* TrackKindLogName(int kind);
const wchar_t* KeyframeTypeName(int type);
const wchar_t* InterpolationTypeName(int interpolation);
const wchar_t* DeformationPayloadKindName(int kind);
const wchar_t* DeformationComponentKindName(int kind);

// QuaternionKey and HistoryTransform: the kinds whose row says quaternion keys.
bool IsQuaternionKeyKind(int kind);

// ---- tolerances ----

// Strict (1e-6 s) for quaternion keys and speed-curve ranges, loose (1e-5 s) for keyframes.
double TimeTolerance(bool strict);
// Coarse: 0.001745 rad (about 0.1 degree); fine: 1e-6 rad.
double AngleTolerance(bool coarse);
double ScaleTolerance();
// Coarse: max(1e-4, 0.5 x document tolerance); fine: max(1e-5, 0.25 x document tolerance).
double PositionTolerance(double documentTolerance, bool coarse);
