#include "export/ExportSampleMeshes.h"

#include "export/ExportReferenceMeshes.h"
#include "export/abc/AbcSampleRecords.h"

ON_Xform SampleLocalToWorld(const AbcSampleMesh&) { return ON_Xform::IdentityTransformation; }
void CaptureSampleMesh(const SampleMeshContext&, AbcAnimatedObject&, RecordWorkState&, AbcSampleMesh&) {}
bool FitRigidTransform(const ON_Mesh&, const ON_Mesh&, double, ON_Xform& transform) {
  transform = ON_Xform::IdentityTransformation;
  return false;
}
void RunHistoryObjectPostPass(AbcExportBake&, std::vector<RecordWorkState>&) {}
