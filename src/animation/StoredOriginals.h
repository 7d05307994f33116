#pragma once
// The undeformed geometry of the objects the plug-in deforms (morph
// captives, curled targets, deformation tracks' objects), captured on their
// first deformation and put back at rest, and the display meshes built from
// it. The geometry is part of the document's animation (written in the
// block); the meshes are derived from it and never written.
#include "animation/MorphState.h"
#include "animation/UuidMaps.h"
#include "on_mesh.h"
#include "on_uuid.h"

class StoredOriginals {
 public:
  // By object id.
  const UuidMap<StoredGeometry>& Geometry() const { return m_geometry; }
  // For the morph application, which captures a captive's on first use.
  UuidMap<StoredGeometry>& Geometry() { return m_geometry; }
  // Keeps the object's geometry; a nil id or invalid geometry is ignored.
  void Set(const ON_UUID& objectId, const StoredGeometry& geometry) {
    if (ON_UuidIsNil(objectId) || !geometry.IsValid()) return;
    m_geometry[objectId] = geometry;
  }
  // Display meshes of the stored geometry, by object id.
  UuidMap<ON_Mesh>& DisplayMeshes() { return m_displayMeshes; }
  // Forgets the geometry and the meshes.
  void Clear() {
    m_geometry.clear();
    m_displayMeshes.clear();
  }

 private:
  UuidMap<StoredGeometry> m_geometry;
  UuidMap<ON_Mesh> m_displayMeshes;
};
