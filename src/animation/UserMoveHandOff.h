#pragma once
// The hand-off of the user's move of a held object, from the host's
// transform event to the undo step of what the move changes in the records.
//
//   1. CAnimationTransformWatcher::Notify (transform event N): a moved object
//      that a constraint record places (or a fixed one) marks N for the
//      constraints, a body of a JX mechanism marks N for the mechanisms
//      (MarkConstraints, MarkMechanisms). A new event's mark replaces an
//      older one that was never taken.
//   2. Meanwhile the host replaces the moved objects; a held object's moved
//      base point asks for its rebind (RequestEditRebind in the watchers),
//      which leaves the undo step to event N while it is marked (IsPending).
//   3. CAnimationAfterTransformWatcher::Notify (event N, the objects replaced):
//      Take(N) hands the mark over once and clears it; the constraints record
//      the binds before the move (ConstraintService::RecordBindUndo) and the
//      mechanisms their rest arrangement (MechanismService::RecordRestUndo),
//      so that the move's Undo takes the followers back too.
//   4. The rebind itself runs at the next idle step (IdleQueues.h).
//
// One record per process, like the idle queues: the host runs one transform
// operation at a time, on the UI thread.
#include <cstdint>

class UserMoveHandOff {
 public:
  struct Mark {
    std::uint32_t event = 0;   // the host's transform event; 0 for none
    bool constraints = false;  // an object a record places, or a fixed one, was moved
    bool mechanisms = false;   // a body of a JX mechanism was moved
  };

  void MarkConstraints(std::uint32_t event) { MarkFor(event).constraints = true; }
  void MarkMechanisms(std::uint32_t event) { MarkFor(event).mechanisms = true; }
  // A marked event waits for its after-transform notification.
  bool IsPending() const { return m_mark.event != 0; }
  // The event's mark, cleared; an empty mark (the record unchanged) when
  // another event, or none, is marked.
  Mark Take(std::uint32_t event);

 private:
  Mark& MarkFor(std::uint32_t event);
  Mark m_mark;
};

// The process's one hand-off record.
UserMoveHandOff& PendingUserMove();
