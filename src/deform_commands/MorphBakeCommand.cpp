// TMN_MorphBake bakes the captives of morph controls into animated copies:
// each bound target is sampled over the range as the mesh its control
// deforms it into, copied onto "TMN_MorphBake" as the first sampled mesh,
// and the copy gets a Keyframe track with that mesh as its snapshot and one
// key of per-vertex offsets per sample. The captives keep their bindings;
// one Undo takes back the copies and their tracks (the tracks are kept
// whole by the undo step, not copied).
//
// Offsets are taken from each sample as it arrives and only the first mesh
// is kept, so a bake holds little more than the offsets it stores.
#include <algorithm>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AddedTracksUndo.h"
#include "animation/MorphBindings.h"
#include "deform_commands/BakeCommands.h"
#include "deform_commands/BakeCopies.h"
#include "deform_commands/HistoryBakeShared.h"
#include "evaluation/PoseHelpers.h"
#include "rhinoSdk.h"
#include "common/TimelinePanelService.h"

namespace {

constexpr unsigned int kMorphBakeControlFilter = ON::morph_control_object | ON::cage_object;

// One target that was copied: the first sampled mesh, then the offsets of
// every later sample from it, each with the time it was sampled at.
struct MorphBakeTarget {
  ON_UUID sourceId = ON_nil_uuid;
  ON_UUID copyId = ON_nil_uuid;
  ON_Mesh firstMesh;
  double firstTime = 0.0;
  int meshCount = 0;  // samples that gave a mesh
  bool topologyMismatch = false;
  bool overBudget = false;
  std::vector<double> offsetTimes;
  std::vector<std::vector<ON_3dVector>> offsets;

  void DropOffsets() {
    offsetTimes = {};
    offsets = {};
  }
};

std::vector<ON_UUID> SelectedMorphControls(CRhinoDoc& doc) {
  std::vector<ON_UUID> controls;
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::normal_or_locked_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  for (const CRhinoObject* object = it.First(); object; object = it.Next())
    if (object->IsSelected() && CRhinoMorphControl::Cast(object)) controls.push_back(object->Id());
  return controls;
}

const CRhinoObject* LiveBakeObject(const CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

// The captive as its control deforms it at the current time; its own render
// mesh when no preview can be had. Compacted; false when there is none.
bool SampleCaptiveMesh(CRhinoDoc& doc, AnimationManager& manager, const CRhinoObject& captive, ON_Mesh& out) {
  if (const ON_Mesh* preview = manager.GetLiveDeformPreviewMesh(doc, captive.Id())) {
    out = *preview;
    out.Compact();
    return out.VertexCount() > 0;
  }
  return BuildObjectRenderMesh(captive, out);
}

// Takes one sampled mesh into the target. Later meshes become offsets from
// the first; a different vertex count spoils the track, and offsets beyond
// the bake's budget are not stored.
void TakeMorphBakeSample(MorphBakeTarget& target, const ON_Mesh& mesh, double time, std::int64_t& storedOffsets) {
  ++target.meshCount;
  if (target.meshCount == 1) {
    target.firstMesh = mesh;
    target.firstTime = time;
    if (mesh.VertexCount() < 1) target.topologyMismatch = true;
    return;
  }
  if (target.topologyMismatch || target.overBudget) return;
  const int n = target.firstMesh.VertexCount();
  if (mesh.VertexCount() != n) {
    target.topologyMismatch = true;
    target.DropOffsets();
    return;
  }
  if (storedOffsets + n > kBakeOffsetLimit) {
    target.overBudget = true;
    target.DropOffsets();
    return;
  }
  std::vector<ON_3dVector> offsets(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) offsets[i] = mesh.m_V[i] - target.firstMesh.m_V[i];
  storedOffsets += n;
  target.offsetTimes.push_back(time);
  target.offsets.push_back(std::move(offsets));
}

AnimationKeyframe MorphOffsetKey(double time, std::vector<ON_3dVector>&& offsets) {
  AnimationKeyframe key(time, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
  key.SetInterpolation(InterpolationType::Linear);
  key.SetVertexOffsets(std::move(offsets));
  return key;
}

// The copy's Keyframe track: the first mesh as snapshot, a zero key at 0 and
// at the first mesh's time, then a key per later sample (the keys snap to
// the frame grid; a later key on the same frame replaces the earlier one).
bool WriteMorphTrack(AnimationManager& manager, MorphBakeTarget& target, double end) {
  manager.RemoveTrack(target.copyId, TrackType::Keyframe);
  AnimationTrack* track = manager.GetOrCreateTrack(target.copyId, TrackType::Keyframe);
  if (!track) return false;
  const size_t n = static_cast<size_t>(target.firstMesh.VertexCount());
  track->SetMeshSnapshot(target.firstMesh);
  track->SetDuration(end);
  track->AddKeyframe(MorphOffsetKey(0.0, std::vector<ON_3dVector>(n, ON_3dVector(0, 0, 0))));
  track->AddKeyframe(MorphOffsetKey(target.firstTime, std::vector<ON_3dVector>(n, ON_3dVector(0, 0, 0))));
  for (size_t k = 0; k < target.offsets.size(); ++k)
    track->AddKeyframe(MorphOffsetKey(target.offsetTimes[k], std::move(target.offsets[k])));
  target.DropOffsets();
  manager.InvalidateTrackCaches(track->GetTrackId(), 0.0, end);
  return true;
}

const wchar_t* UntrackedReason(const MorphBakeTarget& target) {
  if (target.meshCount == 0) return L"no mesh sampled";
  if (target.overBudget) return L"too many vertex offsets";
  return L"topology mismatch";
}

class CCommandTMNMorphBake : public CRhinoCommand {
 public:
  ~CCommandTMNMorphBake() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"E09A9F59-9D61-4B55-9A04-BD4870C1ECF5"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_MorphBake"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandTMNMorphBake theTMNMorphBakeCommand;

CRhinoCommand::result CCommandTMNMorphBake::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) {
    RhinoApp().Print(L"[TMN] No active document.\n");
    return failure;
  }
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"[TMN] AnimationManager unavailable.\n");
    return failure;
  }

  std::vector<ON_UUID> controls = SelectedMorphControls(*doc);
  if (controls.empty()) {
    CRhinoGetObject go;
    go.SetCommandPrompt(L"Select morph controls to bake");
    go.SetGeometryFilter(kMorphBakeControlFilter);
    go.EnableSubObjectSelect(false);
    go.GetObjects(1, 0);
    if (go.CommandResult() != success) return go.CommandResult();
    for (int i = 0; i < go.ObjectCount(); ++i)
      if (const CRhinoObject* object = go.Object(i).Object(); CRhinoMorphControl::Cast(object))
        controls.push_back(object->Id());
  }
  if (controls.empty()) {
    RhinoApp().Print(L"[TMN] Select morph controls to bake.\n");
    return failure;
  }

  double end = manager->GetEndTime();
  if (!(end >= 0.0)) end = 0.0;
  double fps = manager->GetFrameRate();
  if (!(fps > 0.0)) fps = 30.0;
  const std::int64_t sampleCount = static_cast<std::int64_t>(CountBakeSampleTimes(fps, end));
  if (sampleCount < 2) {
    RhinoApp().Print(L"[TMN] Not enough sample times.\n");
    return failure;
  }
  // The size of the whole bake is settled before anything changes.
  std::int64_t targetCount = 0;
  {
    std::int64_t vertexCount = 0;
    for (const ON_UUID& control : controls)
      for (const ON_UUID& captive : manager->GetMorphCaptives(control))
        if (const CRhinoObject* object = LiveBakeObject(*doc, captive)) {
          ++targetCount;
          ON_Mesh rest;
          if (BuildObjectRenderMesh(*object, rest)) vertexCount += rest.VertexCount();
        }
    const ON_wString refusal = BakeBudgetRefusal(sampleCount, targetCount, vertexCount);
    if (!refusal.IsEmpty()) {
      RhinoApp().Print(L"%ls", refusal.Array());
      return failure;
    }
    // A control whose captives are all gone bakes nothing: refused before
    // its layer is made, so the document is left as it was.
    if (targetCount == 0) {
      RhinoApp().Print(L"[TMN] No morph targets baked.\n");
      return failure;
    }
  }
  const std::vector<double> times = BuildBakeSampleTimes(fps, end);

  const int layer = EnsureMorphBakeLayer(*doc);
  if (layer < 0) {
    RhinoApp().Print(L"[TMN] Failed to create morph bake layer.\n");
    return failure;
  }

  // Reserved: a target that moves when the list grows may be copied, offsets and all.
  std::vector<MorphBakeTarget> kept;
  kept.reserve(static_cast<size_t>(targetCount));
  std::vector<AddedTrack> addedTracks;  // taken back by Undo with the copies
  std::vector<const MorphBakeTarget*> untracked;
  int tracked = 0;
  {
    PlaybackSamplingScope playback(manager);
    manager->RebuildMorphBindings(*doc);
    LiveDeformPreviewBakeScope preview(manager, doc);
    RhinoApp().Print(L"[TMN] MorphBake: controls=%d duration=%.3f fps=%.2f\n", static_cast<int>(controls.size()), end,
                     fps);

    std::int64_t storedOffsets = 0;
    ON_Mesh sampled;
    for (const ON_UUID& control : controls) {
      const std::vector<ON_UUID> captives = manager->GetMorphCaptives(control);
      RhinoApp().Print(L"[TMN]   Control has %d bound target(s)\n", static_cast<int>(captives.size()));
      for (const ON_UUID& captiveId : captives) {
        const CRhinoObject* captive = LiveBakeObject(*doc, captiveId);
        if (!captive) continue;
        const CRhinoObject* copy = DuplicateForBake(*doc, *captive, layer, kMorphBakeSourceIdKey, L"MorphBake");
        if (!copy) {
          RhinoApp().Print(L"[TMN] Failed to duplicate target for baking.\n");
          continue;
        }
        MorphBakeTarget target;
        target.sourceId = captiveId;
        target.copyId = copy->Id();
        for (double t : times) {
          playback.Seek(t);
          const CRhinoObject* live = LiveBakeObject(*doc, captiveId);
          if (live && SampleCaptiveMesh(*doc, *manager, *live, sampled))
            TakeMorphBakeSample(target, sampled, t, storedOffsets);
        }
        // Offsets play only on a mesh: the copy becomes the first sampled mesh.
        if (target.meshCount > 0) ReplaceObjectMesh(*doc, target.copyId, target.firstMesh);
        kept.push_back(std::move(target));
      }
    }
    if (kept.empty()) {
      RhinoApp().Print(L"[TMN] No morph targets baked.\n");
      return failure;
    }

    for (MorphBakeTarget& target : kept) {
      const CRhinoObject* copy = LiveBakeObject(*doc, target.copyId);
      if (!copy) continue;
      const bool consistent = target.meshCount > 0 && !target.topologyMismatch && !target.overBudget;
      if (target.meshCount > 0 && target.topologyMismatch)
        RhinoApp().Print(L"[TMN] MorphBake: topology mismatch for baked object, track not created.\n");
      if (consistent && WriteMorphTrack(*manager, target, end)) {
        ++tracked;
        addedTracks.push_back({target.copyId, TrackType::Keyframe});
      } else {
        untracked.push_back(&target);
      }
      ON_3dmObjectAttributes attributes = copy->Attributes();
      ON_wString count;
      count.Format(L"%d", target.meshCount);
      attributes.SetUserString(kMorphBakeSampleCountKey, count.Array());
      attributes.SetUserString(kMorphBakeSourceIdKey, ON_UuidToString(target.sourceId).Array());
      doc->ModifyObjectAttributes(CRhinoObjRef(target.copyId), attributes, true);
    }
    doc->Redraw();
    TimelinePanel().RefreshTimeline();
  }
  RecordAddedTracksUndo(*doc, L"TMN_MorphBake", std::move(addedTracks));

  RhinoApp().Print(L"[TMN] MorphBake: baked %d target(s) to layer TMN_MorphBake.\n", tracked);
  for (const MorphBakeTarget* target : untracked) {
    const CRhinoObject* copy = LiveBakeObject(*doc, target->copyId);
    RhinoApp().Print(L"[TMN] MorphBake: %ls kept without a track (%ls).\n",
                     copy ? copy->Attributes().m_name.Array() : ON_UuidToString(target->copyId).Array(),
                     UntrackedReason(*target));
  }
  return tracked > 0 ? success : failure;
}

}  // namespace

CRhinoCommand& MorphBakeCommand() { return theTMNMorphBakeCommand; }
