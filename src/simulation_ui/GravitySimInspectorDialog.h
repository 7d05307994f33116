#pragma once
// The gravity page: edits a baked gravity clip. It shows the clip's object,
// its gravity, friction and restitution (an edit field and a trackbar each)
// and two switches ("Apply to group", "Affected by gravity"), and bakes the
// clip again as soon as a value is committed (a field left, a trackbar let
// go, a switch turned, Enter): from the clip's start, for the clip's length,
// alone or with its group, as one undo step.
#include "simulation_ui/SimulationPageBase.h"

class AnimationTrack;

class CGravitySimInspectorDialog : public CSimulationPageBase {
 public:
  // Enter and Escape; public, as the dock bar that hosts the page forwards them.
  void OnOK() override;
  void OnCancel() override;
  enum { IDD = 2202 };
  // Control ids of template 2202.
  enum : int {
    kObjectName = 3420,
    kGravityEdit = 3422,
    kRestitutionEdit = 3423,
    kApplyButton = 3427,
    kFrictionEdit = 3428,
    kAffectedByGravity = 3432,
    kGravitySlider = 3433,
    kFrictionSlider = 3434,
    kRestitutionSlider = 3435,
    kApplyToGroup = 3436,
  };

  explicit CGravitySimInspectorDialog(CWnd* parent = nullptr);

  // Binds the page to the manager and a gravity clip, then reloads it.
  void SetTarget(AnimationManager* manager, const ON_UUID& clipId) override;
  // Unbinds the page and reloads it empty ("<None>", defaults, disabled).
  void ClearTarget() override;
  void ApplyLanguage() override { ApplyLocalizedTexts(); }
  // Re-labels the page in the current language.
  void ApplyLocalizedTexts();

  // Fills the controls from the bound clip's stored parameters.
  void Reload();
  // Bakes the bound clip again with the page's values; false when nothing was baked.
  bool Apply();
  // Keeps every control's top and height; stretches the name and the trackbars, right-aligns the fields.
  void LayoutControls(int width, int height);

  bool ApplyToGroup() const { return m_applyToGroup; }

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnApplyToGroupClicked();
  afx_msg void OnCommitted();
  DECLARE_MESSAGE_MAP()

 private:
  AnimationTrack* BoundTrack() const;
  void SetSliderPositions(double gravity, double friction, double restitution);

  bool m_applyToGroup = true;
  ON_UUID m_groupFlagClipId = ON_nil_uuid;
};
