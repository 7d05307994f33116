#pragma once
// The inspector page of a path-follow (GD1) clip: path curve, object A, the
// extra objects in rows, the path length, start offset, Count, Spacing,
// Cycles, Reverse, Follow direction and the global hint-label switch. Every
// edit goes straight into the track (GD1PageModel) and the page reloads; it
// scrolls when shorter than its content and follows the theme on a 600 ms poll.
#include <vector>

#include "panels/GD1InspectorRules.h"
#include "panels/InspectorFieldRules.h"
#include "widgets/InspectorPageStandIn.h"

class CGD1TrackInspectorDialog : public CInspectorPageStandIn {
  DECLARE_DYNAMIC(CGD1TrackInspectorDialog)
 public:
  // Enter and Escape; public, as the dock bar that hosts the page forwards them.
  void OnOK() override;
  void OnCancel() override;
  enum { IDD = 2200 };
  static constexpr UINT kThemeTimerMs = 600;

  explicit CGD1TrackInspectorDialog(CWnd* parent = nullptr);
  ~CGD1TrackInspectorDialog() override;

  // Binds the page to a clip (never owned) and reloads it; a new target
  // scrolls back to the top.
  void SetTarget(AnimationManager* manager, const ON_UUID& clipId) override;
  void ClearTarget() override;
  void ApplyLanguage() override;

  void RefreshFromTrack();
  void RefreshNames() override { RefreshFromTrack(); }
  // Writes the changed fields into the track; false when nothing was committed.
  bool CommitEdits();
  void LayoutControls(int width, int height);

  // For tests and the host: what the page shows.
  int VisibleRowCount() const { return m_visibleRowCount; }
  int ScrollPosition() const { return m_scrollPosition; }
  int MaximumScroll() const { return m_maximumScroll; }

 protected:
  BOOL OnInitDialog() override;
  COLORREF ControlTextColour(CWnd* control) const override;
  afx_msg void OnCommitField();
  afx_msg void OnSelectCurve();
  afx_msg void OnSelectObjectA();
  afx_msg void OnAddObject();
  afx_msg void OnShowHintLabels();
  afx_msg void OnReverse();
  afx_msg void OnFollowDirection();
  afx_msg void OnReselectCurve();
  afx_msg void OnReselectObject();
  afx_msg void OnObjectRowClicked(UINT id);
  afx_msg void OnDeleteObjectRow(UINT id);
  afx_msg void OnObjectRowOffsetKillFocus(UINT id);
  afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDestroy();
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  DECLARE_MESSAGE_MAP()

 private:
  void EnsureObjectRows(int count);
  void ToggleAndCommit(int checkBoxId);
  void SetField(int id, const ON_wString& text, bool remember);
  ON_wString FieldText(int id) const;
  void ScrollTo(int position);
  ON_UUID PickTargetObject();

  bool m_refreshing = false;
  int m_scrollPosition = 0;
  int m_maximumScroll = 0;
  int m_visibleRowCount = 0;
  std::vector<HWND> m_rowNames, m_rowLabels, m_rowEdits, m_rowDeletes;
  inspectors::FieldTextMemo m_written;
  CFont m_boldFont;
};
