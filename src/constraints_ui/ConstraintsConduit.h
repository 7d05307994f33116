#pragma once
// The guide-line conduit: on every view draw it asks the kinematic and JX
// engines for their current lines and draws them in the line style and
// width the user chose, then brackets the corners of every object a JX
// Fixed record holds. It keeps nothing between draws, so a change of
// records, poses, settings or selection shows at the next redraw.
#include <vector>

#include "rhinoSdk.h"

namespace vorlane::constraints::ui {

// Line widths in pixels for a width level: w = max(1, [L]), wide =
// max(w + 1, [3 L]) with halves rounded away from zero; a level that is
// not a number counts as 1 and one outside [1, 10] as its nearest end.
struct GuideLineWidths {
  int w = 1;
  int wide = 3;
};
GuideLineWidths GuideLineWidthsForLevel(double level);
// The style drawn for a setting: 0..6 as given, anything else 0.
int GuideLineStyleForSetting(int style);

// Open arrow head at tip, pointing from tail: two solid wings h = min(max(0.08 l, 1), 10)
// long and 0.6 h to either side; nothing for a degenerate segment.
void DrawGuideArrowHead(CRhinoDisplayPipeline& dp, const ON_3dPoint& tail, const ON_3dPoint& tip,
                        const ON_Color& colour, int width);
// A solid line with 2 to 6 evenly spaced small heads pointing towards end.
void DrawGuideArrowedLine(CRhinoDisplayPipeline& dp, const ON_3dPoint& start, const ON_3dPoint& end,
                          const ON_Color& colour, int width);

// The axes of a box-like B-rep (or extrusion) from the lengths of its edges
// along each direction: the heaviest direction is X, the next one that is
// not nearly parallel gives the plane. False for other geometry or fewer
// than two directions.
bool FrameAxesFromEdges(const CRhinoObject& object, ON_3dVector& x, ON_3dVector& y, ON_3dVector& z);

class CTMNConstraintsConduit : public CRhinoDisplayConduit {
 public:
  // Lines on the foreground channel, Fixed brackets on the overlay channel.
  CTMNConstraintsConduit();
  ~CTMNConstraintsConduit() override = default;
  bool ExecConduit(CRhinoDisplayPipeline& dp, UINT channel, bool& terminate) override;
};

}  // namespace vorlane::constraints::ui
