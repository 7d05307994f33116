#pragma once
// A track's deformation at a time: up to six payloads, all empty when the
// track does not deform then. What AnimationTrack::EvaluateDeformation
// answers and what a track sample holds.
#include <vector>

#include "animation/KeyframeRecords.h"

class ON_Brep;
class ON_NurbsSurface;
class ON_SubD;

struct DeformationResult {
  // Some payload is present (a GD2 track: its path deformation ran).
  bool hasDeformation = false;
  std::vector<ON_3dVector> vertexOffsets;
  ChannelMap channelValues;
  std::vector<DeformationComponent> componentDeltas;
  // Borrowed from the track's keys: valid until its keyframes change.
  const ON_NurbsSurface* surface = nullptr;
  const ON_Brep* brep = nullptr;
  const ON_SubD* subd = nullptr;

  // No deformation, every payload empty; the lists keep their storage.
  void Clear() {
    hasDeformation = false;
    vertexOffsets.clear();
    channelValues.clear();
    componentDeltas.clear();
    surface = nullptr;
    brep = nullptr;
    subd = nullptr;
  }
};
