// The page's audio: import, mute, export and removal of the edited track's
// audio clip, its placement on the curve's time axis, the audio-driven curve
// and the whole-file waveform computed on a worker.
#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "audio/AudioDecode.h"
#include "common/Localization.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "speedcurve/AudioDrivenCurve.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "widgets/ThemePalette.h"
#include "common/TimelinePanelService.h"

namespace {

// Floor for clip lengths, so that a zero, negative or non-finite request still leaves a clip with
// some extent on the time axis.
constexpr double kMinAudioLengthSeconds = 1e-6;

// Mute button images, light then dark: normal, hover and checked.
constexpr UINT kMutedImages[3][2] = {{380, 388}, {379, 387}, {379, 387}};
constexpr UINT kUnmutedImages[3][2] = {{382, 390}, {381, 389}, {381, 389}};

const wchar_t* const kMediaFileFilterKey = L"ui.audio_to_curve.file_filter";
// Pairs of description and pattern separated by bars and closed by two bars, as CFileDialog
// expects. A translated text under the key must keep that form.
const wchar_t* const kMediaFileFilter =
    L"Media Files (*.wav;*.mp3;*.m4a;*.mp4;*.aac;*.wma)|*.wav;*.mp3;*.m4a;*.mp4;*.aac;*.wma|All Files (*.*)|*.*||";

// Swaps NaN and infinities for a usable number before they reach a clip's stored times.
double FiniteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

// ---- binding ----

AnimationClip* CSpeedCurveInspectorDialog::BoundAudioClip() {
  AnimationManager* manager = Manager();
  if (!manager || !HasBoundAudio()) return nullptr;
  // The clip is looked up by id on each call, so the page keeps no pointer into the manager's
  // clips between edits. Callers must test for null.
  AnimationClip* clip = manager->FindClip(m_audioClipId);
  // An id that leads to a clip of another kind counts as no audio.
  return clip && clip->GetKind() == AnimationClip::AudioSegment ? clip : nullptr;
}

// Binds the page to the first audio clip owned by the edited track, then refreshes what depends on
// it: the audio buttons, the cached duration and the editor's waveforms. Without a manager, a
// bound page or a matching clip, the page ends up with no audio.
void CSpeedCurveInspectorDialog::ReloadAudio(const ON_UUID& editingTrackId) {
  // Cleared before the search, so a track without audio does not keep the clip of the track edited
  // before it.
  m_audioClipId = ON_nil_uuid;
  AnimationManager* manager = Manager();
  if (m_bound && manager && ON_UuidIsNotNil(editingTrackId)) {
    manager->SetActiveTrackId(editingTrackId);
    for (const AnimationClip& c : manager->GetAllClips())
      if (c.GetKind() == AnimationClip::AudioSegment && c.ownerTrackId == editingTrackId) {
        m_audioClipId = c.clipId;
        break;
      }
  }
  const bool hasAudio = HasBoundAudio();
  if (!hasAudio) m_waveform.Clear();
  // Which of the audio buttons show depends on the strip row's width as well:
  // the layout at the end of the reload decides; here only whether they work.
  if (CWnd* mute = Control(kScMuteAudio)) {
    if (manager) UpdateMuteButton();
    mute->EnableWindow(m_bound && hasAudio);
  }
  if (CWnd* exportAudio = Control(kScExportAudio)) exportAudio->EnableWindow(m_bound && hasAudio);
  // The button states above are set even when the editor has no window yet; everything below talks
  // to the editor.
  if (!m_editor.m_hWnd || !::IsWindow(m_editor.m_hWnd)) return;
  m_editor.SetAudioMode(hasAudio);
  // Duration and path are a pair: RebuildCurveFromAudio reuses the duration only while the path
  // still matches, so both are reset together.
  m_audioDuration = 0.0;
  m_audioDurationPath.clear();
  ON_wString path;
  if (hasAudio && manager) {
    path = manager->GetAudioClipFilePath(m_audioClipId);
    double seconds = 0.0;
    // A file whose duration cannot be read, or reads as non-finite, leaves the duration at 0.
    if (!path.IsEmpty() && GetMediaDuration(path.Array(), seconds, nullptr) && std::isfinite(seconds))
      m_audioDuration = std::max(0.0, seconds);
    m_audioDurationPath = path.Array();
  }
  // The page's window is passed along because the worker's result comes back to it as a message,
  // handled in OnWaveformPeaksReady.
  if (hasAudio && manager && !path.IsEmpty()) m_waveform.StartIfNeeded(m_hWnd, path.Array());
  double start = 0.0, length = 0.0, in = 0.0, out = 0.0;
  // The outputs are the clip's own values, so the editor's segment mirrors the stored placement.
  if (hasAudio && GetAudioPlacement(start, length, in, out)) {
    m_editor.SetAudioSegment(start, length, in, out);
    m_editor.SetAudioSourceDuration(m_audioDuration);
    // Shows the peaks held at this moment; those still being computed are set later by
    // OnWaveformPeaksReady.
    m_editor.SetSourceWaveform(m_waveform.Peaks());
  } else {
    m_editor.SetAudioSourceDuration(0.0);
    m_editor.SetSourceWaveform({});
  }
  // The segment waveform belongs to one curve build, so it is dropped here and set again by the
  // next RebuildCurveFromAudio that yields one.
  m_editor.SetSegmentWaveform({});
}

// ---- placement ----

bool CSpeedCurveInspectorDialog::GetAudioPlacement(double& start, double& length, double& in, double& out) {
  // Zeroed first, so a caller that ignores a false result reads zeros and not leftovers.
  start = length = in = out = 0.0;
  const AnimationClip* clip = BoundAudioClip();
  if (!clip) return false;
  start = clip->timelineStart;
  length = clip->length;
  in = clip->sourceIn;
  out = clip->sourceOut;
  return true;
}

// Moves or resizes the clip on the time axis. The source start stays put and the source end
// follows the length, so the played stretch is as long as the clip: with sourceIn 2 and a new
// length of 3, sourceOut becomes 5.
bool CSpeedCurveInspectorDialog::SetAudioPlacement(double start, double length) {
  AnimationClip* clip = BoundAudioClip();
  if (!clip) return false;
  // A non-finite length becomes 0 first and is then raised to the minimum.
  length = std::max(kMinAudioLengthSeconds, FiniteOr(length, 0.0));
  clip->timelineStart = FiniteOr(start, 0.0);
  clip->length = length;
  // A non-finite source start would spoil the sum, so sourceOut is then left as it was.
  if (std::isfinite(clip->sourceIn)) clip->sourceOut = clip->sourceIn + length;
  return true;
}

// Chooses which stretch of the file plays and derives the clip's length from it; the start on the
// timeline is untouched. The ends may come in either order: 5 and 2 are stored as 2 to 5 with
// length 3.
bool CSpeedCurveInspectorDialog::SetAudioSourceRange(double in, double out) {
  AnimationClip* clip = BoundAudioClip();
  if (!clip) return false;
  in = FiniteOr(in, 0.0);
  // A non-finite end collapses onto the start, and the minimum length below then opens the range
  // again.
  out = FiniteOr(out, in);
  if (in > out) std::swap(in, out);
  out = std::max(in + kMinAudioLengthSeconds, out);
  clip->sourceIn = in;
  clip->sourceOut = out;
  clip->length = std::max(0.0, out - in);
  return true;
}

// ---- the audio-driven curve ----

void CSpeedCurveInspectorDialog::RebuildCurveFromAudio() {
  // Does nothing while the page is updating its own controls, or without a manager and bound
  // audio.
  if (m_updating || !Manager() || !HasBoundAudio()) return;
  AnimationTrack* track = nullptr;
  AnimationClip* target = nullptr;
  if (!ResolveTargetTrack(track, target)) return;
  const AnimationClip* clip = BoundAudioClip();
  if (!clip) return;
  const AudioCurveClip audio{clip->sourceIn, clip->sourceOut, clip->timelineStart, clip->length};
  const ON_wString path = Manager()->GetAudioClipFilePath(m_audioClipId);
  if (path.IsEmpty()) return;
  // Counts the builds actually run; the early returns above do not add to it.
  ++m_audioCurveRebuildCount;
  // The duration the reload (or the import) read from this file, else the file's.
  const double known = m_audioDurationPath == path.Array() ? m_audioDuration : -1.0;
  // A known duration of -1 marks one not yet read for this path. The clip's times go in as a copy,
  // so the build does not hold the clip itself.
  AudioCurveBuild build = BuildAudioDrivenCurve(path.Array(), audio, m_range.start, m_range.end, known);
  // The build reports the duration it used, which is cached under the same path for the next
  // rebuild.
  m_audioDuration = build.audioDuration;
  m_audioDurationPath = path.Array();
  if (build.hasSegmentWaveform && ::IsWindow(m_editor.m_hWnd)) m_editor.SetSegmentWaveform(build.segmentWaveform);
  // Without keys the existing curve and the track's mode stay as they are, though the segment
  // waveform may already have been updated.
  if (!build.hasKeys) return;
  // Mode 0: the curve's value is the remapped time itself, not a speed.
  track->SetSpeedCurveMode(0);
  // Worked out before the move on the next line, which empties build.keys.
  const int selection = build.keys.empty() ? -1 : 0;
  m_keys.Assign(std::move(build.keys), selection);
  const SpeedCurveKey* selected = m_keys.SelectedKey();
  // Sorting can move the selected key to another index, so it is found again by its time and
  // value.
  m_keys.SortKeysAndReselect(selected ? selected->t : 0.0, selected ? selected->value : 0.0);
  OnCurveEdited();
}

// Takes over the worker's posted result. Receive must see each message, and only an accepted
// result replaces the waveform shown in the editor.
LRESULT CSpeedCurveInspectorDialog::OnWaveformPeaksReady(WPARAM wParam, LPARAM) {
  bool accepted = false;
  if (!m_waveform.Receive(wParam, accepted) || !accepted) return 0;
  if (::IsWindow(m_editor.m_hWnd)) m_editor.SetSourceWaveform(m_waveform.Peaks());
  return 0;
}

// Called from OnDestroy, so that no waveform job outlives the page's window.
void CSpeedCurveInspectorDialog::StopAudioWork() { m_waveform.Stop(); }

// ---- commands ----

void CSpeedCurveInspectorDialog::OnImportAudio() {
  AnimationManager* manager = Manager();
  AnimationTrack* track = nullptr;
  AnimationClip* target = nullptr;
  if (m_updating || !manager || !ResolveTargetTrack(track, target)) return;
  // The id is copied before the modal dialog runs, and the track pointer is not used after it.
  const ON_UUID trackId = track->GetTrackId();
  const ON_wString filter = Tr(kMediaFileFilterKey, kMediaFileFilter);
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter.Array(), this);
  if (dialog.DoModal() != IDOK) return;
  const ON_wString path = dialog.GetPathName();
  if (path.IsEmpty()) return;

  double duration = 0.0;
  std::wstring error;
  // The quick duration query comes first. If it fails, the whole file is decoded to learn its
  // length, and the import is given up only when that fails too.
  if (!GetMediaDuration(path.Array(), duration, &error)) {
    AudioBuffer decoded;
    // Drops the message of the failed query, so that what is printed comes from the decoder.
    error.clear();
    if (!DecodeAudioFile(path.Array(), decoded, &error)) {
      if (!error.empty()) {
        const ON_wString prefix = Tr(L"speedcurve.audio.err.decode_failed_prefix", L"[TMN] Audio decode failed: ");
        RhinoApp().Print(L"%ls%ls\n", prefix.Array(), error.c_str());
      }
      return;
    }
    duration = decoded.duration;
  }
  // The file's bytes go into the document under the manager's rules (size,
  // signature, no network or device paths) before any clip changes, so a
  // refused file leaves the track as it was; the manager says why.
  ON_UUID dataId = ON_nil_uuid;
  if (!manager->ImportAudioData(path.Array(), &dataId) || ON_UuidIsNil(dataId)) return;

  const double span = std::max(kMinAudioLengthSeconds, m_range.end - m_range.start);
  ON_UUID clipId = ON_nil_uuid;
  // Reuses the track's audio clip if it has one, so a second import replaces the first instead of
  // adding another clip.
  for (const AnimationClip& c : manager->GetAllClips())
    if (c.GetKind() == AnimationClip::AudioSegment && c.ownerTrackId == trackId) {
      clipId = c.clipId;
      break;
    }
  if (ON_UuidIsNil(clipId)) manager->CreateClip(clipId, AnimationClip::AudioSegment, trackId);
  AnimationClip* clip = ON_UuidIsNil(clipId) ? nullptr : manager->FindClip(clipId);
  if (!clip) return;
  double length = span;
  // The clip covers the curve's range but not more than the file holds: for a range of 10, a file
  // of 4 gives length 4 and a file of 30 gives 10. A missing or tiny duration keeps the whole
  // range.
  if (std::isfinite(duration) && duration > 1e-6) length = std::min(span, duration);
  length = std::max(kMinAudioLengthSeconds, length);
  // An existing clip is rewritten in full, so nothing of its earlier source range or placement
  // remains.
  clip->kind = AnimationClip::AudioSegment;
  clip->ownerTrackId = trackId;
  clip->audioSourcePath = path;
  clip->audioDataId = dataId;
  clip->sourceIn = 0.0;
  clip->length = length;
  clip->sourceOut = clip->sourceIn + length;
  clip->timelineStart = m_range.start;
  manager->SetActiveTrackId(trackId);
  // The id, duration and path must be in place before the rebuild below, which returns at once
  // without bound audio and reuses the duration only for a matching path.
  m_audioClipId = clipId;
  m_audioDuration = std::isfinite(duration) ? std::max(0.0, duration) : 0.0;
  m_audioDurationPath = manager->GetAudioClipFilePath(clipId).Array();
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->SetModifiedFlag(true);
  RebuildCurveFromAudio();
  ReloadFromTarget();
}

// The mute state lives in the manager and not in the clip, so the button is redrawn from the
// manager after the change.
void CSpeedCurveInspectorDialog::OnToggleMute() {
  AnimationManager* manager = Manager();
  if (m_updating || !manager || !HasBoundAudio()) return;
  manager->SetAudioMuted(!manager->IsAudioMuted());
  UpdateMuteButton();
}

// Brings images, check state and tooltip in line with the manager's mute state; without a manager
// the button shows as unmuted.
void CSpeedCurveInspectorDialog::UpdateMuteButton() {
  if (!::IsWindow(m_muteAudio.m_hWnd)) return;
  const bool muted = Manager() && Manager()->IsAudioMuted();
  const int dark = GetThemeMode() == kThemeModeDark ? 1 : 0;
  const auto& images = muted ? kMutedImages : kUnmutedImages;
  m_muteAudio.SetImages(images[0][dark], images[1][dark], images[2][dark]);
  m_muteAudio.SetCheck(muted ? BST_CHECKED : BST_UNCHECKED);
  // The tooltip names what a click will do, so a muted state reads "Unmute".
  const ON_wString tip =
      muted ? Tr(L"speedcurve.audio.tooltip.unmute", L"Unmute") : Tr(L"speedcurve.audio.tooltip.mute", L"Mute");
  m_muteAudio.SetTooltipText(tip.Array());
  m_muteAudio.Invalidate(FALSE);
}

// Writes the bound clip as an MP3 to a path the user picks; a cancelled dialog changes nothing,
// and success or failure is reported on the command line.
void CSpeedCurveInspectorDialog::OnExportAudio() {
  AnimationManager* manager = Manager();
  if (m_updating || !manager || !HasBoundAudio()) return;
  CFileDialog dialog(FALSE, L"mp3", L"Vorlane.mp3", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                     L"MP3 (*.mp3)|*.mp3||", this);
  if (dialog.DoModal() != IDOK) return;
  const ON_wString path = dialog.GetPathName();
  if (path.IsEmpty()) return;
  if (manager->ExportAudioClipMp3(m_audioClipId, path.Array())) {
    RhinoApp().PrintText(TrFormat(L"speedcurve.audio.info.exported_fmt", L"[TMN] Exported audio: %ls\n", path.Array()));
  } else {
    const ON_wString failed =
        Tr(L"speedcurve.audio.err.export_mp3_failed",
           L"[TMN] Failed to export MP3 (please confirm audio is bound and the encoder is available).\n");
    RhinoApp().Print(L"%s", failed.Array());
  }
}

// Deletes the bound clip and returns whether the manager removed it. The page and the timeline are
// refreshed either way.
bool CSpeedCurveInspectorDialog::RemoveAudio() {
  AnimationManager* manager = Manager();
  if (m_updating || !manager || !HasBoundAudio()) return false;
  // The id is set aside and the member cleared before the delete, so the page never holds the id
  // of a clip that is already gone.
  const ON_UUID id = m_audioClipId;
  m_audioClipId = ON_nil_uuid;
  m_waveform.Clear();
  const bool removed = manager->DeleteClip(id);
  if (removed) {
    // The document is marked as modified only when a clip was really deleted.
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->SetModifiedFlag(true);
  }
  ReloadFromTarget();
  TimelinePanel().RefreshTimeline();
  return removed;
}
