// TMN_DiagMorph prints what the plug-in knows of morph controls: the
// transport and preview switches, then per control the host's captives,
// the recorded bindings with their live previews, a probe of the cage
// morph, and per captive its tracks, its proxy and whether a copy of it
// morphs. It reads only; nothing in the document or the manager changes.
#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/MorphBindings.h"
#include "animation/ProxyRegistry.h"
#include "on_extrusion.h"
#include "on_subd.h"
#include "rhinoSdk.h"

namespace {

// Prints the global switches first, then takes the controls from a pick or from a scan of the
// document and reports them one by one. For each control the host's captives and the manager's
// bindings are listed apart, so that a target known to only one side shows up as a difference. The
// cage morph is fetched once per control and handed down to the report of its captives.
class CCommandTMNDiagMorph : public CRhinoCommand {
 public:
  ~CCommandTMNDiagMorph() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"8D5F7E92-8AB0-4E3A-8F68-0B35B7D8D8B4"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_DiagMorph"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandTMNDiagMorph theTMNDiagMorphCommand;

// The first group of the id, eight hex digits: enough to tell objects apart in a printout, but not
// a key to look one up by.
ON_wString ShortIdText(const ON_UUID& id) { return ON_UuidToString(id).Left(8); }

// The first matching test wins. SubD is recognised by its geometry, the other kinds by the class
// of the object. The names are literals, so the returned pointer stays valid.
const wchar_t* MorphDiagTypeName(const CRhinoObject& object) {
  if (CRhinoMorphControl::Cast(&object)) return L"MorphControl";
  if (CRhinoCurveObject::Cast(&object)) return L"Curve";
  if (CRhinoSurfaceObject::Cast(&object)) return L"Surface";
  if (CRhinoBrepObject::Cast(&object)) return L"Brep";
  if (dynamic_cast<const CRhinoExtrusionObject*>(&object)) return L"Extrusion";
  if (ON_SubD::Cast(object.Geometry())) return L"SubD";
  if (dynamic_cast<const CRhinoMeshObject*>(&object)) return L"Mesh";
  return L"Other";
}

// Enabled tracks of the object that are not driven by rotation clips alone.
int CountEnabledTracksOf(const AnimationManager& manager, const ON_UUID& objectId) {
  int count = 0;
  for (const auto& entry : manager.GetTrackList()) {
    if (!entry.track || ON_UuidCompare(entry.objectId, objectId) != 0) continue;
    // An object with three tracks, one disabled and one using rotation clips only, counts 1.
    if (entry.track->IsEnabled() && !entry.track->UsesRotationClipsOnly()) ++count;
  }
  return count;
}

// A lookup by id can still return a deleted object, since the document keeps those for Undo; such
// an object is treated here as missing.
const CRhinoObject* DiagLiveObject(const CRhinoDoc& doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return nullptr;
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

// The object's line after its label: "id=... type=... hidden=... layer="..."(vis=...)".
void PrintDiagObjectLine(CRhinoDoc& doc, const wchar_t* label, int number, const CRhinoObject& object) {
  const int layerIndex = object.Attributes().m_layer_index;
  // The index is checked before the table is read with it; an index outside the table prints
  // "(none)" as the name.
  const bool layerKnown = layerIndex >= 0 && layerIndex < doc.m_layer_table.LayerCount();
  const ON_wString layerName = layerKnown ? doc.m_layer_table[layerIndex].Name() : ON_wString(L"(none)");
  RhinoApp().Print(L"[TMN]   %ls #%d  id=%ls  type=%ls  hidden=%d  layer=\"%ls\"(vis=%d)\n", label, number,
                   ShortIdText(object.Id()).Array(), MorphDiagTypeName(object), object.IsHidden() ? 1 : 0,
                   layerName.Array(), IsLayerChainVisible(doc, layerIndex) ? 1 : 0);
}

void PrintDiagTrackLine(const AnimationManager& manager, const ON_UUID& id) {
  const int tracks = CountEnabledTracksOf(manager, id);
  // An object without such tracks gets no line at all, so a missing line means a count of 0.
  if (tracks > 0) RhinoApp().Print(L"[TMN]     Track: has enabled non-empty track(s) = %d\n", tracks);
}

// Morphs a copy of the captive's geometry: true when the copy is valid
// before and after the morph.
bool MorphsAsDuplicate(const CRhinoDoc& doc, const ON_Geometry* geometry, const ON_SpaceMorph& morph) {
  // The first cast that succeeds decides the branch. Each branch morphs a local form or copy,
  // which leaves the document's geometry untouched, and the `&&` chain stops at the first failure,
  // so an invalid copy is not morphed.
  if (!geometry) return false;
  const double tolerance = doc.AbsoluteTolerance();
  if (const ON_Curve* curve = ON_Curve::Cast(geometry)) {
    // A curve is morphed in its NURBS form, made within the document's tolerance; a curve that
    // yields no such form counts as failed.
    ON_NurbsCurve nurbs;
    return curve->GetNurbForm(nurbs, tolerance) && nurbs.IsValid() && nurbs.Morph(morph) && nurbs.IsValid();
  }
  if (const ON_Extrusion* extrusion = ON_Extrusion::Cast(geometry)) {
    // Our B-reps hold NURBS faces only: the B-rep form is deformable as made.
    std::unique_ptr<ON_Brep> brep(extrusion->BrepForm());
    return brep && brep->IsValid() && brep->Morph(morph) && brep->IsValid();
  }
  // Our surfaces are NURBS surfaces already (extrusions were taken above).
  if (const ON_NurbsSurface* surface = ON_NurbsSurface::Cast(geometry)) {
    ON_NurbsSurface nurbs(*surface);
    return nurbs.IsValid() && nurbs.Morph(morph) && nurbs.IsValid();
  }
  if (const ON_Brep* brep = ON_Brep::Cast(geometry)) {
    ON_Brep copy(*brep);
    return copy.IsValid() && copy.Morph(morph) && copy.IsValid();
  }
  if (const ON_SubD* subd = ON_SubD::Cast(geometry)) {
    ON_SubD copy(*subd);
    return copy.IsValid() && copy.Morph(morph) && copy.IsValid();
  }
  // A mesh is judged by its counts and not by `IsValid`: one with 8 vertices and 0 faces gives
  // false before the morph is tried.
  if (const ON_Mesh* mesh = ON_Mesh::Cast(geometry)) {
    ON_Mesh copy(*mesh);
    return copy.VertexCount() > 0 && copy.FaceCount() > 0 && copy.Morph(morph) && copy.VertexCount() > 0 &&
           copy.FaceCount() > 0;
  }
  // Geometry that none of the casts took, a point for example, ends here and prints 0, the same as
  // a morph that failed.
  return false;
}

// Hidden controls are outside this scan, while locked ones and those from reference models are in
// it. The pointers belong to the document, so they are good only while its objects stay unchanged.
std::vector<const CRhinoMorphControl*> DocumentMorphControls(CRhinoDoc& doc) {
  std::vector<const CRhinoMorphControl*> controls;
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::normal_or_locked_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  for (const CRhinoObject* object = it.First(); object; object = it.Next())
    if (const CRhinoMorphControl* control = CRhinoMorphControl::Cast(object)) controls.push_back(control);
  return controls;
}

void PrintDiagBoundTargets(CRhinoDoc& doc, AnimationManager& manager, const CRhinoMorphControl& control) {
  const std::vector<ON_UUID> bound = manager.GetMorphCaptives(control.Id());
  RhinoApp().Print(L"[TMN]  BoundTargets: %d\n", static_cast<int>(bound.size()));
  int number = 0;
  for (const ON_UUID& id : bound) {
    // Counted before the lookup, so numbers follow the recorded list: with three ids and the
    // second deleted, the header says 3 and the lines are #1 and #3.
    ++number;
    const CRhinoObject* object = DiagLiveObject(doc, id);
    if (!object) continue;
    PrintDiagObjectLine(doc, L"Bound", number, *object);
    PrintDiagTrackLine(manager, id);
    // The mesh preview is asked for whatever the type; curves, surfaces and B-reps get a second
    // line below for the preview of their own kind.
    if (const ON_Mesh* mesh = manager.GetLiveDeformPreviewMesh(doc, id))
      RhinoApp().Print(L"[TMN]     PreviewMesh: v=%d f=%d\n", mesh->VertexCount(), mesh->FaceCount());
    else
      RhinoApp().Print(L"[TMN]     PreviewMesh: (none)\n");
    // "(none)" stands for a missing preview and for an invalid one alike.
    auto okText = [](const ON_Geometry* g) { return g && g->IsValid() ? L"OK" : L"(none)"; };
    if (CRhinoCurveObject::Cast(object))
      RhinoApp().Print(L"[TMN]     PreviewCurve: %ls\n", okText(manager.GetLiveDeformPreviewCurve(doc, id)));
    else if (CRhinoSurfaceObject::Cast(object))
      RhinoApp().Print(L"[TMN]     PreviewSurface: %ls\n", okText(manager.GetLiveDeformPreviewSurface(doc, id)));
    else if (CRhinoBrepObject::Cast(object))
      RhinoApp().Print(L"[TMN]     PreviewBrep: %ls\n", okText(manager.GetLiveDeformPreviewBrep(doc, id)));
  }
}

// `morph` is null when the control gave no cage morph. The duplicate line is then left out, so a
// printed 0 means that this captive's copy failed, not that the cage did.
void PrintDiagCaptive(CRhinoDoc& doc, AnimationManager& manager, int number, const CRhinoObject& captive,
                      const ON_CageMorph* morph) {
  PrintDiagObjectLine(doc, L"Captive", number, captive);
  PrintDiagTrackLine(manager, captive.Id());
  if (manager.HasProxy(captive.Id())) {
    const ON_UUID proxyId = manager.GetProxyForSource(captive.Id());
    // Null when the recorded proxy is nil, gone or deleted; the line is still printed, with
    // displayable=0.
    const CRhinoObject* proxy = DiagLiveObject(doc, proxyId);
    // Needs all three: a live proxy, a visible layer chain and an object not hidden itself. The
    // null test comes first because the others read the proxy.
    const bool displayable = proxy && IsLayerChainVisible(doc, proxy->Attributes().m_layer_index) && !proxy->IsHidden();
    RhinoApp().Print(L"[TMN]     Proxy: id=%ls displayable=%d (proxy-cache may hide source)\n",
                     ShortIdText(proxyId).Array(), displayable ? 1 : 0);
  }
  if (morph)
    RhinoApp().Print(L"[TMN]     Morph(duplicate): %d\n", MorphsAsDuplicate(doc, captive.Geometry(), *morph) ? 1 : 0);
}

void PrintDiagControl(CRhinoDoc& doc, AnimationManager& manager, int number, const CRhinoMorphControl& control) {
  RhinoApp().Print(L"\n[TMN] Control #%d  id=%ls  name=\"%ls\"  grips=%d  hidden=%d\n", number,
                   ShortIdText(control.Id()).Array(), control.Attributes().m_name.Array(), control.GripsOn() ? 1 : 0,
                   control.IsHidden() ? 1 : 0);
  // These come from the host; the list `PrintDiagBoundTargets` prints comes from the manager, and
  // the two need not agree.
  std::vector<const CRhinoObject*> captives;
  RhinoGetCaptiveObjects(&control, captives);
  RhinoApp().Print(L"[TMN]  Captives: %d\n", static_cast<int>(captives.size()));
  PrintDiagBoundTargets(doc, manager, control);

  ON_CageMorph cageMorph;
  const bool haveMorph = GetControlCageMorph(control, cageMorph);
  if (haveMorph) {
    // The probe point is the centre of the control's box, or the origin when the box is invalid,
    // so there is always a point to morph.
    const ON_BoundingBox box = control.BoundingBox();
    const ON_3dPoint p = box.IsValid() ? box.Center() : ON_3dPoint::Origin;
    const ON_3dPoint q = cageMorph.MorphPoint(p);
    // The distance the morph moves the probe point: from (0,0,0) to (0,0,2) it prints 2.000000000.
    // A value of 0 says only that this point stays put, not that the morph failed.
    RhinoApp().Print(L"[TMN]  CageMorph: OK  test\u0394=%.9f\n", p.DistanceTo(q));
  } else {
    RhinoApp().Print(L"[TMN]  CageMorph: FAILED (Control()->GetCageMorph)\n");
  }
  int captiveNumber = 0;
  for (const CRhinoObject* captive : captives) {
    // Counted even for a null entry, so the numbers stay in step with the captive total printed
    // above.
    ++captiveNumber;
    if (captive) PrintDiagCaptive(doc, manager, captiveNumber, *captive, haveMorph ? &cageMorph : nullptr);
  }
}

// The transport and the switches are read before the prompt, so their lines appear whatever is
// picked afterwards.
CRhinoCommand::result CCommandTMNDiagMorph::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"[TMN] ERROR: AnimationManager is null\n");
    return failure;
  }
  RhinoApp().Print(L"[TMN] === Morph Control Diagnostics ===\n");
  // `__DATE__` and `__TIME__` are narrow strings, hence `%hs` in a wide format. They tell when
  // this source file was compiled, which can differ from the rest of the plug-in.
  RhinoApp().Print(L"[TMN] Build: %hs %hs\n", __DATE__, __TIME__);
  RhinoApp().Print(L"[TMN] Playing=%d  Time=%.6f  Duration=%.6f\n", manager->IsPlaying() ? 1 : 0,
                   manager->GetCurrentTime(), manager->GetEndTime());
  RhinoApp().Print(L"[TMN] LiveDeformPreview: Enabled=%d\n", manager->IsLiveDeformPreviewEnabled() ? 1 : 0);
  RhinoApp().Print(L"[TMN] ProxyCache: Enabled=%d Active=%d\n", manager->IsProxyCacheEnabled() ? 1 : 0,
                   manager->IsProxyCacheActive() ? 1 : 0);

  std::vector<const CRhinoMorphControl*> controls;
  bool picked = false;
  {
    CRhinoGetObject go;
    go.SetCommandPrompt(L"Select morph control(s) to diagnose (Enter = scan all in document)");
    go.EnableSubObjectSelect(false);
    go.AcceptNothing(true);
    go.GetObjects(0, 0);
    if (go.CommandResult() == success && go.ObjectCount() > 0) {
      // Set even if nothing picked turns out to be a control: such a pick ends in "No morph
      // controls found" instead of a scan of the whole document.
      picked = true;
      for (int i = 0; i < go.ObjectCount(); ++i)
        if (const CRhinoMorphControl* control = CRhinoMorphControl::Cast(go.Object(i).Object()))
          controls.push_back(control);
    }
  }
  if (!picked) controls = DocumentMorphControls(*doc);
  // Finding no control is a valid answer for a diagnostic, so the command still reports success.
  if (controls.empty()) {
    RhinoApp().Print(L"[TMN] No morph controls found.\n");
    return success;
  }
  int number = 0;
  // Numbers start at 1 and follow pick order or scan order. The pointers gathered above are still
  // good because nothing in between edits the document.
  for (const CRhinoMorphControl* control : controls) PrintDiagControl(*doc, *manager, ++number, *control);
  RhinoApp().Print(L"\n[TMN] === End Diagnostics ===\n");
  return success;
}

}  // namespace
