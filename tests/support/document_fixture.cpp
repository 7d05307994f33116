/*
 * Makes a new document the active one for each test and clears that pointer before the document is
 * freed; AddBox fills it with unit boxes.
 */
#include "support/document_fixture.h"

#include <string>

void DocumentTest::SetUp() {
  RhinoApp().SetCommandLineSink([](const std::wstring&) {});
  RhinoApp().TakeCommandLineHistory();
  doc = std::make_unique<CRhinoDoc>();
  RhinoApp().SetActiveDoc(doc.get());
}

void DocumentTest::TearDown() {
  RhinoApp().SetActiveDoc(nullptr);
  doc.reset();
  RhinoApp().SetCommandLineSink(nullptr);
}

ON_UUID DocumentTest::AddBox(const ON_3dPoint& corner, const ON_3dmObjectAttributes* attributes) {
  // The unique_ptr frees the box when AddBox returns.
  std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(corner, corner + ON_3dVector(1, 1, 1))));
  return doc->AddBrepObject(*brep, attributes)->Id();
}
