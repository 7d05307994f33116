#pragma once
// Fixtures of the engines' tests: a fresh active document per test with a
// quiet command line, and the same with the plug-in's manager playing back
// through the evaluation engine, as the shell installs it.
#include <gtest/gtest.h>

#include <memory>

#include "animation/AnimationManager.h"
#include "evaluation/EvaluationPass.h"
#include "opennurbs.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

// The document is the active one from SetUp to TearDown; what is printed on
// the command line is dropped (the history starts empty).
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A unit box (a B-rep) whose minimum corner is at corner, with the given
  // attributes (none: the document's defaults).
  ON_UUID AddBox(const ON_3dPoint& corner, const ON_3dmObjectAttributes* attributes = nullptr);

  std::unique_ptr<CRhinoDoc> doc;
};

// The document with the plug-in's manager, which evaluates through the
// engine; the manager goes before the document.
class EvaluatedDocumentTest : public DocumentTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  EvaluationEngine engine;
  std::unique_ptr<AnimationManager> manager;
};
