#pragma once
// Point getters that draw, while the user picks, an arrow from a fixed base
// point to the cursor with a head held near 18 pixels. The plain arrow also
// draws a dashed tail mirroring the shaft behind the base point. Nothing is
// drawn of the arrow until SetArrow armed it.
#include "rhinoSdk.h"

// What both getters share: the arrow's base point, colour, thickness and
// whether it is armed; `withTail` tells the two apart.
class CXYZArrowGetPoint : public CRhinoGetPoint {
 public:
  ~CXYZArrowGetPoint() override;
  // Stores the arrow, arms it, sets the getter's base point and turns its own line off.
  void SetArrow(const ON_3dPoint& basePoint, const ON_Color& color, int thickness);
  void DynamicDraw(CRhinoDisplayPipeline& dp, const ON_3dPoint& point) override;

 protected:
  CXYZArrowGetPoint(int thickness, bool withTail) : m_thickness(thickness), m_withTail(withTail) {}

 private:
  ON_3dPoint m_arrowBase = ON_3dPoint(0, 0, 0);
  ON_Color m_color = ON_Color(0, 128, 255);
  int m_thickness;
  bool m_withTail;
  bool m_armed = false;
};

class CXYZGetPointWithArrow : public CXYZArrowGetPoint {
 public:
  CXYZGetPointWithArrow() : CXYZArrowGetPoint(3, true) {}
};

class CXYZGetPointWithColoredArrow : public CXYZArrowGetPoint {
 public:
  CXYZGetPointWithColoredArrow() : CXYZArrowGetPoint(2, false) {}
};

// The world length of the arrow head for an arrow of length L ending at P (18 pixels, bounded).
double XYZArrowHeadLength(const ON_Viewport& vp, const ON_3dPoint& P, double L);
// Draws shaft, optional tail (8 dashes) and head; the shared body of both getters.
void DrawXYZPickArrow(CRhinoDisplayPipeline& dp, const ON_3dPoint& B, const ON_3dPoint& P, const ON_Color& color,
                      int thickness, bool tail);
