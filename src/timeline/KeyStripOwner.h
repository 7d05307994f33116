#pragma once
// What a keyframe strip asks of the timeline dialog it is a child of:
// selection across strips, marquees, multi-key drags, nudges, the key menu,
// the key clipboard and scrubbing. A strip asks only when its immediate
// parent is the timeline dialog (IsKindOf); under any other parent it is a
// plain control and asks nothing. Screen points are client points passed
// through ClientToScreen. UI thread only.
#include <cstdint>

#include "win_user.h"

class CKeyframeRangeBar;
class CWnd;

class KeyStripOwner {
 public:
  virtual ~KeyStripOwner() = default;
  virtual void BeginMarqueeSelection(POINT screenPoint, bool additive) = 0;
  virtual void UpdateMarqueeSelection(POINT screenPoint) = 0;
  virtual void EndMarqueeSelection(bool clear) = 0;
  // False when the dialog does not take the press as a drag.
  virtual bool BeginKeyDrag(CKeyframeRangeBar* strip, int keyIndex, bool copy) = 0;
  virtual void UpdateKeyDrag(double t) = 0;
  virtual void FinishKeyDrag(bool commit) = 0;
  virtual void ClearKeySelectionsExcept(CKeyframeRangeBar* strip) = 0;
  virtual void ClearAllKeySelections() = 0;
  virtual bool HasSelectedKeys() = 0;
  // False when the nudge was refused.
  virtual bool NudgeSelectedKeys(int64_t deltaFrames) = 0;
  virtual void ShowKeyframeMenu(CKeyframeRangeBar* strip, POINT screenPoint) = 0;
  virtual void CopySelectedKeyframes() = 0;
  virtual void PasteKeyframes() = 0;
  virtual void DeleteSelectedKeyframes() = 0;
  virtual void ScrubToTime(double t, bool redrawDocument) = 0;
};

// The owner a strip under this parent talks to: the dialog itself when the
// parent is the timeline dialog, else null. A test may put an owner of its
// own in the dialog's place (null restores the dialog); it is still asked
// only under a timeline dialog.
KeyStripOwner* KeyStripOwnerOf(CWnd* parent);
void SetKeyStripOwnerForTesting(KeyStripOwner* owner);
