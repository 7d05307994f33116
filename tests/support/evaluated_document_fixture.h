#pragma once
// The fixture of a test over an evaluated document: the document with the
// plug-in's manager playing back through the evaluation engine, as the shell
// installs it.
#include <memory>

#include "animation/AnimationManager.h"
#include "evaluation/EvaluationPass.h"
#include "support/document_fixture.h"

// The manager goes before the document.
class EvaluatedDocumentTest : public DocumentTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  EvaluationEngine engine;
  std::unique_ptr<AnimationManager> manager;
};
