#include "export/ExportReferenceMeshes.h"

#include "export/abc/AbcSampleRecords.h"

bool SameTopology(const ON_Mesh&, const ON_Mesh&) { return false; }
bool MaxVertexDeviation(const ON_Mesh&, const ON_Mesh&, double, double& deviation) {
  deviation = 0.0;
  return false;
}
void ClassifySampleMesh(const AbcAnimatedObject&, AbcSampleMesh&, const ON_Mesh&, bool) {}
bool ApplyVertexOffsets(const ON_Mesh&, const std::vector<ON_3dVector>&, ON_Mesh&) { return false; }
bool RenderMeshOf(const CRhinoObject*, ON_Mesh&) { return false; }
std::wstring SanitizeNodeName(const ON_wString&, const wchar_t*, const ON_UUID*) { return L"Object"; }

LayerPathCache::LayerPathCache(const CRhinoDoc* doc) : document(doc) {}
const wchar_t* LayerPathCache::Get(int) { return L""; }

int BuildReferenceMeshes(const ReferenceMeshInput&, AbcExportBake&, std::vector<RecordWorkState>&) { return 0; }
