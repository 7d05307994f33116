#pragma once
// The bake benchmarks' scene: a document with the evaluation engine behind
// its manager, and the export candidates of its objects.
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "evaluation/EvaluationPass.h"
#include "export/ExportCandidates.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

// A document with the evaluation engine behind its manager.
struct SamplingScene {
  EvaluationEngine engine;
  CRhinoDoc doc;
  AnimationManager manager;
  std::vector<ExportCandidate> candidates;

  SamplingScene() {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    RhinoApp().SetActiveDoc(&doc);
    manager.SetPlaybackEvaluator(&engine);
    manager.SetFrameRate(60.0);
  }
  ~SamplingScene() {
    RhinoApp().SetActiveDoc(nullptr);
    RhinoApp().SetCommandLineSink(nullptr);
  }
  void AddCandidates() {
    for (const CRhinoObject* object : doc.Objects()) {
      ExportCandidate c;
      c.object = object;
      c.track = manager.GetTrack(object->Id(), TrackType::QuaternionKey);
      if (!c.track) c.track = manager.GetTrack(object->Id(), TrackType::Keyframe);
      c.kind = c.track ? c.track->GetKind() : TrackType::Keyframe;
      c.animated = c.track != nullptr;
      candidates.push_back(c);
    }
  }
};

