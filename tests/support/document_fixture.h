#pragma once
// The fixture of a test over a live document: a fresh active document per
// test with a quiet command line.
#include <gtest/gtest.h>

#include <memory>

#include "opennurbs.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

// The document is the active one from SetUp to TearDown; what is printed
// goes to the command-line history alone, which starts empty.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A unit box (a B-rep) whose minimum corner is at corner, with the given
  // attributes (none: the document's defaults).
  ON_UUID AddBox(const ON_3dPoint& corner, const ON_3dmObjectAttributes* attributes = nullptr);

  std::unique_ptr<CRhinoDoc> doc;
};
