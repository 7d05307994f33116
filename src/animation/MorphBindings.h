#pragma once
// The live deform preview's cache records (MorphState keeps them), and the
// geometry helpers shared with the Curl deformer and the shape replay
// (capturing an object's undeformed geometry, morphing a stored original
// into the document, render meshes, cage morphs).
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "animation/MorphState.h"
#include "on_brep.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_spacemorph.h"

class ON_SpaceMorph;

// One captive's mesh preview: its undeformed render mesh and the last deformed one.
struct LivePreviewMeshEntry {
  ON_Mesh base;
  ON_Mesh preview;
  double time = -1.0;  // manager time the preview was made for; -1: none
  std::uint32_t controlCrc = 0;
  bool baseReady = false;
};

// One captive's curve, surface or B-rep preview.
struct LivePreviewGeometryEntry {
  StoredGeometry base;
  ON_NurbsCurve previewCurve;
  ON_NurbsSurface previewSurface;
  std::shared_ptr<ON_Brep> previewBrep;
  double time = -1.0;
  std::uint32_t controlCrc = 0;
  bool ready = false;
};

// One control's cage morph, rebuilt when the time or the shape changed.
struct ControlMorphEntry {
  ON_CageMorph morph;
  double time = -1.0;
  std::uint32_t controlCrc = 0;
  bool valid = false;
};

// Derived forms only: never written, emptied by every clearing.
struct MorphPreviewCache {
  UuidMap<bool> previewActive;  // control id -> cached IsLiveDeformPreviewActiveFor
  UuidMap<LivePreviewMeshEntry> meshes;
  UuidMap<LivePreviewGeometryEntry> geometry;
  UuidMap<ControlMorphEntry> controlMorphs;
  // Bad binding strings already reported (document, object, text).
  std::set<std::wstring> reportedBindings;
  // How many previews were built (not reused) since the manager was made.
  unsigned int previewBuildCount = 0;
};

// The binding user string on a captive.
inline constexpr const wchar_t* kMorphBindingKey = L"Tamsorin.MorphBinding.ControlId";
// The captives the plug-in bound to a control, recorded on the control as a
// list of ids (common/GuidList.h). A user's copy of a captive inherits the
// captive's binding string but is not on the list: the copy is the user's,
// never deformed by the control. A control bound before controls recorded
// their captives carries no list and binds every string naming it.
inline constexpr const wchar_t* kMorphCaptivesKey = L"Tamsorin.MorphBinding.Captives";

// The control's list, false (ids empty) when it carries none.
bool ReadMorphCaptiveList(const ON_3dmObjectAttributes& control, std::vector<ON_UUID>& ids);
// The control records the captive, or records no list at all.
bool MorphControlRecordsCaptive(const CRhinoObject& control, const ON_UUID& captiveId);
// Adds the ids to the control's list, or removes them; false when the list
// is unchanged. Without a list, adding starts one from `unlisted` (the
// captives the control binds so far), removing changes nothing.
bool AddToMorphCaptiveList(ON_3dmObjectAttributes& control, const std::vector<ON_UUID>& ids,
                           const std::vector<ON_UUID>& unlisted);
bool RemoveFromMorphCaptiveList(ON_3dmObjectAttributes& control, const std::vector<ON_UUID>& ids);

// CRC of a control's shape (0 when the object has no ON_MorphControl).
std::uint32_t MorphControlCrc(const CRhinoObject* control);
// A proxy the plug-in made (common/ProxyLink.h IsLinkedProxy).
bool IsMorphProxyObject(const CRhinoDoc& doc, const CRhinoObject& object);

// The object's geometry in a form a morph can deform: curve and surface as
// NURBS, extrusion and B-rep as B-rep, SubD, mesh (compacted). False for
// other kinds and anything invalid.
bool CaptureObjectGeometry(const CRhinoObject& object, StoredGeometry& out);
bool IsStoredGeometryValid(const StoredGeometry& record);
// Morphs a copy of the original and replaces the object's geometry with it
// (as the system's own change: the watchers record nothing).
bool ApplyMorphToStoredGeometry(CRhinoDoc& doc, const ON_UUID& objectId, const StoredGeometry& original,
                                const ON_SpaceMorph& morph);
// Writes a stored original back into its object; false when the object is
// missing or the record holds no valid geometry.
bool WriteStoredGeometry(CRhinoDoc& doc, const ON_UUID& objectId, const StoredGeometry& original);
// A mesh object's mesh, else the render meshes (the document's render-mesh
// parameters, several appended) of a surface, B-rep, extrusion or SubD; compacted,
// true when it has a vertex and a face.
bool BuildObjectRenderMesh(const CRhinoObject& object, ON_Mesh& out);
// When the vertex counts agree (and the source has vertices): the texture
// coordinates with the mapping tag that made them and the surface
// parameters, each when the source has one per vertex, and always the
// source's texture-coordinate sets.
void CopyMeshTextureData(ON_Mesh& target, const ON_Mesh& source);
// The control's cage morph with the document's tolerance, structure preserved.
bool GetControlCageMorph(const CRhinoObject& control, ON_CageMorph& out);
