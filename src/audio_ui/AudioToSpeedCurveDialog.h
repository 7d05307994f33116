#pragma once
// Audio to Curve: a modal dialog that turns the loudness of an In..Out
// stretch of an audio or video file into speed-curve keys whose values are
// the loudness itself (a speed multiplier). The whole file is decoded once per
// path and kept; the analysis runs on every change of the file, In or Out and
// on every marker drag step of the preview. After DoModal returns IDOK the
// result holds at least two keys. No command opens it.
#include <string>
#include <vector>

#include "afxwin.h"
#include "audio/AudioBuffer.h"
#include "audio/AudioEnvelope.h"
#include "audio_ui/AudioCurvePreviewCtrl.h"
#include "common/SpeedCurveKey.h"
#include "rh_ui.h"

enum AudioToCurveControl : int {
  kAtcFile = 40020,
  kAtcBrowse = 40021,
  kAtcIn = 40022,
  kAtcOut = 40023,
  kAtcPreview = 40024,
  kAtcStatus = 40026,
};

class CAudioToSpeedCurveDialog : public CRhinoUiDialog {
  DECLARE_DYNAMIC(CAudioToSpeedCurveDialog)
 public:
  enum { IDD = 2206 };
  // defaultLength: the Out time offered when the user's In/Out pair is unusable.
  explicit CAudioToSpeedCurveDialog(double defaultLength, CWnd* parent = nullptr);
  ~CAudioToSpeedCurveDialog() override = default;

  const std::vector<SpeedCurveKey>& ResultKeys() const { return m_resultKeys; }
  double ResultIn() const { return m_resultIn; }
  double ResultOut() const { return m_resultOut; }
  const std::wstring& LoadedPath() const { return m_loadedPath; }
  CAudioCurvePreviewCtrl& Preview() { return m_preview; }
  void ApplyLanguage();
  // The analysis: loads the file when it changed, reads In and Out, builds the keys.
  void RebuildCurve();

  // Edit numbers: a value within 1e-6 of a whole number without decimals,
  // any other with three; non-finite as 0.
  static std::wstring FormatEditNumber(double value);
  // A trimmed text that begins with a number gives it; otherwise false.
  static bool ParseEditNumber(const std::wstring& text, double& value);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnBrowse();
  afx_msg void OnEditChange();
  afx_msg LRESULT OnPreviewMarkersChanged(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnLanguageChanged(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  bool LoadAudio();
  void ForgetAudio(const wchar_t* status);
  void SetStatus(const std::wstring& text);
  void WriteEditNumber(int id, double value);
  double ReadEditNumber(int id, double fallback) const;

  double m_defaultLength;
  std::wstring m_loadedPath;
  AudioBuffer m_audio;
  AudioEnvelope m_envelope;
  std::vector<float> m_binMin;
  std::vector<float> m_binMax;
  CAudioCurvePreviewCtrl m_preview;
  std::vector<SpeedCurveKey> m_resultKeys;
  double m_resultIn = 0.0;
  double m_resultOut = 0.0;
  bool m_updatingEdits = false;
};
