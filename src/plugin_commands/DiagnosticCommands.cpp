// Commands that show the running plug-in's state on the command line:
// TMN_BuildInfo, TMN_DumpKeys and TMN_PlaybackDisplayQuality. Their texts are
// not translated; they change nothing but the playback display quality.
#include <cwchar>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKindTable.h"
#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "simulation/SimulationRecords.h"
#include "simulation/SimulationParams.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"
#include "rh_get.h"
#include "rhinoSdk.h"
#include "win_api.h"

namespace {

// Three commands fetch the plug-in's animation manager afresh on each run and print to the host's
// command line. The first reports build, language and playback state; the second walks one picked
// object's tracks, samples some kinds at the manager's current time and lists the keys; the third
// stores a new playback display quality and refreshes the timeline. The helpers keep no state
// between calls. The static command objects near the end make the commands known to the host.
const wchar_t* OrEmpty(const ON_wString& text) { return text.IsEmpty() ? L"(empty)" : text.Array(); }

// Prints what needs no manager first, so a plug-in without one still reports its build, module and
// language data.
class CCommandTMNBuildInfo : public CRhinoCommand {
 public:
  ~CCommandTMNBuildInfo() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"2A1D6D65-1B6B-4F71-9B7D-8F90E8C0F4A6"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_BuildInfo"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    // Both macros are fixed when this source file is compiled, so a build that does not recompile
    // it keeps the old stamp. They are narrow strings, hence %hs in a wide format.
    RhinoApp().Print(L"[TMN] Build: %hs %hs\n", __DATE__, __TIME__);
    HMODULE module = nullptr;
    // Passing the address of a function in this library finds the library itself rather than the
    // host's executable. The reference count is left alone, so the handle must not be freed.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&OrEmpty), &module)) {
      // Zero-filled, so a failed name lookup leaves length 0 and no module line is printed.
      wchar_t name[1040] = {};
      GetModuleFileNameW(module, name, 1040);
      const size_t length = std::wcslen(name);
      if (length >= 1 && length <= 1039) RhinoApp().Print(L"[TMN] Module=%ls\n", name);
    }
    Localization& localization = Localization::Instance();
    localization.Initialize();
    // OrEmpty returns a pointer into its argument. If a getter returns a temporary string, that
    // string lives only until this statement ends, so the pointer must not be stored.
    RhinoApp().Print(L"[TMN] Lang(Config)=%ls  Lang(Current)=%ls\n", OrEmpty(PluginSettings::Instance().Language()),
                     OrEmpty(localization.CurrentLanguage()));
    RhinoApp().Print(L"[TMN] LangDir=%ls\n", OrEmpty(localization.LanguageDirectory()));
    const auto& languages = localization.Languages();
    RhinoApp().Print(L"[TMN] Languages=%d\n", static_cast<int>(languages.size()));
    // The count above is the full one, but the list stops at 20: with 25 languages it prints
    // Languages=25 and 20 rows.
    for (size_t i = 0; i < languages.size() && i < 20; ++i)
      RhinoApp().Print(L"[TMN]  - %ls | %ls\n", languages[i].code.Array(), languages[i].name.Array());
    RhinoApp().Print(L"[TMN] Tr(ui.advanced.caption)=%ls\n", Tr(L"ui.advanced.caption", L"Advanced Animation").Array());
    RhinoApp().Print(L"[TMN] Tr(ui.mainpanel.caption)=%ls\n", Tr(L"ui.mainpanel.caption", L"Tools").Array());
    const AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
    if (!manager) {
      RhinoApp().Print(L"[TMN] AnimationManager: (null)\n");
      // A missing manager is a valid finding here, so the command succeeds; the other two commands
      // fail in that case.
      return success;
    }
    // The Duration field is filled from the end time, a point on the timeline.
    RhinoApp().Print(L"[TMN] Playing=%d  Time=%.6f  Duration=%.6f\n", manager->IsPlaying() ? 1 : 0,
                     manager->GetCurrentTime(), manager->GetEndTime());
    RhinoApp().Print(L"[TMN] ProxyCache: Enabled=%d Active=%d\n", manager->IsProxyCacheEnabled() ? 1 : 0,
                     manager->IsProxyCacheActive() ? 1 : 0);
    if (!context.Document()) RhinoApp().Print(L"[TMN] ActiveDoc: (null)\n");
    return success;
  }
};

// The sample line values of a track at the manager's current time.
void PrintSample(const AnimationManager& manager, const AnimationTrack& track, const wchar_t* format) {
  const double t = manager.GetCurrentTime();
  // PrintPositionTrackLines picks its pivot by the same rule; change both together, or the printed
  // pivot will not be the one sampled with.
  const ON_3dPoint pivot = track.HasInitialPosition() ? track.InitialPosition() : track.GetEffectivePivot();
  const TrackContext context = manager.EvaluationContext(RhinoApp().ActiveDoc());
  ON_Xform xform;
  // Starts at zero so that the line has defined numbers even if the evaluation writes nothing;
  // ok=0 then marks the failure.
  ON_3dVector world(0, 0, 0);
  ON_Quaternion rotation;
  ON_3dVector scale;
  const bool ok = track.GetTransformAtTime(context, t, xform, pivot, &world, &rotation, &scale);
  // The transform's translation is already in world space; the keys' own
  // (frame) value comes from the key evaluation itself.
  ON_Xform translationXform, rotationXform, scaleXform;
  // These flags are required outputs but are not printed. If the evaluation leaves local
  // untouched, it shows as (0,0,0), and ok says nothing about it, since ok comes from the first
  // evaluation alone.
  bool hasTranslation = false, hasRotation = false, hasScale = false;
  ON_3dVector local(0, 0, 0);
  track.EvaluateKeyframeTRS(context, t, translationXform, rotationXform, scaleXform, hasTranslation, hasRotation,
                            hasScale, &local, nullptr, nullptr);
  // The format comes from the caller and must take a double, an int and six doubles in this order;
  // a mismatch is undefined behaviour.
  RhinoApp().Print(format, t, ok ? 1 : 0, local.x, local.y, local.z, world.x, world.y, world.z);
}

void PrintPositionTrackLines(const AnimationManager& manager, const AnimationTrack& track) {
  const ON_3dPoint pivot = track.HasInitialPosition() ? track.InitialPosition() : track.GetEffectivePivot();
  RhinoApp().Print(L"InitialPosition: %d  Pivot=(%.6f,%.6f,%.6f)\n", track.HasInitialPosition() ? 1 : 0, pivot.x,
                   pivot.y, pivot.z);
  PrintSample(manager, track, L"Sample@t=%.6f ok=%d localT=(%.6f,%.6f,%.6f) worldOffset=(%.6f,%.6f,%.6f)\n");
}

// Checks the document and the manager before prompting, so nobody picks an object in vain, then
// passes each track found to DumpTrack.
class CCommandTMNDumpKeys : public CRhinoCommand {
 public:
  ~CCommandTMNDumpKeys() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"D3A52F26-91C0-4AA0-9B0C-56C2E84F2A7E"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_DumpKeys"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    const AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
    if (!manager) {
      RhinoApp().Print(L"Animation manager not available.\n");
      return failure;
    }
    CRhinoGetObject go;
    go.SetCommandPrompt(L"Select object to dump animation keys");
    // Tracks are looked up by object id, so only whole objects can be picked, not their faces or
    // edges.
    go.EnableSubObjectSelect(false);
    go.EnablePreSelect(true, true);
    go.EnableDeselectAllBeforePostSelect(false);
    // Exactly one object is taken, which is why index 0 is enough below. A cancelled pick returns
    // the getter's own result.
    go.GetObjects(1, 1);
    if (go.CommandResult() != success) return go.CommandResult();
    const CRhinoObject* object = go.Object(0).Object();
    if (!object) return failure;
    const ON_UUID id = object->Id();
    if (ON_UuidIsNil(id)) {
      RhinoApp().Print(L"Selected object has no valid id.\n");
      return failure;
    }
    RhinoApp().Print(L"\n=== TMN_DumpKeys ===\n");
    RhinoApp().Print(L"Object id: %ls\n", ON_UuidToString(id).Array());
    // Prints -1 for an object that is in no group.
    RhinoApp().Print(L"TopGroupIndex: %d\n", object->Attributes().TopGroup());
    RhinoApp().Print(L"Name: %ls\n", ON_QuoteForOneLine(object->Attributes().m_name.str()).c_str());
    RhinoApp().Print(L"Type: %ls\n", object->ShortDescription(false));
    // Built on the first run and kept for later ones. The member pointer selects the column of the
    // track kind table that sets the order.
    static const std::vector<int> kDumpOrder = TrackKindsByRank(&TrackKindRow::dumpRank);
    bool any = false;
    for (const int kind : kDumpOrder) {
      const AnimationTrack* track = manager->GetTrack(id, kind);
      if (!track) continue;
      any = true;
      DumpTrack(*manager, *track, kind);
    }
    if (!any) RhinoApp().Print(L"No animation tracks found for the selected object.\n");
    return success;
  }

 private:
  // Prints the common state, then extra lines for three kinds, then the keys. The caller passes
  // the kind it looked the track up by.
  static void DumpTrack(const AnimationManager& manager, const AnimationTrack& track, int kind) {
    RhinoApp().Print(L"\n-- Track: %ls --\n", TrackTypeName(kind));
    RhinoApp().Print(L"Enabled: %d  TrackId: %ls\n", track.IsEnabled() ? 1 : 0,
                     ON_UuidToString(track.GetTrackId()).Array());
    // The two key lists are separate, so a track with Keyframes: 0 can still hold quaternion keys.
    RhinoApp().Print(L"Keyframes: %d  QuaternionKeys: %d\n", static_cast<int>(track.Keyframes().size()),
                     static_cast<int>(track.QuaternionKeys().size()));
    RhinoApp().Print(L"DrivesTopGroup: %d\n", track.DrivesTopGroup() ? 1 : 0);
    RhinoApp().Print(L"HasRotationClips: %d  ClipsEnabled: %d  ClipCount: %d\n", track.HasRotationClips() ? 1 : 0,
                     track.ClipsEnabled() ? 1 : 0, static_cast<int>(track.RotationClips().size()));
    if (kind == TrackType::GravitySim) {
      GravitySimParams params;
      double startTime = 0.0;
      // The result is only reported: with settingsFound=0 the lines below still print whatever
      // params and startTime hold.
      const bool found = ReadGravitySimParams(track, params, startTime);
      RhinoApp().Print(L"[GravitySim] settingsFound=%d startTime=%.3f\n", found ? 1 : 0, startTime);
      RhinoApp().Print(
          L"[GravitySim] gravity=%.3f(m/s^2) gravityScale=%.3f friction=%.3f restitution=%.3f duration=%.3fs groundZ=%.3f\n",
          params.gravity, params.gravityScale, params.friction, params.restitution, params.duration, params.groundZ);
      RhinoApp().Print(L"[GravitySim] halfExtents=(%.3f,%.3f,%.3f) substeps=%d\n", params.halfExtents[0],
                       params.halfExtents[1], params.halfExtents[2], params.substeps);
      PrintSample(manager, track,
                  L"[GravitySim] sample@t=%.3f ok=%d localT=(%.6f,%.6f,%.6f) worldOffset=(%.6f,%.6f,%.6f)\n");
      RhinoApp().Print(L"[GravitySim] note: gravityScale=0 means 'no gravity' (collision-only)\n");
    }
    if (kind == TrackType::BZ1Position) {
      PrintPositionTrackLines(manager, track);
      // Needed only as an output argument; the line reports whether the lookup succeeded and drops
      // the matrix.
      ON_Xform preview;
      RhinoApp().Print(L"BZ1PreviewMode=%d  PreviewCacheHit=%d\n", manager.GetBZ1PreviewMode(),
                       manager.GetBZ1PreviewTransform(track.GetObjectId(), preview) ? 1 : 0);
    }
    if (kind == TrackType::YD1Position) {
      PrintPositionTrackLines(manager, track);
      ON_Xform preview;
      RhinoApp().Print(L"YD1PreviewCacheHit=%d\n",
                       manager.GetYD1PreviewTransform(track.GetObjectId(), preview) ? 1 : 0);
    }
    RhinoApp().Print(L"HasInitialCurve: %d  HasCurveAnimation: %d\n", track.HasCurveSnapshot() ? 1 : 0,
                     track.HasCurveAnimation() ? 1 : 0);
    RhinoApp().Print(L"HasInitialGripSnapshot: %d  UsesControlPointAnimation: %d\n",
                     track.HasInitialGripSnapshot() ? 1 : 0, track.UsesControlPointAnimation() ? 1 : 0);
    for (const AnimationKeyframe& key : track.Keyframes()) {
      // Counts components of every kind, so comp can exceed CurveCV plus Grip: five components
      // with two of each give comp=5 CurveCV=2 Grip=2.
      const int components = key.HasComponentDeltas() ? static_cast<int>(key.ComponentDeltas().size()) : 0;
      int curveCvs = 0, grips = 0;
      double maxGrip = 0.0;
      if (key.HasComponentDeltas())
        for (const DeformationComponent& c : key.ComponentDeltas()) {
          if (c.kind == DeformationComponentKind::CurveCV) ++curveCvs;
          if (c.kind == DeformationComponentKind::Grip) {
            ++grips;
            // Keeps the longest grip offset: (3,4,0) gives 5, and a later (0,0,2) leaves it at 5.
            if (c.delta.Length() > maxGrip) maxGrip = c.delta.Length();
          }
        }
      // Grip offsets are stored apart from the component deltas counted above, so gripSnap and
      // Grip can differ for the same key.
      const int gripOffsets = key.HasGripOffsets() ? static_cast<int>(key.GripOffsets().size()) : 0;
      RhinoApp().Print(
          L"  t=%7.3f  type=%-9ls  interp=%-6ls  curveSnap=%d  gripSnap=%d(%d)  comp=%d (CurveCV=%d Grip=%d max=%.6f)\n",
          key.GetTime(), KeyframeTypeName(key.GetKeyType()), InterpolationTypeName(key.GetInterpolation()),
          key.HasCurveSnapshot() ? 1 : 0, key.HasGripOffsets() ? 1 : 0, gripOffsets, components, curveCvs, grips,
          maxGrip);
      const int type = key.GetKeyType();
      // Other key types get no value line; their content shows only in the snapshot and component
      // counts.
      if (type == KeyframeType::Position || type == KeyframeType::Rotation || type == KeyframeType::Scale)
        RhinoApp().Print(L"        value=(%.6f,%.6f,%.6f)\n", key.Value().x, key.Value().y, key.Value().z);
      // maxGrip rises only together with grips, so a key whose grips all have zero offset still
      // gets this line, with maxOffset=0.000000.
      if (grips > 0 || maxGrip > 0.0)
        RhinoApp().Print(L"        ControlPointGrip: count=%d maxOffset=%.6f\n", grips, maxGrip);
    }
    if (!track.QuaternionKeys().empty()) {
      RhinoApp().Print(L"\n  Quaternion keys:\n");
      // Lists time, position and scale; the rotation itself is not printed.
      for (const QuaternionKeyframe& key : track.QuaternionKeys())
        RhinoApp().Print(L"    t=%7.3f  pos=(%.4f,%.4f,%.4f)  scale=(%.4f,%.4f,%.4f)\n", key.time, key.position.x,
                         key.position.y, key.position.z, key.scale.x, key.scale.y, key.scale.z);
    }
  }
};

// Shows the current mode, takes one option and applies it. Leaving the prompt without a choice
// changes nothing.
class CCommandTMNPlaybackDisplayQuality : public CRhinoCommand {
 public:
  ~CCommandTMNPlaybackDisplayQuality() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"E9AFA655-B058-4336-A666-ABEDD1F2CB07"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_PlaybackDisplayQuality"; }
  result RunCommand(const CRhinoCommandContext&) override {
    AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
    if (!manager) {
      RhinoApp().Print(L"[TMN] ERROR: AnimationManager is null\n");
      return failure;
    }
    RhinoApp().Print(L"[TMN] PlaybackDisplayQuality: %ls\n",
                     PlaybackDisplayQualityName(manager->GetPlaybackDisplayQuality()));
    CRhinoGetOption go;
    go.SetCommandPrompt(L"Set playback display optimization mode");
    // Lets Enter end the prompt, which returns success below with the mode unchanged.
    go.AcceptNothing(true);
    // The getter assigns the option indexes, so they are kept and compared later instead of being
    // assumed.
    const int off = go.AddCommandOption(RHCMDOPTNAME(L"Off"));
    const int gentle = go.AddCommandOption(RHCMDOPTNAME(L"Gentle"));
    const int aggressive = go.AddCommandOption(RHCMDOPTNAME(L"Aggressive"));
    const CRhinoGet::result answer = go.GetOption();
    if (answer == CRhinoGet::nothing) return success;
    if (answer != CRhinoGet::option || !go.Option()) return cancel;
    const int index = go.Option()->m_option_index;
    // Maps the option to the manager's number: Gentle gives 1. An index that matches none gives -1
    // and cancels before the manager is touched.
    const int quality = index == off ? 0 : index == gentle ? 1 : index == aggressive ? 2 : -1;
    if (quality < 0) return cancel;
    manager->SetPlaybackDisplayQuality(quality);
    // Read back from the manager, so the line shows the mode in effect rather than the one
    // requested.
    RhinoApp().Print(L"[TMN] PlaybackDisplayQuality: %ls\n",
                     PlaybackDisplayQualityName(manager->GetPlaybackDisplayQuality()));
    TamsorinPlugIn().RefreshTimeline();
    return success;
  }
};

// Constructing a command object registers it with the host, so these must stay static objects that
// live as long as the library.
CCommandTMNBuildInfo theTMNBuildInfoCommand;
CCommandTMNDumpKeys theTMNDumpKeysCommand;
CCommandTMNPlaybackDisplayQuality theTMNPlaybackDisplayQualityCommand;

}  // namespace

namespace vorlane::plugin {
// Empty, but with external linkage: a call from another file makes the linker take this object
// file out of a static library, and the command objects above come with it.
void LinkDiagnosticCommandsForTesting() {}
}  // namespace vorlane::plugin
