#pragma once
// The general keyframe of every animation track, with its optional
// deformation payloads. Keys are plain copyable values; their geometry
// snapshots are one SnapshotSet, shared by copies, so copying a key never
// copies geometry, and a setter always gives the key its own new copy, never
// writing into geometry another key shares. The kinds and tolerances are in
// TrackKinds.h, the small records in KeyframeRecords.h.
#include <vector>

#include "animation/KeyframeRecords.h"
#include "animation/SnapshotSet.h"
#include "animation/TrackKinds.h"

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
  // A valid snapshot is copied; an invalid one clears the key's snapshot of its kind.
  void SetCurveSnapshot(const ON_NurbsCurve& curve);
  void SetSurfaceSnapshot(const ON_NurbsSurface& surface);
  void SetBrepSnapshot(const ON_Brep& brep);
  void SetSubDSnapshot(const ON_SubD& subd);
  void SetVertexOffsets(const std::vector<ON_3dVector>& offsets);
  void SetVertexOffsets(std::vector<ON_3dVector>&& offsets);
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
  const ON_NurbsCurve* GetCurveSnapshot() const { return snapshots.GetCurve(); }
  bool HasCurveSnapshot() const { return snapshots.Has(SnapshotSet::Curve); }
  const ON_NurbsSurface* GetSurfaceSnapshot() const { return snapshots.GetSurface(); }
  bool HasSurfaceSnapshot() const { return snapshots.Has(SnapshotSet::Surface); }
  const ON_Brep* GetBrepSnapshot() const { return snapshots.GetBrep(); }
  bool HasBrepSnapshot() const { return snapshots.Has(SnapshotSet::Brep); }
  const ON_SubD* GetSubDSnapshot() const { return snapshots.GetSubD(); }
  bool HasSubDSnapshot() const { return snapshots.Has(SnapshotSet::SubD); }
  // Any curve, surface, Brep or SubD snapshot.
  bool HasAnySnapshot() const { return snapshots.HasAny(); }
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
  std::vector<ON_3dVector> vertexOffsets;
  bool hasVertexOffsets = false;
  std::vector<DeformationComponent> componentDeltas;
  bool hasComponentDeltas = false;
  ChannelMap channelValues;
  bool hasChannelValues = false;
  // Curve, surface, Brep and SubD snapshots; each is stored only when valid.
  SnapshotSet snapshots;
  std::vector<GripEntry> gripOffsets;
  bool hasGripOffsets = false;
};

// True when the key carries offsets, deltas, channels, any snapshot or grips.
bool KeyHasCustomPayload(const AnimationKeyframe& key);
