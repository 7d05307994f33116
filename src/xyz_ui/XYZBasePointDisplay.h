#pragma once
// The base-point display: every object with a base point shows it with its
// three axes; unselected objects show two quick buttons, selected ones (when
// switched on) move, scale and rotate handles and a quick menu. The conduit
// draws after the document's objects and records each clickable handle in
// the hit list of the viewport it draws; the mouse callback hit-tests that
// list. All of it runs on the UI thread.
#include <map>
#include <vector>

#include "rhinoSdk.h"

enum XYZHandleKind : int {
  XYZHandleNone = 0,
  AlignZQuick = 1,
  MenuToggle = 2,
  ThreePoint = 3,
  MoveQuick = 4,
  ResetBasePoint = 5,
  MoveX = 6,
  MoveY = 7,
  MoveZ = 8,
  ScaleX = 9,
  ScaleY = 10,
  ScaleZ = 11,
  RotateX = 12,
  RotateY = 13,
  RotateZ = 14,
};

struct XYZHandleRef {
  ON_UUID objectId = ON_nil_uuid;
  int kind = XYZHandleNone;
  bool IsSet() const { return ON_UuidIsNotNil(objectId) && kind != XYZHandleNone; }
  friend bool operator==(const XYZHandleRef& a, const XYZHandleRef& b) {
    return a.kind == b.kind && ON_UuidCompare(a.objectId, b.objectId) == 0;
  }
  friend bool operator!=(const XYZHandleRef& a, const XYZHandleRef& b) { return !(a == b); }
};

// The hit record of one drawn handle.
struct XYZHandleHit {
  ON_UUID objectId = ON_nil_uuid;
  int kind = XYZHandleNone;
  ON_3dPoint point = ON_3dPoint(0, 0, 0);  // centre of a button or tip of a segment handle
  double pickRadius = 0.0;                 // world units around point
  bool hasSegment = false;
  ON_Line segment = ON_Line(ON_3dPoint(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE),
                            ON_3dPoint(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE));
  double segmentTolerance = 0.0;
  int axisIndex = -1;
  double referenceLength = 0.0;  // the drawn axis length L
  bool hasRing = false;
  ON_Plane ringPlane = ON_Plane::UnsetPlane;  // origin = ring centre, normal = ring axis
  double ringRadius = 0.0;
  double ringStart = 0.0;  // radians from the plane's X towards its Y axis
  double ringEnd = 0.0;
  double ringTolerance = 0.0;
};

struct XYZDisplayState {
  bool axesVisible = true;                 // stored in xyz_ui.ini
  bool unselectedZQuickVisible = true;     // stored
  bool unselectedMoveQuickVisible = true;  // stored
  bool selectedAxesVisible = false;        // off at every start
  XYZHandleRef hoveredHandle;
  bool menuExpanded = false;
  ON_UUID menuObjectId = ON_nil_uuid;
  // The handles of the last pass of each viewport (by viewport serial number), in drawing order.
  std::map<unsigned int, std::vector<XYZHandleHit>> handleHits;
};

XYZDisplayState& GetXYZDisplayState();
void CloseXYZQuickMenu();

// Hit lists, per viewport.
void ClearXYZHandleHits(unsigned int viewportSerial);
void AddXYZHandleHit(unsigned int viewportSerial, const XYZHandleHit& hit);
const std::vector<XYZHandleHit>& GetXYZHandleHits(unsigned int viewportSerial);

void SetHoveredXYZHandle(const XYZHandleRef& ref);
XYZHandleRef GetHoveredXYZHandle();

// True when the attributes carry the key and its trimmed value is not "0" (empty counts as set).
bool IsUserStringFlagSet(const ON_3dmObjectAttributes& attributes, const wchar_t* key);
// The frame from "XYZ.BasePoint" and the axis strings ("XYZ.AxisX" else the
// older "XYZ.FrameX", ...), extents from "XYZ.Extents" or 0.15 of the
// geometry's box diagonal. False without a readable base point.
bool ReadDisplayFrameFromAttributes(const ON_3dmObjectAttributes& attributes, const ON_Geometry* geometry,
                                    ON_Plane& plane, ON_3dVector& extents);
// Pixels per world unit at p along v (0 when not above 2^-32).
double PixelsPerUnitAt(const ON_Xform& worldToScreen, const ON_3dPoint& p, const ON_3dVector& v);
// len shortened to cap pixels when it would be longer.
double CapLengthToPixels(double len, double pixelsPerUnit, double cap);

class CXYZBasePointConduit : public CRhinoDisplayConduit {
 public:
  CXYZBasePointConduit();
  ~CXYZBasePointConduit() override;
  bool ExecConduit(CRhinoDisplayPipeline& dp, UINT channel, bool& terminate) override;
};
