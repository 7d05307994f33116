#include "export/ExportCandidates.h"

bool CollectExportCandidates(const ExportCollectionContext&, ExportCollection&) { return false; }
void ClassifyExportCandidates(const ExportCollectionContext&, ExportCollection&) {}
void AddExportCandidate(const ExportCollectionContext&, ExportCollection&, const CRhinoObject*, bool) {}
AnimationTrack* FindExportTrack(const AnimationManager&, const ON_UUID&, int& kind) {
  kind = 1;
  return nullptr;
}
bool ReadGD1ChainCopyInfo(const CRhinoObject&, GD1ChainCopyInfo&) { return false; }
bool GroupHasDrivingTrack(const ExportCollectionContext&, int) { return false; }
std::vector<ON_UUID> CollectJXConstrainedIds(const CRhinoDoc&) { return {}; }
std::vector<ON_UUID> CollectJXNetworkIds(const CRhinoDoc&) { return {}; }
bool IsRigidMorphController(const ExportCollectionContext&, ExportCollection&, const ON_UUID&) { return false; }
ON_wString BuildLayerPath(const CRhinoLayerTable&, int) { return ON_wString(); }
double GD1ChainPhase(const CRhinoDoc&, const AnimationTrack&, int) { return 0.0; }
