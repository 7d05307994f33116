/*
 * Shows animated objects at their previewed places and puts letter labels on the objects of clip
 * tracks, without changing the document's objects. Three display conduits do this, each enabling
 * itself when its file-scope instance is constructed, and each asking the AnimationManager for the
 * current state on every call. The two position previews draw the object themselves with a moved
 * transform, then clear m_bDrawObject so that the pipeline does not draw it again in its old
 * place. The YD1 conduit steps aside for an object with an active BZ1 track, so the two offsets
 * are not combined. The label conduit only adds dots once the objects are drawn.
 */
#include "keyframe_ui/MotionPreviewConduits.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <map>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/PositionOffset.h"
#include "common/PluginSettings.h"
#include "xyz/BasePointInterop.h"
#include "common/ProxyLink.h"

namespace vorlane::commands::ui {

namespace {

bool IsLive(const CRhinoObject* object) { return object && !object->IsDeleted(); }

// Keeps the order of first insertion, which matters because the callers take the first id that
// yields a result.
void AddUniqueId(std::vector<ON_UUID>& ids, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return;
  for (const ON_UUID& present : ids)
    if (ON_UuidCompare(present, id) == 0) return;
  ids.push_back(id);
}

const ON_Color kPreviewColour(0, 122, 204);
// Objects of this many faces or more are drawn from the cached mesh (or as
// a box) while playing or seeking.
constexpr int kHeavyFaceCount = 200000;

// Prefers the stored frame's point to the centre of the bounding box. The result is unset when
// neither is valid, so callers test it before use.
ON_3dPoint FramePointOrCentre(const CRhinoObject& object) {
  XYZFrame frame;
  if (BasePointInterop::GetFrame(&object, frame) && frame.hasPoint && frame.point.IsValid()) return frame.point;
  const ON_BoundingBox box = object.BoundingBox();
  return box.IsValid() ? box.Center() : ON_3dPoint::UnsetPoint;
}

// Transforms each corner by itself, so a rotation gives a tilted box and not a larger axis-aligned
// one. False means nothing was drawn, and the caller can fall back to another way of drawing.
bool DrawTransformedBoundingBox(CRhinoDisplayPipeline& dp, const CRhinoObject* object, const ON_Xform& xform,
                                const ON_Color& colour) {
  if (!object) return false;
  const ON_BoundingBox box = object->BoundingBox();
  if (!box.IsValid()) return false;
  ON_3dPoint corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = xform * box.Corner(i);
  dp.DrawBox(corners, colour, 1);
  return true;
}

}  // namespace

// The object's own id comes first, so a match on it wins over one on the linked id. A nil link, or
// one back to the object itself, adds nothing.
void PreviewCandidates(const CRhinoObject& object, std::vector<ON_UUID>& ids) {
  ids.clear();
  ids.reserve(8);
  AddUniqueId(ids, object.Id());
  AddUniqueId(ids, ReadProxyLink(object.Attributes(), object.Id()));
}

// Active means that the track exists, is enabled and is not empty; whether it moves the object at
// the current time is not checked.
bool HasActivePositionTrack(const AnimationManager& manager, const ON_UUID& id, int kind) {
  if (ON_UuidIsNil(id)) return false;
  const AnimationTrack* track = manager.GetTrack(id, kind);
  return track && track->IsEnabled() && !track->IsEmpty();
}

ON_wString LabelFromIndex(int index) {
  if (index < 0) return ON_wString(L"?");
  std::wstring letters;
  // Letters count without a zero digit: 0 is A, 25 is Z, 26 is AA. For index 27, n is 28, giving B
  // and leaving 1, which gives A in front: AB. The wider type keeps index + 1 from overflowing at
  // the largest int.
  long long n = (long long)index + 1;
  while (n > 0) {
    const long long c = (n - 1) % 26;
    letters.insert(letters.begin(), wchar_t(L'A' + c));
    n = (n - 1) / 26;
  }
  return ON_wString(letters.c_str());
}

bool ParseCommaTriple(const wchar_t* text, ON_3dPoint& point) {
  point = ON_3dPoint::UnsetPoint;
  if (!text || !*text) return false;
  double x = 0, y = 0, z = 0;
  // Blanks before a number are accepted, blanks before a comma are not, and text after the third
  // number is ignored. On a failed parse the point stays unset.
  if (std::swscanf(text, L"%lf,%lf,%lf", &x, &y, &z) != 3) return false;
  point = ON_3dPoint(x, y, z);
  return point.IsValid();
}

namespace {

// ---- exploded-view preview ----

struct BZ1PreviewBoxCache {
  // The five fields before boxes are the key under which the boxes hold. The boxes are stored
  // without the preview offset, under the id of the object that was measured, be it the source or
  // its proxy.
  unsigned int documentSerial = 0;
  int mode = 0;
  bool cacheOn = false;
  bool proxyActive = false;
  std::uint64_t generation = 0;
  std::map<ON_UUID, ON_BoundingBox, ON_UuidByteLess> boxes;
};

class CTMNBZ1PreviewConduit : public CRhinoDisplayConduit {
 public:
  CTMNBZ1PreviewConduit() : CRhinoDisplayConduit(SC_CALCBOUNDINGBOX | SC_DRAWOBJECT) { Enable(); }
  ~CTMNBZ1PreviewConduit() override = default;

  bool ExecConduit(CRhinoDisplayPipeline& dp, UINT channel, bool& terminate) override {
    AnimationManager* manager = GetTrackAnimationManager();
    if (!manager) return true;
    if (channel == SC_CALCBOUNDINGBOX) GrowBoundingBox(dp, *manager);
    if (channel == SC_DRAWOBJECT) DrawDisplaced(dp, *manager);
    return true;
  }

 private:
  // Adds the displaced objects to the pipeline's bounding box. The pipeline sets its clipping
  // planes from that box, so objects moved outside it could otherwise be cut off.
  void GrowBoundingBox(CRhinoDisplayPipeline& dp, AnimationManager& manager) {
    const int mode = manager.GetBZ1PreviewMode();
    if (mode == 0) {
      m_cache.boxes.clear();
      return;
    }
    CRhinoDoc* doc = dp.GetRhinoDoc();
    if (!doc || !dp.m_pChannelAttrs) return;
    // Boxes are reused only during playback or seeking; at other times each pass measures the
    // objects afresh, so edits to them show at once.
    const bool cacheOn = manager.IsPlaying() || manager.IsSeeking();
    const bool proxyActive = manager.IsProxyCacheActive();
    const std::uint64_t generation = manager.GetBZ1PreviewGeneration();
    const unsigned int serial = doc->RuntimeSerialNumber();
    // Any change in the key drops all boxes. A serial number of 0 identifies no document and
    // therefore never counts as a match.
    if (!cacheOn || serial == 0 || serial != m_cache.documentSerial || mode != m_cache.mode ||
        cacheOn != m_cache.cacheOn || proxyActive != m_cache.proxyActive || generation != m_cache.generation) {
      m_cache.documentSerial = serial;
      m_cache.mode = mode;
      m_cache.cacheOn = cacheOn;
      m_cache.proxyActive = proxyActive;
      m_cache.generation = generation;
      m_cache.boxes.clear();
    }
    std::vector<std::pair<ON_UUID, ON_3dVector>> deltas;
    manager.ComputeBZ1PreviewDeltas(deltas);
    if (deltas.empty()) return;
    const bool debug = DiagOn(Diag::BZ1Preview);
    // These counters feed only the debug line. A source counted as missing or hidden can still add
    // to used when its proxy stands in.
    int used = 0, fallback = 0, skippedObject = 0, skippedHidden = 0, skippedNoBox = 0;
    ON_BoundingBox united;
    for (const auto& [id, offset] : deltas) {
      if (ON_UuidIsNil(id) || !offset.IsValid()) continue;
      const CRhinoObject* object = doc->LookupObject(id);
      bool drawable = IsLive(object) && !object->IsHidden();
      if (!IsLive(object))
        ++skippedObject;
      else if (object->IsHidden())
        ++skippedHidden;
      // A missing or hidden source is replaced by its visible proxy while proxies are active; the
      // offset remains the one computed for the source.
      if (!drawable && proxyActive) {
        const ON_UUID proxyId = manager.GetProxyForSource(id);
        const CRhinoObject* proxy = ON_UuidIsNil(proxyId) ? nullptr : doc->LookupObject(proxyId);
        if (IsLive(proxy) && !proxy->IsHidden()) {
          object = proxy;
          drawable = true;
        }
      }
      if (!drawable) {
        ++skippedNoBox;
        continue;
      }
      ON_BoundingBox box;
      if (cacheOn) {
        const auto cached = m_cache.boxes.find(object->Id());
        if (cached != m_cache.boxes.end() && cached->second.IsValid()) box = cached->second;
      }
      if (!box.IsValid()) {
        box = object->BoundingBox();
        if (box.IsValid() && cacheOn) m_cache.boxes[object->Id()] = box;
      }
      // With no valid box the track's initial position serves as a box of zero size, so that at
      // least this point, once offset, lies inside the united box.
      if (!box.IsValid()) {
        const AnimationTrack* track = manager.GetTrack(id, TrackType::BZ1Position);
        if (!track || !track->HasInitialPosition()) {
          ++skippedNoBox;
          continue;
        }
        box = ON_BoundingBox(track->InitialPosition(), track->InitialPosition());
        ++fallback;
      }
      // The box is a local copy, so the cached one stays free of the offset and can be used for
      // the next time step.
      box.m_min = box.m_min + offset;
      box.m_max = box.m_max + offset;
      united.Union(box);
      ++used;
    }
    // At most one line every 500 ms.
    if (debug && GetTickCount() - m_lastDebugLine > 500) {
      // The unsigned difference survives the wrap of GetTickCount: from 0xFFFFFF00 to 0x100 it is
      // 512, which passes the 500 ms test.
      m_lastDebugLine = GetTickCount();
      RhinoApp().Print(
          L"[BZ1PreviewBBox] t=%.3f mode=%d play=%d scrub=%d proxy=%d cache=%d deltas=%d used=%d fallback=%d skipped_obj=%d "
          L"skipped_hidden=%d skipped_nobbox=%d union=%.2f\n",
          manager.GetCurrentTime(), mode, manager.IsPlaying() ? 1 : 0, manager.IsSeeking() ? 1 : 0, proxyActive ? 1 : 0,
          cacheOn ? 1 : 0, static_cast<int>(deltas.size()), used, fallback, skippedObject, skippedHidden, skippedNoBox,
          united.IsValid() ? united.Diagonal().Length() : 0.0);
    }
    if (!united.IsValid()) return;
    // An invalid box is replaced and not united, so its contents cannot affect the result.
    if (dp.m_pChannelAttrs->m_BoundingBox.IsValid())
      dp.m_pChannelAttrs->m_BoundingBox.Union(united);
    else
      dp.m_pChannelAttrs->m_BoundingBox = united;
  }

  // Takes the transform from the manager if it has one for a candidate id, else works out the
  // offset from the track. Every early return leaves m_bDrawObject alone, so the object is then
  // drawn in its normal place.
  void DrawDisplaced(CRhinoDisplayPipeline& dp, AnimationManager& manager) {
    const int mode = manager.GetBZ1PreviewMode();
    // A new mode, including a switch to 0, allows the "active" message to be printed once more.
    if (mode != m_lastMode) {
      m_activeLogged = false;
      m_lastMode = mode;
    }
    if (mode == 0 || !dp.m_pChannelAttrs) return;
    const CRhinoObject* object = dp.m_pChannelAttrs->m_pObject;
    if (!IsLive(object)) return;
    std::vector<ON_UUID> candidates;
    PreviewCandidates(*object, candidates);
    ON_Xform xform;
    bool found = false;
    for (const ON_UUID& id : candidates)
      if (manager.GetBZ1PreviewTransform(id, xform)) {
        found = true;
        break;
      }
    if (!found) {
      const ON_UUID* key = nullptr;
      for (const ON_UUID& id : candidates)
        if (HasActivePositionTrack(manager, id, TrackType::BZ1Position)) {
          key = &id;
          break;
        }
      if (!key) return;
      const AnimationTrack* track = manager.GetTrack(*key, TrackType::BZ1Position);
      if (!track) return;
      ON_3dPoint pivot = ON_3dPoint::UnsetPoint;
      // The pivot is the track's initial position, else the centre of the keyed object's box, else
      // the track's effective pivot.
      if (track->HasInitialPosition()) {
        pivot = track->InitialPosition();
      } else {
        CRhinoDoc* doc = dp.GetRhinoDoc();
        const CRhinoObject* keyObject = doc ? doc->LookupObject(*key) : nullptr;
        // The key may be the linked id, so the box comes from that object where it can be found,
        // and from the drawn object otherwise.
        const ON_BoundingBox box = (keyObject ? keyObject : object)->BoundingBox();
        pivot = box.IsValid() ? box.Center() : track->GetEffectivePivot();
      }
      ON_3dVector offset;
      if (!EvaluateBZ1WorldOffset(manager.EvaluationContext(dp.GetRhinoDoc()), *track, manager.GetCurrentTime(), pivot,
                                  offset))
        return;
      xform = ON_Xform::TranslationTransformation(offset);
      if (!xform.IsValid()) return;
    }
    if (!m_activeLogged) {
      m_activeLogged = true;
      RhinoApp().Print(L"[TMN] BZ1PreviewConduit active (mode=%d)\n", mode);
    }
    const ON_Xform model = dp.ModelTransform();
    // The model transform applies first and the preview offset second, so the offset acts in world
    // directions even for an object inside a transformed block.
    const ON_Xform drawXform = model.IsValid() ? xform * model : xform;
    bool drawn = false;
    // Mode 2 draws a box. Other modes draw the object itself, except that during playback or
    // seeking a mesh of 200000 faces or more is tried as the manager's preview mesh in wireframe,
    // then as a box. Geometry that is not a mesh counts as 0 faces and is drawn in full.
    if (mode != 2) {
      if (manager.IsPlaying() || manager.IsSeeking()) {
        const auto* mesh = dynamic_cast<const ON_Mesh*>(object->Geometry());
        const int faces = mesh ? mesh->FaceCount() : 0;
        if (faces >= kHeavyFaceCount) {
          if (const ON_Mesh* display = manager.GetBZ1PreviewMesh(object)) {
            // Transform changes the mesh in place, so it works on a copy and leaves the manager's
            // mesh as it was.
            ON_Mesh moved(*display);
            if (moved.Transform(drawXform)) drawn = dp.DrawWireframeMesh(moved, ON_Color(0, 0, 0));
          }
          if (!drawn) drawn = DrawTransformedBoundingBox(dp, object, drawXform, kPreviewColour);
        }
      }
      if (!drawn) dp.DrawObject(object, drawXform, ON_Color::UnsetColor);
    } else if (!DrawTransformedBoundingBox(dp, object, drawXform, kPreviewColour)) {
      // Without a valid box the whole object is drawn, since the line below suppresses normal
      // drawing and it would otherwise vanish.
      dp.DrawObject(object, drawXform, ON_Color::UnsetColor);
    }
    dp.m_pChannelAttrs->m_bDrawObject = false;
  }

  BZ1PreviewBoxCache m_cache;
  DWORD m_lastDebugLine = 0;
  int m_lastMode = 0;
  bool m_activeLogged = false;
};

// ---- move preview ----

class CTMNYD1PreviewConduit : public CRhinoDisplayConduit {
 public:
  CTMNYD1PreviewConduit() : CRhinoDisplayConduit(SC_DRAWOBJECT) { Enable(); }
  ~CTMNYD1PreviewConduit() override = default;

  bool ExecConduit(CRhinoDisplayPipeline& dp, UINT channel, bool& terminate) override {
    if (channel != SC_DRAWOBJECT) return true;
    AnimationManager* manager = GetTrackAnimationManager();
    if (!manager || !dp.m_pChannelAttrs) return true;
    CRhinoDoc* doc = dp.GetRhinoDoc();
    const CRhinoObject* object = dp.m_pChannelAttrs->m_pObject;
    // An object whose drawing is already switched off, for instance by the BZ1 conduit, must not
    // be drawn a second time.
    if (!IsLive(object) || !dp.m_pChannelAttrs->m_bDrawObject) return true;
    std::vector<ON_UUID> candidates;
    PreviewCandidates(*object, candidates);
    // The exploded-view preview has precedence.
    for (const ON_UUID& id : candidates)
      if (HasActivePositionTrack(*manager, id, TrackType::BZ1Position)) return true;
    ON_Xform xform = ON_Xform::IdentityTransformation;
    bool found = false;
    for (const ON_UUID& id : candidates)
      if (manager->GetYD1PreviewTransform(id, xform)) {
        found = true;
        break;
      }
    if (!found) {
      const ON_UUID* key = nullptr;
      for (const ON_UUID& id : candidates)
        if (HasActivePositionTrack(*manager, id, TrackType::YD1Position)) {
          key = &id;
          break;
        }
      if (!key) return true;
      const AnimationTrack* track = manager->GetTrack(*key, TrackType::YD1Position);
      if (!track) return true;
      const ON_3dPoint base = track->HasInitialPosition() ? track->InitialPosition() : track->GetEffectivePivot();
      ON_Xform transform;
      ON_3dVector translation(0, 0, 0);
      const TrackContext context = manager->EvaluationContext(RhinoApp().ActiveDoc());
      track->GetTransformAtTime(context, manager->GetCurrentTime(), transform, base, &translation);
      // The track gives the translation along its own axes; this turns it into world directions
      // before it is added to base.
      ON_3dVector world = LocalToWorldOffset(track->GetOrthonormalFrame(), translation);
      const ON_3dVector column(transform.m_xform[0][3], transform.m_xform[1][3], transform.m_xform[2][3]);
      // Falls back to the transform's translation column when the separate translation is
      // practically zero. The negated comparison also sends a NaN length this way.
      if (column.IsValid() && !(world.Length() > 2.3283064365386963e-10)) world = column;
      const ON_3dPoint targetPoint = base + world;
      const CRhinoObject* keyObject = doc ? doc->LookupObject(*key) : nullptr;
      ON_3dPoint anchor = IsLive(keyObject) ? FramePointOrCentre(*keyObject) : ON_3dPoint::UnsetPoint;
      if (!anchor.IsValid()) anchor = FramePointOrCentre(*object);
      ON_3dVector move = world;
      // The move runs from where the object stands now to the target, so a displacement already in
      // the document is not added twice. With base at x = 0, an offset of 10 and the anchor at x =
      // 4, the move is 6. Without a valid anchor the plain offset is used.
      if (anchor.IsValid() && targetPoint.IsValid()) move = targetPoint - anchor;
      xform = ON_Xform::TranslationTransformation(move);
      if (!xform.IsValid()) return true;
    }
    if (!m_activeLogged) {
      m_activeLogged = true;
      RhinoApp().Print(L"[TMN] YD1PreviewConduit active\n");
    }
    const ON_Xform model = dp.ModelTransform();
    dp.DrawObject(object, model.IsValid() ? xform * model : xform, ON_Color::UnsetColor);
    dp.m_pChannelAttrs->m_bDrawObject = false;
    return true;
  }

 private:
  bool m_activeLogged = false;
};

// ---- GD1 follower labels ----

ON_3dPoint GetGD1LabelAnchor(const CRhinoObject& object) {
  XYZFrame frame;
  if (BasePointInterop::GetFrame(&object, frame) && frame.hasPoint && frame.point.IsValid()) return frame.point;
  const ON_BoundingBox box = object.BoundingBox();
  if (box.IsValid()) return box.Center();
  ON_wString text;
  ON_3dPoint point;
  if (object.Attributes().GetUserString(L"Tamsorin.GD1.ReferencePivot", text) && ParseCommaTriple(text.Array(), point))
    return point;
  return ON_3dPoint::Origin;
}

ON_3dPoint OffsetByScreenPixels(const CRhinoDisplayPipeline& dp, const ON_3dPoint& point, double dx, double dy) {
  double scale = 0.0;
  // Scale is in pixels per world unit, so at a scale of 4 an offset of 19.2 pixels becomes 4.8
  // units. A missing, tiny or NaN scale returns the point unmoved, which avoids dividing by it.
  if (!point.IsValid() || !dp.VP().GetWorldToScreenScale(point, &scale) || !(scale > 1e-6)) return point;
  ON_3dVector x = dp.VP().CameraX(), y = dp.VP().CameraY();
  if (!x.Unitize()) x = ON_3dVector(1, 0, 0);
  if (!y.Unitize()) y = ON_3dVector(0, 1, 0);
  return point + (dx / scale) * x + (dy / scale) * y;
}

class CTMNGD1LabelConduit : public CRhinoDisplayConduit {
 public:
  CTMNGD1LabelConduit() : CRhinoDisplayConduit(SC_POSTDRAWOBJECTS) { Enable(); }
  ~CTMNGD1LabelConduit() override = default;

  bool ExecConduit(CRhinoDisplayPipeline& dp, UINT channel, bool& terminate) override {
    if (channel != SC_POSTDRAWOBJECTS || !PluginSettings::Instance().IsGd1LabelHintEnabled()) return true;
    const AnimationManager* manager = GetTrackAnimationManager();
    CRhinoDoc* doc = dp.GetRhinoDoc();
    if (!manager || !doc) return true;
    for (const AnimationManager::TrackListEntry& entry : manager->GetTrackList()) {
      if (entry.kind != TrackType::GD1Clip || !entry.track || !entry.track->IsEnabled()) continue;
      const AnimationTrack& track = *entry.track;
      if (ON_UuidIsNil(track.GetTrackId())) continue;
      std::vector<ON_UUID> ids;
      ids.reserve(track.GD1ExtraObjectCount() + 1);
      // The target object, or the track's own object when no target is set, goes in first and so
      // gets the letter A.
      const ON_UUID leader = ON_UuidIsNil(track.GetTargetObjectId()) ? track.GetObjectId() : track.GetTargetObjectId();
      if (!ON_UuidIsNil(leader)) ids.push_back(leader);
      // Nil ids are dropped before letters are given out, so they leave no gap in the lettering.
      for (const GD1ExtraObject& extra : track.GD1ExtraObjects())
        if (!ON_UuidIsNil(extra.objectId)) ids.push_back(extra.objectId);
      for (size_t i = 0; i < ids.size(); ++i) {
        const CRhinoObject* object = doc->LookupObject(ids[i]);
        // Skipped objects keep their letter: with the second of three hidden, the labels read A
        // and C.
        if (!IsLive(object) || object->IsHidden()) continue;
        const ON_3dPoint at = OffsetByScreenPixels(dp, GetGD1LabelAnchor(*object), 19.2, 19.2);
        dp.DrawDot(at, LabelFromIndex((int)i).Array(), ON_Color(50, 200, 50), ON_Color(255, 255, 255));
      }
    }
    return true;
  }
};

// Constructing these objects is what enables the conduits; no other call here switches them on.
CTMNBZ1PreviewConduit theBZ1PreviewConduit;
CTMNYD1PreviewConduit theYD1PreviewConduit;
CTMNGD1LabelConduit theGD1LabelConduit;

}  // namespace
}  // namespace vorlane::commands::ui

namespace vorlane::commands::ui {
// Does nothing when run. A call to it gives the linker a reference to this translation unit, so
// that the conduit objects above are linked in from a static library and constructed.
void LinkMotionPreviewConduitsForTesting() {}
}  // namespace vorlane::commands::ui
