/*
 * Recognises baked simulation tracks by the marker channels in their keyframes, chooses an
 * inspector page from that, and edits tracks for a bake. The recognisers only read the track;
 * ChooseParameterPage ranks them behind the track kind table. The rest shape functions go through
 * the manager's originals and do nothing for an object without an entry there.
 */
#include "simulation/SimulationTracks.h"

#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKindTable.h"
#include "simulation/SimulationParams.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "on_mesh.h"

ON_UUID GravitySimMarkerChannel() {
  static const ON_UUID id = ON_UuidFromString(L"D3F8A7B9-A3A7-4F88-9155-1E27B1921E40");
  return id;
}

ON_UUID RelaxMarkerChannel() {
  static const ON_UUID id = ON_UuidFromString(L"C0A5E2E1-B2E0-4B9E-A952-3C5F552E6711");
  return id;
}

bool HasGravitySimulation(const AnimationTrack& track) {
  if (track.GetKind() == TrackType::GravitySim) return true;
  const ON_UUID marker = GravitySimMarkerChannel();
  for (const AnimationKeyframe& key : track.Keyframes()) {
    if (key.HasChannelValues() && key.ChannelValues().count(marker) != 0) return true;
  }
  return false;
}

bool HasRelaxAnimation(const AnimationTrack& track) {
  const ON_UUID marker = RelaxMarkerChannel();
  for (const AnimationKeyframe& key : track.Keyframes()) {
    if (key.GetKeyType() == KeyframeType::Custom && key.HasChannelValues() && key.ChannelValues().count(marker) != 0)
      return true;
  }
  if (!track.HasMeshSnapshot()) return false;
  for (const AnimationKeyframe& key : track.Keyframes()) {
    if (key.GetKeyType() == KeyframeType::Custom && key.HasVertexOffsets()) return true;
  }
  return false;
}

ParameterPage ChooseParameterPage(const AnimationTrack* track) {
  if (!track) return ParameterPage::None;
  // A kind whose row names no page falls through to the channel tests below.
  if (const TrackKindRow* row = FindTrackKind(track->GetKind()); row && row->page != InspectorPages::None)
    return row->page;
  // Relax parameters come before gravity: a relax track may carry gravity
  // channels too. HasRelaxAnimation alone is no relax page: it also matches
  // the mesh-offset tracks of the proxy and morph bakes, whose keys a relax
  // re-bake from that page would overwrite.
  if (RelaxParams relax; ReadRelaxParams(*track, relax)) return ParameterPage::Relax;
  if (HasGravitySimulation(*track) && !HasRelaxAnimation(*track)) return ParameterPage::Gravity;
  return ParameterPage::None;
}

void ReplacePositionKeys(AnimationTrack& track, std::vector<AnimationKeyframe> positionKeys) {
  // Kept keys come first in their old order, then the new ones, not merged by time here. A track
  // of five keys, three of them Position, given four new ones ends with six.
  std::vector<AnimationKeyframe> keys;
  keys.reserve(track.Keyframes().size() + positionKeys.size());
  for (const AnimationKeyframe& key : track.Keyframes())
    if (key.GetKeyType() != KeyframeType::Position) keys.push_back(key);
  for (AnimationKeyframe& key : positionKeys) keys.push_back(std::move(key));
  track.SetKeyframes(keys);
}

void KeepShapeAsPassRest(AnimationManager& manager, const ON_UUID& objectId, const ON_Mesh& mesh) {
  if (!manager.Originals().Geometry().count(objectId)) return;
  StoredGeometry rest;
  rest.kind = StoredGeometry::Mesh;
  // The store gets its own copy, so later changes to the caller's mesh do not reach the kept rest
  // shape.
  rest.mesh = std::make_shared<ON_Mesh>(mesh);
  manager.Originals().Set(objectId, rest);
}

void TakeRestShapeWhereItStands(AnimationManager& manager, const CRhinoDoc& doc, const ON_UUID& objectId,
                                AnimationTrack& track) {
  // Tested before the snapshot is touched, so a body without a kept shape also keeps its track's
  // present snapshot.
  if (!manager.Originals().Geometry().count(objectId)) return;
  const CRhinoObject* object = doc.LookupObject(objectId);
  // A deleted object, or one whose geometry is not a mesh, gives null, and then neither the
  // snapshot nor the kept shape changes.
  const ON_Mesh* mesh = object && !object->IsDeleted() ? ON_Mesh::Cast(object->Geometry()) : nullptr;
  if (!mesh) return;
  track.SetMeshSnapshot(*mesh);
  KeepShapeAsPassRest(manager, objectId, *mesh);
}
