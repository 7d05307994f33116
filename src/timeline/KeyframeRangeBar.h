#pragma once
// The keyframe strip: the key times of one track as diamonds over the
// visible range, a selection of keys, and requests (scrub, add key) left for
// the parent, which it notifies synchronously with WM_COMMAND (its id, code
// 0) and which consumes them during the notification. The strip never edits
// a track. UI thread only.

#include <utility>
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
  // The track's audio clips as (start, end) times in seconds, drawn as bands
  // behind the keys; spans that are empty or not finite are dropped.
  void SetAudioSpans(const std::vector<std::pair<double, double>>& spans);
  const std::vector<std::pair<double, double>>& AudioSpans() const { return m_audioSpans; }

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

  // ---- gestures (mouse and keys) ----
  // A press starts at most one of them and the left button's release ends
  // it; each holds the mouse capture meanwhile.
  bool IsMarqueeActive() const { return m_marqueeActive; }
  bool IsDialogDragActive() const { return m_dragActive; }
  bool IsSingleDragArmed() const { return m_singleDragArmed; }
  const std::vector<double>& LocalClipboard() const { return m_localClipboard; }

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg UINT OnGetDlgCode();
  DECLARE_MESSAGE_MAP()

  void PaintStrip(CDC& dc, const CRect& client);
  // Frame snapping shared by keys and scrubs; false for a time that is not finite.
  bool Snap(double& t) const;
  // The pointer's time for a drag: clamped to the view, snapped to the frame
  // grid unless freeMove, clamped again.
  double DragTime(int x, bool freeMove) const;
  void InsertIntoSelection(int index);
  // Removes the index; a removed anchor becomes the last selected index or -1.
  void RemoveFromSelection(int index);
  void MoveSingleKey(double t);
  void DeleteLocalSelection();
  void CopyLocalSelection();
  void ReleaseCaptureIfHeld();

  COLORREF m_keyColor;
  COLORREF m_background = RGB(255, 255, 255);
  bool m_dimmed = false;
  std::vector<double> m_keys;
  std::vector<std::pair<double, double>> m_audioSpans;
  double m_currentTime = 0.0;
  double m_fps = 30.0;
  int m_anchor = -1;
  bool m_singleDragArmed = false;
  bool m_singleDragMoved = false;
  std::vector<int> m_selection;
  // marquee: the dialog selects keys across strips in the rectangle
  bool m_marqueeActive = false;
  bool m_marqueeMoved = false;
  bool m_marqueeAdditive = false;
  CPoint m_marqueeStart{0, 0};
  // dialog drag: the dialog moves or copies the selected keys of every strip
  bool m_dragActive = false;
  bool m_dragMoved = false;
  bool m_dragCopy = false;
  bool m_dragKeyWasSelected = false;
  int m_dragKeyIndex = -1;
  CPoint m_dragStart{0, 0};
  double m_dragKeyTime = 0.0;
  std::vector<double> m_localClipboard;
  bool m_scrubPending = false;
  double m_scrubTime = 0.0;
  bool m_addKeyPending = false;
};
