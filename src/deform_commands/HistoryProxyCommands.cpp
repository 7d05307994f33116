// TMN_BakeHistoryPP samples history outputs over the time range into hidden
// mesh frames under "TMN_HistoryProxyPP"; TMN_ToggleHistoryProxyPlayback
// switches showing those frames in place of their sources.
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "animation/MorphBindings.h"
#include "animation/TrackKinds.h"
#include "common/MadeObjectMark.h"
#include "deform_commands/HistoryBakeShared.h"
#include "deform_commands/HistoryProxyBake.h"
#include "evaluation/PoseHelpers.h"
#include "common/UndoRecordingPause.h"
#include "rhinoSdk.h"
#include "common/TimelinePanelService.h"

namespace {

class CCommandTMNBakeHistoryPP : public CRhinoCommand {
 public:
  ~CCommandTMNBakeHistoryPP() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"A7EE1CF4-6D25-4D3E-9B2D-69C9C6A7501C"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_BakeHistoryPP"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandTMNBakeHistoryPP theTMNBakeHistoryPPCommand;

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

// An object the bake added with its mark for the id it chose: when the
// document gave it another id, the mark is written again for that one.
const CRhinoObject* MarkedAsAdded(CRhinoDoc& doc, const CRhinoObject* added, const ON_UUID& chosen) {
  if (!added || ON_UuidCompare(added->Id(), chosen) == 0) return added;
  const ON_UUID id = added->Id();
  ON_3dmObjectAttributes marked = added->Attributes();
  WriteMadeMark(marked, id);
  doc.ModifyObjectAttributes(CRhinoObjRef(id), marked, true);
  return doc.LookupObject(id);
}

// The anchor's Keyframe track and its clip (made when the track has none).
void GiveAnchorTrackAndClip(AnimationManager& manager, const ON_UUID& anchorId, double end, ON_UUID& clipId) {
  manager.RemoveTrack(anchorId, TrackType::Keyframe);
  AnimationTrack* track = manager.GetOrCreateTrack(anchorId, TrackType::Keyframe);
  if (!track) return;
  track->SetDuration(end);
  const ON_UUID trackId = track->GetTrackId();
  for (const AnimationClip& clip : manager.GetAllClips())
    if (ON_UuidCompare(clip.ownerTrackId, trackId) == 0) {
      clipId = clip.clipId;
      return;
    }
  if (manager.CreateClip(clipId, 0, trackId) && !ON_UuidIsNil(clipId)) manager.AddClipMember(clipId, anchorId);
}

// One picked source through the bake. Its lines are kept and printed
// together after the samples, so the report reads source by source although
// every source is sampled at each time in turn.
struct HistoryBakeSource {
  ON_UUID pickedId = ON_nil_uuid;
  ON_UUID sourceId = ON_nil_uuid;  // the output now (a history update may replace it)
  ON_UUID recordId = ON_nil_uuid;
  ON_wString description, base;
  int sublayer = -1;
  ON_UUID anchorId = ON_nil_uuid;
  ON_UUID clipId = ON_nil_uuid;
  int k = 0;  // frame objects added
  bool warned = false;
  bool baking = false;
  ON_wString lines;
};

void AddBakeLine(HistoryBakeSource& source, const ON_wString& line) { source.lines += line; }

// The sublayer, its ids and the anchor with its track and clip; false (with
// the line to print) when the pick cannot be baked.
bool PrepareHistorySource(CRhinoDoc& doc, AnimationManager& manager, HistoryProxyLayers& layers, int root, double end,
                          HistoryBakeSource& source) {
  const CRhinoObject* picked = doc.LookupObject(source.pickedId);
  if (!picked || picked->IsDeleted()) return false;
  const CRhinoHistoryRecord* record = picked->HistoryRecord();
  if (!record) return false;  // passed over before the bake began (HistorySourcesOf)
  source.description = picked->ShortDescription(false);
  source.recordId = record->HistoryRecordId();
  source.base = HistoryProxyBaseName(*picked);
  source.sourceId = source.pickedId;
  CRhinoLayerTable& table = doc.m_layer_table;
  source.sublayer = layers.EnsureSourceLayer(root, source.base, source.sourceId);
  if (source.sublayer < 0) {
    AddBakeLine(source,
                ON_wString::FormatToString(L"[TMN] Failed to create sublayer for %s\n", source.description.Array()));
    return false;
  }
  ON_Layer named = table[source.sublayer];
  named.SetUserString(kHistoryProxySourceIdKey, HistoryBakeIdText(source.sourceId).Array());
  named.SetUserString(kHistoryProxyRecordIdKey, HistoryBakeIdText(source.recordId).Array());
  layers.Modify(named, source.sublayer);

  // The anchor is the bake's own point: it takes the picked object's look,
  // none of its user strings (its mark, proxy link, base point or Curl stack
  // would tell it for the picked object, or for a copy of another), and
  // carries its own mark from the start.
  ON_3dmObjectAttributes anchorAttributes = picked->Attributes();
  anchorAttributes.DeleteAllUserStrings();
  anchorAttributes.m_uuid = ON_CreateUuid();
  WriteMadeMark(anchorAttributes, anchorAttributes.m_uuid);
  anchorAttributes.m_layer_index = source.sublayer;
  anchorAttributes.m_name = source.base + L"_HistoryProxyPP";
  const CRhinoObject* anchor = doc.AddPointObject(ON_3dPoint(0, 0, 0), &anchorAttributes);
  anchor = MarkedAsAdded(doc, anchor, anchorAttributes.m_uuid);
  if (anchor) {
    source.anchorId = anchor->Id();
    doc.HideObject(CRhinoObjRef(anchor), true);
    GiveAnchorTrackAndClip(manager, source.anchorId, end, source.clipId);
  }
  return true;
}

// One sample of one source, the scene being at time t.
void SampleHistorySource(CRhinoDoc& doc, AnimationManager& manager, HistoryProxyLayers& layers, double t,
                         HistoryBakeSource& source, HistoryBakeCounts& counts) {
  const CRhinoObject* output = doc.LookupObject(source.sourceId);
  if (!output || output->IsDeleted()) {
    const CRhinoObject* reference = doc.LookupObject(source.pickedId);
    output = reference ? FindHistoryOutputObject(doc, source.recordId, *reference) : nullptr;
    if (output && !output->IsDeleted()) source.sourceId = output->Id();
  }
  if (!output || output->IsDeleted()) {
    if (!source.warned)
      AddBakeLine(source,
                  ON_wString::FormatToString(
                      L"[TMN] Cannot find history output object for %s after history update (HistoryRecordId=%s).\n",
                      source.description.Array(), HistoryBakeIdText(source.recordId).Array()));
    source.warned = true;
    return;
  }
  ON_Mesh mesh;
  if (!BuildObjectRenderMesh(*output, mesh)) {
    AddBakeLine(source,
                ON_wString::FormatToString(L"[TMN] Skip %s at t=%.3f (no mesh)\n", output->ShortDescription(false), t));
    return;
  }
  ON_wString timeText;
  timeText.Format(L"%.6f", t);
  const int frameLayer =
      layers.EnsureChildLayer(source.sublayer, HistoryProxyFrameLayerName(source.k), timeText.Array(), true);
  if (frameLayer < 0) {
    AddBakeLine(source, ON_wString::FormatToString(L"[TMN] Skip %s at t=%.3f (failed to create frame layer)\n",
                                                   output->ShortDescription(false), t));
    return;
  }
  if (const CRhinoObject* earlier = TrustedHistoryFrameObject(doc, frameLayer))
    doc.DeleteObject(CRhinoObjRef(earlier), true, true);
  ON_3dmObjectAttributes frameAttributes = output->Attributes();
  // The frame's id is chosen here so that it carries its mark from the start:
  // a user's copy of it is then told from it (common/MadeObjectMark.h).
  frameAttributes.m_uuid = ON_CreateUuid();
  WriteMadeMark(frameAttributes, frameAttributes.m_uuid);
  frameAttributes.m_layer_index = frameLayer;
  frameAttributes.m_name.Format(L"%s_Frame_%03d", source.base.Array(), source.k);
  frameAttributes.SetUserString(kHistoryProxySourceIdKey, HistoryBakeIdText(source.sourceId).Array());
  frameAttributes.SetUserString(kHistoryProxySampleTimeKey, timeText.Array());
  const CRhinoObject* frame = MarkedAsAdded(doc, doc.AddMeshObject(mesh, &frameAttributes), frameAttributes.m_uuid);
  if (!frame) return;
  doc.HideObject(CRhinoObjRef(frame), true);
  ON_Layer withFrame = doc.m_layer_table[frameLayer];
  withFrame.SetUserString(kHistoryProxyFrameObjectIdKey, HistoryBakeIdText(frame->Id()).Array());
  layers.Modify(withFrame, frameLayer);
  ++source.k;
  ++counts.frames;
  if (source.k == 1) ++counts.sources;
  if (AnimationTrack* track =
          ON_UuidIsNil(source.anchorId) ? nullptr : manager.GetTrack(source.anchorId, TrackType::Keyframe)) {
    AnimationKeyframe key(t, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
    key.SetInterpolation(0);
    key.SetVertexOffsets(std::vector<ON_3dVector>());
    track->AddKeyframe(key);
  }
}

// After the samples: the sublayer names the latest output, or a source
// that gave no frame loses its anchor with its track and clip.
void FinishHistorySource(CRhinoDoc& doc, AnimationManager& manager, HistoryProxyLayers& layers,
                         HistoryBakeSource& source) {
  if (source.k > 0 || ON_UuidIsNil(source.anchorId)) {
    ON_Layer latest = doc.m_layer_table[source.sublayer];
    latest.SetUserString(kHistoryProxySourceIdKey, HistoryBakeIdText(source.sourceId).Array());
    layers.Modify(latest, source.sublayer);
  } else {
    if (!ON_UuidIsNil(source.clipId)) manager.DeleteClip(source.clipId);
    manager.RemoveTrack(source.anchorId, TrackType::Keyframe);
    if (const CRhinoObject* gone = doc.LookupObject(source.anchorId)) doc.DeleteObject(CRhinoObjRef(gone), true, true);
  }
  // Frames of an earlier, longer or denser bake would otherwise be shown at
  // times this bake no longer covers.
  if (source.k > 0) layers.RemoveFramesFrom(source.sublayer, source.k);
}

// The picks the bake can take (`PicksWithHistory`), each other one said.
std::vector<ON_UUID> HistorySourcesOf(CRhinoDoc& doc, const std::vector<ON_UUID>& picked) {
  return PicksWithHistory(doc, picked, [](const CRhinoObject& object) {
    RhinoApp().Print(
        L"[TMN] Skip %ls: object has no HistoryRecord. Select the history result object (e.g. Pipe), "
        L"not the input curve.\n",
        object.ShortDescription(false));
  });
}

// Every source is sampled at each time in turn: one seek and one history
// update per time, whatever the number of sources.
void BakeHistorySources(CRhinoDoc& doc, AnimationManager& manager, PlaybackSamplingScope& playback,
                        HistoryProxyLayers& layers, int root, const std::vector<double>& times, double end,
                        std::vector<HistoryBakeSource>& sources, HistoryBakeCounts& counts) {
  bool any = false;
  for (HistoryBakeSource& source : sources) {
    source.baking = PrepareHistorySource(doc, manager, layers, root, end, source);
    any = any || source.baking;
  }
  if (any) {
    for (const double t : times) {
      playback.Seek(t);
      {
        // Replays print their own lines; the bake's report is what counts.
        BakePrintCaptureScope quiet(true);
        // The seek moved the inputs without an undo record, and the sources
        // follow them without one: in the bake's record, the shapes of the
        // times sampled would be the versions its Redo steps through,
        // leaving each source at the last time sampled. (The frames it
        // makes are the bake's own, and are recorded.)
        const UndoRecordingPause paused(doc);
        RhinoHistoryManager(doc)->UpdateDescendants();
      }
      for (HistoryBakeSource& source : sources)
        if (source.baking) SampleHistorySource(doc, manager, layers, t, source, counts);
    }
  }
  for (HistoryBakeSource& source : sources) {
    if (source.baking) FinishHistorySource(doc, manager, layers, source);
    if (!source.lines.IsEmpty()) RhinoApp().PrintText(source.lines);
  }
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
  if (!(end >= 0.0)) end = 0.0;
  double fps = manager->GetFrameRate();
  if (!(fps > 0.0)) fps = 30.0;
  const std::vector<double> times = BuildBakeSampleTimes(fps, end);
  if (times.empty()) {
    RhinoApp().Print(L"[TMN] BakeHistoryPP: over %d samples; shorten the range or lower the frame rate.\n",
                     (int)kMaxBakeSampleCount);
    return failure;
  }

  picked = HistorySourcesOf(*doc, picked);
  if (picked.empty()) {
    RhinoApp().Print(
        L"[TMN] BakeHistoryPP: no mesh frames were baked. Verify you selected a history-driven output object and that it "
        L"can generate a render mesh.\n");
    return nothing;
  }

  AnimationUndoScope undo(doc, manager, L"TMN_BakeHistoryPP", ON_nil_uuid);
  const int root = EnsureHistoryProxyLayer(*doc);
  if (root < 0) {
    RhinoApp().Print(L"[TMN] Failed to create proxy layer.\n");
    return failure;
  }
  HistoryBakeCounts counts;
  {
    HistoryProxyPlaybackSuspendScope suspend(manager);
    HistoryUpdateEnableScope historyUpdate(doc);
    PlaybackSamplingScope playback(manager);
    HistoryProxyLayers layers(*doc);
    std::vector<HistoryBakeSource> sources(picked.size());
    for (size_t i = 0; i < picked.size(); ++i) sources[i].pickedId = picked[i];
    BakeHistorySources(*doc, *manager, playback, layers, root, times, end, sources, counts);
  }
  undo.Commit();
  doc->Redraw();
  TimelinePanel().RefreshTimeline();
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
  if (next && doc->m_layer_table.FindLayerFromName(kHistoryProxyRootName, true, -1) < 0) {
    RhinoApp().Print(L"[TMN] No HistoryProxyPP layer found. Run TMN_BakeHistoryPP first.\n");
    return nothing;
  }
  {
    // What the switch shows and hides is playback, not an edit to undo.
    CRhinoDoc* shown = RhinoApp().ActiveDoc() ? RhinoApp().ActiveDoc() : doc;
    UndoRecordingPause notAnEdit(*shown);
    manager->SetHistoryProxyPlayback(next);
  }
  RhinoApp().Print(L"[TMN] HistoryProxyPlayback: %ls\n", next ? L"ON" : L"OFF");
  TimelinePanel().RefreshTimeline();
  return success;
}

}  // namespace

CRhinoCommand& HistoryProxyBakeCommand() { return theTMNBakeHistoryPPCommand; }
