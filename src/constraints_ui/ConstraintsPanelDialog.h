#pragma once
// The Constraints panel: shows the kinematic constraint the one selected
// object drives, edits its enabled flag, invert flag and numbers, re-targets
// or deletes it, chooses how the guide lines are drawn (style, width, shown
// or hidden) and starts the JX commands. The Constraints dock bar and the
// main panel each host one; the plug-in refreshes the one registered last.
// The rules behind it live in ConstraintsPanelRules; this class reads the
// document, writes its controls and paints (ConstraintsPanelTheme.cpp).
#include "constraints_ui/ConstraintsPanelRules.h"
#include "rh_ui.h"
#include "rh_watcher.h"
#include "widgets/IconButton.h"
#include "widgets/ThemedPage.h"
#include "widgets/ThemePalette.h"

class CRhinoDoc;

// The subclass procedures of the line style combo (paints its drop button)
// and of the width slider (hot tracking); the panel is their reference data.
LRESULT CALLBACK ConstraintsLineStyleComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                               UINT_PTR idSubclass, DWORD_PTR refData);
LRESULT CALLBACK ConstraintsHotTrackProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR idSubclass,
                                         DWORD_PTR refData);

class CConstraintsPanelDialog : public CThemedPage {
  DECLARE_DYNCREATE(CConstraintsPanelDialog)
 public:
  // The line-style combo draws its item's text this far inside each side.
  static constexpr int kLineStyleItemInset = 6;
  enum { IDD = 2301 };
  static constexpr UINT kThemeTimerMs = 600;

  explicit CConstraintsPanelDialog(CWnd* parent = nullptr);
  ~CConstraintsPanelDialog() override;

  // Refills the panel's texts and combo entries in the current language.
  void ApplyLocalizedTexts();
  // Re-reads owner, current type, constraint and parameter area from the
  // active document and its selection.
  void RefreshFromSelection();
  // Places the run-time controls for a client area of that many pixels.
  void LayoutControls(int width, int height);

  // What the panel shows, for the hosts and tests.
  const ON_UUID& OwnerId() const { return m_ownerId; }
  const ON_UUID& ConstraintId() const { return m_constraintId; }
  const ON_UUID& TargetId() const { return m_targetId; }
  int TypeIndex() const { return m_typeIndex; }
  bool HasConstraint() const { return m_hasConstraint; }

 protected:
  BOOL OnInitDialog() override;
  // New button images, which size the buttons, then a layout and a repaint.
  void OnThemeChanged() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* scrollBar);
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);
  afx_msg void OnSliderCustomDraw(NMHDR* header, LRESULT* result);
  afx_msg void OnRunJXCX1();
  afx_msg void OnRunJXHK1();
  afx_msg void OnRunJXGD1();
  afx_msg void OnRunJXLook1();
  afx_msg void OnRunJXJB1();
  afx_msg void OnToggleLines();
  afx_msg void OnDeleteConstraint();
  afx_msg void OnPickTarget();
  afx_msg void OnLineStyleSelChange();
  afx_msg void OnParameterFieldChanged();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  friend LRESULT CALLBACK ConstraintsLineStyleComboProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  friend LRESULT CALLBACK ConstraintsHotTrackProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

  // Follows the selection: a selection change, a deleted object or a
  // closing document re-reads the panel at once.
  class SelectionWatcher : public CRhinoEventWatcher {
   public:
    explicit SelectionWatcher(CConstraintsPanelDialog& panel) : m_panel(panel) {}
    void OnSelectObject(CRhinoDoc&, const CRhinoObject&) override { m_panel.RefreshFromSelection(); }
    void OnDeselectObject(CRhinoDoc&, const CRhinoObject&) override { m_panel.RefreshFromSelection(); }
    void OnSelectObjects(CRhinoDoc&, const std::vector<const CRhinoObject*>&) override {
      m_panel.RefreshFromSelection();
    }
    void OnDeselectObjects(CRhinoDoc&, const std::vector<const CRhinoObject*>&) override {
      m_panel.RefreshFromSelection();
    }
    void OnDeselectAllObjects(CRhinoDoc&, int) override { m_panel.RefreshFromSelection(); }
    void OnDeleteObject(CRhinoDoc&, CRhinoObject&) override { m_panel.RefreshFromSelection(); }
    void OnCloseDocument(CRhinoDoc&) override { m_panel.ShowNoOwner(); }

   private:
    CConstraintsPanelDialog& m_panel;
  };

  // ---- refresh ----
  // The panel as with nothing selected: no owner, the parameter controls
  // disabled and cleared.
  void ShowNoOwner();
  // Pick, Delete, the check boxes and the number fields off and emptied.
  void ClearParameterFields();
  void RefreshParameterFields();
  void UpdateLineWidthLabel();
  bool CollectSelectedObjectIds(std::vector<ON_UUID>& ids) const;
  ON_wString FormatPanelObjectLabel(CRhinoDoc& doc, const ON_UUID& id) const;
  void ShowParameterArea(bool show);
  // The parameter area's controls, kept below the guide-line rows' bottom.
  void LayoutParameterArea(int width, int guideBottom);
  void SetCheck(CButton& box, bool checked);

  // ---- editing flows ----
  void ApplyParameterFields();
  void UpdateLinesToggle();
  void RunPanelCommand(const wchar_t* name);
  bool PickTargetObject(const ON_UUID& owner, const wchar_t* prompt, ON_UUID& target);
  // Applies the document's constraints at the current time and redraws it.
  void ApplyAndRedraw(CRhinoDoc& doc);
  void RedrawAfterLineChange();

  // ---- theme and owner drawing ----
  void UpdateButtonImages();
  int ComputeLineStyleDropWidth();
  // The widest style's text in the combo's font; 0 without the combo.
  int WidestLineStyleTextWidth();
  // The combo's width that shows the widest style whole (0: not measured).
  int LineStyleComboWidth();
  void DrawLineStyleDropButton(HDC dc);
  void SetHotControl(int id);

  CComboBox m_typeCombo;
  CComboBox m_lineStyleCombo;
  CStatic m_guideLineLabel;
  CSliderCtrl m_lineWidthSlider;
  CStatic m_lineWidthLabel;
  CStatic m_lineWidthValue;
  CAddKeyButton m_btnAxisLink;
  CAddKeyButton m_btnSliderLink;
  CAddKeyButton m_btnFixed;
  CAddKeyButton m_btnLook;
  CAddKeyButton m_btnUnbind;
  CAddKeyButton m_btnLines;
  CButton m_btnAdd;
  CButton m_btnDelete;
  CButton m_chkEnabled;
  CStatic m_ownerLabel;
  CStatic m_targetLabel;
  CButton m_btnPick;
  CButton m_chkInvert;
  CStatic m_angleLabel;
  CEdit m_angleEdit;
  CStatic m_offsetLabel;
  CEdit m_offsetEdit;
  CStatic m_details;
  // The parameter area's template places (client pixels), taken at the first
  // layout, in the order of kParameterArea.
  std::vector<cpanel::Rect> m_parameterPlaces;
  ON_UUID m_constraintId = ON_nil_uuid;
  ON_UUID m_ownerId = ON_nil_uuid;
  ON_UUID m_targetId = ON_nil_uuid;
  bool m_hasConstraint = false;
  bool m_updating = false;
  int m_typeIndex = 0;
  int m_hotControlId = 0;
  SelectionWatcher m_selectionWatcher{*this};
};
