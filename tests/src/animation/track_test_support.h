#pragma once
// Shared fixtures of the track tests: a linked manager with a frame rate and
// a captured command line.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "rh_app.h"

// Keeps what the command line shows and hides it from the test output.
class CommandLineCapture {
 public:
  CommandLineCapture() {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    RhinoApp().TakeCommandLineHistory();
  }
  ~CommandLineCapture() { RhinoApp().SetCommandLineSink(nullptr); }
  std::wstring Take() { return RhinoApp().TakeCommandLineHistory(); }
};

// A manager linked for the test's lifetime (frame grid, time range, invalidations).
class ManagerScope {
 public:
  explicit ManagerScope(double fps = 30.0, double end = 10.0) : manager(std::make_unique<AnimationManager>()) {
    manager->SetFrameRate(fps);
    manager->SetEndTime(end);
  }
  AnimationManager& operator*() { return *manager; }
  AnimationManager* operator->() { return manager.get(); }
  // A track of the test's own reports to the manager as a registered one
  // does while the returned guard lives (declare it after the manager).
  class Ownership {
   public:
    Ownership(AnimationTrack& track, AnimationManager& manager) : track(track) { track.SetOwner(&manager); }
    ~Ownership() { track.SetOwner(nullptr); }
    Ownership(const Ownership&) = delete;
    Ownership& operator=(const Ownership&) = delete;

   private:
    AnimationTrack& track;
  };
  [[nodiscard]] Ownership Own(AnimationTrack& track) { return Ownership(track, *manager); }
  // What tracks are evaluated with: the manager's frame rate in the active document.
  TrackContext Context() const { return manager->EvaluationContext(RhinoApp().ActiveDoc()); }

 private:
  std::unique_ptr<AnimationManager> manager;
};

inline ON_UUID TestObjectId() { return ON_UuidFromString(L"11111111-2222-3333-4444-555555555555"); }
