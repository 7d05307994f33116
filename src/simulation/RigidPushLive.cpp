/*
 * Moves the bodies of a driver's group out of the driver's sphere in one pass, without velocities
 * or masses. ApplyRigidPushForDriver checks the driver and its tags, FindPushMoves measures the
 * overlaps, and only then are the translations applied. All the moves are therefore computed from
 * the same undisturbed state, and the order of the objects does not affect how far each one goes.
 */
#include "simulation/RigidPushLive.h"

#include <cmath>
#include <vector>

#include "animation/AnimationManager.h"
#include "evaluation/FrameHelpers.h"
#include "rhinoSdk.h"

namespace {

constexpr double kLivePushDirectionThreshold = 1e-9;

struct PushMove {
  ON_UUID id;
  ON_3dVector translation;
};

// Where each overlapping body of the driver's group has to go: straight out
// of the driver's sphere, along world X when the centres coincide.
std::vector<PushMove> FindPushMoves(CRhinoDoc& doc, const CRhinoObject& driver, const ON_wString& group,
                                    const ON_3dPoint& driverCentre, double driverRadius) {
  // Moves are collected by id and applied later, because transforming objects changes the document
  // this iterator is walking through.
  std::vector<PushMove> moves;
  const ON_UUID driverId = driver.Id();
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::normal_or_locked_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  ON_wString bodyGroup;
  for (const CRhinoObject* object = it.First(); object; object = it.Next()) {
    if (object->IsDeleted() || object->Id() == driverId || !IsRigidPushDynamic(*object)) continue;
    // A body without a group, or with that of another setup, is left alone even when it overlaps
    // the driver.
    if (!GetRigidPushGroupId(*object, bodyGroup) || bodyGroup.CompareNoCase(group.Array()) != 0) continue;
    ON_3dPoint centre;
    double radius = 0.0;
    if (!GetBoundingSphere(*object, centre, radius)) continue;
    const ON_3dVector d = centre - driverCentre;
    const double reach = driverRadius + radius;
    const double d2 = d * d;
    if (!(reach * reach > d2)) continue;
    const double dist = std::sqrt(std::max(0.0, d2));
    const ON_3dVector n = dist > kLivePushDirectionThreshold ? d / dist : ON_3dVector::XAxis;
    const double overlap = reach - dist;
    // With radii 3 and 2 the reach is 5; centres 4 apart overlap by 1, so the body moves 1 along n
    // and ends just touching.
    if (std::isfinite(overlap) && overlap > 0.0) moves.push_back({object->Id(), n * overlap});
  }
  return moves;
}

}  // namespace

bool ApplyRigidPushForDriver(CRhinoDoc& doc, const ON_UUID& driverId, const RigidPushParams&) {
  if (ON_UuidIsNil(driverId)) return false;
  const CRhinoObject* driver = doc.LookupObject(driverId);
  if (!driver || driver->IsDeleted() || !IsRigidPushDriver(*driver)) return false;
  ON_wString group;
  if (!GetRigidPushGroupId(*driver, group)) return false;
  ON_3dPoint driverCentre;
  double driverRadius = 0.0;
  if (!GetBoundingSphere(*driver, driverCentre, driverRadius)) return false;

  const std::vector<PushMove> moves = FindPushMoves(doc, *driver, group, driverCentre, driverRadius);
  // The pushes are the plug-in's own moves: the watchers skip them, so they
  // never become keyframes or queue another push.
  const InternalTransformScope internal(GetTrackAnimationManager());
  bool moved = false;
  // A move that fails does not stop the others; one success is enough for the redraw and a true
  // result.
  for (const PushMove& move : moves)
    if (TransformDocumentObject(doc, move.id, ON_Xform::TranslationTransformation(move.translation))) moved = true;
  if (moved) doc.Redraw();
  return moved;
}
