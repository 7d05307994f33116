#pragma once
// The keyframe strip: the key times of one track as diamonds over the
// visible range, a selection of keys, and requests (scrub, add key) left for
// the parent, which it notifies synchronously with WM_COMMAND (its id, code
// 0) and which consumes them during the notification. The strip never edits
// a track. UI thread only.

#include <vector>

#include "timeline/TimelineControlBase.h"

class CKeyframeRangeBar : public CTimelineControlBase {
 public:
  CKeyframeRangeBar();
  ~CKeyframeRangeBar() override;

  // ---- keys ----
  // Adds one key: t >= 0, snapped to the frame grid when there is one; refused
  // on a frame that already has a key (within 1 ms without a grid).
  void AddKey(double t);
  void ClearKeys();
  int GetKeyCount() const { return static_cast<int>(m_keys.size()); }
  double GetKeyTime(int i) const;
  const std::vector<double>& KeyTimes() const { return m_keys; }
  void GetKeyIndicesInRange(double t0, double t1, std::vector<int>& out) const;
  // Replaces the keys (sorted, finite, at least 1e-9 apart; no snapping).
  void SetKeys(const std::vector<double>& times);

  // ---- selection ----
  void ClearSelection();
  void GetSelectedIndices(std::vector<int>& out) const;
  // Keeps indices inside the key list, sorted, unique; false (anchor kept)
  // when that is the current selection.
  bool SetSelectedKeys(const std::vector<int>& indices);
  bool IsKeySelected(int i) const;
  int GetSelectedCount() const { return static_cast<int>(m_selection.size()); }
  void GetSelectedKeyTimes(std::vector<double>& out) const;
  int Anchor() const { return m_anchor; }

  // ---- display ----
  // Clamped to the view; invalidates only a band around the old and new x.
  void SetCurrentTime(double t);
  double GetCurrentTime() const { return m_currentTime; }
  void SetKeyColor(COLORREF colour);
  // A rate that is not finite or not above 0 switches the frame grid off.
  void SetFps(double fps);
  double GetFps() const { return m_fps; }
  void SetBackgroundColor(COLORREF colour);
  COLORREF GetBackgroundColor() const { return m_background; }
  void SetDimmed(bool dimmed);
  bool IsDimmed() const { return m_dimmed; }

  // The key under a client point (the diamond |dx| + |dy| <= 12), a selected
  // key winning over a nearer unselected one; -1 for none.
  int HitTestKey(POINT point) const;

  // ---- requests to the parent ----
  void RequestScrub(double t);
  bool ConsumeScrubRequest(double& t);
  void RequestAddKey() { m_addKeyPending = true; }
  bool ConsumeAddKeyRequest();
  // Sends WM_COMMAND (id, code 0, lParam 0) to the immediate parent.
  void NotifyParent();

  // The x of a key time as painting and hit testing place it.
  int KeyX(double t) const;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

  void PaintStrip(CDC& dc, const CRect& client);
  // Frame snapping shared by keys and scrubs; false for a time that is not finite.
  bool Snap(double& t) const;

  COLORREF m_keyColor;
  COLORREF m_background = RGB(255, 255, 255);
  bool m_dimmed = false;
  std::vector<double> m_keys;
  double m_currentTime = 0.0;
  double m_fps = 30.0;
  int m_anchor = -1;
  bool m_singleDragArmed = false;
  bool m_singleDragMoved = false;
  std::vector<int> m_selection;
  std::vector<double> m_localClipboard;
  bool m_scrubPending = false;
  double m_scrubTime = 0.0;
  bool m_addKeyPending = false;
};
