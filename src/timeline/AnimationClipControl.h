#pragma once
// The clip bar: named, coloured time spans over the visible range; the user
// moves a clip or drags either edge, inserts and deletes clips with keys, and
// the parent is told after every change (WM_COMMAND with the bar's id, code
// 0) and reads the clips back. Right presses go to the parent as
// WM_CONTEXTMENU. UI thread only.

#include <optional>
#include <vector>

#include "timeline/TimelineControlBase.h"

class CAnimationClipControl : public CTimelineControlBase {
 public:
  struct ClipInfo {
    CString name;
    double start = 0.0;
    double length = 0.0;
    COLORREF colour = 0;  // 0: the default clip colour
  };
  enum DragZone { kNoZone = 0, kMoveZone = 1, kLeftEdge = 2, kRightEdge = 3 };

  CAnimationClipControl() = default;
  ~CAnimationClipControl() override;

  // start >= 0, length >= 0.1; the clips stay ordered by start (stable).
  void AddClip(const CString& name, double start, double length, COLORREF colour);
  void AddClip(const CString& name, double start, double length);
  void ClearClips();
  int GetClipCount() const { return static_cast<int>(m_clips.size()); }
  void GetClip(int i, CString& name, double& start, double& length) const;
  const std::vector<ClipInfo>& Clips() const { return m_clips; }
  int CurrentClip() const { return m_currentClip; }

  void SetCurrentTime(double t);
  double GetCurrentTime() const { return m_currentTime; }
  void SetShowPlayhead(bool show);
  void SetDimmed(bool dimmed);
  void SetBackgroundColor(COLORREF colour);
  COLORREF GetBackgroundColor() const { return m_background; }

  // The first clip (in list order) wider than 4 px under the point within
  // the top 26 px, and the zone pressed there; -1 for none.
  int HitTestClip(POINT point, int& zone) const;

  // One step of a drag on clip index c of `clips`, from the clip's start and
  // length at the press and the time the pointer moved since: keeps a 0.01 s
  // gap to the neighbours and the clip inside [viewStart, viewEnd].
  static void ApplyDrag(std::vector<ClipInfo>& clips, int c, int zone, double delta, double startAtPress,
                        double lengthAtPress, double viewStart, double viewEnd);

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnContextMenu(CWnd* window, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()

 private:
  void SortByStart();
  void NotifyParent();
  void ForwardContextMenu(POINT screen);
  void Paint(CDC& dc, const CRect& client);

  std::vector<ClipInfo> m_clips;
  double m_currentTime = 0.0;
  bool m_showPlayhead = true;
  bool m_dimmed = false;
  COLORREF m_background = RGB(255, 255, 255);
  int m_currentClip = -1;
  bool m_dragActive = false;
  CPoint m_pressPoint{0, 0};
  int m_dragZone = kNoZone;
  double m_startAtPress = 0.0;
  double m_lengthAtPress = 0.0;
};

// The grey a dimmed row shows for a colour: (30 R + 59 G + 11 B) / 100 + lift.
COLORREF DimmedGrey(COLORREF colour, int lift);
