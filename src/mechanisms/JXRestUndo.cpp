// The undo step of the arrangement at rest a user's move of a body changes:
// the solve at rest after the move makes the new arrangement the one every
// time of the animation starts from, after the move's undo record closed.
// The step, added to the move's record, holds the arrangement before the
// move; its Undo puts it back (keeping the one it found, which the solve
// made, for the Redo), and the next Apply solves the time from it as a seek
// does, so that the bodies stand where that arrangement gives.
#include <memory>
#include <utility>

#include "animation/AnimationUndo.h"
#include "mechanisms/JXConstraints.h"
#include "rhinoSdk.h"

namespace {

// Where each fixed record holds its object, by record id: a user's move of
// a fixed object fixes it where it was put.
PoseMap FixedBindsOf(const JXConstraintState& state) {
  PoseMap binds;
  for (const JXFixedConstraint& fixed : state.fixed)
    if (ON_UuidIsNotNil(fixed.id)) binds[fixed.id] = fixed.bindXform;
  return binds;
}

class CJXRestUndoEvent final : public CRhinoUndoEventHandler {
 public:
  explicit CJXRestUndoEvent(const JXConstraintState& state)
      : m_rest(state.restPoses), m_fixedBinds(FixedBindsOf(state)) {
    m_description = L"JX arrangement";
  }

  // Undo and Redo alike trade the arrangement held (and where the fixed
  // records hold their objects) for the one in place; a record added since
  // keeps its own.
  void Undo(const CRhinoCommand*, CRhinoDoc& doc, bool, unsigned int) override {
    try {
      JXConstraintState* state = JXConstraints::FindState(doc);
      if (!state) return;
      std::swap(state->restPoses, m_rest);
      PoseMap found = FixedBindsOf(*state);
      for (JXFixedConstraint& fixed : state->fixed)
        if (const auto held = m_fixedBinds.find(fixed.id); held != m_fixedBinds.end()) fixed.bindXform = held->second;
      m_fixedBinds = std::move(found);
      state->solveFromRestDue = !state->restPoses.empty();
      state->solveDue = true;
    } catch (...) {
      // Nothing may escape into the host's undo machinery.
    }
  }

 private:
  PoseMap m_rest;        // the arrangement the next Undo or Redo puts in place
  PoseMap m_fixedBinds;  // and where the fixed records hold their objects
};

// Undo and Redo alike trade the lists held for those in place, so that an
// Undo of a removal brings the records back and its Redo takes them again;
// the next Apply solves from the arrangement put back.
class CJXListsUndoEvent final : public CRhinoUndoEventHandler {
 public:
  explicit CJXListsUndoEvent(JXConstraints::RecordLists lists) : m_lists(std::move(lists)) {
    m_description = L"JX constraints";
  }

  void Undo(const CRhinoCommand*, CRhinoDoc& doc, bool, unsigned int) override {
    try {
      JXConstraintState& state = JXConstraints::GetOrCreateState(doc);
      std::swap(state.fixed, m_lists.fixed);
      std::swap(state.pins, m_lists.pins);
      std::swap(state.sliders, m_lists.sliders);
      std::swap(state.restPoses, m_lists.restPoses);
      state.MarkTopologyDirty();
      state.RefreshTopology(doc.AbsoluteTolerance());
      state.InvalidatePoseCache();
      state.solveFromRestDue = !state.restPoses.empty();
      state.solveDue = true;
    } catch (...) {
      // Nothing may escape into the host's undo machinery.
    }
  }

 private:
  JXConstraints::RecordLists m_lists;  // what the next Undo or Redo puts in place
};

}  // namespace

JXConstraints::RecordLists JXConstraints::TakeRecordLists(const CRhinoDoc& doc) {
  RecordLists lists;
  if (const JXConstraintState* state = States().Find(doc)) {
    lists.fixed = state->fixed;
    lists.pins = state->pins;
    lists.sliders = state->sliders;
    lists.restPoses = state->restPoses;
  }
  return lists;
}

void JXConstraints::RecordListsUndo(CRhinoDoc& doc, RecordLists before) {
  if (!doc.UndoRecordingIsActive() || doc.UndoActive() || doc.RedoActive()) return;
  JXConstraintState& state = GetOrCreateState(doc);
  AddUndoStepOncePerRecord(doc, state.listsUndoRecord,
                           [&before] { return std::make_unique<CJXListsUndoEvent>(std::move(before)); });
}

void JXConstraints::AnswerChangeGivenBack(CRhinoDoc& doc) {
  JXConstraintState* state = FindState(doc);
  if (!state || state->restPoses.empty()) return;
  state->solveFromRestDue = true;
  state->solveDue = true;
}

void JXConstraints::RecordRestUndo(CRhinoDoc& doc) {
  JXConstraintState* state = FindState(doc);
  if (!state || !HasAnyConstraint(doc)) return;
  AddUndoStepOncePerRecord(doc, state->restUndoRecord, [state] { return std::make_unique<CJXRestUndoEvent>(*state); });
}
