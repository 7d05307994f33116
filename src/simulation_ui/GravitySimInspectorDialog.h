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

  void ApplyLocalizedTexts() override;
  void Reload() override;
  bool Apply() override;
  // Keeps every control's top and height; stretches the name and the trackbars, right-aligns the fields.
  void LayoutControls(int width, int height) override;

  bool ApplyToGroup() const { return m_applyToGroup; }

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
  afx_msg void OnApplyToGroupClicked();
  DECLARE_MESSAGE_MAP()

 private:
  AnimationTrack* BoundTrack() const;
  void SetSliderPositions(double gravity, double friction, double restitution);

  bool m_applyToGroup = true;
  ON_UUID m_groupFlagClipId = ON_nil_uuid;
  DocumentBinding m_groupFlagBinding;
};
