#pragma once
// The compact whole-frame field of the timeline (start and end frame): arrow
// buttons at both ends while hovered, a horizontal drag on the number (4 px a
// frame), or a click that opens an inline edit. Every change is posted to the
// parent: WM_APP+0xFA (id, new value) when the value changed, and after a
// typed commit WM_APP+0xFB (id, value held). UI thread only.

#include "afxwin.h"

inline constexpr UINT kFrameFieldChangedMessage = WM_APP + 0xFA;
inline constexpr UINT kFrameFieldCommittedMessage = WM_APP + 0xFB;

class CFrameRangeField : public CWnd {
 public:
  enum Part { kOutside = 0, kLeftArrow = 1, kMiddle = 2, kRightArrow = 3 };

  CFrameRangeField() = default;
  ~CFrameRangeField() override;

  bool Create(CWnd* parent, UINT id);
  void SetLabel(const wchar_t* text);
  const CString& GetLabel() const { return m_label; }
  // Clamped to the range; nothing (no repaint, no message) when unchanged.
  void SetValue(int value, bool notify);
  void SetRange(int a, int b);
  int GetValue() const { return m_value; }
  int GetMinimum() const { return m_minimum; }
  int GetMaximum() const { return m_maximum; }
  bool IsEditing() const { return m_editing; }
  void StepValue(int delta);
  void CommitEdit() { EndEdit(true); }
  void CancelEdit() { EndEdit(false); }
  int HitTest(POINT point) const;
  CEdit* InlineEdit() { return m_edit.m_hWnd ? &m_edit : nullptr; }

  // The integer the decimal digits of a typed text form, in their order;
  // false when it has none. Saturates at INT_MAX.
  static bool DigitsValue(const wchar_t* text, int& value);

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseHover(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnCaptureChanged(CWnd* window);
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor);
  afx_msg void OnEditKillFocus();
  afx_msg LRESULT OnSetFontMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnGetFontMessage(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  void BeginEdit();
  void EndEdit(bool commit);
  void UpdateHover(POINT point);
  void Post(UINT message, int value);
  HFONT EffectiveFont() const;

  CString m_label;
  int m_value = 1;
  int m_minimum = 1;
  int m_maximum = 999999;
  bool m_mouseTracked = false;
  bool m_hovered = false;
  int m_hoverPart = kOutside;
  bool m_pressed = false;
  int m_pressedPart = kOutside;
  bool m_dragStarted = false;
  CPoint m_pressPoint{0, 0};
  int m_valueAtPress = 1;
  CEdit m_edit;
  bool m_editing = false;
  CBrush m_editBrush;
  COLORREF m_editBrushColour = 0;
  bool m_hasEditBrush = false;
  HFONT m_font = nullptr;  // not owned
};
