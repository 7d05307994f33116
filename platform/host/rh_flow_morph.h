#pragma once
// CRhinoFlowSpaceMorph: carries space lying along one curve onto another. A
// point is located on the base curve by its closest point; it goes to the
// same fraction of length on the target (stretch on) or the same length from
// the start (stretch off, running on past the end along the end tangent), and
// its offset from the curve is kept in frames that turn with each curve
// (rotation-minimizing frames started from world Z as up, or world Y when the
// start tangent is within 0.98 of vertical). For two lines the map is exact.
#include <memory>
#include "opennurbs.h"

class CRhinoFlowSpaceMorph : public ON_SpaceMorph {
 public:
  CRhinoFlowSpaceMorph();
  ~CRhinoFlowSpaceMorph() override;
  CRhinoFlowSpaceMorph(const CRhinoFlowSpaceMorph&) = delete;
  CRhinoFlowSpaceMorph& operator=(const CRhinoFlowSpaceMorph&) = delete;

  // curve0 is the base, curve1 the target; a reverse flag flips that curve's
  // direction first. A surface is not supported here (must be null). False,
  // leaving the morph empty, when a curve is missing, not valid or of no
  // length above ON_ZERO_TOLERANCE.
  bool FlowInit(const ON_Curve* curve0, bool bReverse0, const ON_Curve* curve1, bool bReverse1, bool bStretch,
                const ON_Surface* surface = nullptr);
  // Drops the curves and their tables; the morph leaves points unchanged again.
  void FlowCleanup();
  bool IsInitialized() const { return m_from != nullptr; }

  ON_3dPoint MorphPoint(ON_3dPoint point) const override;
  using ON_SpaceMorph::MorphPoint;

  // A sampled curve with arc lengths and rotation-minimizing frames.
  struct Path;

 private:
  std::unique_ptr<Path> m_from;
  std::unique_ptr<Path> m_to;
  bool m_stretch = true;
};
