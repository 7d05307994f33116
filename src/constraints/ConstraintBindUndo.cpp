#include "constraints/ConstraintBindUndo.h"

#include <memory>
#include <tuple>
#include <utility>

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationUndo.h"
#include "animation/UserMoveHandOff.h"
#include "constraints/ConstraintRebind.h"
#include "constraints/KinematicConstraints.h"
#include "rhinoSdk.h"

namespace KinematicConstraints {
namespace {

// The lists of the state and the followers' poses at rest, without its
// switch and caches: an edit that rebinds changes both (the rebind starts
// the rests again where the followers stand).
KinematicConstraintState BindsOf(const KinematicConstraintState& state) {
  KinematicConstraintState binds;
  ConstraintKinds::ForEach([&](auto kind) {
    using Kind = decltype(kind);
    Kind::List(binds) = Kind::List(state);
  });
  binds.followerRestPoses = state.followerRestPoses;
  return binds;
}

// Each record of the state takes the bind data of the record of its id in
// binds; a record without one there keeps its own. The followers' rests are
// those binds held.
void PutBinds(const KinematicConstraintState& binds, KinematicConstraintState& state) {
  state.followerRestPoses = binds.followerRestPoses;
  ConstraintKinds::ForEach([&](auto kind) {
    using Kind = decltype(kind);
    for (auto& record : Kind::List(state)) {
      if (IdsEqual(record.id, ON_nil_uuid)) continue;
      for (const auto& held : Kind::List(binds)) {
        if (!IdsEqual(held.id, record.id)) continue;
        std::apply([&](auto... field) { ((record.*field = held.*field), ...); }, Kind::kBind);
        break;
      }
    }
  });
}

class CConstraintBindUndoEvent final : public CRhinoUndoEventHandler {
 public:
  explicit CConstraintBindUndoEvent(KinematicConstraintState binds) : m_binds(std::move(binds)) {
    m_description = L"Constraint binds";
  }

  // Undo and Redo alike trade the binds held for those in place: the Undo
  // finds the binds the edit's rebind made, the Redo those the Undo put back.
  // The step follows the edit's replacements in its record, so its Undo runs
  // while the objects still stand where the edit put them: a rebind the edit
  // asked for and no idle step has served yet is served first, as it would
  // have been.
  void Undo(const CRhinoCommand*, CRhinoDoc& doc, bool bUndo, unsigned int) override {
    try {
      KinematicConstraintState* state = FindState(doc);
      if (!state) return;
      if (bUndo && TakeConstraintRefresh(doc)) {
        ON_wString error;
        Rebind(doc, error);
      }
      KinematicConstraintState found = BindsOf(*state);
      PutBinds(m_binds, *state);
      m_binds = std::move(found);
      // The next pass places every follower by the binds now in place.
      InvalidateApplyCache(*state);
    } catch (...) {
      // Nothing may escape into the host's undo machinery.
    }
  }

 private:
  KinematicConstraintState m_binds;  // what the next Undo or Redo puts in place
};

// Undo and Redo alike trade the lists held for those in place.
class CConstraintListsUndoEvent final : public CRhinoUndoEventHandler {
 public:
  explicit CConstraintListsUndoEvent(KinematicConstraintState lists) : m_lists(std::move(lists)) {
    m_description = L"Constraints";
  }

  void Undo(const CRhinoCommand*, CRhinoDoc& doc, bool, unsigned int) override {
    try {
      KinematicConstraintState& state = GetOrCreateState(doc);
      ConstraintKinds::ForEach([&](auto kind) {
        using Kind = decltype(kind);
        std::swap(Kind::List(state), Kind::List(m_lists));
      });
      std::swap(state.followerRestPoses, m_lists.followerRestPoses);
      InvalidateApplyCache(state);
    } catch (...) {
      // Nothing may escape into the host's undo machinery.
    }
  }

 private:
  KinematicConstraintState m_lists;  // what the next Undo or Redo puts in place
};

// Keeps `before` in the open undo record, once per record.
void RecordListsUndo(CRhinoDoc& doc, KinematicConstraintState before) {
  if (!doc.UndoRecordingIsActive() || doc.UndoActive() || doc.RedoActive()) return;
  KinematicConstraintState& state = GetOrCreateState(doc);
  AddUndoStepOncePerRecord(doc, state.listsUndoRecord,
                           [&before] { return std::make_unique<CConstraintListsUndoEvent>(std::move(before)); });
}

}  // namespace

KinematicConstraintState TakeLists(CRhinoDoc& doc) {
  // The edit came right after one that moved a follower (no idle step
  // between): the lists its Undo gives back hold the binds that move made, as
  // they do once an idle step has served its rebind. Taken unmade, the Undo
  // would bind the follower where it stood before that move, which its own
  // record alone takes back.
  if (!PendingUserMove().IsPending() && !doc.UndoActive() && !doc.RedoActive()) ServeConstraintRefresh(doc);
  KinematicConstraintState lists;
  if (const KinematicConstraintState* state = FindState(doc)) {
    lists = BindsOf(*state);
  }
  return lists;
}

void CommitListsEdit(CRhinoDoc& doc, KinematicConstraintState& state, KinematicConstraintState before) {
  RecordListsUndo(doc, std::move(before));
  InvalidateApplyCache(state);
  doc.SetModifiedFlag(true);
}

void RecordBindUndo(CRhinoDoc& doc) {
  KinematicConstraintState* state = FindState(doc);
  if (!state || !HasAnyConstraint(doc)) return;
  AddUndoStepOncePerRecord(doc, state->bindUndoRecord,
                           [state] { return std::make_unique<CConstraintBindUndoEvent>(BindsOf(*state)); });
}

}  // namespace KinematicConstraints
