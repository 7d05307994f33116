#pragma once
// Small child windows of the timeline panel: the playhead bar drawn over the
// ruler, the clip bar and every row (mouse input passes through it to the
// windows beneath), the rename edit without a context menu, and the oval
// link badge of a row. UI thread only.

#include "afxwin.h"

class CPlayheadOverlay : public CWnd {
 public:
  ~CPlayheadOverlay() override;
  BOOL Create(const RECT& rect, CWnd* parent, UINT id);

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  DECLARE_MESSAGE_MAP()
};

class CNoContextMenuEdit : public CEdit {
 public:
  ~CNoContextMenuEdit() override;

 protected:
  afx_msg void OnContextMenu(CWnd* window, CPoint point);
  DECLARE_MESSAGE_MAP()
};

// The link count of a row in an oval; the row builder sets text, colours and
// whether a click links the selected tracks to the row's track.
class CTrackLinkBadge : public CStatic {
 public:
  ~CTrackLinkBadge() override;
  void SetBadge(const CString& text, bool clickable, COLORREF background, COLORREF textColour, COLORREF fill,
                COLORREF border);
  bool IsClickable() const { return m_clickable; }
  const CString& Text() const { return m_text; }

 protected:
  afx_msg void OnPaint();
  // A clickable badge under the timeline dialog reports the click to it.
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  CString m_text;
  bool m_clickable = false;
  COLORREF m_background = RGB(255, 255, 255);
  COLORREF m_textColour = RGB(0, 0, 0);
  COLORREF m_fill = RGB(230, 230, 230);
  COLORREF m_border = RGB(180, 180, 180);
};
