/*
 * Gives each test its own document, settings folder and display state, with helpers that add
 * objects carrying a frame, draw a named view and read back pixels or handle kinds. SetUp replaces
 * process-wide state (the display state, the standard views, XDG_CONFIG_HOME, the active document,
 * the command-line sink), so TearDown has to undo what would outlive the fixture. Text printed to
 * the command line gathers in out for the test to look at.
 */
#pragma once
// A document with framed objects, the standard views reset, the display
// state fresh and the settings folder a temporary one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/host/host_test_support.h"
#include "rh_view_ui.h"
#include "rhinoSdk.h"
#include "xyz/XYZAxisRequest.h"
#include "xyz/XYZFrameStore.h"
#include "xyz_ui/XYZBasePointDisplay.h"
#include "xyz_ui/XYZBasePointMouse.h"
#include "xyz_ui/XYZDisplaySettings.h"

namespace xyzui {

// The first two corners take lo's z and the last two hi's, so the face may tilt but stays planar.
// With lo (0,0,0) and hi (2,1,3) the corners are (0,0,0), (2,0,0), (2,1,3) and (0,1,3).
inline ON_Mesh Quad(const ON_3dPoint& lo, const ON_3dPoint& hi) {
  ON_Mesh mesh;
  mesh.SetVertex(0, lo);
  mesh.SetVertex(1, ON_3dPoint(hi.x, lo.y, lo.z));
  mesh.SetVertex(2, hi);
  mesh.SetVertex(3, ON_3dPoint(lo.x, hi.y, hi.z));
  mesh.SetQuad(0, 0, 1, 2, 3);
  return mesh;
}

// A command whose body the test gives.
using TestCommand = hosttest::ScriptedCommand;

class XYZUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XYZToggleAxesCommand();
    // The process id and test name keep tests that run at the same time in separate folders;
    // clearing the folder first drops files left under a reused id.
    folder = std::filesystem::temp_directory_path() /
             ("vorlane_xyz_ui_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The old value is copied into a string because setenv may invalidate the pointer getenv gave.
    // hadOld tells an unset variable from an empty one, so TearDown can restore either.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadOld = old != nullptr;
    if (old) oldXdg = old;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    GetXYZDisplayState() = XYZDisplayState();
    XYZAxisRequest drop;
    TakeXYZAxisRequest(drop);
    vorlane::host::ResetStandardViews();
    doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    RhinoApp().SetCommandLineSink([this](const std::wstring& s) { out += s; });
  }
  void TearDown() override {
    // The display goes while the document still exists. The sink captures this and must not
    // outlive the fixture, and the active document is cleared before doc frees it.
    UninstallXYZBasePointDisplay();
    RhinoApp().SetCommandLineSink(nullptr);
    RhinoApp().SetActiveDoc(nullptr);
    doc.reset();
    if (hadOld)
      ::setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(folder);
  }
  // A mesh whose frame lives in its user data: base point, world axes, extents.
  ON_UUID AddFramedMesh(const ON_3dPoint& base, const ON_3dVector& extents, const ON_3dPoint& lo,
                        const ON_3dPoint& hi) {
    ON_Mesh mesh = Quad(lo, hi);
    CXYZBasePointUserData* ud = CXYZBasePointUserData::GetOrCreate(&mesh, true);
    ud->SetBasePoint(base);
    ud->SetExtents(extents);
    return doc->AddMeshObject(mesh)->Id();
  }
  // A point object whose frame lives in its attribute strings.
  ON_UUID AddFramedPoint(const ON_3dPoint& at, const wchar_t* basePoint, const wchar_t* extents = L"2 2 2") {
    ON_3dmObjectAttributes a;
    a.SetUserString(L"XYZ.BasePoint", basePoint);
    // A null extents leaves the key out altogether, which gives a frame with a base point only.
    if (extents) a.SetUserString(L"XYZ.Extents", extents);
    return doc->AddPointObject(at, &a)->Id();
  }
  // The result is dereferenced unchecked, so name must be a view that exists.
  CRhinoView& View(const wchar_t* name) { return *vorlane::host::FindView(name); }
  unsigned int Serial(const wchar_t* name) { return View(name).ActiveViewport().ViewportSerialNumber(); }
  // Draws the view once (with the conduit enabled) and gives its picture.
  std::unique_ptr<Gdiplus::Bitmap> Draw(const wchar_t* name) { return vorlane::host::RenderViewImage(View(name), doc.get()); }
  static ON_Color At(Gdiplus::Bitmap& image, int x, int y) {
    Gdiplus::Color c;
    image.GetPixel(x, y, &c);
    return ON_Color(c.GetR(), c.GetG(), c.GetB());
  }
  std::vector<int> Kinds(const wchar_t* view) {
    std::vector<int> kinds;
    for (const XYZHandleHit& h : GetXYZHandleHits(Serial(view))) kinds.push_back(h.kind);
    return kinds;
  }

  std::unique_ptr<CRhinoDoc> doc;
  std::wstring out;
  std::filesystem::path folder;
  std::string oldXdg;
  bool hadOld = false;
};

}  // namespace xyzui
