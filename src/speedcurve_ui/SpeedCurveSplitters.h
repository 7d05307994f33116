#pragma once
// The three thin bars of the speed-curve page that resize, by a vertical
// drag, the curve area, the template list and the AI panel's split between
// chat and prompt. A bar lays nothing out: it hands the new size to the
// page's setter, which clamps it and lays the page out again.
#include "afxwin.h"

class CSpeedCurveInspectorDialog;

// What differs between the bars: how a size is read at the press and set
// while dragging.
class CSpeedCurveSplitterBase : public CWnd {
 public:
  explicit CSpeedCurveSplitterBase(CSpeedCurveInspectorDialog* page, int sizeAtPress)
      : m_page(page), m_sizeAtPress(sizeAtPress) {}
  // False, creating nothing, without a parent.
  BOOL Create(CWnd* parent, UINT id);
  bool IsDragging() const { return m_dragging; }

 protected:
  // The size the drag starts from.
  virtual int ReadSize() = 0;
  // The size for a pointer moved by dy pixels since the press.
  virtual void ApplyDrag(int dy) = 0;
  // Grip squares beside the line (the AI bar draws the line only).
  virtual bool HasGrip() const { return true; }

  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnCaptureChanged(CWnd* window);
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  DECLARE_MESSAGE_MAP()

  CSpeedCurveInspectorDialog* m_page;
  bool m_dragging = false;
  int m_pointerYAtPress = 0;  // screen y: the bar itself moves while dragged
  int m_sizeAtPress;
};

class CCurveSplitterCtrl : public CSpeedCurveSplitterBase {
 public:
  explicit CCurveSplitterCtrl(CSpeedCurveInspectorDialog* page) : CSpeedCurveSplitterBase(page, 0) {}

 protected:
  int ReadSize() override;
  void ApplyDrag(int dy) override;
};

class CTemplatesListSplitterCtrl : public CSpeedCurveSplitterBase {
 public:
  explicit CTemplatesListSplitterCtrl(CSpeedCurveInspectorDialog* page) : CSpeedCurveSplitterBase(page, 0) {}

 protected:
  int ReadSize() override;
  void ApplyDrag(int dy) override;
};

class CAiPanelSplitterCtrl : public CSpeedCurveSplitterBase {
 public:
  explicit CAiPanelSplitterCtrl(CSpeedCurveInspectorDialog* page) : CSpeedCurveSplitterBase(page, 64) {}

 protected:
  int ReadSize() override;
  void ApplyDrag(int dy) override;
  bool HasGrip() const override { return false; }
};
