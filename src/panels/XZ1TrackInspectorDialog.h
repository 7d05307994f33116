#pragma once
// The inspector page of a rotation (XZ1) clip: the object's name and one
// signed angle shown three ways (degrees, turns, a trackbar of whole turns),
// Reverse, and the Custom Z axis button. Every edit goes straight into the
// track (XZ1PageModel); the page scrolls when shorter than its content,
// polls the theme every 200 ms and draws its trackbar and button itself.
#include <vector>

#include "panels/XZ1InspectorRules.h"
#include "panels/XZ1PageModel.h"
#include "widgets/InspectorPageStandIn.h"

class CXZ1TrackInspectorDialog : public CInspectorPageStandIn {
  DECLARE_DYNAMIC(CXZ1TrackInspectorDialog)
 public:
  // Enter and Escape; public, as the dock bar that hosts the page forwards them.
  void OnOK() override;
  void OnCancel() override;
  enum { IDD = 2203 };
  static constexpr UINT kThemeTimerMs = 200;

  explicit CXZ1TrackInspectorDialog(CWnd* parent = nullptr);
  ~CXZ1TrackInspectorDialog() override;

  void SetTarget(AnimationManager* manager, const ON_UUID& clipId) override;
  void ClearTarget() override;
  void ApplyLanguage() override;

  void RefreshFromTrack();
  bool CommitEdits();
  void LayoutControls(int cx, int cy);
  void SetHotControl(int id);

  int HotControl() const { return m_hotControl; }
  int ScrollPosition() const { return m_scrollPosition; }
  int MaximumScroll() const { return m_maximumScroll; }
  bool CustomAxisPending() const { return m_editor.CustomAxisPending(); }

 protected:
  BOOL OnInitDialog() override;
  COLORREF ControlTextColour(CWnd* control) const override;
  afx_msg void OnApplyClicked();
  afx_msg void OnCustomZAxis();
  afx_msg void OnReverseClicked();
  afx_msg void OnCyclesKillFocus();
  afx_msg void OnAngleKillFocus();
  afx_msg void OnTrackbarCustomDraw(NMHDR* header, LRESULT* result);
  afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void RecordBaseLayout();
  void ShowAngle(double angle, bool withFields);
  void SetText(int id, const ON_wString& text);
  bool ReadDoubleField(int id, double& value) const;
  void ScrollTo(int position);

  bool m_updating = false;
  int m_hotControl = 0;
  int m_scrollPosition = 0;
  int m_maximumScroll = 0;
  std::vector<std::pair<HWND, RECT>> m_baseLayout;
  inspectors::XZ1PageEditor m_editor;
};
