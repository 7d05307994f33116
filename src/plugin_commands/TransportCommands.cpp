// Commands that drive the transport and bind audio to a clip from the command
// line, for scripts and for a host without the timeline: TMN_Transport and
// TMN_AudioClip. Their texts are not translated.
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/ClipAudio.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"
#include "rh_get.h"
#include "rhinoSdk.h"

namespace {

AnimationManager* ManagerOrSay() {
  AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
  if (!manager) RhinoApp().Print(L"[TMN] AnimationManager unavailable.\n");
  return manager;
}

// TMN_Transport Play|Pause|Resume|Stop|Seek <time>|ActiveTrack <object>|
// LiveDeformOn|LiveDeformOff. The
// active track (whose audio clips play) is the one the timeline would make
// active: ActiveTrack takes the picked object's best track.
class CCommandTMNTransport : public CRhinoCommand {
 public:
  ~CCommandTMNTransport() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"6C0E5C1B-5F0A-4C8E-9A3B-3D2E71B0A4C2"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_Transport"; }
  result RunCommand(const CRhinoCommandContext&) override {
    AnimationManager* manager = ManagerOrSay();
    if (!manager) return failure;
    CRhinoGetOption go;
    go.SetCommandPrompt(L"Transport");
    const int play = go.AddCommandOption(RHCMDOPTNAME(L"Play"));
    const int pause = go.AddCommandOption(RHCMDOPTNAME(L"Pause"));
    const int resume = go.AddCommandOption(RHCMDOPTNAME(L"Resume"));
    const int stop = go.AddCommandOption(RHCMDOPTNAME(L"Stop"));
    const int seek = go.AddCommandOption(RHCMDOPTNAME(L"Seek"));
    const int active = go.AddCommandOption(RHCMDOPTNAME(L"ActiveTrack"));
    const int liveOn = go.AddCommandOption(RHCMDOPTNAME(L"LiveDeformOn"));
    const int liveOff = go.AddCommandOption(RHCMDOPTNAME(L"LiveDeformOff"));
    if (go.GetOption() != CRhinoGet::option || !go.Option()) return cancel;
    const int index = go.Option()->m_option_index;
    const wchar_t* verb = nullptr;
    if (index == play) {
      manager->Play();
      verb = L"playing";
    } else if (index == pause) {
      if (!manager->Pause()) {
        RhinoApp().Print(L"[TMN] Transport: not playing.\n");
        return nothing;
      }
      verb = L"paused";
    } else if (index == resume) {
      manager->Resume();
      verb = L"playing";
    } else if (index == stop) {
      manager->Stop();
      verb = L"stopped";
    } else if (index == seek) {
      CRhinoGetNumber gn;
      gn.SetCommandPrompt(L"Time in seconds");
      if (gn.GetNumber() != CRhinoGet::number) return cancel;
      if (!std::isfinite(gn.Number())) return failure;
      manager->Seek(gn.Number());
      verb = manager->IsPlaying() ? L"playing" : L"paused";
    } else if (index == active) {
      CRhinoGetObject pick;
      pick.SetCommandPrompt(L"Select the object whose track becomes active");
      pick.EnablePreSelect(true);
      pick.GetObjects(1, 1);
      if (pick.CommandResult() != success) return pick.CommandResult();
      const CRhinoObject* object = pick.Object(0).Object();
      const AnimationTrack* track = object ? manager->Registry().Primary(object->Id()) : nullptr;
      if (!track) {
        RhinoApp().Print(L"[TMN] Transport: the object has no track.\n");
        return failure;
      }
      manager->SetActiveTrackId(track->GetTrackId());
      verb = L"active track set";
    } else if (index == liveOn || index == liveOff) {
      // Bound morph captives drawn deformed by their cage instead of edited.
      manager->SetLiveDeformPreviewEnabled(index == liveOn);
      verb = index == liveOn ? L"live deform preview on" : L"live deform preview off";
    } else {
      return cancel;
    }
    RhinoApp().Print(L"[TMN] Transport: %ls at %.4f\n", verb, manager->GetCurrentTime());
    return success;
  }
};

// A track is listed in the timeline through a clip that is not audio; a
// track made after the default clips were made has none until one is made.
bool EnsureTrackRow(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& objectId) {
  for (const AnimationClip& clip : manager.GetAllClips())
    if (clip.ownerTrackId == trackId && clip.kind != AnimationClip::AudioSegment) return true;
  ON_UUID rowId = ON_nil_uuid;
  if (!manager.CreateClip(rowId, AnimationClip::KeyframeSegment, trackId)) return false;
  manager.AddClipMember(rowId, objectId);
  return true;
}

// TMN_AudioClip: picks one object, then the file, the clip's timeline start
// and length, its source in, and Embed or Link. Makes an audio clip on the
// object's primary track (a new keyframe track for an object without one),
// binds the file (Embed copies its bytes into the document) and makes that
// track the active one whose audio plays. Times out
// of range, a file Embed cannot store and a path Link cannot play are refused
// before anything is made.
class CCommandTMNAudioClip : public CRhinoCommand {
 public:
  ~CCommandTMNAudioClip() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"B4D7E2A9-1F63-4C0B-8E55-9A2C6F1D7E38"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_AudioClip"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    AnimationManager* manager = ManagerOrSay();
    CRhinoDoc* doc = context.Document();
    if (!manager || !doc) return failure;
    CRhinoGetObject go;
    go.SetCommandPrompt(L"Select the object whose track gets the audio clip");
    go.EnablePreSelect(true);
    go.GetObjects(1, 1);
    if (go.CommandResult() != success) return go.CommandResult();
    const CRhinoObject* object = go.Object(0).Object();
    if (!object) return failure;
    const ON_UUID objectId = object->Id();

    CRhinoGetString gs;
    gs.SetCommandPrompt(L"Audio file");
    if (gs.GetString() != CRhinoGet::string) return cancel;
    const ON_wString path = gs.String();
    double values[3] = {0.0, 0.0, 0.0};
    const wchar_t* prompts[3] = {L"Timeline start (s)", L"Length (s)", L"Source in (s)"};
    for (int i = 0; i < 3; ++i) {
      CRhinoGetNumber gn;
      gn.SetCommandPrompt(prompts[i]);
      gn.SetLowerLimit(0.0, i == 1);
      if (gn.GetNumber() != CRhinoGet::number) return cancel;
      values[i] = gn.Number();
    }
    CRhinoGetOption mode;
    mode.SetCommandPrompt(L"Store the file's bytes in the document?");
    const int embed = mode.AddCommandOption(RHCMDOPTNAME(L"Embed"));
    mode.AddCommandOption(RHCMDOPTNAME(L"Link"));
    if (mode.GetOption() != CRhinoGet::option || !mode.Option()) return cancel;
    const bool import = mode.Option()->m_option_index == embed;

    // Everything is checked, and the bytes stored, before anything is made:
    // a refused clip leaves neither a clip nor a track behind.
    if (!CheckAudioClipTimes(values[0], values[1], values[2])) return failure;
    ON_UUID dataId = ON_nil_uuid;
    if (import ? !manager->ImportAudioData(path.Array(), &dataId) : !CheckLinkedAudioPath(path.Array())) return failure;
    // The clip goes on the track the timeline shows for the object (the one
    // its row and TMN_Transport ActiveTrack make active), so playing with
    // that row active sounds it. An object without a track gets a keyframe
    // track, with a row of its own.
    AnimationTrack* track = manager->Registry().Primary(objectId);
    if (!track) track = manager->GetOrCreateTrack(objectId, TrackType::Keyframe);
    if (!track) return failure;
    const ON_UUID trackId = track->GetTrackId();
    if (!EnsureTrackRow(*manager, trackId, objectId)) {
      RhinoApp().Print(L"[TMN] Audio clip: no clip could be made.\n");
      return failure;
    }
    ON_UUID clipId = ON_nil_uuid;
    if (!manager->CreateClip(clipId, AnimationClip::AudioSegment, trackId)) {
      RhinoApp().Print(L"[TMN] Audio clip: no clip could be made.\n");
      return failure;
    }
    if (AnimationClip* clip = manager->FindClip(clipId)) {
      clip->timelineStart = values[0];
      clip->length = values[1];
      clip->sourceIn = values[2];
      clip->sourceOut = values[2] + values[1];
    }
    manager->SetAudioClipSource(clipId, path.Array(), false);
    if (AnimationClip* clip = manager->FindClip(clipId)) clip->audioDataId = dataId;
    manager->SetActiveTrackId(trackId);
    RhinoApp().Print(L"[TMN] Audio clip %ls: \"%ls\" %ls.\n", ON_UuidToString(clipId).Array(), path.Array(),
                     import ? L"embedded" : L"linked");
    doc->SetModifiedFlag(true);
    TamsorinPlugIn().RefreshTimeline();
    return success;
  }
};

CCommandTMNTransport theTMNTransportCommand;
CCommandTMNAudioClip theTMNAudioClipCommand;

}  // namespace
