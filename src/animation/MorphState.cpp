// The morph state: bindings, the application of a control to its captives
// and the live deform preview; and the geometry helpers it shares with the
// Curl deformer and the shape replay.
#include "animation/MorphState.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/MorphBindings.h"
#include "animation/ProxyRegistry.h"
#include "animation/TrackRegistry.h"
#include "animation/PlaybackScopes.h"
#include "common/GuidList.h"
#include "common/ProxyLink.h"
#include "rhinoSdk.h"

namespace {

// Nil ids, ids the document does not find and deleted objects all come back as null, so the
// callers below need one test before they touch an object.
const CRhinoObject* Live(const CRhinoDoc& doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return nullptr;
  const CRhinoObject* o = doc.LookupObject(id);
  return o && !o->IsDeleted() ? o : nullptr;
}

// A shape the animation gives an object (deformed, or its stored rest) is a
// pose, not an edit: it joins no undo record, or the Undo of the command it
// ran in would put back a shape the command never changed.
bool ReplaceGeometry(CRhinoDoc& doc, const ON_UUID& id, const ON_Geometry& geometry) {
  // A missing or deleted target is refused before undo recording is touched, so this early return
  // has nothing to restore.
  if (!Live(doc, id)) return false;
  InternalTransformScope internal(GetTrackAnimationManager());
  // EnableUndoRecording hands back the earlier setting, and that value is put back after the
  // replacement. Writing true instead would switch recording on for a caller that had already
  // turned it off.
  const bool recording = doc.EnableUndoRecording(false);
  const bool replaced = doc.ReplaceObject(CRhinoObjRef(id), geometry, true);
  doc.EnableUndoRecording(recording);
  return replaced;
}

// Fills both directions of a binding together: captive to control, and control to its set of
// captives. Nil ids and an object bound to itself are dropped here, so neither map receives them
// from a rebuild.
void AddBinding(UuidMap<UuidSet>& captives, UuidMap<ON_UUID>& controlOf, const ON_UUID& captive,
                const ON_UUID& control) {
  if (ON_UuidIsNil(captive) || ON_UuidIsNil(control) || ON_UuidCompare(captive, control) == 0) return;
  controlOf[captive] = control;
  captives[control].insert(captive);
}

// A string holding only white space counts as no binding, and the caller gets the trimmed text,
// which it then parses and prints.
bool ReadBindingString(const CRhinoObject& object, ON_wString& text) {
  if (!object.Attributes().GetUserString(kMorphBindingKey, text)) return false;
  text.TrimLeftAndRight();
  return !text.IsEmpty();
}

// The first argument is the cached time. The -1 of a fresh entry fails the first test, so
// SameTime(-1, -1) is false and an entry that was never built is not mistaken for a current one.
bool SameTime(double a, double b) { return a >= 0 && std::fabs(a - b) <= TimeTolerance(true); }

// The object's own enabled track gives it shapes (snapshots or offsets), not
// only a motion.
bool ShapedByOwnTrack(const TrackRegistry& tracks, const ON_UUID& id) {
  // All three must hold: a primary track exists, it is enabled and it carries deformation. A track
  // that only moves the object leaves the cage free to shape it.
  const AnimationTrack* track = tracks.Primary(id);
  return track && track->IsEnabled() && track->HasDeformation();
}

bool Listed(const std::vector<ON_UUID>& ids, const ON_UUID& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// ---- the control's list of its captives ----

bool ReadMorphCaptiveList(const ON_3dmObjectAttributes& control, std::vector<ON_UUID>& ids) {
  // Cleared before the lookup, so a caller that gets false holds an empty vector and not the ids
  // of an earlier call.
  ids.clear();
  ON_wString text;
  if (!control.GetUserString(kMorphCaptivesKey, text)) return false;
  ParseGuidList(text.Array(), ids);
  return true;
}

bool MorphControlRecordsCaptive(const CRhinoObject& control, const ON_UUID& captiveId) {
  std::vector<ON_UUID> ids;
  // A control without a list accepts the captive, which keeps bindings made before lists existed.
  // With a list, only the ids on it pass.
  return !ReadMorphCaptiveList(control.Attributes(), ids) || Listed(ids, captiveId);
}

bool AddToMorphCaptiveList(ON_3dmObjectAttributes& control, const std::vector<ON_UUID>& ids,
                           const std::vector<ON_UUID>& unlisted) {
  std::vector<ON_UUID> list;
  const bool had = ReadMorphCaptiveList(control, list);
  // Starting a list from the ids bound so far keeps them bound, since an id missing from an
  // existing list is refused by MorphControlRecordsCaptive. With no list, unlisted {A, B} and ids
  // {B, C}, the control ends up with A, B, C.
  if (!had) list = unlisted;
  // A newly started list counts as a change even when the loop adds nothing, because the control
  // still has to be given it.
  bool changed = !had;
  for (const ON_UUID& id : ids)
    if (!ON_UuidIsNil(id) && !Listed(list, id)) {
      list.push_back(id);
      changed = true;
    }
  if (changed) control.SetUserString(kMorphCaptivesKey, FormatGuidList(list, L';').Array());
  return changed;
}

bool RemoveFromMorphCaptiveList(ON_3dmObjectAttributes& control, const std::vector<ON_UUID>& ids) {
  std::vector<ON_UUID> list;
  // Without a list there is nothing to take an id from, and creating one here would shut out the
  // captives that are bound by their strings alone.
  if (!ReadMorphCaptiveList(control, list)) return false;
  const size_t before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(), [&](const ON_UUID& id) { return Listed(ids, id); }), list.end());
  // An equal size means none of the ids was listed. Returning false spares the caller an attribute
  // change on the control.
  if (list.size() == before) return false;
  control.SetUserString(kMorphCaptivesKey, FormatGuidList(list, L';').Array());
  return true;
}

// ---- helpers ----

bool StoredGeometry::IsValid() const {
  // Only the pointer that belongs to the kind is tested, and the callers rely on that to
  // dereference it afterwards. A mesh is asked for vertices and faces only, not for full mesh
  // validity.
  switch (kind) {
    case Curve: return curve && curve->IsValid();
    case Surface: return surface && surface->IsValid();
    case Brep: return brep && brep->IsValid();
    case SubD: return subd && subd->IsValid();
    default: return mesh && mesh->VertexCount() > 0 && mesh->FaceCount() > 0;
  }
}

const ON_Geometry& StoredGeometry::Rest() const {
  // An extrusion held in the record takes precedence over the kind, so the object gets that form
  // back. The other returns dereference without a test, so IsValid must have been true before this
  // is called.
  if (extrusion) return *extrusion;
  switch (kind) {
    case Curve: return *curve;
    case Surface: return *surface;
    case Brep: return *brep;
    case SubD: return *subd;
    default: return *mesh;
  }
}

// The CRC serves as a version number for the cage: the apply records and the preview caches
// compare it to notice that the control's shape changed while the time did not.
std::uint32_t MorphControlCrc(const CRhinoObject* control) {
  const CRhinoMorphControl* c = CRhinoMorphControl::Cast(control);
  const ON_MorphControl* m = c ? c->Control() : nullptr;
  return m ? m->DataCRC(0) : 0;
}

bool IsMorphProxyObject(const CRhinoDoc&, const CRhinoObject& object) {
  return IsLinkedProxy(object.Attributes(), object.Id());
}

bool CaptureObjectGeometry(const CRhinoObject& object, StoredGeometry& out) {
  const ON_Geometry* g = object.Geometry();
  if (!g) return false;
  // An object outside a document has no tolerance to offer, so the NURBS conversion then gets 0.
  const double tol = object.Document() ? object.Document()->AbsoluteTolerance() : 0.0;
  StoredGeometry r;
  if (const ON_Curve* curve = ON_Curve::Cast(g)) {
    auto nurbs = std::make_shared<ON_NurbsCurve>();
    // Any curve kind ends up as a NURBS curve, so later steps can copy and morph one type. A
    // conversion that fails or gives an invalid curve ends the capture.
    if (!curve->GetNurbForm(*nurbs, tol) || !nurbs->IsValid()) return false;
    r.kind = StoredGeometry::Curve;
    r.curve = nurbs;
  } else if (const ON_Brep* brep = ON_Brep::Cast(g)) {
    if (!brep->IsValid()) return false;
    r.kind = StoredGeometry::Brep;
    // The record owns a copy, so it keeps the undeformed shape when the object's own geometry is
    // replaced later.
    r.brep = std::make_shared<ON_Brep>(*brep);
  } else if (const ON_NurbsSurface* surface = ON_NurbsSurface::Cast(g)) {
    // The stand-in's surfaces are NURBS already.
    if (!surface->IsValid()) return false;
    r.kind = StoredGeometry::Surface;
    r.surface = std::make_shared<ON_NurbsSurface>(*surface);
  } else if (const ON_SubD* subd = ON_SubD::Cast(g)) {
    if (!subd->IsValid()) return false;
    r.kind = StoredGeometry::SubD;
    r.subd = std::make_shared<ON_SubD>(*subd);
  } else if (const ON_Mesh* mesh = ON_Mesh::Cast(g)) {
    auto copy = std::make_shared<ON_Mesh>(*mesh);
    // Compacting drops unused vertices before the emptiness test, so a mesh that has vertices but
    // no faces using them is refused.
    copy->Compact();
    if (copy->VertexCount() == 0 || copy->FaceCount() == 0) return false;
    r.kind = StoredGeometry::Mesh;
    r.mesh = copy;
  } else {
    return false;
  }
  // The result is assigned only here, so a failed capture leaves the caller's record as it was.
  out = r;
  return true;
}

bool IsStoredGeometryValid(const StoredGeometry& record) { return record.IsValid(); }

bool ApplyMorphToStoredGeometry(CRhinoDoc& doc, const ON_UUID& objectId, const StoredGeometry& original,
                                const ON_SpaceMorph& morph) {
  if (ON_UuidIsNil(objectId) || !original.IsValid()) return false;
  // The morph works in place, so it runs on a copy. Deforming the stored original would make the
  // next application start from an already bent shape, and the deformation would add up from pass
  // to pass.
  std::unique_ptr<ON_Geometry> copy;
  switch (original.kind) {
    case StoredGeometry::Curve: copy = std::make_unique<ON_NurbsCurve>(*original.curve); break;
    case StoredGeometry::Surface: copy = std::make_unique<ON_NurbsSurface>(*original.surface); break;
    case StoredGeometry::Brep: copy = std::make_unique<ON_Brep>(*original.brep); break;
    case StoredGeometry::SubD: copy = std::make_unique<ON_SubD>(*original.subd); break;
    default: {
      auto mesh = std::make_unique<ON_Mesh>(*original.mesh);
      copy = std::move(mesh);
    }
  }
  // A morph that fails or yields invalid geometry stops here, and the object keeps the shape it
  // has.
  if (!copy->Morph(morph) || !copy->IsValid()) return false;
  // The cast succeeds only for the mesh case above, which is also the case where original.mesh is
  // known to be set.
  if (auto* mesh = ON_Mesh::Cast(copy.get())) CopyMeshTextureData(*mesh, *original.mesh);
  return ReplaceGeometry(doc, objectId, *copy);
}

bool WriteStoredGeometry(CRhinoDoc& doc, const ON_UUID& objectId, const StoredGeometry& original) {
  // The validity test has to come first: Rest dereferences the pointer of the record's kind.
  return original.IsValid() && ReplaceGeometry(doc, objectId, original.Rest());
}

bool BuildObjectRenderMesh(const CRhinoObject& object, ON_Mesh& out) {
  const CRhinoDoc* doc = object.Document();
  // The document's mesh settings are used where there is a document, so the result matches its
  // render meshes; otherwise the library defaults apply.
  const ON_MeshParameters& parameters = doc ? doc->Properties().RenderMeshParameters() : ON_MeshParameters::DefaultMesh;
  object.CreateMeshes(ON::render_mesh, parameters, true);
  ON_SimpleArray<const ON_Mesh*> meshes;
  object.GetMeshes(ON::render_mesh, meshes);
  ON_Mesh mesh;
  // No render meshes is normal for a mesh object, whose own geometry is taken instead. Any other
  // kind without render meshes fails.
  if (meshes.Count() == 0) {
    const ON_Mesh* own = ON_Mesh::Cast(object.Geometry());
    if (!own) return false;
    mesh = *own;
  } else {
    // Copied by value before the others are appended, so the meshes the object holds stay
    // unchanged. A B-rep with three face meshes becomes one mesh holding all three.
    mesh = *meshes[0];
    for (int i = 1; i < meshes.Count(); ++i) mesh.Append(*meshes[i]);
  }
  mesh.Compact();
  if (mesh.VertexCount() == 0 || mesh.FaceCount() == 0) return false;
  out = std::move(mesh);
  return true;
}

void CopyMeshTextureData(ON_Mesh& target, const ON_Mesh& source) {
  // These arrays run parallel to the vertices. With different counts, entry i would describe
  // another point, so nothing is copied at all.
  if (source.VertexCount() == 0 || source.VertexCount() != target.VertexCount()) return;
  if (source.HasTextureCoordinates()) {
    target.m_T = source.m_T;
    target.m_Ttag = source.m_Ttag;
  }
  if (source.HasSurfaceParameters()) target.m_S = source.m_S;
  // Copied without a condition, so a source without texture-coordinate sets also empties those of
  // the target.
  target.m_TC = source.m_TC;
}

bool GetControlCageMorph(const CRhinoObject& control, ON_CageMorph& out) {
  const CRhinoMorphControl* c = CRhinoMorphControl::Cast(&control);
  const ON_MorphControl* m = c ? c->Control() : nullptr;
  if (!m || !m->GetCageMorph(out)) return false;
  if (control.Document()) out.SetTolerance(control.Document()->AbsoluteTolerance());
  // Preserving structure moves the control points of NURBS geometry and does not refit it, so the
  // point count stays the same from one time to the next.
  out.SetPreserveStructure(true);
  // The same morph feeds both the live preview and the shapes written to the document, so the
  // quick, coarser mode stays off.
  out.SetQuickPreview(false);
  return true;
}

// ---- bindings ----

MorphState::MorphState() = default;
MorphState::~MorphState() = default;

MorphPreviewCache& MorphState::Previews() {
  // Created on first use. Later clearings empty the maps but keep this object, so a reference
  // taken from here survives a rebuild, while references to entries inside the maps do not.
  if (!m_previews) m_previews = std::make_unique<MorphPreviewCache>();
  return *m_previews;
}

// Works out the bindings from the document in two passes: first the captives the host reports for
// each control, then the objects whose binding string names a control. The maps are built in
// locals and moved into the members at the end, followed by a clearing of the previews that were
// based on the old bindings.
void MorphState::Rebuild(CRhinoDoc& doc) {
  UuidMap<UuidSet> rhinoCaptives, stringCaptives;
  UuidMap<ON_UUID> rhinoControlOf, stringControlOf;
  UuidSet controlsWithRhinoCaptives;
  const std::vector<const CRhinoObject*> objects = doc.Objects();
  for (const CRhinoObject* o : objects) {
    if (!CRhinoMorphControl::Cast(o) || ON_UuidIsNil(o->Id())) continue;
    std::vector<const CRhinoObject*> captives;
    RhinoGetCaptiveObjects(o, captives);
    for (const CRhinoObject* c : captives) {
      // Proxies are left out because they stand for a captive; Apply reaches them through the
      // captive's id, and binding them as well would deform them on their own account.
      if (!c || c->IsDeleted() || IsMorphProxyObject(doc, *c) || ON_UuidIsNil(c->Id()) ||
          ON_UuidCompare(c->Id(), o->Id()) == 0)
        continue;
      AddBinding(rhinoCaptives, rhinoControlOf, c->Id(), o->Id());
      // Remembered for the second pass, where a control that has host captives accepts a binding
      // string only if the host agrees with it.
      controlsWithRhinoCaptives.insert(o->Id());
    }
  }
  MorphPreviewCache& cache = Previews();
  for (const CRhinoObject* o : objects) {
    if (IsMorphProxyObject(doc, *o)) continue;
    ON_wString text;
    if (!ReadBindingString(*o, text)) continue;
    const ON_UUID controlId = ON_UuidFromString(text.Array());
    const CRhinoObject* control = Live(doc, controlId);
    if (!CRhinoMorphControl::Cast(control) || ON_UuidIsNil(o->Id()) || ON_UuidCompare(o->Id(), controlId) == 0) {
      // Told once per document, object and text; the string stays as the user left it.
      const std::wstring key =
          std::to_wstring(doc.RuntimeSerialNumber()) + L"|" + ON_UuidToString(o->Id()).str() + L"|" + text.str();
      // The insert reports whether the key is new, so repeated rebuilds print the message once.
      // Changing the string gives another key and so another message.
      if (cache.reportedBindings.insert(key).second) {
        ScopedCommandPrintRelease release;
        RhinoApp().Print(
            L"Morph binding of %ls names \"%ls\", which is not a morph control of this document; the binding is kept but not used.\n",
            ON_UuidToString(o->Id()).Array(), text.Array());
      }
      continue;
    }
    // Where the host already holds captives for this control, the host has the last word. If it
    // reports A for control K, and B merely carries a string naming K, B stays unbound unless the
    // host also gives K as B's control.
    if (controlsWithRhinoCaptives.count(controlId) && RhinoControlObject(o) != control) continue;
    // A user's copy of a captive names the control too, unlisted.
    if (!MorphControlRecordsCaptive(*control, o->Id())) continue;
    AddBinding(stringCaptives, stringControlOf, o->Id(), controlId);
  }
  // Host bindings win: a string adds a captive only if the host has not already placed it under
  // some control.
  for (const auto& [captive, control] : stringControlOf)
    if (!rhinoControlOf.count(captive)) AddBinding(rhinoCaptives, rhinoControlOf, captive, control);
  m_captives = std::move(rhinoCaptives);
  m_controlOf = std::move(rhinoControlOf);
  m_dirty = false;
  m_docSerial = doc.RuntimeSerialNumber();
  // Bases and previews belong to the former bindings, and the cached yes or no answers depend on
  // the captive sets just replaced.
  ClearPreviewCache();
}

void MorphState::Ensure(CRhinoDoc& doc) {
  // The maps describe one document at a time. The serial number catches a switch to another
  // document even when nothing marked the state dirty.
  if (m_dirty || m_docSerial != doc.RuntimeSerialNumber()) Rebuild(doc);
}

bool MorphState::Bind(CRhinoDoc& doc, const ON_UUID& controlId, const std::vector<ON_UUID>& targets) {
  if (ON_UuidIsNil(controlId) || targets.empty()) return false;
  Ensure(doc);
  // The stored answer was worked out for the old set of captives, so it is dropped before the set
  // grows.
  Previews().previewActive.erase(controlId);
  if (!CRhinoMorphControl::Cast(Live(doc, controlId))) return false;
  // Taken before the loop changes the maps. If the control has no list yet, this becomes its
  // start; read afterwards, it would no longer tell old captives from new ones.
  const std::vector<ON_UUID> boundBefore = CaptivesOf(controlId);
  std::vector<ON_UUID> bound;
  bool any = false;
  for (const ON_UUID& id : targets) {
    const CRhinoObject* target = Live(doc, id);
    if (!target || ON_UuidCompare(id, controlId) == 0) continue;
    ON_3dmObjectAttributes attributes = target->Attributes();
    attributes.SetUserString(kMorphBindingKey, ON_UuidToString(controlId).Array());
    // The string is written first. If the document refuses the change, the target is skipped and
    // the maps still agree with what the object carries.
    if (!doc.ModifyObjectAttributes(CRhinoObjRef(id), attributes)) continue;
    const auto previous = m_controlOf.find(id);
    // A captive has one control, so a rebound one leaves the set of its former control. Binding
    // again to the same control skips this step.
    if (previous != m_controlOf.end() && ON_UuidCompare(previous->second, controlId) != 0) {
      auto set = m_captives.find(previous->second);
      if (set != m_captives.end()) {
        set->second.erase(id);
        // Empty sets are removed, so a control that lost its last captive has no entry left in the
        // map.
        if (set->second.empty()) m_captives.erase(set);
      }
    }
    m_controlOf[id] = controlId;
    m_captives[controlId].insert(id);
    MorphPreviewCache& cache = Previews();
    // An older base may show the object as it was under another control. Both records are dropped
    // and the bases captured again from its present shape.
    cache.meshes.erase(id);
    cache.geometry.erase(id);
    // Looked up again after the attribute change, so that the pointer from before the change is
    // not relied on.
    if (const CRhinoObject* fresh = Live(doc, id)) {
      EnsureBaseMesh(*fresh, cache.meshes[id]);
      EnsureBaseGeometry(*fresh, cache.geometry[id]);
    }
    bound.push_back(id);
    any = true;
  }
  // The control records what it binds, so that a user's copy of a captive,
  // inheriting the string, is told apart.
  if (const CRhinoObject* control = Live(doc, controlId); control && any) {
    ON_3dmObjectAttributes attributes = control->Attributes();
    // The attributes are written back only when the list changed, so rebinding captives that are
    // already listed leaves the control alone.
    if (AddToMorphCaptiveList(attributes, bound, boundBefore))
      doc.ModifyObjectAttributes(CRhinoObjRef(controlId), attributes);
  }
  if (any) {
    // The maps were kept up to date in place. A rebuild would repeat that work and also empty the
    // bases captured in the loop.
    m_dirty = false;
    m_docSerial = doc.RuntimeSerialNumber();
    doc.Redraw();
  }
  return any;
}

void MorphState::Unbind(CRhinoDoc& doc, const ON_UUID& controlId, const std::vector<ON_UUID>& targets) {
  Ensure(doc);
  for (const ON_UUID& id : targets) {
    const auto bound = m_controlOf.find(id);
    // A target that is nil or has no binding is passed over, so a mixed selection can be handed in
    // whole.
    if (ON_UuidIsNil(id) || bound == m_controlOf.end()) continue;
    // Held by value because the map entry behind the iterator is erased below, while the control's
    // id is still needed afterwards.
    const ON_UUID control = bound->second;
    // A nil controlId releases the target from whichever control holds it; otherwise only bindings
    // to the named control are undone.
    if (!ON_UuidIsNil(controlId) && ON_UuidCompare(controlId, control) != 0) continue;
    const CRhinoObject* target = Live(doc, id);
    if (!target) continue;
    ON_3dmObjectAttributes attributes = target->Attributes();
    attributes.DeleteUserString(kMorphBindingKey);
    if (!doc.ModifyObjectAttributes(CRhinoObjRef(id), attributes)) continue;
    // Forget finds the control through m_controlOf, so it has to run before that entry is erased.
    Forget(id);
    m_controlOf.erase(id);
    auto set = m_captives.find(control);
    if (set != m_captives.end()) {
      set->second.erase(id);
      if (set->second.empty()) m_captives.erase(set);
    }
    Previews().previewActive.erase(control);
    if (const CRhinoObject* controlObject = Live(doc, control)) {
      ON_3dmObjectAttributes listed = controlObject->Attributes();
      // The control's record follows the string. A control without a list returns false here and
      // is not modified.
      if (RemoveFromMorphCaptiveList(listed, {id})) doc.ModifyObjectAttributes(CRhinoObjRef(control), listed);
    }
  }
  doc.Redraw();
}

bool MorphState::ControlOf(const ON_UUID& captiveId, ON_UUID& controlId) const {
  // Set first, so a caller that ignores the result still reads a nil id and not a leftover one.
  controlId = ON_nil_uuid;
  const auto it = m_controlOf.find(captiveId);
  if (it == m_controlOf.end()) return false;
  controlId = it->second;
  return !ON_UuidIsNil(controlId);
}

std::vector<ON_UUID> MorphState::CaptivesOf(const ON_UUID& controlId) const {
  const auto it = m_captives.find(controlId);
  // Returns a copy, so a caller can bind or unbind while going through the result without
  // invalidating its own iteration.
  return it == m_captives.end() ? std::vector<ON_UUID>{} : std::vector<ON_UUID>(it->second.begin(), it->second.end());
}

void MorphState::ForgetDocument() {
  m_captives.clear();
  m_controlOf.clear();
  // Apply records are matched by pass number, so leftovers could make a control look as if it had
  // already been applied.
  m_applyRecords.clear();
  // The next Ensure then rebuilds the maps, which also empties the previews.
  m_dirty = true;
}

// ---- applying a control ----

void MorphState::Apply(CRhinoDoc& doc, const CRhinoObject& control, int mode, const MorphApplyContext& context) {
  const ON_UUID controlId = control.Id();
  const bool inPass = context.inPass;
  const std::uint32_t crc = MorphControlCrc(&control);
  const std::uint8_t modeByte = static_cast<std::uint8_t>(mode & 0xFF);
  // Within a pass a control may be reached more than once. It is skipped only when pass, mode and
  // shape all match the record, so a cage changed halfway through the pass is applied again.
  // Outside a pass there is no such shortcut.
  if (inPass) {
    const auto rec = m_applyRecords.find(controlId);
    if (rec != m_applyRecords.end() && rec->second.pass == context.pass && rec->second.mode == modeByte &&
        rec->second.controlCrc == crc)
      return;
  }
  // Two sets are kept: candidates is the union of host captives and bound ones, while
  // rhinoCaptives remembers which of them the host deforms by itself.
  UuidSet rhinoCaptives, candidates;
  std::vector<const CRhinoObject*> held;
  RhinoGetCaptiveObjects(&control, held);
  for (const CRhinoObject* c : held)
    if (c && !ON_UuidIsNil(c->Id()) && ON_UuidCompare(c->Id(), controlId) != 0) {
      rhinoCaptives.insert(c->Id());
      candidates.insert(c->Id());
    }
  Ensure(doc);
  if (const auto bound = m_captives.find(controlId); bound != m_captives.end())
    for (const ON_UUID& id : bound->second)
      if (!ON_UuidIsNil(id) && ON_UuidCompare(id, controlId) != 0) candidates.insert(id);
  if (candidates.empty()) return;
  ON_CageMorph morph;
  // Mode 0 deforms nothing, yet it still reaches the record at the end, so the same request in the
  // same pass returns early.
  if (mode != 0 && GetControlCageMorph(control, morph)) {
    for (const ON_UUID& id : candidates) {
      const CRhinoObject* object = Live(doc, id);
      if (!object) continue;
      ON_UUID targetId = id;
      bool viaProxy = false;
      // While the proxy cache is active, the shape goes to the captive's proxy. If that proxy is
      // missing or hidden, the captive is skipped and not deformed in its place.
      if (context.proxies && context.proxies->IsCacheActive()) {
        const auto proxy = context.proxies->Map().find(id);
        if (proxy != context.proxies->Map().end()) {
          const CRhinoObject* p = Live(doc, proxy->second);
          if (!p || p->IsHidden()) continue;
          // A proxy whose own track holds its shapes (a captive proxy
          // bake's cache) shows them; the cage's live shape would otherwise
          // win or lose by the order the pass meets the proxy and the control.
          if (context.tracks && ShapedByOwnTrack(*context.tracks, proxy->second)) continue;
          targetId = proxy->second;
          viaProxy = true;
        }
      }
      // The captive is only reported as shaped, since morphing it here too would deform it twice.
      // One reached through a proxy goes on, because the shape then lands on the proxy.
      if (!viaProxy && rhinoCaptives.count(id)) {  // the host refreshes its own captives
        if (context.shaped) context.shaped->push_back(id);
        continue;
      }
      const CRhinoObject* target = Live(doc, targetId);
      if (!target || (!viaProxy && IsMorphProxyObject(doc, *target))) continue;
      // The test uses the captive's id even when a proxy is the target, so an active primary track
      // on the captive keeps the cage off both.
      if (context.tracks && context.tracks->HasActivePrimary(id)) continue;
      // The first application stores the undeformed shape under the target's id and later ones
      // start from it, so a hundred passes bend the object no more than one. The originals and
      // originalMeshes pointers must be set by the caller; tracks, proxies and shaped may be null.
      auto stored = context.originals->find(targetId);
      if (stored == context.originals->end()) {
        StoredGeometry captured;
        if (!CaptureObjectGeometry(*target, captured)) continue;
        stored = context.originals->emplace(targetId, captured).first;
        ON_Mesh display;
        // The display mesh has to be built before the morph below replaces the geometry, or it
        // would show the deformed shape.
        if (BuildObjectRenderMesh(*target, display)) (*context.originalMeshes)[targetId] = std::move(display);
      }
      // Only targets whose geometry was really replaced are reported to the caller.
      if (ApplyMorphToStoredGeometry(doc, targetId, stored->second, morph) && context.shaped)
        context.shaped->push_back(targetId);
    }
  }
  // Written after the work, with the pass, shape and mode that the check at the top compares.
  if (inPass && !ON_UuidIsNil(controlId)) m_applyRecords[controlId] = {context.pass, crc, modeByte};
}

// ---- live deform preview ----

bool MorphState::SetPreviewEnabled(bool on) {
  // The result tells whether the setting changed, so a repeated call returns false and keeps the
  // cache.
  if (m_previewEnabled == on) return false;
  m_previewEnabled = on;
  if (!on) ClearPreviewCache();
  return true;
}

void MorphState::ClearPreviewCache() {
  // The reported binding strings and the build count stay: a rebuild calls this each time, and
  // losing the reported strings would print the same messages again.
  MorphPreviewCache& cache = Previews();
  cache.previewActive.clear();
  cache.meshes.clear();
  cache.geometry.clear();
  cache.controlMorphs.clear();
}

void MorphState::Forget(const ON_UUID& captiveId) {
  if (ON_UuidIsNil(captiveId)) return;
  MorphPreviewCache& cache = Previews();
  // The control's answer rests on the bases of its captives, so losing one captive's base makes it
  // stale too.
  if (const auto it = m_controlOf.find(captiveId); it != m_controlOf.end()) cache.previewActive.erase(it->second);
  cache.meshes.erase(captiveId);
  cache.geometry.erase(captiveId);
}

bool MorphState::IsPreviewActiveFor(CRhinoDoc& doc, const ON_UUID& controlId) {
  if (!m_previewEnabled || ON_UuidIsNil(controlId)) return false;
  MorphPreviewCache& cache = Previews();
  // Answers are cached in both senses, so a control found unable to preview is not examined again
  // until the entry is erased or the cache cleared.
  if (const auto it = cache.previewActive.find(controlId); it != cache.previewActive.end()) return it->second;
  Ensure(doc);
  const auto set = m_captives.find(controlId);
  // A control without captives has nothing to preview. Otherwise one present captive that yields
  // neither a render mesh nor morphable geometry turns the answer to false for the whole control;
  // captives no longer in the document are passed over.
  bool answer = set != m_captives.end() && !set->second.empty();
  if (answer)
    for (const ON_UUID& id : set->second) {
      const CRhinoObject* captive = Live(doc, id);
      if (!captive || ON_UuidCompare(id, controlId) == 0) continue;
      // The mesh is tried first and geometry only when no mesh can be made. A curve, for example,
      // has no faces to mesh but can still be previewed as a NURBS curve.
      LivePreviewMeshEntry& mesh = cache.meshes[id];
      if (EnsureBaseMesh(*captive, mesh) && mesh.baseReady) continue;
      if (EnsureBaseGeometry(*captive, cache.geometry[id])) continue;
      answer = false;
      break;
    }
  cache.previewActive[controlId] = answer;
  return answer;
}

bool MorphState::EnsureBaseMesh(const CRhinoObject& captive, LivePreviewMeshEntry& entry) {
  // A base is captured once and then kept, because reading the object again after a deformation
  // would take the bent shape for the rest shape. It lasts until Forget, a new Bind or a clearing
  // drops it.
  if (entry.baseReady && entry.base.VertexCount() > 0 && entry.base.FaceCount() > 0) return true;
  ON_Mesh base;
  if (!BuildObjectRenderMesh(captive, base)) return false;
  entry.base = std::move(base);
  entry.preview = entry.base;
  // The preview starts as a plain copy of the base and has vertices, so the time of -1 is what
  // marks it as not yet morphed.
  entry.time = -1.0;
  entry.baseReady = entry.base.VertexCount() > 0 && entry.base.FaceCount() > 0;
  return entry.baseReady;
}

bool MorphState::EnsureBaseGeometry(const CRhinoObject& captive, LivePreviewGeometryEntry& entry) {
  if (entry.ready && IsStoredGeometryValid(entry.base)) return true;
  StoredGeometry captured;
  if (!CaptureObjectGeometry(captive, captured) || !IsStoredGeometryValid(captured)) return false;
  entry.base = captured;
  // The new base makes earlier results worthless. The time goes back to -1 and the three previews
  // are emptied, so none made from an older base can be reused.
  entry.time = -1.0;
  entry.ready = true;
  entry.previewBrep.reset();
  entry.previewCurve = ON_NurbsCurve();
  entry.previewSurface = ON_NurbsSurface();
  return true;
}

const ON_CageMorph* MorphState::CachedControlMorph(CRhinoDoc& doc, const ON_UUID& controlId, double time) {
  if (ON_UuidIsNil(controlId)) return nullptr;
  // The entry is created even if no morph can be built; its valid flag then stays false. The
  // evaluators read the CRC from this entry after the call.
  ControlMorphEntry& entry = Previews().controlMorphs[controlId];
  const CRhinoObject* control = Live(doc, controlId);
  if (!CRhinoMorphControl::Cast(control)) return nullptr;
  const std::uint32_t crc = MorphControlCrc(control);
  // Time and shape must both match. A cage edited while the time stands still has another CRC and
  // gets a new morph, and the captives of one control share the result at a given time.
  if (entry.valid && SameTime(entry.time, time) && entry.controlCrc == crc) return &entry.morph;
  ON_CageMorph morph;
  if (!GetControlCageMorph(*control, morph)) return nullptr;
  entry.morph = morph;
  entry.time = time;
  entry.controlCrc = crc;
  entry.valid = true;
  return &entry.morph;
}

const ON_Mesh* MorphState::EvaluateMesh(CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId,
                                        double time) {
  const CRhinoObject* captive = Live(doc, captiveId);
  if (!captive || ON_UuidIsNil(controlId)) return nullptr;
  MorphPreviewCache& cache = Previews();
  LivePreviewMeshEntry& entry = cache.meshes[captiveId];
  if (!EnsureBaseMesh(*captive, entry)) return nullptr;
  const ON_CageMorph* morph = CachedControlMorph(doc, controlId, time);
  if (!morph) return nullptr;
  // Read only after CachedControlMorph has run, since that call may have just refreshed the CRC.
  // It becomes the version the captive's preview is compared with and stamped with.
  const ControlMorphEntry& c = cache.controlMorphs[controlId];
  const std::uint32_t version = c.valid ? c.controlCrc : 0;
  if (SameTime(entry.time, time) && entry.controlCrc == version && entry.preview.VertexCount() > 0 &&
      entry.preview.FaceCount() > 0)
    return &entry.preview;
  // Each preview starts from the base, not from the last preview, so scrubbing back and forth
  // through time adds up no deformation.
  ON_Mesh preview = entry.base;
  // On failure the entry keeps its former preview, time and version, and the caller gets null, not
  // an outdated mesh.
  if (!preview.Morph(*morph) || preview.VertexCount() == 0 || preview.FaceCount() == 0) return nullptr;
  CopyMeshTextureData(preview, entry.base);
  // The returned pointer leads into this cache entry, so it is good only until the entry is
  // rebuilt, forgotten or cleared.
  entry.preview = std::move(preview);
  entry.time = time;
  entry.controlCrc = version;
  ++cache.previewBuildCount;
  return &entry.preview;
}

namespace {
// The curve, surface and B-rep previews share every step but the member they fill.
template <class Fill>
bool EvaluateGeometryPreview(MorphState& state, CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId,
                             double time, int kind, Fill&& fill, LivePreviewGeometryEntry*& out) {
  out = nullptr;
  const CRhinoObject* captive = doc.LookupObject(captiveId);
  if (ON_UuidIsNil(captiveId) || ON_UuidIsNil(controlId) || !captive || captive->IsDeleted()) return false;
  MorphPreviewCache& cache = state.Previews();
  LivePreviewGeometryEntry& entry = cache.geometry[captiveId];
  // The caller asks for one kind. A B-rep captive asked for as a curve ends here, before its unset
  // curve pointer could be dereferenced.
  if (!state.EnsureBaseGeometry(*captive, entry) || entry.base.kind != kind) return false;
  const ON_CageMorph* morph = state.CachedControlMorph(doc, controlId, time);
  if (!morph) return false;
  const ControlMorphEntry& c = cache.controlMorphs[controlId];
  const std::uint32_t version = c.valid ? c.controlCrc : 0;
  out = &entry;
  // Called with a null morph, fill only says whether its stored preview is usable. Called with a
  // morph, it builds a new one from the base.
  if (SameTime(entry.time, time) && entry.controlCrc == version && fill(entry, nullptr)) return true;
  if (!fill(entry, morph)) {
    // Reset so that a failed build does not hand out the entry with its older preview; time and
    // version are left unstamped, so the next call tries again.
    out = nullptr;
    return false;
  }
  entry.time = time;
  entry.controlCrc = version;
  ++cache.previewBuildCount;
  return true;
}
}  // namespace

const ON_NurbsCurve* MorphState::EvaluateCurve(CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId,
                                               double time) {
  LivePreviewGeometryEntry* e = nullptr;
  const bool ok = EvaluateGeometryPreview(
      *this, doc, captiveId, controlId, time, StoredGeometry::Curve,
      [](LivePreviewGeometryEntry& x, const ON_SpaceMorph* m) {
        if (!m) return x.previewCurve.IsValid();
        // Works on a local copy, so the base stays undeformed and the stored preview is replaced
        // only once the morph has given a valid curve.
        ON_NurbsCurve c = *x.base.curve;
        if (!c.IsValid() || !c.Morph(*m) || !c.IsValid()) return false;
        x.previewCurve = c;
        return true;
      },
      e);
  return ok && e ? &e->previewCurve : nullptr;
}

const ON_NurbsSurface* MorphState::EvaluateSurface(CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId,
                                                   double time) {
  LivePreviewGeometryEntry* e = nullptr;
  const bool ok = EvaluateGeometryPreview(
      *this, doc, captiveId, controlId, time, StoredGeometry::Surface,
      [](LivePreviewGeometryEntry& x, const ON_SpaceMorph* m) {
        // Answers the reuse question: an emptied or never built surface is invalid, which sends
        // the helper on to build one.
        if (!m) return x.previewSurface.IsValid();
        ON_NurbsSurface s = *x.base.surface;
        if (!s.IsValid() || !s.Morph(*m) || !s.IsValid()) return false;
        x.previewSurface = s;
        return true;
      },
      e);
  return ok && e ? &e->previewSurface : nullptr;
}

const ON_Brep* MorphState::EvaluateBrep(CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId,
                                        double time) {
  LivePreviewGeometryEntry* e = nullptr;
  const bool ok = EvaluateGeometryPreview(
      *this, doc, captiveId, controlId, time, StoredGeometry::Brep,
      [](LivePreviewGeometryEntry& x, const ON_SpaceMorph* m) {
        if (!m) return x.previewBrep && x.previewBrep->IsValid();
        // A new B-rep is made for each build and swapped in at the end, so a failed morph leaves
        // the one already stored intact.
        auto b = std::make_shared<ON_Brep>(*x.base.brep);
        if (!b->IsValid() || !b->Morph(*m) || !b->IsValid()) return false;
        x.previewBrep = b;
        return true;
      },
      e);
  // The entry keeps ownership through its shared pointer; the raw pointer returned here must not
  // be kept beyond the next build or clearing.
  return ok && e ? e->previewBrep.get() : nullptr;
}

bool IsMorphControlId(const CRhinoDoc& doc, const ON_UUID& id) {
  // Tests the object's kind alone; unlike the lookups through Live, it does not ask whether the
  // object is deleted.
  return CRhinoMorphControl::Cast(doc.LookupObject(id)) != nullptr;
}
