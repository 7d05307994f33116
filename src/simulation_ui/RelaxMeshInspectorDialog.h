#pragma once
// The relax page: edits a baked relax clip. It shows the clip's object, its
// duration, iterations and strength (an edit field and a trackbar each) and
// "Pin boundary", and bakes the clip again as soon as a value is committed
// (a field left, a trackbar let go, the switch turned, Enter): from the
// clip's start, as one undo step. A new duration moves the clip's end.
#include "simulation/SimulationRecords.h"
#include "simulation_ui/SimulationPageBase.h"

class AnimationTrack;

class CRelaxMeshInspectorDialog : public CSimulationPageBase {
 public:
  enum { IDD = 2201 };
  // Control ids of template 2201.
  enum : int {
    kObjectName = 3410,
    kDurationEdit = 3411,
    kIterationsEdit = 3412,
    kStrengthEdit = 3413,
    kPinBoundary = 3414,
    kApplyButton = 3415,
    kDurationSlider = 3446,
    kIterationsSlider = 3447,
    kStrengthSlider = 3448,
  };

  explicit CRelaxMeshInspectorDialog(CWnd* parent = nullptr);

  void ApplyLocalizedTexts() override;
  void Reload() override;
  bool Apply() override;
  // Keeps every control's top and height; stretches the name and the
  // trackbars, right-aligns the fields, centres Apply and Close as a pair.
  void LayoutControls(int width, int height) override;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()

 private:
  AnimationTrack* BoundTrack() const;
  void SetSliderPositions(const RelaxParams& params);
};
