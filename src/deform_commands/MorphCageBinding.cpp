// Binding targets to a morph control: KZQ1's target lists, the host
// capture of each target and the command's result.
#include "deform_commands/MorphCageBinding.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "animation/AnimationManager.h"
#include "animation/StandingRecord.h"
#include "evaluation/ShapeReplay.h"
#include "rhinoSdk.h"

std::vector<ON_UUID> MorphPickedTargetIds(const std::vector<CRhinoObjRef>& picked, const ON_UUID& skipId) {
  std::vector<ON_UUID> ids;
  ids.reserve(picked.size());
  for (const CRhinoObjRef& ref : picked) {
    // A grip reference names its owner: the grip stands for the object.
    const CRhinoObject* object = ref.Object();
    const ON_UUID id = object ? object->Id() : ref.ObjectUuid();
    if (ON_UuidIsNil(id) || (!ON_UuidIsNil(skipId) && ON_UuidCompare(id, skipId) == 0)) continue;
    ids.push_back(id);
  }
  return ids;
}

std::vector<ON_UUID> RecordedMorphTargets(AnimationManager& manager, const CRhinoObject& control) {
  const ON_UUID controlId = control.Id();
  std::vector<ON_UUID> ids = manager.GetMorphCaptives(controlId);
  if (!ids.empty()) return ids;
  std::vector<const CRhinoObject*> captives;
  RhinoGetCaptiveObjects(&control, captives);
  for (const CRhinoObject* captive : captives) {
    if (!captive || ON_UuidIsNil(captive->Id()) || ON_UuidCompare(captive->Id(), controlId) == 0) continue;
    ids.push_back(captive->Id());
  }
  return ids;
}

namespace {

// A captive stands in the shape its cage gives it, a pose no undo step holds
// (the passes are never recorded). Two steps bracket the captures so that
// their Undo and Redo leave each object in the shape a fresh run would.
//
// Before them (its Undo replays after theirs), shapes given back on Undo: an
// object the Undo freed would keep the shape the cage last gave it; it gets
// back the shape it stood in before, its own (KZQ1 captures at rest,
// `RebindPlaybackScope`) posed as the animation posed it where the command
// found it: the Undo gives the object back the pose that side held, which
// the shape must match.
//
// Last (its Redo replays after every other step of the record), shapes
// given back on Redo: the targets as the command left them, posed back from
// the rest it captured them at. A target its own keys pose stands at their
// shape there, not at the host's deformation of the shape it was captured
// in, which the step before gave it; the Redo gives it back the pose the
// command left it at.
//
// The shapes of some objects, given back to them by the record's Undo
// (`Given::OnUndo`) or by its Redo (`Given::OnRedo`).
class CShapesGivenBack : public CRhinoUndoEventHandler {
 public:
  struct Shape {
    ON_UUID id;
    std::shared_ptr<const ON_Geometry> shape;
  };
  enum class Given { OnUndo, OnRedo };
  CShapesGivenBack(std::vector<Shape> shapes, Given given) : m_shapes(std::move(shapes)), m_given(given) {}
  void Undo(const CRhinoCommand*, CRhinoDoc& doc, bool bUndo, unsigned int) override {
    if (bUndo != (m_given == Given::OnUndo)) return;
    for (const Shape& shape : m_shapes) {
      const CRhinoObject* object = doc.LookupObject(shape.id);
      if (!object || object->IsDeleted()) continue;
      // Given on Undo to an object the captures freed: one a control still
      // holds keeps the shape it gives. On Redo the captive is held again.
      if (m_given == Given::OnUndo && RhinoControlObject(object)) continue;
      doc.ReplaceObject(CRhinoObjRef(shape.id), *shape.shape, true);
    }
  }
  // Keeps only the objects the captures took.
  void KeepOnly(const std::vector<ON_UUID>& taken) {
    std::vector<Shape> kept;
    for (Shape& shape : m_shapes)
      if (std::any_of(taken.begin(), taken.end(), [&](const ON_UUID& id) { return ON_UuidCompare(id, shape.id) == 0; }))
        kept.push_back(std::move(shape));
    m_shapes = std::move(kept);
  }
  int Size() const override { return static_cast<int>(m_shapes.size() * sizeof(Shape)); }

 private:
  std::vector<Shape> m_shapes;
  Given m_given;
};

// After them (its Redo replays after theirs): the captures redone give the
// host the objects' own shapes but deform nothing; the control is written
// again as it stands, and the host deforms its captives to follow it, as
// the command's seek back from rest did. The write is for the objects the
// captures took alone: the host reshapes every captive of the cage, and one
// it held before stands as the Redo found it (a box captured far off by a
// cage a bake left standing deformed stands as captured, which the cage's
// whole deformation is not).
class CCaptivesFollowRedo : public CRhinoUndoEventHandler {
 public:
  CCaptivesFollowRedo(const ON_UUID& controlId, std::vector<ON_UUID> taken)
      : m_controlId(controlId), m_taken(std::move(taken)) {}
  void Undo(const CRhinoCommand*, CRhinoDoc& doc, bool bUndo, unsigned int) override {
    if (bUndo) return;
    const CRhinoObject* control = doc.LookupObject(m_controlId);
    if (!control || control->IsDeleted() || !control->Geometry()) return;
    const std::unique_ptr<ON_Geometry> cage(control->Geometry()->DuplicateGeometry());
    if (!cage) return;
    AnimationManager* manager = GetTrackAnimationManager();
    std::optional<CaptivesKept> others;
    if (manager)
      others.emplace(*manager, doc, std::vector<const CRhinoObject*>{control}, [&](const ON_UUID& id) {
        return std::none_of(m_taken.begin(), m_taken.end(),
                            [&](const ON_UUID& t) { return ON_UuidCompare(t, id) == 0; });
      });
    doc.ReplaceObject(CRhinoObjRef(m_controlId), *cage, true);
  }
  int Size() const override { return static_cast<int>(sizeof(*this) + m_taken.size() * sizeof(ON_UUID)); }

 private:
  ON_UUID m_controlId;
  std::vector<ON_UUID> m_taken;
};

// Adds the step to the open undo record; null when none is open.
template <class Event>
Event* Recorded(CRhinoDoc& doc, Event* event) {
  if (doc.AddCustomUndoEvent(event)) return event;
  delete event;
  return nullptr;
}

// A target the control can capture now: live, no morph control, captive of none.
const CRhinoObject* CapturableTarget(CRhinoDoc& doc, const ON_UUID& id, const ON_UUID& controlId) {
  if (ON_UuidIsNil(id) || ON_UuidCompare(id, controlId) == 0) return nullptr;
  const CRhinoObject* target = doc.LookupObject(id);
  if (!target || target->IsDeleted() || CRhinoMorphControl::Cast(target) || RhinoControlObject(target)) return nullptr;
  return target;
}

}  // namespace

MorphCapturePlan CaptureMorphTargets(CRhinoDoc& doc, const CRhinoObject& control, const std::vector<ON_UUID>& targets,
                                     const RebindPlaybackScope* scope) {
  MorphCapturePlan plan;
  const ON_UUID controlId = control.Id();
  const AnimationManager* manager = GetTrackAnimationManager();
  // The shapes the captures will take, kept first so that their Undo gives
  // them back, each as it stood where the command found it.
  std::vector<CShapesGivenBack::Shape> shapes;
  for (const ON_UUID& id : targets) {
    const CRhinoObject* target = CapturableTarget(doc, id, controlId);
    if (!target || !target->Geometry()) continue;
    std::shared_ptr<ON_Geometry> shape(target->Geometry()->DuplicateGeometry());
    if (!shape) continue;
    if (scope && manager) {
      const ON_Xform back = scope->BackToPoseFound(*manager, id);
      if (!back.IsIdentity() && !shape->Transform(back)) continue;
    }
    shapes.push_back({id, std::move(shape)});
  }
  CShapesGivenBack* freed =
      shapes.empty() ? nullptr
                     : Recorded(doc, new CShapesGivenBack(std::move(shapes), CShapesGivenBack::Given::OnUndo));
  std::vector<ON_UUID> taken;
  for (const ON_UUID& id : targets) {
    if (ON_UuidIsNil(id) || ON_UuidCompare(id, controlId) == 0) continue;
    const CRhinoObject* target = doc.LookupObject(id);
    if (!target || target->IsDeleted() || CRhinoMorphControl::Cast(target)) {
      ++plan.counts.failed;
      continue;
    }
    if (const CRhinoObject* holder = RhinoControlObject(target)) {
      if (ON_UuidIsNil(holder->Id()) || ON_UuidCompare(holder->Id(), controlId) != 0) {
        ++plan.counts.otherControl;
      } else {
        plan.bindList.push_back(id);
        ++plan.counts.already;
      }
      continue;
    }
    // A captive's grips would edit the shape the cage is about to own.
    if (target->GripsOn()) target->EnableGrips(false);
    plan.bindList.push_back(id);
    if (RhinoCaptureObject(&control, target)) {
      ++plan.counts.ok;
      taken.push_back(id);
    } else {
      ++plan.counts.failed;
    }
  }
  if (freed) freed->KeepOnly(taken);
  if (!taken.empty()) Recorded(doc, new CCaptivesFollowRedo(controlId, taken));
  plan.captured = std::move(taken);
  return plan;
}

void KeepCapturedAsLeft(CRhinoDoc& doc, const std::vector<ON_UUID>& captured) {
  std::vector<CShapesGivenBack::Shape> left;
  for (const ON_UUID& id : captured)
    if (const CRhinoObject* object = doc.LookupObject(id); object && !object->IsDeleted() && object->Geometry())
      if (std::shared_ptr<const ON_Geometry> shape(object->Geometry()->DuplicateGeometry()); shape)
        left.push_back({id, std::move(shape)});
  if (!left.empty()) Recorded(doc, new CShapesGivenBack(std::move(left), CShapesGivenBack::Given::OnRedo));
}

CRhinoCommand::result MorphBindResult(const MorphCaptureCounts& counts, bool bound) {
  if (counts.ok > 0 || bound) return CRhinoCommand::success;
  return counts.failed > 0 ? CRhinoCommand::failure : CRhinoCommand::nothing;
}

RebindPlaybackScope::RebindPlaybackScope(AnimationManager* manager)
    : m_asFound(manager, manager ? RhinoApp().ActiveDoc() : nullptr), m_userChanges(manager), m_manager(manager) {
  if (!m_manager) return;
  m_posesFound = m_manager->Pass().AppliedPoses().Sorted();
  m_savedTime = m_manager->GetCurrentTime();
  m_wasPlaying = m_manager->IsPlaying();
  m_wasAtRest = !m_wasPlaying && m_manager->StandsAtRest();
  m_livePreviewWasOn = m_manager->IsLiveDeformPreviewEnabled();
  if (m_wasPlaying) m_manager->Pause();
  m_manager->ResetObjectsToRest();
  m_manager->Seek(0.0);
  if (m_livePreviewWasOn) m_manager->SetLiveDeformPreviewEnabled(false);
}

ON_Xform RebindPlaybackScope::BackToPoseFound(const AnimationManager& manager, const ON_UUID& objectId) const {
  // A pose a proxy shows moved the proxy, not the object itself.
  const auto posedItself = [&](const AppliedPose& pose) {
    return ON_UuidIsNil(pose.objectId) || ON_UuidCompare(pose.objectId, objectId) == 0;
  };
  ON_Xform back = ON_Xform::IdentityTransformation;
  if (const AppliedPose* now = manager.Pass().Standing().AppliedTo(objectId); now && posedItself(*now)) {
    back = now->transform;
    if (!back.IsValid() || !back.Invert()) return ON_Xform::IdentityTransformation;
  }
  if (const auto found = m_posesFound.find(objectId); found != m_posesFound.end() && posedItself(found->second)) {
    if (!found->second.transform.IsValid()) return ON_Xform::IdentityTransformation;
    back = found->second.transform * back;
  }
  return back;
}

RebindPlaybackScope::~RebindPlaybackScope() {
  if (!m_manager) return;
  if (m_livePreviewWasOn) m_manager->SetLiveDeformPreviewEnabled(true);
  if (m_wasPlaying) m_manager->Play();
  m_manager->GoBackAsFound(m_savedTime, m_wasAtRest);
}
