/*
 * Creates the manager once the base fixture's document exists and lends it engine.
 */
#include "support/evaluated_document_fixture.h"

void EvaluatedDocumentTest::SetUp() {
  DocumentTest::SetUp();
  manager = std::make_unique<AnimationManager>();
  manager->SetPlaybackEvaluator(&engine);
}

void EvaluatedDocumentTest::TearDown() {
  manager.reset();
  DocumentTest::TearDown();
}
