#pragma once
// What the archive writer puts under an object's transform node for its
// geometry: one poly-mesh sample of the reference mesh, one per sample time
// (vertex animation), one transform and mesh pair per connected piece of a
// block instance, or an instance of a shared prototype mesh; with the caches
// that keep the same mesh content from being converted or stored twice.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/AbcMeshConversion.h"

class UniqueNameTable;

// Counts of one archive write.
struct MeshExportStats {
  std::uint32_t objects = 0;   // objects that got any geometry
  std::uint32_t meshes = 0;    // mesh samples written
  std::uint64_t vertices = 0;  // of the written samples' meshes
  std::uint64_t faces = 0;
};

// The per-archive caches of the mesh nodes.
struct MeshNodeCaches {
  std::unordered_map<const ON_Mesh*, std::string> meshKeys;  // by address, for one write
  std::unordered_map<std::string, std::shared_ptr<const AlembicMeshBuffers>> buffers;
  std::unordered_map<std::string, Alembic::AbcGeom::OPolyMesh> prototypes;
  Alembic::AbcGeom::OXform prototypesNode;
  bool prototypesCreated = false;
};

// Writes the poly-mesh samples of one record under its transform node.
class MeshNodeWriter {
 public:
  MeshNodeWriter(const std::string& nodeName, Alembic::AbcGeom::OXform& transformNode, const bool& vertexAnimated,
                 const std::uint32_t& timeSampling, MeshNodeCaches& caches, const AbcWriterOptions& options,
                 MeshExportStats& stats);
  // One sample; false for a mesh without a vertex or a face, or one that
  // neither converts nor falls back (and has no earlier sample to repeat).
  bool WriteMeshSample(const ON_Mesh& mesh, bool isReferenceMesh);
  bool HasMeshNode() const { return m_mesh.valid(); }

 private:
  std::string m_nodeName;
  Alembic::AbcGeom::OXform& m_transformNode;
  Alembic::AbcGeom::OPolyMesh m_mesh;
  const bool& m_vertexAnimated;
  const std::uint32_t& m_timeSampling;
  MeshNodeCaches& m_caches;
  const AbcWriterOptions& m_options;
  MeshExportStats& m_stats;
  AlembicMeshBuffers m_frame;  // a per-sample mesh's arrays, reused from sample to sample
};

// The connected parts of a mesh (faces sharing a vertex), each as a mesh of
// its own, in the order of their lowest face. False for an empty mesh.
bool SplitConnectedComponents(const ON_Mesh& mesh, std::vector<ON_Mesh>& pieces);

// A key of the mesh's content as the writer would store it: equal meshes
// give equal keys. Lower-case hexadecimal, without leading zeros.
std::string MeshContentHash(const AbcWriterOptions& options, const ON_Mesh& mesh);

// The shared prototype mesh of that content, written once under the
// prototypes node (made under the scene node on first use).
Alembic::AbcGeom::OPolyMesh GetOrCreatePrototype(const std::string& key, const ON_Mesh& mesh, MeshNodeCaches& caches,
                                                 Alembic::AbcGeom::OXform& sceneNode, UniqueNameTable& names,
                                                 const AbcWriterOptions& options);
