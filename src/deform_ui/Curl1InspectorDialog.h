#pragma once
// The inspector page of a Curl1 controller: its radii and length on sliders
// with edit boxes, its rolling mode and direction, and a button that keys
// the stored parameters at the current time. Every change is stored on the
// controller point at once and re-applied to its targets; a slider drag
// previews through the manager's Curl edit. A 100 ms timer reloads the page
// from the controller while it is shown, so it follows the viewport widget,
// commands and undo; a reload writes only the controls whose content
// changed. The rules apart from the windows are in Curl1PageRules.h.
#include <vector>

#include "deform_ui/Curl1PageRules.h"
#include "widgets/InspectorPageStandIn.h"

class CRhinoObject;

class CCurl1InspectorDialog : public CInspectorPageStandIn {
  DECLARE_DYNAMIC(CCurl1InspectorDialog)
 public:
  // Enter and Escape; public, as the dock bar that hosts the page forwards them.
  void OnOK() override {}
  void OnCancel() override;
  enum { IDD = 2205 };
  // Control ids of template 2205.
  enum : int {
    kNameLabel = 3500,
    kInnerEdit = 3501,
    kOuterEdit = 3502,
    kLengthEdit = 3503,
    kStraightTailCheck = 3504,
    kApplyButton = 3505,
    kAddKeyButton = 3506,
    kRollingCheck = 3507,
    kReverseCheck = 3508,
    kInnerSlider = 3509,
    kOuterSlider = 3510,
    kLengthSlider = 3511,
  };
  static constexpr UINT_PTR kRefreshTimerId = 49169;
  static constexpr UINT kRefreshTimerMs = 100;

  explicit CCurl1InspectorDialog(CWnd* parent = nullptr);
  ~CCurl1InspectorDialog() override;

  // ---- host interface ----
  // Binds the clip (its first member is the controller) and reloads.
  void SetTarget(AnimationManager* manager, const ON_UUID& clipId) override;
  void ClearTarget() override;
  void ApplyLanguage() override { ApplyLocalizedTexts(); }
  // Re-labels the page in the current UI language, lays it out and repaints it.
  void ApplyLocalizedTexts();

  // ---- the page's operations ----
  void ReloadFromController();
  // Stores what the page shows; false when nothing was stored.
  bool ApplyToController();
  // Keys the stored parameters at the current time; false when nothing was keyed.
  bool AddKeyframe();
  void StartRefreshTimer();
  void StopRefreshTimer();
  // One tick of the refresh timer.
  void RefreshTick();

  // ---- layout and drawing ----
  void CaptureLayout();
  void LayoutControls(int cx, int cy);
  void SetHotSlider(int id);

  // The bound clip's controller while the binding is current (nil after a document change).
  ON_UUID ControllerId() const { return IsBindingCurrent() ? m_controllerId : ON_nil_uuid; }
  int HotSlider() const { return m_hotSliderId; }
  int ScrollPos() const { return m_scrollPos; }
  int MaxScroll() const { return m_maxScroll; }
  bool IsRefreshTimerRunning() const { return m_refreshTimer; }

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  afx_msg void OnApplyClicked();
  afx_msg void OnAddKeyClicked();
  afx_msg void OnEditKillFocus(UINT id);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  afx_msg void OnSliderCustomDraw(UINT id, NMHDR* header, LRESULT* result);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // The live controller point of the bound clip, or null.
  const CRhinoObject* LiveController() const;
  void InitSliders();
  void UpdateSliderRanges(double innerRadius, double outerRadius, double domainLength);
  void UpdateSliderPositions(double innerRadius, double outerRadius, double length);
  void OnSliderChanged(int sliderId, int code);
  // Stops the refresh and asks the hub to close the inspector.
  void CloseOnEscape();
  bool SliderHasCapture() const;
  bool EditHasFocus() const;
  // What an edit box shows, when it differs from what the last reload wrote (or a slider wrote it) and reads.
  std::optional<double> ChangedEditNumber(int slot) const;
  // Writes a control only when its content differs, so an idle refresh repaints nothing.
  void SetTextIfChanged(int id, const ON_wString& text);
  void SetCheckIfChanged(int id, bool checked);
  void ScrollTo(int pos);
  // Repaints the themed parts when the theme mode changed since they were painted.
  void FollowTheme();
  // Subclasses a trackbar so that the page hears the mouse over it (hot slider).
  static void InstallSliderHover(HWND slider, CCurl1InspectorDialog* page);

  ON_UUID m_controllerId = ON_nil_uuid;
  bool m_loading = false;
  int m_hotSliderId = 0;
  unsigned m_lastLiveApplyTick = 0;
  std::vector<curl1page::LayoutChild> m_layoutChildren;
  std::vector<HWND> m_layoutWindows;  // one per snapshot record
  int m_scrollPos = 0;
  int m_maxScroll = 0;
  bool m_refreshTimer = false;
  // Per edit box (inner, outer, length): the text the last reload wrote from
  // the stored value, and whether a slider wrote the box since.
  ON_wString m_reloadedText[3];
  bool m_sliderWrote[3] = {false, false, false};
  int m_paintedThemeMode = 0;
};
