/*
 * Swaps an object's normal drawing for the manager's preview shape while Rhino draws that object.
 * For each object the conduit first asks for a Curl edit mesh, then for a live deform shape
 * matching the object's type, and hides the original only if something was drawn. One global
 * instance holds the conduit, and the enable and disable functions create and free it.
 */
#include "deform_ui/MorphDeformPreviewConduit.h"

#include <algorithm>
#include <memory>

#include "animation/AnimationManager.h"
#include "evaluation/CurlBindings.h"

namespace {

std::unique_ptr<CTMNMorphDeformPreviewConduit> g_morphPreviewConduit;

// A cheap gate, since the conduit runs for each object drawn: one true state is enough to go on to
// the lookups by id.
bool PreviewCanExist(const AnimationManager& manager) {
  return manager.IsLiveDeformPreviewEnabled() || manager.IsCurlEditActive() || manager.IsPlaying() ||
         manager.IsApplyingTransforms();
}

// A surface-like captive: shaded from its preview mesh; wires from its own
// preview shape (surface or B-rep, drawn by drawWires, false when it has
// none), else from the mesh when nothing is shaded. True when anything was drawn.
template <class DrawWires>
bool DrawSurfaceLikePreview(CRhinoDisplayPipeline& dp, const ON_Mesh* mesh, bool wires, bool shaded,
                            DrawWires&& drawWires) {
  bool drawn = false;
  if (shaded && mesh) {
    dp.DrawMesh(*mesh, false, true);
    drawn = true;
  }
  // With shading on and no own shape, no mesh wires are added; the shaded mesh alone still counts
  // as drawn.
  if (wires) {
    if (drawWires()) {
      drawn = true;
    } else if (!shaded && mesh) {
      dp.DrawMesh(*mesh, true, false);
      drawn = true;
    }
  }
  return drawn;
}

}  // namespace

bool CTMNMorphDeformPreviewConduit::ExecConduit(CRhinoDisplayPipeline& dp, UINT channel, bool& terminate) {
  if (channel != SC_DRAWOBJECT) return true;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager || !PreviewCanExist(*manager)) return true;
  CRhinoDoc* doc = dp.GetRhinoDoc();
  CChannelAttributes* attrs = dp.m_pChannelAttrs;
  const CRhinoObject* object = attrs ? attrs->m_pObject : nullptr;
  if (!doc || !object || object->IsDeleted()) return true;

  const ON_UUID id = object->Id();
  bool wires = dp.DrawingWires(), shaded = dp.DrawingSurfaces();
  // When the pipeline reports neither pass, both are drawn, so a preview is never skipped for lack
  // of a mode.
  if (!wires && !shaded) wires = shaded = true;
  // A wire density of 0 or -1 becomes 1 here.
  const int density = std::max(1, object->Attributes().m_wire_density);

  bool drawn = false;
  if (manager->IsCurlEditActive()) {
    if (const ON_Mesh* mesh = GetCurlEditPreviewMesh(*manager, *doc, id)) {
      dp.DrawMesh(*mesh, wires, shaded);
      terminate = true;
      drawn = true;
    }
  }
  // A target without a Curl mesh falls through to its live preview. A curve has no mesh fallback:
  // without a preview curve it is drawn as usual.
  if (!drawn) {
    if (CRhinoCurveObject::Cast(object)) {
      if (const ON_NurbsCurve* curve = manager->GetLiveDeformPreviewCurve(*doc, id)) {
        dp.DrawNurbsCurve(*curve);
        drawn = true;
      }
    } else if (CRhinoSurfaceObject::Cast(object)) {
      const ON_Mesh* mesh = manager->GetLiveDeformPreviewMesh(*doc, id);
      drawn = DrawSurfaceLikePreview(dp, mesh, wires, shaded, [&] {
        const ON_NurbsSurface* surface = manager->GetLiveDeformPreviewSurface(*doc, id);
        if (surface) dp.DrawSurface(*surface, density);
        return surface != nullptr;
      });
    } else if (CRhinoBrepObject::Cast(object)) {
      const ON_Mesh* mesh = manager->GetLiveDeformPreviewMesh(*doc, id);
      drawn = DrawSurfaceLikePreview(dp, mesh, wires, shaded, [&] {
        const ON_Brep* brep = manager->GetLiveDeformPreviewBrep(*doc, id);
        if (brep) dp.DrawBrep(*brep, ON_Color::UnsetColor, density);
        return brep != nullptr;
      });
    } else if (const ON_Mesh* mesh = manager->GetLiveDeformPreviewMesh(*doc, id)) {
      dp.DrawMesh(*mesh, wires, shaded);
      drawn = true;
    }
  }
  // Reached with drawn false, the object keeps its normal drawing. attrs cannot be null here,
  // because object was read through it.
  if (drawn) attrs->m_bDrawObject = false;
  return true;
}

void EnableMorphDeformPreview() {
  if (!g_morphPreviewConduit) g_morphPreviewConduit = std::make_unique<CTMNMorphDeformPreviewConduit>();
  if (!g_morphPreviewConduit->IsEnabled()) g_morphPreviewConduit->Enable();
}

void DisableMorphDeformPreview() {
  if (!g_morphPreviewConduit) return;
  // Disabled before it is freed, so the host stops calling it first.
  g_morphPreviewConduit->Disable();
  g_morphPreviewConduit.reset();
}

bool IsMorphDeformPreviewEnabled() { return g_morphPreviewConduit && g_morphPreviewConduit->IsEnabled(); }
