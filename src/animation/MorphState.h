#pragma once
// The morph controls' state: which captives each control deforms (Rhino's
// own captives and the "Tamsorin.MorphBinding.ControlId" strings, read into
// maps rebuilt when dirty or when the document changed), the application of
// a control to the captives the plug-in binds, and the live deform preview
// (results kept while the time and the control's shape stay the same). Every
// map here is a cache of the document: never written, emptied by a block read.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "animation/UuidMaps.h"
#include "on_mesh.h"
#include "on_uuid.h"

class CRhinoDoc;
class CRhinoObject;
class ON_Brep;
class ON_CageMorph;
class ON_Extrusion;
class ON_Geometry;
class ON_NurbsCurve;
class ON_NurbsSurface;
class ON_SubD;
class ProxyRegistry;
class TrackRegistry;
struct LivePreviewGeometryEntry;
struct LivePreviewMeshEntry;
struct MorphPreviewCache;

// Undeformed geometry of a morph captive; only the member named by kind holds
// geometry (an extrusion keeps itself too, beside its B-rep form).
struct StoredGeometry {
  enum Kind : int { Curve = 0, Surface = 1, Brep = 2, SubD = 3, Mesh = 4 };
  int kind = Mesh;
  std::shared_ptr<const ON_NurbsCurve> curve;
  std::shared_ptr<const ON_NurbsSurface> surface;
  std::shared_ptr<const ON_Brep> brep;
  std::shared_ptr<const ON_SubD> subd;
  std::shared_ptr<const ON_Mesh> mesh;
  // An extrusion, kept besides its B-rep form (kind Brep), which is what
  // deforms: written back instead when nothing deforms it.
  std::shared_ptr<const ON_Extrusion> extrusion;
  // The geometry of its kind exists and is valid (a mesh needs vertices and faces).
  bool IsValid() const;
  // What the object is given back at rest: the extrusion when one is kept,
  // else the geometry of the kind. Only for a valid record.
  const ON_Geometry& Rest() const;
};

// The last application of a morph control in a pass.
struct MorphApplyRecord {
  std::uint64_t pass = 0;
  std::uint32_t controlCrc = 0;
  std::uint8_t mode = 0;  // low byte of the mode
};

// What applying a control needs of its owner.
struct MorphApplyContext {
  bool inPass = false;     // an evaluation pass is running
  std::uint64_t pass = 0;  // its id
  const ProxyRegistry* proxies = nullptr;
  const TrackRegistry* tracks = nullptr;
  // The undeformed geometry and display meshes of the captives, by object
  // id: a captive's are captured here on first use.
  UuidMap<StoredGeometry>* originals = nullptr;
  UuidMap<ON_Mesh>* originalMeshes = nullptr;
  // When given, receives the captives the control shaped (the host's own,
  // which it refreshes itself, and those deformed from their originals).
  std::vector<ON_UUID>* shaped = nullptr;
};

class MorphState {
 public:
  MorphState();
  ~MorphState();
  MorphState(const MorphState&) = delete;
  MorphState& operator=(const MorphState&) = delete;

  // ---- bindings ----
  // A string naming no live morph control is reported once (one line) and
  // kept: nothing the user wrote is lost.
  void Rebuild(CRhinoDoc& doc);
  // Rebuilds when marked dirty or built for another document.
  void Ensure(CRhinoDoc& doc);
  void MarkDirty() { m_dirty = true; }
  // Writes the binding string on each live target (not the control itself)
  // and moves it to the control; false when none was bound.
  bool Bind(CRhinoDoc& doc, const ON_UUID& controlId, const std::vector<ON_UUID>& targets);
  // A nil control id unbinds each target from whatever control holds it.
  void Unbind(CRhinoDoc& doc, const ON_UUID& controlId, const std::vector<ON_UUID>& targets);
  // As last built (see Ensure): the captive's control, false (nil) without one.
  bool ControlOf(const ON_UUID& captiveId, ON_UUID& controlId) const;
  std::vector<ON_UUID> CaptivesOf(const ON_UUID& controlId) const;

  // ---- applying a control ----
  // Deforms the captives the plug-in binds (mode != 0) from their stored
  // originals; mode 0 only drops the run-time caches of Rhino's captives.
  // Within one pass a control of unchanged shape is applied once per mode.
  void Apply(CRhinoDoc& doc, const CRhinoObject& control, int mode, const MorphApplyContext& context);
  const UuidMap<MorphApplyRecord>& ApplyRecords() const { return m_applyRecords; }

  // ---- live deform preview ----
  bool IsPreviewEnabled() const { return m_previewEnabled; }
  // False when unchanged; switching off empties the preview cache.
  bool SetPreviewEnabled(bool on);
  bool IsPreviewActiveFor(CRhinoDoc& doc, const ON_UUID& controlId);
  void ClearPreviewCache();
  void Forget(const ON_UUID& captiveId);
  MorphPreviewCache& Previews();
  bool EnsureBaseMesh(const CRhinoObject& captive, LivePreviewMeshEntry& entry);
  bool EnsureBaseGeometry(const CRhinoObject& captive, LivePreviewGeometryEntry& entry);
  // The control's cage morph for the time, rebuilt when the time (beyond
  // 1e-6 s) or the control's shape changed.
  const ON_CageMorph* CachedControlMorph(CRhinoDoc& doc, const ON_UUID& controlId, double time);
  // Previews owned by the cache: valid until the captive's entry is erased;
  // reused while the time (within 1e-6 s) and the control's shape are unchanged.
  const ON_Mesh* EvaluateMesh(CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId, double time);
  const ON_NurbsCurve* EvaluateCurve(CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId, double time);
  const ON_NurbsSurface* EvaluateSurface(CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId,
                                         double time);
  const ON_Brep* EvaluateBrep(CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId, double time);

  // Forgets the bindings and what was applied (a new document's block was read).
  void ForgetDocument();

 private:
  bool m_previewEnabled = false;
  bool m_dirty = true;
  unsigned int m_docSerial = 0;  // runtime serial number the maps were built for
  UuidMap<UuidSet> m_captives;   // control -> captives
  UuidMap<ON_UUID> m_controlOf;  // captive -> control
  UuidMap<MorphApplyRecord> m_applyRecords;
  std::unique_ptr<MorphPreviewCache> m_previews;  // made on first use (MorphBindings.h)
};

// Whether the object of that id is a cage's control.
bool IsMorphControlId(const CRhinoDoc& doc, const ON_UUID& id);
// Objects put back one by one go controls first, each part in its order:
// the host deforms the captives afresh whenever it puts their control back,
// which would take a captive's own change or shape back off if the captive
// went first. `idOf` reads an element's object id.
template <class It, class IdOf>
void PutMorphControlsFirst(const CRhinoDoc& doc, It first, It last, IdOf idOf) {
  std::stable_partition(first, last, [&](const auto& element) { return IsMorphControlId(doc, idOf(element)); });
}
