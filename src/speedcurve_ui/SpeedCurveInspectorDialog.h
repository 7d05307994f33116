#pragma once
// The speed-curve inspector page: edits the speed curve of one clip. It
// holds a normalised copy of the curve (SpeedCurveKeyList), shows it in the
// graph editor, and writes it back to the clip's editing track (the link
// master when there is one) after every completed edit. Layout, theme and
// run-time controls are in SpeedCurvePageLayout.cpp, the splitter bars in
// SpeedCurveSplitters.*.
#include <memory>
#include <string>

#include "afxwin.h"
#include "speedcurve/SpeedCurveKeyList.h"
#include "speedcurve/SpeedCurveTarget.h"
#include "speedcurve/TemplateListModel.h"
#include "speedcurve/AiPanelState.h"
#include "speedcurve_ui/SpeedCurveEditorCtrl.h"
#include "speedcurve_ui/SpeedCurveWaveformRequest.h"
#include "widgets/IconButton.h"
#include "widgets/InspectorPageStandIn.h"

class AnimationTrack;
class AnimationClip;
class CCurveSplitterCtrl;
class CTemplatesListSplitterCtrl;
class CAiPanelSplitterCtrl;
struct AiEndpointSettings;
class AiWorkerJobs;
enum class AiRequestKind;

// An AI request's result: WPARAM is the AiWorkerResult, owned by the page
// once it claims it.
inline constexpr UINT kAiResultMessage = WM_APP + 0x13F;

// Control ids of the page.
enum SpeedCurvePageControl : int {
  kScObjectName = 3460,
  kScEnableCheck = 3461,
  kScEditor = 3462,
  kScTimeField = 3464,
  kScValueField = 3465,
  kScInSlopeField = 3466,
  kScOutSlopeField = 3467,
  kScAddKey = 3468,
  kScDeleteKey = 3469,
  kScDefaultCurve = 3470,
  kScApply = 3471,
  kScTimeLabel = 3472,
  kScValueLabel = 3473,
  kScBreakHandles = 3476,
  kScAlignedHandles = 3477,
  kScLinearTangents = 3478,
  kScSmoothTangents = 3479,
  kScTemplatesToggle = 3480,
  kScTemplateList = 3481,
  kScSmoothHandles = 3485,
  kScFitView = 3486,
  kScImportAudio = 3487,
  kScMuteAudio = 3488,
  kScExportAudio = 3489,
  kScAiToggle = 46000,
  kScAiProgress = 46001,
  kScAiCard1 = 46002,
  kScAiCard2 = 46003,
  kScAiCard3 = 46004,
  kScAiPrompt = 46005,
  kScAiGenerate = 46006,
  kScAiChat = 46007,
  kScAiLine = 46008,
  kScAiSendChanges = 46009,
  kScAiHistoryToggle = 46010,
  kScAiHistoryList = 46011,
  kScPointsToggle = 46012,
  kScCurveSplitter = 32528,
  kScTemplatesSplitter = 32529,
  kScAiSplitter = 32530,
};

class CSpeedCurveInspectorDialog : public CInspectorPageStandIn {
 public:
  // Enter and Escape; public, as the dock bar that hosts the page forwards them.
  void OnOK() override;
  void OnCancel() override;
  enum { IDD = 2204 };
  explicit CSpeedCurveInspectorDialog(CWnd* parent = nullptr);
  ~CSpeedCurveInspectorDialog() override;

  // ---- host interface ----
  // Binds the page to a clip of the manager (neither owned) and reloads.
  void SetTarget(AnimationManager* manager, const ON_UUID& clipId) override;
  void ClearTarget() override;
  // Re-reads the page's texts in the current language, then reloads.
  void ApplyLanguage() override;

  // ---- binding, reload and apply ----
  void ReloadFromTarget();
  // Writes the keys to the editing track and its linked tracks; false while
  // updating or when the clip does not resolve.
  bool ApplyCurveToTrack();
  bool ResolveTargetTrack(AnimationTrack*& track, AnimationClip*& clip);
  // The one path by which an edit reaches the track.
  void OnCurveEdited();
  // During an editor drag: fields only, nothing applied.
  void OnKeyDragging();
  void UpdateKeyFields();
  void UpdateTangentButtons();
  void LoadButtonImages();
  double SecondsToNormalized(double seconds) const { return m_range.SecondsToNormalized(seconds); }
  double NormalizedToSeconds(double t) const { return m_range.NormalizedToSeconds(t); }
  bool ReadFieldNumber(int controlId, double& value) const;
  // Two decimals, half away from zero; below 0.0005 in size reads "0.00".
  static std::wstring FormatFieldNumber(double value);
  bool IsBound() const { return m_bound; }
  bool IsUpdating() const { return m_updating; }

  // ---- sizes set by the splitter bars (each re-lays the page out) ----
  int GetCurveAreaHeight() const { return m_curveAreaHeight; }
  void SetCurveAreaHeight(int height);
  int GetTemplateListHeight() const { return m_templateListHeight; }
  void SetTemplateListHeight(int height);
  int GetAiSplitPercent() const { return m_aiSplitPercent; }
  void SetAiSplitPercent(int percent);

  // ---- what the graph editor reads ----
  double GetRangeStart() const { return m_range.start; }
  double GetRangeEnd() const { return m_range.end; }
  int GetSelectedKeyIndex() const { return m_keys.GetSelectedKeyIndex(); }
  const SpeedCurveKeyList& KeyList() const { return m_keys; }
  CSpeedCurveEditorCtrl& Editor() { return m_editor; }

  // ---- key operations (SpeedCurveKeyList, with the page's refreshes) ----
  int GetKeyCount() const { return m_keys.GetKeyCount(); }
  // Selecting refreshes the fields and repaints the editor; it never applies.
  void SelectKey(int index);
  bool SetKeyPosition(int index, double t, double value) { return m_keys.SetKeyPosition(index, t, value); }
  bool SetKeyInSlope(int index, double slope) { return m_keys.SetKeyInSlope(index, slope); }
  bool SetKeyOutSlope(int index, double slope) { return m_keys.SetKeyOutSlope(index, slope); }
  bool SetKeyInWeight(int index, double weight) { return m_keys.SetKeyInWeight(index, weight); }
  bool SetKeyOutWeight(int index, double weight) { return m_keys.SetKeyOutWeight(index, weight); }
  // These end with OnCurveEdited themselves.
  void SetSelectedHandleMode(int mode);
  void MakeSelectedKeyLinear();
  void MakeSelectedKeySmooth();
  bool DeleteSelectedKey();
  // A key at a time in seconds (neither selects nor applies).
  bool AddKeyAtTime(double seconds, int& index);
  void GetValueViewRange(double& low, double& high) const { m_keys.GetValueViewRange(low, high); }
  double GetPlayheadPosition() const;
  double EvaluateCurve(double t) const { return m_keys.EvaluateCurve(t); }
  double EvaluateCurveSlope(double t) const { return m_keys.EvaluateCurveSlope(t); }

  // ---- audio (SpeedCurvePageAudio.cpp) ----
  // The audio clip (kind 2) of the edited track, found on reload or bound by
  // an import; its loudness drives the curve, its waveform shows in the editor.
  bool HasBoundAudio() const { return ON_UuidIsNotNil(m_audioClipId); }
  const ON_UUID& GetAudioClipId() const { return m_audioClipId; }
  double GetAudioDuration() const { return m_audioDuration; }
  // Debounced: the audio-driven curve is rebuilt 120 ms after the last call.
  void ScheduleAudioCurveRebuild();
  bool IsAudioCurveRebuildScheduled() const { return m_audioCurveTimer != 0; }
  // Rebuilds the curve from the bound audio's loudness and applies it;
  // nothing changes when the audio cannot be read.
  void RebuildCurveFromAudio();
  int GetAudioCurveRebuildCount() const { return m_audioCurveRebuildCount; }
  // The bound clip's placement: timeline start and length, file in and out.
  bool GetAudioPlacement(double& start, double& length, double& in, double& out);
  bool SetAudioPlacement(double start, double length);
  bool SetAudioSourceRange(double in, double out);
  // Deletes the bound audio clip; false when there is none.
  bool RemoveAudio();
  void UpdateMuteButton();
  const SpeedCurveWaveformRequest& WaveformRequest() const { return m_waveform; }

  // ---- clipboard and template commands the editor's menu reaches ----
  // The page's keys as curve text (SpeedCurvePageClipboard.cpp).
  bool CopyCurveToClipboard();
  bool PasteCurveFromClipboard();
  // Tells the user that a pasted or imported curve was refused for holding
  // more keys than a curve read from outside may have.
  void ShowTooManyKeysMessage();
  // Asks for a name and stores the curve as a template under a free file name.
  bool SaveCurveToLibrary();
  static bool SetClipboardText(const std::wstring& text);
  static bool GetClipboardText(std::wstring& text);

  // ---- the template library and its list (SpeedCurvePageTemplates.cpp) ----
  const TemplateListModel& Templates() const { return m_templates; }
  bool ReloadTemplates();
  void ReloadTemplatesKeepSelection();
  // Rebuilds the tree and rows, then refills the list box.
  void RebuildTemplateList();
  void FillTemplateList();
  void SelectTemplate(int index);
  bool ApplyTemplate(int index);
  bool OverwriteTemplateFromCurve(int index);
  bool DeleteTemplate(int index);
  bool RenameTemplate(int index);
  void OpenTemplateLibraryFolder();
  void ToggleTemplateFolder(int folder);
  void SetAllTemplateFoldersExpanded(bool expanded);
  void ToggleTemplatesPanel();
  bool ListClientPoint(CPoint screen, CPoint& client) const;
  int ListRowAtScreenPoint(CPoint point) const;
  int TemplateAtScreenPoint(CPoint point) const;
  int TemplateAtClientPoint(CPoint point) const;

  // ---- the AI assistant panel (SpeedCurvePageAi*.cpp) ----
  enum : UINT_PTR { kAiStatusTimerId = 41377 };
  enum : UINT { kAiStatusPollMs = 180 };
  const AiPanelState& AiState() const { return m_ai; }
  // Requests whose worker threads have not finished.
  int RunningAiJobCount() const;
  // Appends a turn (trimmed; nothing for an empty text) and redraws the chat.
  void AddAiChatTurn(bool isUser, const std::wstring& text, bool isError, bool isNotice);
  // Rebuilds the chat's rich edit from the turns.
  void RenderAiChat();
  void UpdateAiButtons();
  void UpdateAiVariantTooltips();
  // Puts proposal i on the page (nothing while a request runs); recording
  // adds a version.
  void SelectAiVariant(int index, bool recordInHistory);
  void SelectAiVersion(int index);
  void ShowAiAnalysis(const std::wstring& analysis);
  void RefillAiVersionList();
  void BeginAiThinking(const std::wstring& statusPath, const std::wstring& firstPhase);
  void SetAiThinkingPhase(const std::wstring& phase);
  void EndAiThinking(bool success);
  // One tick of the status timer: the phase the worker wrote last.
  void PollAiStatusFile();
  // The endpoint prompts; true when new values were saved.
  bool EditAiEndpointSettings();
  void ShowAiNotConfigured(const std::wstring& detail);

  // ---- layout (SpeedCurvePageLayout.cpp) ----
  void EnsureRuntimeControls();
  void ApplyRuntimeTexts();
  void LayoutControls(int cx, int cy);
  int GetScrollPosition() const { return m_scrollPosition; }
  int GetScrollRange() const { return m_scrollRange; }
  bool AreTemplatesOpen() const { return m_templatesOpen; }
  int GetTemplateColumns() const { return m_templateColumns; }
  int GetTooltipToolCount() const { return ::IsWindow(m_tooltip.m_hWnd) ? m_tooltip.GetToolCount() : 0; }
  CAddKeyButton* StripButton(int controlId);

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // New button images, the editor and lists repainted, plain scroll bars again.
  void OnThemeChanged() override;

  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnApply();
  afx_msg void OnEnableSpeedCurve();
  afx_msg void OnAddKey();
  afx_msg void OnDeleteKey();
  afx_msg void OnDefaultCurve();
  afx_msg void OnBreakHandles();
  afx_msg void OnAlignedHandles();
  afx_msg void OnSmoothHandles();
  afx_msg void OnLinearTangents();
  afx_msg void OnSmoothTangents();
  afx_msg void OnKeyFieldKillFocus();
  afx_msg void OnTogglePoints();
  afx_msg void OnFitView();
  afx_msg void OnImportAudio();
  afx_msg void OnToggleMute();
  afx_msg void OnExportAudio();
  afx_msg LRESULT OnWaveformPeaksReady(WPARAM wParam, LPARAM lParam);
  afx_msg void OnToggleAiPanel();
  afx_msg void OnAiGenerate();
  afx_msg void OnAiSendChanges();
  afx_msg void OnAiPromptChanged();
  afx_msg void OnAiCard1();
  afx_msg void OnAiCard2();
  afx_msg void OnAiCard3();
  afx_msg void OnAiHistoryToggle();
  afx_msg void OnAiHistorySelChange();
  afx_msg LRESULT OnAiResult(WPARAM wParam, LPARAM lParam);
  afx_msg void OnTemplateSelChange();
  afx_msg void OnTemplateDblClk();
  afx_msg void OnContextMenu(CWnd* window, CPoint point);
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);
  afx_msg void OnTemplatesToggle();
  DECLARE_MESSAGE_MAP()

 private:
  bool HasWindow() const { return ::IsWindow(m_hWnd) != FALSE; }
  CWnd* Control(int id) const;
  void SetControlText(int id, const wchar_t* text);
  void RepaintEditor(bool erase);
  void CreateSmallFont();
  // The audio half of a reload: binds the first audio clip of the edited
  // track, makes its track the one whose audio plays, and shows it.
  void ReloadAudio(const ON_UUID& editingTrackId);
  AnimationClip* BoundAudioClip();
  void StopAudioWork();

  SpeedCurveRange m_range;
  SpeedCurveKeyList m_keys;
  bool m_updating = false;
  bool m_bound = false;
  bool m_speedCurveEnabled = true;
  CSpeedCurveEditorCtrl m_editor;
  UINT_PTR m_playheadTimer = 0;
  UINT_PTR m_audioCurveTimer = 0;
  ON_UUID m_audioClipId = ON_nil_uuid;
  double m_audioDuration = 0.0;
  UINT_PTR m_aiStatusTimer = 0;
  bool m_audioCurvePending = false;
  ULONGLONG m_audioCurveDeadline = 0;
  int m_audioCurveRebuildCount = 0;
  std::wstring m_audioDurationPath;  // the file m_audioDuration was read from
  SpeedCurveWaveformRequest m_waveform;
  int m_templateColumns = 1;
  bool m_groupByFolder = true;
  TemplateListModel m_templates;
  bool m_templateSelectionGuard = false;
  int m_templateTooltipKey = -1;
  // The AI panel's state apart from its windows (SpeedCurvePageAi.cpp), and
  // the threads of its running requests.
  AiPanelState m_ai;
  std::unique_ptr<AiWorkerJobs> m_aiJobs;
  void DrawTemplateRow(LPDRAWITEMSTRUCT item);
  void DrawAiVariantCard(int index, LPDRAWITEMSTRUCT item);
  void ShowTemplateListMenu(CPoint point);
  // The AI button's menu; false when it was dismissed without a choice.
  bool ShowAiMenu(CPoint point);
  void RedrawAiPage();
  std::wstring AiPromptText() const;
  void SetAiPromptText(const wchar_t* text);
  void InvalidateAiCards();
  void SetAiMarquee(bool running);
  void PutAiKeysOnPage(const std::vector<SpeedCurveKey>& keys);
  void CloseAiConversation();
  void DeleteAiStatusFile();
  // Local-API mode only: the endpoint, asking for it when it is missing.
  bool CheckAiEndpoint(AiEndpointSettings& endpoint);
  // The endpoint check, then the request start and the job on its thread.
  void StartAiRequest(AiRequestKind kind, const std::wstring& revision);
  // Copies a chosen template file into the folder of the clicked header or
  // template (the library without one) under a free name.
  void ImportTemplateFile(int folder, int tmpl);
  void ExportTemplateFile(int tmpl);
  // The hover tooltip of the list while names are hidden.
  void RelayTemplateTooltip(const MSG* msg);
  bool m_runtimeControlsCreated = false;
  bool m_templatesOpen = false;
  int m_curveAreaHeight = 0;
  int m_templateListHeight = 0;
  int m_aiSplitPercent = 64;
  int m_scrollPosition = 0;
  int m_scrollRange = 0;
  int m_templateItemHeight = 52;
  bool m_showControlPoints = true;
  CFont m_smallFont;
  int m_smallFontHeight = 0;
  std::unique_ptr<CAddKeyButton> m_strip[5];  // S, L, A, M, B
  CAddKeyButton m_pointsToggle, m_aiToggle, m_fitView, m_importAudio, m_muteAudio, m_exportAudio, m_templatesToggle;
  CListBox m_templateList;
  CProgressCtrl m_aiProgress;
  CButton m_aiCards[3];
  CEdit m_aiPrompt;
  CButton m_aiGenerate;
  CRichEditCtrl m_aiChat;
  CEdit m_aiLine;
  CButton m_aiSendChanges;
  CButton m_aiHistoryToggle;
  CListBox m_aiHistoryList;
  std::unique_ptr<CCurveSplitterCtrl> m_curveSplitter;
  std::unique_ptr<CTemplatesListSplitterCtrl> m_templatesSplitter;
  std::unique_ptr<CAiPanelSplitterCtrl> m_aiSplitter;
  CToolTipCtrl m_tooltip;
};
