#pragma once
// One openNURBS mesh as the flat arrays of an Alembic poly-mesh sample:
// positions, face counts and indices in the mesh's own winding, and
// face-varying normals and texture coordinates.
#include <cstdint>
#include <vector>

#include <Alembic/AbcGeom/All.h>

#include "opennurbs.h"

// The converted arrays of one mesh. Invariants after a successful
// conversion: counts and indices not empty, the counts add up to the
// indices, every index within the positions, and normals (when written) and
// uvs (when hasUVs) one per face corner.
struct AlembicMeshBuffers {
  std::vector<Imath::V3f> positions;
  std::vector<std::int32_t> faceIndices;
  std::vector<std::int32_t> faceCounts;
  std::vector<Imath::V3f> normals;
  std::vector<Imath::V2f> uvs;
  bool hasUVs = false;
};

// The writer's settings, made once per archive; both are on for every archive.
struct AbcWriterOptions {
  bool writeNormals = true;
  bool writeUVs = true;
};

// False, with its message printed, when the mesh gives no valid poly mesh;
// `out` is cleared first in every case. The mesh itself is not changed.
bool ConvertMeshToBuffers(const ON_Mesh& mesh, const AbcWriterOptions& options, AlembicMeshBuffers& out);
// Makes texture coordinates from the surface parameters when the mesh has none that fit.
bool EnsureTextureCoordinates(ON_Mesh& mesh);
// The value's place in the domain, clamped to at most 1; 0 for a domain that
// does not increase or a place that is negative or not a number.
float NormalizedSurfaceParameter(const ON_Interval& domain, double value);
// The fallback arrays: positions and the valid faces, nothing else.
void BuildRawMeshArrays(const ON_Mesh& mesh, std::vector<Imath::V3f>& positions, std::vector<std::int32_t>& faceCounts,
                        std::vector<std::int32_t>& faceIndices);
// The fallback arrays of the mesh into `storage` and the sample; false when they hold no face.
bool FillRawMeshSample(const ON_Mesh& mesh, AlembicMeshBuffers& storage,
                       Alembic::AbcGeom::OPolyMeshSchema::Sample& sample);
// The converted arrays, or the fallback arrays when the conversion fails; false
// when the sample holds no face. `storage` must outlive the sample's use.
bool MeshSampleOrFallback(const ON_Mesh& mesh, const AbcWriterOptions& options, AlembicMeshBuffers& storage,
                          Alembic::AbcGeom::OPolyMeshSchema::Sample& sample);
// The sample refers to the buffers' storage: keep them alive until it is set.
void FillPolyMeshSample(const AlembicMeshBuffers& buffers, const AbcWriterOptions& options,
                        Alembic::AbcGeom::OPolyMeshSchema::Sample& sample);
