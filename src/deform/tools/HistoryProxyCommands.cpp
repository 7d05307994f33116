// TMN_BakeHistoryPP samples history outputs over the time range into hidden
// mesh frames under "TMN_HistoryProxyPP"; TMN_ToggleHistoryProxyPlayback
// switches showing those frames in place of their sources.
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "animation/MorphBindings.h"
#include "animation/ShellService.h"
#include "animation/TrackKinds.h"
#include "deform/tools/HistoryBakeShared.h"
#include "deform/tools/HistoryProxyBake.h"
#include "evaluation/UndoRecordingPause.h"
#include "rhinoSdk.h"

namespace {

// RunCommand settles the time range, opens the undo record and the playback scopes, and hands the
// picks one by one to BakeHistorySource, which gives each source its own sublayer, an anchor point
// with a keyframe track, and one frame per sample that yields a mesh.
class CCommandTMNBakeHistoryPP : public CRhinoCommand {
 public:
  ~CCommandTMNBakeHistoryPP() override = default;
  // Rhino identifies a command by this id, so it must stay unique and unchanged.
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"A7EE1CF4-6D25-4D3E-9B2D-69C9C6A7501C"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_BakeHistoryPP"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
// Constructing this one static object is what registers the command with Rhino; without it the
// class would never be offered.
CCommandTMNBakeHistoryPP theTMNBakeHistoryPPCommand;

// Turning playback on needs the root layer that a bake leaves behind; turning it off does not. The
// showing and hiding is left to the manager.
class CCommandTMNToggleHistoryProxyPlayback : public CRhinoCommand {
 public:
  ~CCommandTMNToggleHistoryProxyPlayback() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"A6446CD2-4FB4-4F78-BA80-D6C4324E673C"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_ToggleHistoryProxyPlayback"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandTMNToggleHistoryProxyPlayback theTMNToggleHistoryProxyPlaybackCommand;

struct HistoryBakeCounts {
  int frames = 0;   // frame objects added
  int sources = 0;  // sources with at least one frame object
};

ON_wString HistoryBakeIdText(const ON_UUID& id) { return ON_UuidToString(id); }

// The anchor's Keyframe track and its clip (made when the track has none).
void GiveAnchorTrackAndClip(AnimationManager& manager, const ON_UUID& anchorId, double end, ON_UUID& clipId) {
  manager.RemoveTrack(anchorId, TrackType::Keyframe);
  AnimationTrack* track = manager.GetOrCreateTrack(anchorId, TrackType::Keyframe);
  if (!track) return;
  track->SetDuration(end);
  const ON_UUID trackId = track->GetTrackId();
  // A clip the track already owns is taken before a new one is made. clipId stays nil when neither
  // works; otherwise BakeHistorySource uses it to delete the clip again if no frame results.
  for (const AnimationClip& clip : manager.GetAllClips())
    if (ON_UuidCompare(clip.ownerTrackId, trackId) == 0) {
      clipId = clip.clipId;
      return;
    }
  if (manager.CreateClip(clipId, 0, trackId) && !ON_UuidIsNil(clipId)) manager.AddClipMember(clipId, anchorId);
}

// Bakes one picked object; what it added is counted.
void BakeHistorySource(CRhinoDoc& doc, AnimationManager& manager, BakePlaybackScope& playback, HistoryProxyLayers& layers,
                       int root, const ON_UUID& pickedId, const std::vector<double>& times, double end,
                       HistoryBakeCounts& counts) {
  const CRhinoObject* picked = doc.LookupObject(pickedId);
  if (!picked || picked->IsDeleted()) return;
  const CRhinoHistoryRecord* record = picked->HistoryRecord();
  if (!record) {
    RhinoApp().Print(
        L"[TMN] Skip %s: object has no HistoryRecord. Select the history result object (e.g. Pipe), not the input curve.\n",
        picked->ShortDescription(false));
    return;
  }
  // What the pick looked like: the history update may replace the object.
  const ON_wString description = picked->ShortDescription(false);
  // The record belongs to an object that a replay may replace, so its id and the pick's name and
  // attributes are copied now, and the loop works without these pointers.
  const ON_UUID recordId = record->HistoryRecordId();
  const ON_wString base = HistoryProxyBaseName(*picked);
  const ON_3dmObjectAttributes pickedAttributes = picked->Attributes();
  // Follows the output: it starts as the pick and changes when a replay delivers the result under
  // another id.
  ON_UUID sourceId = pickedId;
  CRhinoLayerTable& table = doc.m_layer_table;

  const int sub = layers.EnsureSourceLayer(root, base, sourceId);
  if (sub < 0) {
    RhinoApp().Print(L"[TMN] Failed to create sublayer for %s\n", description.Array());
    return;
  }
  ON_Layer named = table[sub];
  named.SetUserString(kHistoryProxySourceIdKey, HistoryBakeIdText(sourceId).Array());
  named.SetUserString(kHistoryProxyRecordIdKey, HistoryBakeIdText(recordId).Array());
  layers.Modify(named, sub);

  ON_3dmObjectAttributes anchorAttributes = pickedAttributes;
  // A nil id makes Rhino assign a new one; the copied id would clash with the picked object.
  anchorAttributes.m_uuid = ON_nil_uuid;
  anchorAttributes.m_layer_index = sub;
  anchorAttributes.m_name = base + L"_HistoryProxyPP";
  // The anchor is a hidden point that carries the keyframe track. If it can't be added, the frames
  // are still baked, but without keys.
  const CRhinoObject* anchor = doc.AddPointObject(ON_3dPoint(0, 0, 0), &anchorAttributes);
  const ON_UUID anchorId = anchor ? anchor->Id() : ON_nil_uuid;
  if (anchor) doc.HideObject(CRhinoObjRef(anchor), true);
  ON_UUID clipId = ON_nil_uuid;
  if (!ON_UuidIsNil(anchorId)) GiveAnchorTrackAndClip(manager, anchorId, end, clipId);

  // Counts stored frames, not samples, so frame numbers have no gaps: samples at 0, 0.5 and 1.0
  // with no mesh at 0.5 give frame 0 at time 0 and frame 1 at time 1.0.
  int k = 0;
  bool warned = false;
  for (const double t : times) {
    // The seek must come before the replay, so that history runs on the inputs as they are at time
    // t. The output is looked up after it, because the replay can replace the object.
    playback.Seek(t);
    {
      // Replays print their own lines; the bake's report is what counts.
      BakePrintCaptureScope quiet(true);
      RhinoHistoryManager(doc)->UpdateDescendants();
    }
    const CRhinoObject* output = doc.LookupObject(sourceId);
    if (!output || output->IsDeleted()) {
      // The known id no longer leads to a live object, so the output is searched by its history
      // record, with the pick as reference. The id found is kept for the next samples and for the
      // layer's source key.
      const CRhinoObject* reference = doc.LookupObject(pickedId);
      output = reference ? FindHistoryOutputObject(doc, recordId, *reference) : nullptr;
      if (output && !output->IsDeleted()) sourceId = output->Id();
    }
    if (!output || output->IsDeleted()) {
      // Reported once per source, yet later samples are still tried, since the output may come
      // back.
      if (!warned)
        RhinoApp().Print(L"[TMN] Cannot find history output object for %s after history update (HistoryRecordId=%s).\n",
                         description.Array(), HistoryBakeIdText(recordId).Array());
      warned = true;
      continue;
    }
    ON_Mesh mesh;
    if (!BuildObjectRenderMesh(*output, mesh)) {
      RhinoApp().Print(L"[TMN] Skip %s at t=%.3f (no mesh)\n", output->ShortDescription(false), t);
      continue;
    }
    ON_wString timeText;
    timeText.Format(L"%.6f", t);
    const int frameLayer = layers.EnsureChildLayer(sub, HistoryProxyFrameLayerName(k), timeText.Array(), true);
    if (frameLayer < 0) {
      RhinoApp().Print(L"[TMN] Skip %s at t=%.3f (failed to create frame layer)\n", output->ShortDescription(false), t);
      continue;
    }
    // On a layer reused from an earlier bake the old frame goes first, so the layer doesn't end up
    // with two. The last argument lets the delete reach hidden objects, which baked frames are.
    if (const CRhinoObject* earlier = TrustedHistoryFrameObject(doc, frameLayer))
      doc.DeleteObject(CRhinoObjRef(earlier), true, true);
    // Taken from the output at this sample, not from the pick, so attributes that change over time
    // are kept per frame.
    ON_3dmObjectAttributes frameAttributes = output->Attributes();
    frameAttributes.m_uuid = ON_nil_uuid;
    frameAttributes.m_layer_index = frameLayer;
    frameAttributes.m_name.Format(L"%s_Frame_%03d", base.Array(), k);
    frameAttributes.SetUserString(kHistoryProxySourceIdKey, HistoryBakeIdText(sourceId).Array());
    frameAttributes.SetUserString(kHistoryProxySampleTimeKey, timeText.Array());
    const CRhinoObject* frame = doc.AddMeshObject(mesh, &frameAttributes);
    if (!frame) continue;
    doc.HideObject(CRhinoObjRef(frame), true);
    // The layer records its frame's id, which exists only after the mesh has been added.
    ON_Layer withFrame = table[frameLayer];
    withFrame.SetUserString(kHistoryProxyFrameObjectIdKey, HistoryBakeIdText(frame->Id()).Array());
    layers.Modify(withFrame, frameLayer);
    // A failed add never gets here, so k stays and the next sample uses the same frame layer.
    ++k;
    ++counts.frames;
    if (k == 1) ++counts.sources;
    if (AnimationTrack* track = ON_UuidIsNil(anchorId) ? nullptr : manager.GetTrack(anchorId, TrackType::Keyframe)) {
      // The key marks the frame's time on the anchor's track and holds no vertex offsets; the
      // shape is in the frame mesh.
      AnimationKeyframe key(t, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
      key.SetInterpolation(0);
      key.SetVertexOffsets(std::vector<ON_3dVector>());
      track->AddKeyframe(key);
    }
  }

  if (k > 0 || ON_UuidIsNil(anchorId)) {
    ON_Layer latest = table[sub];
    latest.SetUserString(kHistoryProxySourceIdKey, HistoryBakeIdText(sourceId).Array());
    layers.Modify(latest, sub);
  } else {
    // No frame was stored, so the clip, track and anchor made above are taken back, the anchor
    // object last.
    if (!ON_UuidIsNil(clipId)) manager.DeleteClip(clipId);
    manager.RemoveTrack(anchorId, TrackType::Keyframe);
    if (const CRhinoObject* gone = doc.LookupObject(anchorId)) doc.DeleteObject(CRhinoObjRef(gone), true, true);
  }
  // Frames of an earlier, longer or denser bake would otherwise be shown at
  // times this bake no longer covers.
  if (k > 0) layers.RemoveFramesFrom(sub, k);
}

CRhinoCommand::result CCommandTMNBakeHistoryPP::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"[TMN] AnimationManager unavailable.\n");
    return failure;
  }
  CRhinoGetObject go;
  go.SetCommandPrompt(L"Select history-driven objects to bake to playback proxy");
  go.SetGeometryFilter(ON::any_object);
  go.EnableGroupSelect(true);
  go.EnableSubObjectSelect(false);
  go.GetObjects(1, 0);
  if (go.CommandResult() != success) return go.CommandResult();
  // Ids, not objects: a history update may replace a picked object.
  std::vector<ON_UUID> picked;
  for (int i = 0; i < go.ObjectCount(); ++i)
    if (const CRhinoObject* object = go.Object(i).Object()) picked.push_back(object->Id());
  if (picked.empty()) {
    RhinoApp().Print(L"[TMN] No objects selected.\n");
    return nothing;
  }

  double end = manager->GetEndTime();
  // The negated test also catches NaN, which becomes 0; the frame rate below is guarded the same
  // way and falls back to 30.
  if (!(end >= 0.0)) end = 0.0;
  double fps = manager->GetFrameRate();
  if (!(fps > 0.0)) fps = 30.0;
  const std::vector<double> times = BuildBakeSampleTimes(fps, end);
  // Tested before the undo scope and the first layer, so a refused range leaves the document
  // unchanged.
  if (times.empty()) {
    RhinoApp().Print(L"[TMN] BakeHistoryPP: over %d samples; shorten the range or lower the frame rate.\n",
                     (int)kMaxBakeSampleCount);
    return failure;
  }

  AnimationUndoScope undo(doc, manager, L"TMN_BakeHistoryPP", ON_nil_uuid);
  const int root = EnsureHistoryProxyLayer(*doc);
  if (root < 0) {
    RhinoApp().Print(L"[TMN] Failed to create proxy layer.\n");
    return failure;
  }
  HistoryBakeCounts counts;
  {
    // These scopes end in reverse order, before Commit: the playback scope closes while history
    // updates are still enabled and proxy playback is still suspended.
    HistoryProxyPlaybackSuspendScope suspend(manager);
    HistoryUpdateEnableScope historyUpdate(doc);
    BakePlaybackScope playback(manager);
    HistoryProxyLayers layers(*doc);
    for (const ON_UUID& id : picked) BakeHistorySource(*doc, *manager, playback, layers, root, id, times, end, counts);
  }
  undo.Commit();
  doc->Redraw();
  Shell().RefreshTimeline();
  RhinoApp().Print(L"[TMN] BakeHistoryPP: baked %d source(s), %d frame object(s) to layer TMN_HistoryProxyPP.\n",
                   counts.sources, counts.frames);
  if (counts.frames == 0)
    RhinoApp().Print(
        L"[TMN] BakeHistoryPP: no mesh frames were baked. Verify you selected a history-driven output object and that it "
        L"can generate a render mesh.\n");
  return success;
}

CRhinoCommand::result CCommandTMNToggleHistoryProxyPlayback::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document() ? context.Document() : RhinoApp().ActiveDoc();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"[TMN] ERROR: AnimationManager is null\n");
    return failure;
  }
  const bool next = !manager->IsHistoryProxyPlaybackEnabled();
  // Only switching on needs the layer; switching off works even after it has been deleted.
  if (next && doc->m_layer_table.FindLayerFromName(kHistoryProxyRootName, true, -1) < 0) {
    RhinoApp().Print(L"[TMN] No HistoryProxyPP layer found. Run TMN_BakeHistoryPP first.\n");
    return nothing;
  }
  {
    // What the switch shows and hides is playback, not an edit to undo.
    CRhinoDoc* shown = RhinoApp().ActiveDoc() ? RhinoApp().ActiveDoc() : doc;
    // Recording is paused on the active document if there is one, else on the command's own, and
    // resumes at the end of this block.
    UndoRecordingPause notAnEdit(*shown);
    manager->SetHistoryProxyPlayback(next);
  }
  RhinoApp().Print(L"[TMN] HistoryProxyPlayback: %ls\n", next ? L"ON" : L"OFF");
  Shell().RefreshTimeline();
  return success;
}

}  // namespace

// Gives other code the instance that the unnamed namespace would otherwise hide.
CRhinoCommand& HistoryProxyBakeCommand() { return theTMNBakeHistoryPPCommand; }
