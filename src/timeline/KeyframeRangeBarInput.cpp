// Mouse and keyboard input of the keyframe strip. Selection across strips,
// marquees, multi-key drags, nudges, the key menu and the clipboard belong to
// the timeline dialog, which the strip asks only when it is its parent; the
// single-key drag, Tab, stepping the current time, Insert and Ctrl+A act on
// the strip itself, which reports to its parent through its notification.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "timeline/AnimationTimelineDialog.h"
#include "timeline/KeyStripOwner.h"
#include "timeline/KeyframeRangeBar.h"
#include "win_beep.h"

namespace {

// Two keys closer than this are one key: a single-key drag never lands there.
constexpr double kKeyCollisionSeconds = 0.001;
// A single-key drag smaller than this leaves the key where it is.
constexpr double kKeyMoveEpsilonSeconds = 0.0001;
// Used by the arrow keys when the strip has no frame grid to step by.
constexpr double kStepWithoutGridSeconds = 0.1;
constexpr int64_t kShiftNudgeFrames = 10;

// The timeline dialog's own operations, for strips whose parent is it.
class DialogOwner final : public KeyStripOwner {
 public:
  // Not owned. KeyStripOwnerOf sets it before handing the object out, and the forwarding methods
  // use it without a check.
  CAnimationTimelineDialog* dialog = nullptr;
  void BeginMarqueeSelection(POINT p, bool additive) override { dialog->BeginMarqueeSelection(p, additive); }
  void UpdateMarqueeSelection(POINT p) override { dialog->UpdateMarqueeSelection(p); }
  void EndMarqueeSelection(bool clear) override { dialog->EndMarqueeSelection(clear); }
  bool BeginKeyDrag(CKeyframeRangeBar* strip, int keyIndex, bool copy) override {
    return dialog->BeginKeyDrag(strip, keyIndex, copy);
  }
  void UpdateKeyDrag(double t) override { dialog->UpdateKeyDrag(t); }
  void FinishKeyDrag(bool commit) override { dialog->FinishKeyDrag(commit); }
  void ClearKeySelectionsExcept(CKeyframeRangeBar* strip) override { dialog->ClearKeySelectionsExcept(strip); }
  void ClearAllKeySelections() override { dialog->ClearAllKeySelections(); }
  bool HasSelectedKeys() override { return dialog->HasSelectedKeys(); }
  bool NudgeSelectedKeys(int64_t deltaFrames) override { return dialog->NudgeSelectedKeys(deltaFrames); }
  void ShowKeyframeMenu(CKeyframeRangeBar* strip, POINT p) override { dialog->ShowKeyframeMenu(strip, p); }
  void CopySelectedKeyframes() override { dialog->CopySelectedKeyframes(); }
  void PasteKeyframes() override { dialog->PasteKeyframes(); }
  void DeleteSelectedKeyframes() override { dialog->DeleteSelectedKeyframes(); }
  // The dialog redraws the document on every scrub of a strip.
  void ScrubToTime(double t, bool) override { dialog->ScrubToTime(t); }
};

// Not owned: whoever sets it must keep it alive until it is replaced or reset to null.
KeyStripOwner* g_testOwner = nullptr;

// Follows the system's drag distance but never drops below 2 pixels, so a one-pixel tremor stays a
// click.
int DragThreshold() { return std::max({2, GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG)}); }

// Each axis is tested by itself, not the straight distance: with a threshold of 4, a move of 3, 3
// is still a click and 4, 0 is a drag.
bool BeyondThreshold(const CPoint& from, const CPoint& to) {
  const int threshold = DragThreshold();
  return std::abs(to.x - from.x) >= threshold || std::abs(to.y - from.y) >= threshold;
}

// The high bit of GetKeyState means the key is down; the low bit is the toggle state and must be
// masked out.
bool IsKeyHeld(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

}  // namespace

// One adapter serves all timeline dialogs and is pointed at the given parent on each call. A
// pointer kept from an earlier call would therefore follow whichever dialog was asked for last, so
// handlers fetch the owner anew for each message. The cast relies on the IsKindOf test above it.
KeyStripOwner* KeyStripOwnerOf(CWnd* parent) {
  if (!parent || !parent->IsKindOf(RUNTIME_CLASS(CAnimationTimelineDialog))) return nullptr;
  if (g_testOwner) return g_testOwner;
  static DialogOwner owner;
  owner.dialog = static_cast<CAnimationTimelineDialog*>(parent);
  return &owner;
}

void SetKeyStripOwnerForTesting(KeyStripOwner* owner) { g_testOwner = owner; }

// ---- helpers ----

double CKeyframeRangeBar::DragTime(int x, bool freeMove) const {
  // hi is kept at or above lo because std::clamp is undefined for reversed limits.
  const double lo = ViewStart(), hi = std::max(ViewStart(), ViewEnd());
  double t = std::clamp(XToTime(x), lo, hi);
  // Rounding can leave the view again, hence the second clamp: at 10 fps with a view ending at
  // 1.96, a pointer at the end rounds to frame 20, or 2.0, and is brought back to 1.96.
  if (!freeMove && m_fps > 0.0) t = std::clamp(std::round(t * m_fps) / m_fps, lo, hi);
  return t;
}

void CKeyframeRangeBar::InsertIntoSelection(int index) {
  if (IsKeySelected(index)) return;
  // The binary search needs the selection in ascending order, which the other writers of
  // m_selection keep too.
  m_selection.insert(std::lower_bound(m_selection.begin(), m_selection.end(), index), index);
}

void CKeyframeRangeBar::RemoveFromSelection(int index) {
  m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), index), m_selection.end());
  // The remaining indices keep their order, so the last one is the highest selected key.
  if (m_anchor == index) m_anchor = m_selection.empty() ? -1 : m_selection.back();
}

// Checks the holder first, so that a capture taken by another window in the meantime is not
// released.
void CKeyframeRangeBar::ReleaseCaptureIfHeld() {
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

// Moves the anchor key to t and renumbers the selection to match. The caller must make sure the
// anchor is a valid index, as OnMouseMove does. A time too close to another key is refused and the
// key stays where it last was, yet a later pointer position beyond that key is accepted, so a key
// can be dragged past its neighbours.
void CKeyframeRangeBar::MoveSingleKey(double t) {
  const int anchor = m_anchor;
  for (int i = 0; i < GetKeyCount(); ++i)
    if (i != anchor && std::fabs(m_keys[static_cast<std::size_t>(i)] - t) < kKeyCollisionSeconds) return;
  if (std::fabs(t - m_keys[static_cast<std::size_t>(anchor)]) <= kKeyMoveEpsilonSeconds) return;
  m_keys.erase(m_keys.begin() + anchor);
  const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), t);
  // The index is taken before the insertion, which invalidates the iterator.
  const int j = static_cast<int>(at - m_keys.begin());
  m_keys.insert(at, t);
  for (int& e : m_selection) {
    if (e == anchor) {
      e = j;
      continue;
    }
    // Undoes the removal first, then allows for the insertion. With keys 0, 1, 2, 3 and key 1
    // dragged to 2.5, the anchor is 1 and j is 2: a selected index 2 becomes 1, and a selected 3
    // drops to 2 and returns to 3, matching the new list 0, 2, 2.5, 3.
    if (e > anchor) --e;
    if (e >= j) ++e;
  }
  // A key that passed another selected key leaves the indices out of order.
  std::sort(m_selection.begin(), m_selection.end());
  m_selection.erase(std::unique(m_selection.begin(), m_selection.end()), m_selection.end());
  m_anchor = j;
  m_singleDragMoved = true;
  InvalidateRect(nullptr, TRUE);
}

void CKeyframeRangeBar::CopyLocalSelection() {
  // An empty selection keeps the earlier copy instead of wiping it.
  if (m_selection.empty()) return;
  m_localClipboard.clear();
  for (int i : m_selection)
    if (i >= 0 && i < GetKeyCount()) m_localClipboard.push_back(m_keys[static_cast<std::size_t>(i)]);
}

void CKeyframeRangeBar::DeleteLocalSelection() {
  if (m_selection.empty()) return;
  std::vector<int> doomed = m_selection;
  // Sorting through reverse iterators gives descending order. Erasing from the back keeps the
  // remaining indices valid: with 1 and 3 doomed, removing 1 first would move key 3 to index 2.
  std::sort(doomed.rbegin(), doomed.rend());
  for (int i : doomed)
    if (i >= 0 && i < GetKeyCount()) m_keys.erase(m_keys.begin() + i);
  m_selection.clear();
  m_anchor = -1;
  InvalidateRect(nullptr, TRUE);
  // Comes last, once keys, selection and anchor agree again, because the parent reads the strip
  // during this call.
  NotifyParent();
}

// ---- mouse ----

void CKeyframeRangeBar::OnLButtonDown(UINT flags, CPoint point) {
  // Without the focus, the arrow, Tab and Delete keys would not reach this strip after a click.
  SetFocus();
  KeyStripOwner* owner = KeyStripOwnerOf(GetParent());
  const bool ctrl = (flags & MK_CONTROL) != 0;
  const bool shift = (flags & MK_SHIFT) != 0;
  CPoint screen = point;
  // The dialog receives screen coordinates because a marquee spans several strips, each with its
  // own client origin.
  ClientToScreen(&screen);

  auto startMarquee = [&](bool additive) {
    m_marqueeActive = true;
    m_marqueeMoved = false;
    m_marqueeAdditive = additive;
    m_marqueeStart = point;
    if (owner) owner->BeginMarqueeSelection(screen, additive);
    // Capture keeps the moves and the release coming to this strip when the pointer leaves it.
    SetCapture();
  };
  auto startDialogDrag = [&](bool copy, bool wasSelected, int index, double keyTime) {
    m_dragActive = true;
    m_dragMoved = false;
    m_dragCopy = copy;
    m_dragKeyWasSelected = wasSelected;
    m_dragKeyIndex = index;
    m_dragStart = point;
    m_dragKeyTime = keyTime;
    SetCapture();
  };

  // Tested before the hit test, so Ctrl+Shift starts an additive marquee even when the pointer is
  // on a key.
  if (ctrl && shift) {
    startMarquee(true);
  } else if (const int k = HitTestKey(point); k < 0) {
    startMarquee(ctrl);
  } else if (ctrl) {
    // Remembered before the key is added, since afterwards a newly selected key could not be told
    // from one that a Ctrl click should toggle off.
    const bool wasSelected = IsKeySelected(k);
    if (!wasSelected) {
      InsertIntoSelection(k);
      m_anchor = k;
      InvalidateRect(nullptr, TRUE);
    }
    // The key is already selected at this point, so the dialog finds it among the keys to copy. If
    // there is no owner or it declines, no release will handle the toggle, and a key that was
    // selected is deselected right here.
    if (owner && owner->BeginKeyDrag(this, k, true)) {
      startDialogDrag(true, wasSelected, k, GetKeyTime(k));
    } else if (wasSelected) {
      RemoveFromSelection(k);
      InvalidateRect(nullptr, TRUE);
    }
  } else if (IsKeySelected(k) && owner && owner->BeginKeyDrag(this, k, false)) {
    // No index is kept because a plain click never toggles; the key's time is kept so that a
    // release without movement can scrub to it.
    startDialogDrag(false, false, -1, GetKeyTime(k));
  } else {
    // Reached for an unselected key, and for a selected one when no dialog drag starts. The
    // selection shrinks to the pressed key, and the strip moves it by itself.
    if (owner) owner->ClearKeySelectionsExcept(this);
    m_selection.assign(1, k);
    m_anchor = k;
    m_singleDragArmed = true;
    m_singleDragMoved = false;
    InvalidateRect(nullptr, TRUE);
    SetCapture();
  }
  CTimelineControlBase::OnLButtonDown(flags, point);
}

void CKeyframeRangeBar::OnMouseMove(UINT flags, CPoint point) {
  if (m_marqueeActive) {
    // Once the threshold has been crossed the flag stays set, so returning to the starting point
    // does not turn the gesture back into a click.
    if (m_marqueeMoved || BeyondThreshold(m_marqueeStart, point)) {
      m_marqueeMoved = true;
      if (KeyStripOwner* owner = KeyStripOwnerOf(GetParent())) {
        CPoint screen = point;
        ClientToScreen(&screen);
        owner->UpdateMarqueeSelection(screen);
      }
    }
  } else if (m_dragActive) {
    if (m_dragMoved || BeyondThreshold(m_dragStart, point)) {
      m_dragMoved = true;
      if (KeyStripOwner* owner = KeyStripOwnerOf(GetParent()))
        owner->UpdateKeyDrag(DragTime(point.x, (flags & MK_SHIFT) != 0));
    }
  } else if (m_singleDragArmed && m_anchor >= 0 && m_anchor < GetKeyCount()) {
    // No pixel threshold applies here; MoveSingleKey ignores tiny changes itself. Holding Shift
    // leaves the frame grid.
    MoveSingleKey(DragTime(point.x, (flags & MK_SHIFT) != 0));
  }
  CTimelineControlBase::OnMouseMove(flags, point);
}

void CKeyframeRangeBar::OnLButtonUp(UINT flags, CPoint point) {
  KeyStripOwner* owner = KeyStripOwnerOf(GetParent());
  if (m_marqueeActive) {
    // Only a plain click on an empty spot clears the selection; a moved or additive marquee does
    // not.
    const bool clear = !m_marqueeMoved && !m_marqueeAdditive;
    m_marqueeActive = m_marqueeMoved = m_marqueeAdditive = false;
    ReleaseCaptureIfHeld();
    if (owner) owner->EndMarqueeSelection(clear);
  } else if (m_dragActive) {
    // The gesture is copied to locals and reset before the capture is released and the owner
    // called, so the strip is already idle if either leads back into it.
    const bool moved = m_dragMoved, copy = m_dragCopy, wasSelected = m_dragKeyWasSelected;
    const int index = m_dragKeyIndex;
    const double keyTime = m_dragKeyTime;
    m_dragActive = m_dragMoved = m_dragCopy = m_dragKeyWasSelected = false;
    m_dragKeyIndex = -1;
    ReleaseCaptureIfHeld();
    // A press that never passed the threshold ends the drag without committing.
    if (owner) owner->FinishKeyDrag(moved);
    if (!moved && copy) {
      // A Ctrl click on a key that was selected toggles it off.
      if (wasSelected && index >= 0 && index < GetKeyCount()) {
        RemoveFromSelection(index);
        InvalidateRect(nullptr, FALSE);
      }
    } else if (!moved && owner) {
      // A plain click on a selected key moves the current time to it and leaves the selection as
      // it was.
      owner->ScrubToTime(keyTime, true);
    }
  } else {
    const bool armed = m_singleDragArmed, moved = m_singleDragMoved;
    m_singleDragArmed = m_singleDragMoved = false;
    ReleaseCaptureIfHeld();
    // A drag that changed the key's time is not a click: it notifies the parent without asking for
    // a scrub.
    const bool clicked = armed && !moved && m_anchor >= 0 && m_anchor < GetKeyCount();
    if (clicked) RequestScrub(GetKeyTime(m_anchor));
    if (armed) InvalidateRect(nullptr, TRUE);  // the pressed key loses its drag colour
    CTimelineControlBase::OnLButtonUp(flags, point);
    // The parent may rebuild the strips while it reads the notification:
    // nothing of this strip is touched after it.
    if (moved || clicked) NotifyParent();
    return;
  }
  CTimelineControlBase::OnLButtonUp(flags, point);
}

void CKeyframeRangeBar::OnRButtonDown(UINT flags, CPoint point) {
  SetFocus();
  KeyStripOwner* owner = KeyStripOwnerOf(GetParent());
  if (owner) owner->ScrubToTime(XToTime(point.x), true);
  const int k = HitTestKey(point);
  // A right click on a key that is already selected leaves the selection alone, so the menu opens
  // for all the selected keys.
  if (k >= 0 && !IsKeySelected(k)) {
    if ((flags & MK_CONTROL) != 0) {
      InsertIntoSelection(k);
    } else {
      // Clears every strip first and then selects the pressed key here; the reverse order would
      // lose it.
      if (owner) owner->ClearAllKeySelections();
      m_selection.assign(1, k);
    }
    m_anchor = k;
    InvalidateRect(nullptr, FALSE);
  }
  if (owner) {
    CPoint screen = point;
    ClientToScreen(&screen);
    owner->ShowKeyframeMenu(this, screen);
  }
}

// ---- keys ----

UINT CKeyframeRangeBar::OnGetDlgCode() { return DLGC_WANTARROWS | DLGC_WANTTAB; }

void CKeyframeRangeBar::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  KeyStripOwner* owner = KeyStripOwnerOf(GetParent());
  const bool ctrl = IsKeyHeld(VK_CONTROL);
  const bool shift = IsKeyHeld(VK_SHIFT);
  // False without an owner, so the branches it guards may use the owner without a further null
  // check.
  auto dialogHasSelectedKeys = [owner] { return owner && owner->HasSelectedKeys(); };

  switch (key) {
    case VK_TAB:
      if (GetKeyCount() == 0) return;
      // An anchor of -1 gives 0, the first key, and the last key wraps around: with five keys,
      // anchor 4 leads to 0.
      m_anchor = (m_anchor + 1) % GetKeyCount();
      m_selection.assign(1, m_anchor);
      InvalidateRect(nullptr, TRUE);
      RequestScrub(GetKeyTime(m_anchor));
      NotifyParent();
      return;
    case VK_LEFT:
    case VK_RIGHT: {
      const int direction = key == VK_LEFT ? -1 : 1;
      // Selected keys anywhere in the dialog take the arrows first; the current time steps only
      // when there are none. A refused nudge beeps and does not fall back to stepping.
      if (dialogHasSelectedKeys()) {
        const int64_t frames = shift ? kShiftNudgeFrames : 1;
        if (!owner->NudgeSelectedKeys(direction * frames)) MessageBeep(MB_ICONWARNING);
        return;
      }
      const double step = m_fps > 0.0 ? 1.0 / m_fps : kStepWithoutGridSeconds;
      SetCurrentTime(GetCurrentTime() + direction * step);
      // Reads the time back because SetCurrentTime clamps it to the view; the request then snaps
      // it to the grid.
      RequestScrub(GetCurrentTime());
      NotifyParent();
      return;
    }
    case VK_INSERT:
      RequestAddKey();
      NotifyParent();
      return;
    case VK_DELETE:
      // The dialog deletes across strips when it has selected keys; otherwise only this strip's
      // own selection goes.
      if (dialogHasSelectedKeys())
        owner->DeleteSelectedKeyframes();
      else
        DeleteLocalSelection();
      return;
    default: break;
  }
  if (ctrl) {
    switch (key) {
      case 'A':
        m_selection.clear();
        for (int i = 0; i < GetKeyCount(); ++i) m_selection.push_back(i);
        // The last key becomes the anchor, so a following Tab starts again at the first one. An
        // empty strip keeps its anchor.
        if (GetKeyCount() > 0) m_anchor = GetKeyCount() - 1;
        InvalidateRect(nullptr, TRUE);
        return;
      case 'C':
        if (dialogHasSelectedKeys())
          owner->CopySelectedKeyframes();
        else
          CopyLocalSelection();
        return;
      case 'V':
        if (owner) owner->PasteKeyframes();
        return;
      case 'X':
        if (dialogHasSelectedKeys()) {
          // Copying must come before deleting, which removes the keys that the copy reads.
          owner->CopySelectedKeyframes();
          owner->DeleteSelectedKeyframes();
        } else if (!m_selection.empty()) {
          CopyLocalSelection();
          DeleteLocalSelection();
        }
        return;
      default: break;
    }
  }
  CTimelineControlBase::OnKeyDown(key, repeat, flags);
}
