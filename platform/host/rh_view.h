#pragma once
// Views, viewports, the display pipeline, display conduits and mouse
// callbacks.
//
// The host has four standard views, "Top", "Front", "Right" and
// "Perspective", each with one viewport of 400 x 300 pixels; "Perspective" is
// the active view. Views are drawn when asked (a snapshot, a pixel test, and
// before a mouse event in a view that changed since its last frame): a
// frame clears the port, runs the enabled conduits' channels in pipeline
// order and draws the document's visible objects between them. The pipeline
// projects what it is given and hands pixel-space strokes and fills to a
// CRhinoDisplayCanvas; the host's window layer supplies the canvas that
// paints (platform/host/ui), so code of the core and plug-in engines can
// draw without linking any window code.
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "opennurbs.h"
#include "win_types.h"

class CRhinoCacheHandle;
class CRhinoDoc;
class CRhinoObject;
class CRhinoView;

class CRhinoViewport {
 public:
  const ON_Viewport& VP() const { return m_vp; }
  ON_Viewport& VP() { return m_vp; }
  bool SetVP(const ON_Viewport& vp, bool bMakeCurrent = false);
  const ON_wString& Name() const { return m_name; }
  unsigned int ViewportSerialNumber() const { return m_sn; }
  CRhinoView* ParentView() const { return m_view; }
  // Display mode: the host draws wireframes; a shaded mode is only recorded
  // (SetDisplayModeShaded stands for the user choosing one).
  bool DisplayModeIsShaded() const { return m_shaded; }
  void SetDisplayModeShaded(bool shaded) { m_shaded = shaded; }
  // Whether the display mode draws wires (curves, edges, iso-curves); on in
  // every standard mode. A shaded mode with wires off draws surfaces only.
  bool DisplayModeDrawsWires() const { return m_wires; }
  void SetDisplayModeDrawsWires(bool wires) { m_wires = wires; }
  // Flat shading and shading of selected objects of a shaded mode.
  bool FlatShade() const { return m_flat_shade; }
  void EnableFlatShade(bool on) { m_flat_shade = on; }
  bool SelectedShade() const { return m_selected_shade; }
  void EnableSelectedShade(bool on) { m_selected_shade = on; }
  // The plane points are picked in: world XY for Top and Perspective, world
  // XZ (x along X, y along Z) for Front, world YZ for Right.
  const ON_Plane& ConstructionPlane() const { return m_cplane; }
  void SetConstructionPlane(const ON_Plane& plane) { m_cplane = plane; }
  // Host side: whether the viewport's last frame shows the document as it
  // is now (no redraw asked and no camera change since it was drawn).
  bool DrawnAsNow(const CRhinoDoc* doc) const;

 private:
  friend class CRhinoView;
  friend class CRhinoDisplayPipeline;
  // What a frame shows: the document and its redraw count, the view's redraw
  // count and the projection. A frame drawn since none of them changed shows
  // what a new one would.
  struct DrawnState {
    bool drawn = false;
    unsigned int docSn = 0, docRedraws = 0, viewRedraws = 0;
    ON_Xform worldToScreen = ON_Xform::Unset;
    bool operator==(const DrawnState& o) const;
  };
  DrawnState StateFor(const CRhinoDoc* doc) const;
  DrawnState m_drawn;
  bool m_shaded = false;
  bool m_wires = true;
  bool m_flat_shade = false;
  bool m_selected_shade = false;
  ON_Plane m_cplane = ON_Plane::World_xy;
  ON_Viewport m_vp;
  ON_wString m_name;
  unsigned int m_sn = 0;
  CRhinoView* m_view = nullptr;
};

class CRhinoView {
 public:
  CRhinoView(const wchar_t* name, const ON_Viewport& vp);
  CRhinoView(const CRhinoView&) = delete;
  CRhinoView& operator=(const CRhinoView&) = delete;
  CRhinoViewport& ActiveViewport() { return m_viewport; }
  const CRhinoViewport& ActiveViewport() const { return m_viewport; }
  CRhinoViewport& MainViewport() { return m_viewport; }
  unsigned int RuntimeSerialNumber() const { return m_sn; }
  // The view whose own or viewport's serial number it is, or null.
  static CRhinoView* FromRuntimeSerialNumber(unsigned int sn);
  // The view's window, made on first use by the window layer the host
  // installs (SetWindowMaker) and made again when it was destroyed; null
  // without a window layer (a program of the cores only).
  HWND GetSafeHwnd();
  // Host side: `maker` gets the view and its current window (maybe null or
  // destroyed) and returns the window the view has from now on.
  static void SetWindowMaker(std::function<HWND(CRhinoView&, HWND)> maker);
  // Counts redraw requests (the host draws a view when asked for its picture).
  void Redraw() { ++m_redraws; }
  unsigned int RedrawCount() const { return m_redraws; }

 private:
  CRhinoViewport m_viewport;
  unsigned int m_sn = 0;
  unsigned int m_redraws = 0;
  HWND m_hwnd = nullptr;
};

// The views showing a document (the host's standard views show the active
// one); First then Next until null.
class CRhinoViewIterator {
 public:
  explicit CRhinoViewIterator(unsigned int doc_sn = 0);
  CRhinoView* First();
  CRhinoView* Next();

 private:
  unsigned int m_doc_sn;
  size_t m_next = 0;
};

// ---- drawing ----
// Point styles of CRhinoDisplayPipeline::DrawPoint.
enum ERhinoPointStyle : int {
  RPS_SQUARE = 0,       // filled square
  RPS_CIRCLE = 1,       // circle outline
  RPS_TRIANGLE = 2,     // filled triangle
  RPS_X = 3,            // a cross of two diagonals
  RPS_ROUND = 7,        // filled disc
  RPS_ROUND_DOT = 51,   // solid round dot: a filled disc whose size is its diameter
  RPS_ROUND_ACTIVE = 102  // filled disc with a black rim
};

// Display channels with the host's published bit values, run in this order
// in every frame (the bounding box first).
enum CSupportChannels : unsigned int {
  SC_NOTHING = 0,
  SC_CALCBOUNDINGBOX = 0x8,    // the box of what the view shows (zoom extents)
  SC_DRAWBACKGROUND = 0x40,
  SC_PREDRAWOBJECTS = 0x80,
  SC_DRAWOBJECT = 0x100,       // around each object the frame draws
  SC_POSTDRAWOBJECTS = 0x200,
  SC_DRAWFOREGROUND = 0x400,
  SC_DRAWOVERLAY = 0x800,
};

// Where a pipeline's drawing lands, in pixels of the viewport's screen port.
class CRhinoDisplayCanvas {
 public:
  virtual ~CRhinoDisplayCanvas() = default;
  virtual void Clear(const ON_Color& color) = 0;
  // A connected line through the points (closed back to the first when asked);
  // pattern bits say which pixels of each 32 are drawn (all set: solid).
  virtual void StrokePolyline(const ON_2dPoint* points, int count, bool closed, const ON_Color& color, double thickness,
                              unsigned int pattern) = 0;
  virtual void FillPolygon(const ON_2dPoint* points, int count, const ON_Color& color) = 0;
  // Text with its top-left corner (or its centre when centred) at the point.
  virtual void DrawText(const wchar_t* text, const ON_2dPoint& at, const ON_Color& color, int height, bool centred) = 0;
};

// What the channel being run is about. SC_DRAWOBJECT: the object and
// whether the pipeline draws it after the conduits (a conduit that draws it
// elsewhere clears the flag). SC_CALCBOUNDINGBOX: the box of what the view
// shows, which conduits may grow.
class CChannelAttributes {
 public:
  const CRhinoObject* m_pObject = nullptr;
  bool m_bDrawObject = true;
  ON_BoundingBox m_BoundingBox;
};

class CRhinoDisplayPipeline {
 public:
  // Draws the viewport's picture of the document (may be null) on the canvas (may be null: nothing painted).
  CRhinoDisplayPipeline(CRhinoViewport& viewport, CRhinoDoc* doc, CRhinoDisplayCanvas* canvas);

  const ON_Viewport& VP() const { return m_viewport.VP(); }
  CRhinoViewport& GetRhinoVP() { return m_viewport; }
  CRhinoDoc* GetRhinoDoc() const { return m_doc; }
  // The object the SC_DRAWOBJECT channel is about, else null.
  const CRhinoObject* ObjectBeingDrawn() const { return m_object; }

  // Runs one frame: background, channels and objects, in order.
  void DrawFrame();
  // Runs the bounding-box channel over the visible objects' box and returns the result.
  ON_BoundingBox CalcBoundingBox();
  CChannelAttributes* m_pChannelAttrs = &m_channelAttributes;
  // The pipeline draws in world coordinates: its model transform is the identity.
  ON_Xform ModelTransform() const { return ON_Xform::IdentityTransformation; }

  // World-space drawing; what lies behind the camera is clipped away.
  bool DrawLine(const ON_3dPoint& from, const ON_3dPoint& to, const ON_Color& color = ON_Color::Black,
                int thickness = 1, UINT pattern = 0xFFFFFFFF);
  bool DrawPolyline(const ON_3dPoint* points, int count, const ON_Color& color, int thickness = 1,
                    UINT pattern = 0xFFFFFFFF);
  // An arrow from line.from to line.to with a head of headPixels.
  bool DrawArrow(const ON_Line& line, const ON_Color& color, double headPixels = 12.0, int thickness = 1);
  bool DrawCircle(const ON_Circle& circle, const ON_Color& color = ON_Color::Black, int thickness = 1,
                  UINT pattern = 0xFFFFFFFF);
  void DrawPoint(const ON_3dPoint& point, int size, int style, const ON_Color& color);
  // A filled polygon (filled) or its outline.
  bool DrawPolygon(const ON_3dPoint* points, int count, const ON_Color& color, bool filled);
  // A text dot: a filled rounded label at the point.
  void DrawDot(const ON_3dPoint& point, const wchar_t* text, const ON_Color& dotColor = ON_Color::Black,
               const ON_Color& textColor = ON_Color::White);
  // Screen-facing text at a world point (centred when middle).
  void Draw2dText(const wchar_t* text, const ON_Color& color, const ON_3dPoint& point, bool middle = true,
                  int height = 12);
  // Pixel-space line, for overlays.
  void Draw2dLine(const ON_2dPoint& from, const ON_2dPoint& to, const ON_Color& color, int thickness = 1);
  // Filled triangles of the mesh, flat-lit from the camera, farthest first.
  bool DrawShadedMesh(const ON_Mesh& mesh, const ON_Color& color);
  // Wireframe pictures of geometry and objects.
  bool DrawCurve(const ON_Curve& curve, const ON_Color& color, int thickness = 1);
  bool DrawWireframeMesh(const ON_Mesh& mesh, const ON_Color& color, int thickness = 1);
  // The boundary iso-curves and the middle ones (wire density 1).
  bool DrawSurface(const ON_Surface& surface, const ON_Color& color, int thickness = 1);

  // Geometry drawn as the object being drawn is (in SC_DRAWOBJECT: its wire
  // colour, yellow when selected; else black), for conduits that draw a
  // stand-in shape in an object's place. A mesh is drawn as wires and/or
  // shaded (the shading colour kShadeColor, lit from the camera); the cache
  // handle is accepted and not used. Surfaces and B-rep faces show their
  // boundary iso-curves and, for a wire density d > 0, d interior iso-curves
  // each way, evenly spaced (0 or less: the boundary only). An unset colour
  // means the object's wire colour.
  static constexpr unsigned int kShadeColor = 0x969696;  // RGB 150,150,150
  bool DrawMesh(const ON_Mesh& mesh, bool wires, bool shaded, CRhinoCacheHandle* cache = nullptr);
  bool DrawNurbsCurve(const ON_NurbsCurve& curve, const ON_Color& color = ON_Color::UnsetColor, int thickness = 1);
  bool DrawSurface(const ON_Surface& surface, int wireDensity);
  bool DrawBrep(const ON_Brep& brep, const ON_Color& wireColor, int wireDensity);
  // What the view's display mode draws: wires (DisplayModeDrawsWires) and
  // surfaces (DisplayModeIsShaded).
  bool DrawingWires() const { return m_viewport.DisplayModeDrawsWires(); }
  bool DrawingSurfaces() const { return m_viewport.DisplayModeIsShaded(); }
  // The colour the pipeline draws the object being drawn with (black outside SC_DRAWOBJECT).
  ON_Color ObjectWireColor() const;
  bool DrawGeometry(const ON_Geometry& geometry, const ON_Color& color, int thickness = 1);
  bool DrawObject(const CRhinoObject* object);
  // The object drawn as moved by xform, in color (an unset colour: the object's own).
  bool DrawObject(const CRhinoObject* object, const ON_Xform& xform, const ON_Color& color);
  // The twelve edges of a box given by its eight corners, numbered as ON_BoundingBox::Corner numbers them.
  bool DrawBox(const ON_3dPoint corners[8], const ON_Color& color, int thickness = 1);

  // World point to screen pixels; false behind the camera.
  bool WorldToScreen(const ON_3dPoint& world, ON_2dPoint& screen) const;
  // Strokes drawn so far in this pipeline (each polyline, polygon or text counts one).
  int StrokeCount() const { return m_strokes; }

 private:
  bool ToCamera(const ON_3dPoint& world, ON_3dPoint& camera) const;
  ON_2dPoint CameraToScreen(const ON_3dPoint& camera) const;
  void StrokeCameraPath(const ON_3dPoint* camera, size_t count, bool closed, const ON_Color& color, double thickness,
                        UINT pattern);
  bool DrawIsoCurves(const ON_Surface& surface, const ON_Color& color, int thickness, int interior);

  CRhinoViewport& m_viewport;
  CRhinoDoc* m_doc;
  CRhinoDisplayCanvas* m_canvas;
  const CRhinoObject* m_object = nullptr;
  CChannelAttributes m_channelAttributes;
  bool m_ready = false;
  ON_Xform m_worldToCamera, m_cameraToScreen;
  double m_near = 0.0;
  bool m_perspective = false;
  int m_strokes = 0;
  std::vector<ON_2dPoint> m_run;  // scratch of StrokeCameraPath
};

// ---- display conduits ----
class CRhinoDisplayConduit {
 public:
  explicit CRhinoDisplayConduit(unsigned int channels);
  virtual ~CRhinoDisplayConduit();
  CRhinoDisplayConduit(const CRhinoDisplayConduit&) = delete;
  CRhinoDisplayConduit& operator=(const CRhinoDisplayConduit&) = delete;

  // Enabled for the document with that runtime serial number, or for all when 0.
  bool Enable(unsigned int doc_sn = 0);
  bool Disable();
  bool IsEnabled() const { return m_enabled; }
  unsigned int ChannelMask() const { return m_channels; }
  void SetGeometryFilter(unsigned int filter) { m_filter = filter; }
  unsigned int GeometryFilter() const { return m_filter; }

  // Called for each of its channels in every frame; terminate stops the later conduits of that channel.
  virtual bool ExecConduit(CRhinoDisplayPipeline& dp, UINT channel, bool& terminate) = 0;

  // Host side: the enabled conduits in enabling order.
  static std::vector<CRhinoDisplayConduit*> EnabledConduits();
  bool AppliesTo(const CRhinoDoc* doc) const;

 private:
  unsigned int m_channels;
  unsigned int m_filter = 0xFFFFFFFF;
  unsigned int m_doc_sn = 0;
  bool m_enabled = false;
};

// ---- mouse callbacks ----
// Told of every mouse event in a view, before (Begin) and after (End) the
// host's own handling. Plug-ins override what they need.
class CRhinoMouseCallback {
 public:
  enum mouse_button { no_button = 0, left_button = 1, right_button = 2, middle_button = 3 };
  CRhinoMouseCallback() = default;
  virtual ~CRhinoMouseCallback();
  CRhinoMouseCallback(const CRhinoMouseCallback&) = delete;
  CRhinoMouseCallback& operator=(const CRhinoMouseCallback&) = delete;
  bool Enable(bool bEnable = true);
  bool IsEnabled() const { return m_enabled; }

  virtual void OnBeginMouseDown(unsigned int, mouse_button, UINT, const ON_2iPoint&) {}
  virtual void OnEndMouseDown(unsigned int, mouse_button, UINT, const ON_2iPoint&) {}
  virtual void OnBeginMouseMove(unsigned int, UINT, const ON_2iPoint&) {}
  virtual void OnEndMouseMove(unsigned int, UINT, const ON_2iPoint&) {}
  virtual void OnBeginMouseUp(unsigned int, mouse_button, UINT, const ON_2iPoint&) {}
  virtual void OnEndMouseUp(unsigned int, mouse_button, UINT, const ON_2iPoint&) {}
  virtual void OnMouseDblClk(unsigned int, mouse_button, UINT, const ON_2iPoint&) {}

 private:
  bool m_enabled = false;
};

namespace vorlane::host {
// The standard views in order Top, Front, Right, Perspective (created on first use).
std::vector<CRhinoView*> StandardViews();
// The view with that name (case-insensitive), or null.
CRhinoView* FindView(const wchar_t* name);
// Puts the standard views back to their cameras and ports.
void ResetStandardViews();
// Moves the view's camera so that the document's visible objects fill it (false: nothing to show).
bool ZoomExtents(CRhinoView& view, CRhinoDoc& doc);

// Mouse events of a view, as the window would send them: every enabled
// callback hears Begin, then End (in enabling order). A click is a move to
// the point, a press and a release; a double click adds the double-click
// event and a second press and release.
enum class MouseEvent { down, move, up, double_click };
void SendViewMouse(CRhinoView& view, MouseEvent event, CRhinoMouseCallback::mouse_button button, const ON_2iPoint& point);
void SendViewClick(CRhinoView& view, CRhinoMouseCallback::mouse_button button, const ON_2iPoint& point,
                   bool doubleClick);
// Press at a, moves in steps of at most 8 pixels, release at b.
void SendViewDrag(CRhinoView& view, const ON_2iPoint& a, const ON_2iPoint& b);
// Draws a frame of the view (without painting) unless its last frame shows
// the document as it is now. The modelling host draws a view as soon as it
// changes, so what a mouse event in it meets (the handles a conduit drew)
// is what the screen shows; the mouse events above do this first.
void DrawViewIfChanged(CRhinoView& view, CRhinoDoc* doc);
// The mouse callbacks that are enabled now.
int EnabledMouseCallbackCount();
}  // namespace vorlane::host
