#pragma once
// How a track is recognised as a baked simulation: the marker channels that
// the gravity and relax bakes leave in a keyframe's channel values; and the
// rest shape a bake's track takes where its body stands.

#include <vector>

#include "animation/AnimationKeyframe.h"
#include "common/InspectorPages.h"
#include "on_uuid.h"

class AnimationManager;
class AnimationTrack;
class CRhinoDoc;
class ON_Mesh;

// The channel whose presence marks a key's channels as gravity parameters
// (its value is the parameter version).
ON_UUID GravitySimMarkerChannel();
// The channel whose presence marks a Custom key's channels as relax parameters.
ON_UUID RelaxMarkerChannel();

// The track is of kind GravitySim, or some keyframe's channel values hold
// the gravity marker (whatever the keyframe's kind).
bool HasGravitySimulation(const AnimationTrack& track);
// Some Custom keyframe's channel values hold the relax marker; or, only for a
// track with a mesh snapshot, some Custom keyframe carries vertex offsets.
bool HasRelaxAnimation(const AnimationTrack& track);

// The inspector page that edits a clip's track, for every host that binds
// one (the timeline's sync and the Tools panel's Animation Parameters page):
// the path, rotation and Curl kinds first, then a track that carries relax
// parameters, then a gravity simulation that is not a relax clip; None for
// no track or any other track. The answer is the page's id in the page table.
using ParameterPage = InspectorPages::Id;
ParameterPage ChooseParameterPage(const AnimationTrack* track);

// A motion bake's keys into a track that may hold keys of other kinds:
// every Position key is replaced by positionKeys, keys of every other kind
// (relax, elastic, Custom deformation keys) stay as they are.
void ReplacePositionKeys(AnimationTrack& track, std::vector<AnimationKeyframe> positionKeys);

// A bake takes its body's rest where it stands. When a pass changed the
// body's shape (GD2 bends a mesh in place, keeping the shape it bent from),
// the shape it stands in now is that rest: the bake's track holds it as its
// snapshot, which every reset, Undo, Redo and Open puts back, and the pass's
// kept shape becomes it. Nothing for a body whose shape no pass changed.
void TakeRestShapeWhereItStands(AnimationManager& manager, const CRhinoDoc& doc, const ON_UUID& objectId,
                                AnimationTrack& track);
// The mesh becomes the shape the pass puts back at rest, where the pass
// keeps one for the object (it changed the object's shape); else nothing.
void KeepShapeAsPassRest(AnimationManager& manager, const ON_UUID& objectId, const ON_Mesh& mesh);
