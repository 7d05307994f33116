#pragma once
// The Curl1 widget: handles of every shown Curl controller in every view
// (inner and outer radius rings, the tangent segment with its length dot,
// the axis line with its tips, the origin dot), drawn by a conduit that
// rebuilds the shared handle list on every draw, and a mouse callback that
// highlights the handle under the cursor and drags it. A drag writes the
// parameters through WriteCurlParams on every move, runs the manager's
// interactive Curl edit (at most one preview update per 33 ms) and, on
// release, ends the edit and curls the controller's targets once; one drag
// is one undo record "Curl1 Widget Drag". During the edit the morph deform
// preview conduit (MorphDeformPreviewConduit.h), switched on and off with
// the widget, draws each edited target's preview mesh in place of the target.
#include <vector>

#include "deform/CurlParams.h"
#include "rhinoSdk.h"

enum CurlHandleKind : int {
  kCurlHandleNone = 0,
  kCurlInnerRing = 1,
  kCurlOuterRing = 2,
  kCurlTangentLine = 3,
  kCurlLengthPoint = 4,
  kCurlAxisLine = 5,
  kCurlAxisTipPositive = 6,
  kCurlAxisTipNegative = 7,
  kCurlOriginPoint = 8,
};

struct CurlHandleRef {
  ON_UUID controllerId = ON_nil_uuid;
  int kind = kCurlHandleNone;
  bool IsValid() const { return !ON_UuidIsNil(controllerId) && kind != kCurlHandleNone; }
  friend bool operator==(const CurlHandleRef& a, const CurlHandleRef& b) {
    return a.kind == b.kind && ON_UuidCompare(a.controllerId, b.controllerId) == 0;
  }
};

// One pickable handle; exactly one of its three parts is on.
struct CurlWidgetHandle {
  CurlHandleRef ref;
  bool ring = false;
  ON_Plane plane = ON_Plane::UnsetPlane;
  double radius = 0.0, ringTolerance = 0.0, startAngle = 0.0, endAngle = 0.0;
  bool segment = false;
  ON_Line line = ON_Line(ON_3dPoint::UnsetPoint, ON_3dPoint::UnsetPoint);
  double segmentTolerance = 0.0;
  bool point = false;
  ON_3dPoint at = ON_3dPoint::UnsetPoint;
  double pointRadius = 0.0;
};

// The handles of the document's shown controllers for a view (a controller
// whose stacked objects are all hidden shows none), in document order and,
// per controller: positive tip, negative tip, origin dot, length dot, axis
// line, inner ring, outer ring, tangent segment. Sizes are 8 pixels of the
// view. When a pipeline is given the handles are drawn with it too.
void BuildCurlWidgetHandles(CRhinoDoc& doc, const ON_Viewport& vp, CRhinoDisplayPipeline* pipeline,
                            std::vector<CurlWidgetHandle>& out);
// The first handle the pick line hits (point part, then ring, then segment), or null.
const CurlWidgetHandle* HitTestCurlHandles(const std::vector<CurlWidgetHandle>& handles, const ON_Line& pickLine);
// The handle list of the view drawn last and the highlighted handle.
std::vector<CurlWidgetHandle>& CurlWidgetHandleList();
CurlHandleRef& CurlWidgetHotHandle();

// The parameters a drag of the handle to the pick line gives, from the
// current parameters p (and the drag-start ones); false, p left as it was,
// when the drag plane cannot be met or the result is not a valid record (a
// pick line far out or not finite never yields a non-finite value).
bool DragCurlParams(const CurlWidgetHandle& handle, const CurlParams& dragStart, const ON_Plane& constructionPlane,
                    const ON_3dVector& cameraZ, const ON_Line& pickLine, CurlParams& p);

class CurlWidgetConduit : public CRhinoDisplayConduit {
 public:
  CurlWidgetConduit() : CRhinoDisplayConduit(SC_POSTDRAWOBJECTS) {}
  bool ExecConduit(CRhinoDisplayPipeline& dp, UINT channel, bool& terminate) override;
};

// A drag works on the document of its press: the moves write there and the
// release (or the widget being switched off mid-drag) ends the edit, curls
// the targets and closes the undo record there, whichever document is
// active by then.
class CurlWidgetMouseCallback : public CRhinoMouseCallback {
 public:
  ~CurlWidgetMouseCallback() override;
  void OnEndMouseDown(unsigned int viewSerial, mouse_button button, UINT flags, const ON_2iPoint& point) override;
  void OnEndMouseMove(unsigned int viewSerial, UINT flags, const ON_2iPoint& point) override;
  void OnEndMouseUp(unsigned int viewSerial, mouse_button button, UINT flags, const ON_2iPoint& point) override;
  bool IsDragging() const { return m_dragging; }
  // Ends a running drag as a release would; nothing when none runs.
  void FinishDrag();

 private:
  void Drag(CRhinoView& view, const ON_Line& pickLine);
  bool m_dragging = false;
  CurlWidgetHandle m_handle;
  CurlParams m_start;
  unsigned int m_docSerial = 0;  // the document of the press
  unsigned int m_lastUpdateTick = 0;
  unsigned int m_undoSerial = 0;
};

// Creates and enables the conduits and the mouse callback once, and starts
// watching the document for the controller index; later calls do nothing.
void EnableCurlWidget();
// Ends a running drag, then disables and frees them when they exist.
void DisableCurlWidget();
bool IsCurlWidgetEnabled();
