// Audio to Curve: loading, analysis, texts and the edits.
#include "audio_ui/AudioToSpeedCurveDialog.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>

#include "audio/AudioDecode.h"
#include "audio/LoudnessCurve.h"
#include "common/Localization.h"
#include "common/NumberText.h"
#include "win_files.h"

namespace {

// Waveform bins of the preview.
constexpr int kPreviewWaveformBins = 2048;
// The plug-in's language-change broadcast.
constexpr UINT kLanguageChangedMessage = 0xBA10;

// Whitespace-only text is used up by the first loop, so the second one stops at once and an empty
// string comes back.
std::wstring Trimmed(std::wstring text) {
  while (!text.empty() && std::iswspace(text.back())) text.pop_back();
  std::size_t first = 0;
  while (first < text.size() && std::iswspace(text[first])) ++first;
  return text.substr(first);
}

bool SameTextIgnoringCase(const std::wstring& a, const wchar_t* b) {
  const std::wstring other(b);
  if (a.size() != other.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(other[i])) return false;
  return true;
}

}  // namespace

IMPLEMENT_DYNAMIC(CAudioToSpeedCurveDialog, CRhinoUiDialog)

BEGIN_MESSAGE_MAP(CAudioToSpeedCurveDialog, CRhinoUiDialog)
ON_BN_CLICKED(kAtcBrowse, &CAudioToSpeedCurveDialog::OnBrowse)
ON_EN_CHANGE(kAtcFile, &CAudioToSpeedCurveDialog::OnEditChange)
ON_EN_CHANGE(kAtcIn, &CAudioToSpeedCurveDialog::OnEditChange)
ON_EN_CHANGE(kAtcOut, &CAudioToSpeedCurveDialog::OnEditChange)
ON_MESSAGE(kPreviewMarkersChangedMessage, &CAudioToSpeedCurveDialog::OnPreviewMarkersChanged)
ON_MESSAGE(kLanguageChangedMessage, &CAudioToSpeedCurveDialog::OnLanguageChanged)
END_MESSAGE_MAP()

CAudioToSpeedCurveDialog::CAudioToSpeedCurveDialog(double defaultLength, CWnd* parent)
    : CRhinoUiDialog(IDD, parent), m_defaultLength(std::max(1e-6, defaultLength)) {}

void CAudioToSpeedCurveDialog::DoDataExchange(CDataExchange* dx) { CRhinoUiDialog::DoDataExchange(dx); }

BOOL CAudioToSpeedCurveDialog::OnInitDialog() {
  CRhinoUiDialog::OnInitDialog();
  ApplyLanguage();
  // The template's placeholder only supplies the position. Its screen rectangle is converted to
  // dialog client coordinates before the window is destroyed, and the preview then takes over the
  // id that has become free.
  if (CWnd* placeholder = GetDlgItem(kAtcPreview)) {
    CRect rect;
    placeholder->GetWindowRect(&rect);
    ScreenToClient(&rect);
    placeholder->DestroyWindow();
    m_preview.Create(rect, this, kAtcPreview);
  }
  // The constructor has already raised the length to at least 1e-6, NaN included, so only an
  // infinite length falls to 0 here.
  const double offered = std::isfinite(m_defaultLength) && m_defaultLength > 1e-9 ? m_defaultLength : 0.0;
  // m_updatingEdits is still false, so the EN_CHANGE from each write runs RebuildCurve. While the
  // file edit is empty, this only shows the prompt to select a file. The preview must exist by now
  // because ForgetAudio calls it.
  WriteEditNumber(kAtcIn, 0.0);
  WriteEditNumber(kAtcOut, offered);
  m_preview.SetInOut(0.0, offered);
  return TRUE;
}

// ---- texts ----

void CAudioToSpeedCurveDialog::ApplyLanguage() {
  // This method is public and may be called before the dialog has a window.
  if (!::IsWindow(m_hWnd)) return;
  SetWindowText(Tr(L"ui.audio_to_curve.title", L"Audio to Curve").Array());
  const auto setText = [&](int id, const wchar_t* key, const wchar_t* english) {
    if (CWnd* c = GetDlgItem(id)) c->SetWindowText(Tr(key, english).Array());
  };
  setText(IDOK, L"ui.common.ok", L"OK");
  setText(IDCANCEL, L"ui.common.cancel", L"Cancel");
  setText(kAtcBrowse, L"ui.common.browse", L"Browse...");
  // The labels have no id: found by their template text.
  struct Label {
    const wchar_t* text;
    const wchar_t* key;
  };
  static const Label labels[] = {{L"File", L"ui.audio_to_curve.label.file"},
                                 {L"In (sec)", L"ui.audio_to_curve.label.in_sec"},
                                 {L"Out (sec)", L"ui.audio_to_curve.label.out_sec"}};
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // A label without an id of its own reports IDC_STATIC, which can arrive as -1 or as 0xFFFF.
    // Controls with a real id are skipped.
    if (::GetDlgCtrlID(child) != -1 && ::GetDlgCtrlID(child) != 0xFFFF) continue;
    wchar_t buffer[128] = {};
    ::GetWindowTextW(child, buffer, 128);
    const std::wstring text = Trimmed(buffer);
    for (const Label& label : labels)
      if (SameTextIgnoringCase(text, label.text)) ::SetWindowTextW(child, Tr(label.key, label.text).Array());
  }
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

LRESULT CAudioToSpeedCurveDialog::OnLanguageChanged(WPARAM, LPARAM) {
  ApplyLanguage();
  return 0;
}

// ---- edits ----

std::wstring CAudioToSpeedCurveDialog::FormatEditNumber(double value) {
  if (!std::isfinite(value)) value = 0.0;
  // The tolerance decides the format, not the rounded result: 12.9999995 prints as 13, but 12.9999
  // is 0.0001 away from a whole number and prints as 13.000.
  return FormatDouble(std::fabs(value - std::round(value)) <= 1e-6 ? "%.0f" : "%.3f", value);
}

bool CAudioToSpeedCurveDialog::ParseEditNumber(const std::wstring& text, double& value) {
  const std::wstring trimmed = Trimmed(text);
  if (trimmed.empty()) return false;
  wchar_t* end = nullptr;
  const double parsed = std::wcstod(trimmed.c_str(), &end);
  // wcstod leaves end at the start when no number was found; value then stays untouched. Trailing
  // text is ignored, so "12.5s" gives 12.5. It also accepts "inf" and "nan", which is why
  // RebuildCurve tests for finite values.
  if (end == trimmed.c_str()) return false;
  value = parsed;
  return true;
}

void CAudioToSpeedCurveDialog::WriteEditNumber(int id, double value) {
  if (CWnd* edit = GetDlgItem(id)) edit->SetWindowText(FormatEditNumber(value).c_str());
}

double CAudioToSpeedCurveDialog::ReadEditNumber(int id, double fallback) const {
  CWnd* edit = GetDlgItem(id);
  if (!edit) return fallback;
  CString text;
  edit->GetWindowText(text);
  // Preset with the fallback because ParseEditNumber writes only on success, and its return value
  // can then be ignored.
  double value = fallback;
  ParseEditNumber(text.GetString(), value);
  return value;
}

void CAudioToSpeedCurveDialog::SetStatus(const std::wstring& text) {
  if (CWnd* status = GetDlgItem(kAtcStatus)) status->SetWindowText(text.c_str());
}

void CAudioToSpeedCurveDialog::OnEditChange() {
  if (m_updatingEdits) return;
  RebuildCurve();
}

LRESULT CAudioToSpeedCurveDialog::OnPreviewMarkersChanged(WPARAM, LPARAM) {
  if (!::IsWindow(m_preview.m_hWnd)) return 0;
  // Without the flag, the first write would trigger a rebuild with the new In and the old Out.
  // Moving 2..4 to 5..7 would briefly give 5..4, which RebuildCurve treats as unusable and
  // replaces with the default stretch. Both edits are therefore written first and the curve is
  // rebuilt once.
  m_updatingEdits = true;
  WriteEditNumber(kAtcIn, m_preview.GetIn());
  WriteEditNumber(kAtcOut, m_preview.GetOut());
  m_updatingEdits = false;
  RebuildCurve();
  return 0;
}

void CAudioToSpeedCurveDialog::OnBrowse() {
  const ON_wString filter = Tr(L"ui.audio_to_curve.file_filter",
                               L"Media Files (*.wav;*.mp3;*.m4a;*.mp4;*.aac;*.wma)|*.wav;*.mp3;*.m4a;*.mp4;*.aac;*.wma|"
                               L"All Files (*.*)|*.*||");
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter.Array(), this);
  if (dialog.DoModal() != IDOK) return;
  // No explicit load is needed: the text change raises EN_CHANGE, and OnEditChange rebuilds the
  // curve.
  if (CWnd* file = GetDlgItem(kAtcFile)) file->SetWindowText(dialog.GetPathName().GetString());
}

// ---- loading and analysis ----

void CAudioToSpeedCurveDialog::ForgetAudio(const wchar_t* status) {
  // The path goes together with the samples, so entering the same path again decodes the file
  // anew.
  m_loadedPath.clear();
  m_audio = AudioBuffer();
  m_envelope = AudioEnvelope();
  m_binMin.clear();
  m_binMax.clear();
  m_preview.SetWaveform({}, {});
  m_preview.SetCurve({});
  // A null status leaves the shown text alone; LoadAudio uses this so that it can write the
  // decoder's own message afterwards.
  if (status) SetStatus(status);
}

bool CAudioToSpeedCurveDialog::LoadAudio() {
  CString text;
  if (CWnd* file = GetDlgItem(kAtcFile)) file->GetWindowText(text);
  const std::wstring path = Trimmed(text.GetString());
  if (path.empty()) {
    ForgetAudio(Tr(L"ui.audio_to_curve.status.no_file", L"Please select an audio/video file.").Array());
    return false;
  }
  // This runs on every change of the file edit, so a half-typed path ends here and drops the audio
  // loaded before.
  if (vorlane::win::GetPathKind(path.c_str(), nullptr, nullptr, true) != vorlane::win::PathKind::Regular) {
    ForgetAudio(Tr(L"ui.audio_to_curve.status.path_missing", L"File path does not exist.").Array());
    return false;
  }
  // Changes of In, Out or the markers arrive here with the same path and reuse the decoded
  // samples.
  if (path == m_loadedPath && !m_audio.samples.empty()) return true;
  AudioBuffer decoded;
  std::wstring error;
  if (!DecodeAudioFile(path.c_str(), decoded, &error)) {
    ForgetAudio(nullptr);
    if (!error.empty())
      SetStatus(std::wstring(Tr(L"ui.audio_to_curve.status.decode_failed", L"Decode failed: ").Array()) + error);
    return false;
  }
  m_loadedPath = path;
  m_audio = std::move(decoded);
  if (!ComputeRmsEnvelope(m_audio.samples, m_audio.sampleRate, kLoudnessWindowSeconds, kLoudnessHopSeconds,
                          m_envelope)) {
    m_envelope = AudioEnvelope();
    m_preview.SetWaveform({}, {});
    m_preview.SetCurve({});
    SetStatus(Tr(L"ui.audio_to_curve.status.analysis_failed", L"Audio analysis failed.").Array());
    return false;
  }
  ComputeWaveformBins(m_audio.samples, kPreviewWaveformBins, m_binMin, m_binMax);
  // The duration must be set before RebuildCurve calls SetInOut, which keeps the markers inside
  // it.
  m_preview.SetDuration(m_audio.duration);
  m_preview.SetWaveform(m_binMin, m_binMax);
  SetStatus(L"");
  return true;
}

void CAudioToSpeedCurveDialog::RebuildCurve() {
  // Results are cleared first, so every early return below leaves no keys and OnOK refuses to
  // close.
  m_resultKeys.clear();
  m_resultIn = m_resultOut = 0.0;
  if (!LoadAudio()) return;
  double in = ReadEditNumber(kAtcIn, 0.0), out = ReadEditNumber(kAtcOut, 0.0);
  if (!std::isfinite(in)) in = 0.0;
  if (!std::isfinite(out)) out = 0.0;
  const double d = std::max(0.0, m_audio.duration);
  // An empty or reversed pair is replaced as a whole. With In 5, Out 3, a default length of 10 and
  // a file of 8 seconds, the stretch becomes 0..8.
  if (out <= in + 1e-9) {
    const double length = std::isfinite(m_defaultLength) && m_defaultLength > 1e-9 ? m_defaultLength : d;
    in = 0.0;
    out = std::clamp(length, 0.0, d);
    // The flag keeps these writes from re-entering RebuildCurve through OnEditChange.
    m_updatingEdits = true;
    WriteEditNumber(kAtcIn, in);
    WriteEditNumber(kAtcOut, out);
    m_updatingEdits = false;
  }
  in = std::clamp(in, 0.0, d);
  // Clamping can collapse a valid pair: 9..12 in a file of 8 seconds becomes 8..8, and the length
  // test below then returns without keys.
  out = std::clamp(out, 0.0, d);
  if (out < in) std::swap(in, out);
  if (out <= in + 1e-6) return;
  m_resultIn = in;
  m_resultOut = out;
  m_preview.SetInOut(in, out);
  // Smoothing works on a copy. m_envelope must stay raw, or each rebuild would smooth the already
  // smoothed values again.
  AudioEnvelope smoothed = m_envelope;
  SmoothEnvelope(smoothed, kLoudnessSmoothingSeconds);
  LoudnessKeys loudness = BuildLoudnessKeys(smoothed, in, out);
  // A single key makes no curve, and OnOK also requires at least two.
  if (loudness.keys.size() <= 1) return;
  m_resultKeys = std::move(loudness.keys);
  m_preview.SetCurve(std::vector<float>(loudness.samples.begin(), loudness.samples.end()));
  SetStatus(TrFormat(L"ui.audio_to_curve.status.fmt", L"Keys: %d    Value range: %.3f..%.3f    Mode: Speed Multiplier",
                     static_cast<int>(m_resultKeys.size()), loudness.lowest, loudness.highest)
                .Array());
}

void CAudioToSpeedCurveDialog::OnOK() {
  // Rebuilding here makes the result match the edits at the moment of closing. The base OnOK,
  // which ends the dialog, is reached only with two or more keys; otherwise the dialog stays open
  // after the message.
  RebuildCurve();
  if (m_resultKeys.size() > 1) {
    CRhinoUiDialog::OnOK();
    return;
  }
  ::MessageBoxW(m_hWnd,
                Tr(L"ui.audio_to_curve.msg.select_valid_media",
                   L"Please select a valid audio/video file and set the In/Out time.")
                    .Array(),
                Tr(L"ui.audio_to_curve.title", L"Audio to Curve").Array(), MB_OK | MB_ICONWARNING);
}
