#pragma once
// What the gumball workarounds remember between idle passes: the two-stage
// refresh of one object's gumball (deselect on one pass, select again and
// reset on the next), the single selection suspended while playing, and
// the auto gumball switched off while playing. The decisions (when to arm,
// when a stage runs) are the manager's; this only holds their state.
#include <vector>

#include "on_uuid.h"

class GumballState {
 public:
  // ---- the two-stage refresh ----
  // The object becomes the only candidate; the first stage comes next.
  void ArmRefresh(const ON_UUID& id) {
    m_candidates.assign(1, id);
    m_refreshPending = true;
    m_secondStage = false;
  }
  bool IsRefreshPending() const { return m_refreshPending; }
  // True when the pending refresh is for this object alone.
  bool IsRefreshArmedFor(const ON_UUID& id) const {
    return m_refreshPending && m_candidates.size() == 1 && ON_UuidCompare(m_candidates.front(), id) == 0;
  }
  const std::vector<ON_UUID>& RefreshCandidates() const { return m_candidates; }
  bool IsSecondStage() const { return m_secondStage; }
  void EnterSecondStage() { m_secondStage = true; }
  void ClearRefresh() {
    m_refreshPending = false;
    m_secondStage = false;
    m_candidates.clear();
  }

  // ---- the selection suspended while playing ----
  bool IsSelectionSuspended() const { return m_selectionSuspended; }
  void SuspendSelection(const ON_UUID& id) {
    m_selectionSuspended = true;
    m_suspendedSelection = id;
  }
  // The suspended object (nil when none); the suspension ends.
  ON_UUID TakeSuspendedSelection() {
    const ON_UUID id = m_selectionSuspended ? m_suspendedSelection : ON_nil_uuid;
    m_selectionSuspended = false;
    m_suspendedSelection = ON_nil_uuid;
    return id;
  }

  // ---- the auto gumball switched off while playing ----
  bool IsAutoGumballSuspended() const { return m_autoSuspended; }
  // The auto gumball was shown for this object and is now off.
  void SuspendAutoGumball(const ON_UUID& id) {
    m_autoSuspended = true;
    m_autoWasShown = true;
    m_autoObject = id;
  }
  bool WasAutoGumballShown() const { return m_autoWasShown; }
  const ON_UUID& AutoGumballObject() const { return m_autoObject; }
  void EndAutoGumballSuspension() {
    m_autoSuspended = false;
    m_autoWasShown = false;
    m_autoObject = ON_nil_uuid;
  }

  // Both suspensions forgotten without restoring anything (playback
  // switched off, a new document).
  void ForgetSuspensions() {
    TakeSuspendedSelection();
    EndAutoGumballSuspension();
  }

 private:
  bool m_refreshPending = false;
  bool m_secondStage = false;
  std::vector<ON_UUID> m_candidates;
  bool m_selectionSuspended = false;
  ON_UUID m_suspendedSelection = ON_nil_uuid;
  bool m_autoSuspended = false;
  bool m_autoWasShown = false;
  ON_UUID m_autoObject = ON_nil_uuid;
};
