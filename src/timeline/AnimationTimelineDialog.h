#pragma once
// The timeline panel: the tracks and clips of the plug-in's one animation
// manager as rows with keyframe strips and clip bars, a time ruler, a
// playhead, transport and tool buttons and the start and end frame fields.
// It borrows the manager (never owns it) and owns every child control, row
// and row widget. Every timeline widget is a direct child of this dialog and
// reaches it by testing its parent with IsKindOf, so the class keeps its
// run-time class record. UI thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "afxwin.h"
#include "common/InspectorPages.h"
#include "common/PlugInInfo.h"
#include "on_uuid.h"
#include "rh_ui.h"
#include "timeline/AnimationClipControl.h"
#include "timeline/FrameRangeField.h"
#include "timeline/KeyframeRangeBar.h"
#include "timeline/PlayheadOverlay.h"
#include "timeline/TimelineRuler.h"
#include "timeline/TimelineScrollBar.h"
#include "timeline/TimelineTrackRow.h"
#include "timeline/TrackDividerBar.h"
#include "timeline/KeyEditTypes.h"
#include "widgets/IconButton.h"

class AnimationManager;
class AnimationTrack;
class AnimationClip;
struct AnnouncementInfo;
struct DeferredAnnouncement;
class CRhinoDoc;
struct TimelineAnnouncementRequests;
struct TimelineRefreshCache;

class CAnimationTimelineDialog : public CRhinoUiDialog {
  DECLARE_DYNCREATE(CAnimationTimelineDialog)

 public:
  enum { IDD = 2000 };
  explicit CAnimationTimelineDialog(CWnd* parent = nullptr);
  ~CAnimationTimelineDialog() override;

  // ---- what the hub, the dock bar and the commands call ----
  // Stores the manager (never owned, null allowed), keeps the active track
  // valid and refreshes.
  void SetAnimationManager(AnimationManager* manager);
  // Re-reads everything the panel shows from the manager.
  void RefreshTrackList();
  // RefreshTrackList, then a new layout (the plug-in's idle step).
  void RefreshAndLayout();
  // Re-reads every caption, label and tooltip in the current language.
  void UpdateUiTexts();
  // Makes the track (clip id) the active one, also the selection anchor when
  // asked; false when no listed track has that id.
  bool SelectTrack(const ON_UUID& trackId, bool asAnchor);
  // Recolours the rows by selection; cheap enough for every idle pass.
  void UpdateRowHighlights();

  AnimationManager* Manager() const { return m_animationManager; }
  const ON_UUID& ActiveTrackId() const { return m_activeTrackId; }
  // The clip the timeline shows as current: the active row's clip, else the
  // clip of the only selected row; nil when neither names one. The id may
  // name a clip deleted since: callers look it up.
  ON_UUID GetSelectedClipId() const;

  // ---- life cycle, shortcuts, message map ----
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override {}
  void OnCancel() override {}

  // ---- rows, refresh, track list and lookups ----
  void EnsureRowTimeWidget(TimelineTrackRow& row);
  void RefreshRowTimeWidget(TimelineTrackRow& row);
  void DestroyAllRows();
  TimelineTrackRow* FindRowByTrackId(const ON_UUID& trackId) const;
  TimelineTrackRow* FindRowByControlId(int controlId) const;
  void RebuildTrackList();
  void RefreshRowKeyframeStrips();
  void RefreshRowClipBars();
  void EnsureActiveTrack();
  // The manager's clips without audio clips and without the clips of objects
  // the active document does not hold, in display order: every list of
  // tracks in the panel is this one.
  std::vector<AnimationClip> ListTimelineTracks();
  // Brings the document's stored row order up to date with the tracks (the
  // upkeep every listing does), without rebuilding the rows.
  void KeepTrackDisplayOrder();
  void RemoveClipsOfAbsentObjects(std::vector<AnimationClip>& clips);
  // The listed tracks: during a refresh its list, listed once; otherwise
  // ListTimelineTracks' answer kept in `storage`.
  const std::vector<AnimationClip>& ListedTracks(std::vector<AnimationClip>& storage);
  // GetTimelineTrackAnimation, answered from the running refresh's lookups
  // for a listed track.
  AnimationTrack* OwnerTrackOfListed(const ON_UUID& trackId);
  // Sorted copy by the stored display order, which it brings up to date
  // (and writes when it changed) for the active document.
  std::vector<AnimationClip> SortTracksForDisplay(const std::vector<AnimationClip>& clips);
  void LoadTrackDisplayOrder(const CRhinoDoc* document);
  void SaveTrackDisplayOrder(CRhinoDoc* document);
  void FillTrackCombo();
  void ShowTrackControls(bool show);
  void BuildTrackDisplayNames(const std::vector<AnimationClip>& clips, CRhinoDoc* document);
  // The text of a track's list and combo items: display name and role.
  ON_wString TrackItemText(const AnimationClip& clip);
  // Replaces the document's selection by the tracks' objects (whole groups
  // for group-driving tracks, proxies left out); no undo record.
  void SelectTrackObjects(const std::vector<ON_UUID>& trackIds);
  // Makes the track active and refreshes what shows the active track.
  void MakeRowActive(const ON_UUID& trackId);
  // Reloads what shows the active track after it changed or was edited: the
  // row strips and clip bars (the active row on the main strip or main clip
  // bar), the status text, the toolbar, the layout and the row highlights.
  // Callers set the active track and their own extra state first.
  void RefreshActiveTrackDisplay();
  void SyncListSelectionToActiveTrack();

  // ---- controls, layout, row widgets and the splitter ----
  void LayoutControls();
  int GetTrackColumnWidth() const { return m_trackColumnWidth; }
  // Creates every child control that does not exist yet, with an empty
  // rectangle; LayoutControls places them.
  void CreateControls();
  // The dialog's font to the panel's controls, then the language font.
  void ApplyFontToControls();
  // m_panelFont for the current UI language, given to the time widgets.
  void ApplyLanguageFont();
  // View range, frame rate and current time into the main widgets.
  void SyncWidgetsToView();
  // Destroys the template's placeholder statics; hides the status and
  // summary labels and the track combo.
  void RemoveTemplatePlaceholders();
  // One row per clip, in the given order, keeping the rows (and windows) of
  // tracks already shown. Rows dropped while one of their widgets is
  // notifying the dialog are destroyed later (see ReleaseRetiredRows).
  void ReconcileTrackRows(const std::vector<AnimationClip>& clips);
  // Frees rows that were dropped during a notification of their widgets.
  void ReleaseRetiredRows();
  // Creates the icon button when it has no window, then sets its images; the
  // caption stays as the label when the images are missing or keepCaption.
  void CreateIconButton(CAddKeyButton& button, UINT id, const wchar_t* caption, UINT normalImage, UINT hoverImage,
                        UINT checkedImage, DWORD extraStyle, bool keepCaption);
  // Clamped to the client width: at least 120 px, and room for the time area.
  int ClampTrackColumnWidth(int width) const;
  // Places the rows' widgets from y = top on; returns the y below the last row.
  int LayoutTrackRows(int left, int right, int top, int keyRowHeight, int clipRowHeight, int spacing, int bandTop,
                      int bandBottom);
  // A click on a row's link badge: links the selected tracks to that row's
  // track as their master.
  void OnTrackLinkBadgeClicked(int badgeId);
  // The control id a row widget family hands out next; 0 when every id of
  // the family is in use.
  int AllocateStripId(const TimelineTrackRow& row);
  int AllocateClipBarId(const TimelineTrackRow& row);
  int AllocateNameId();
  int AllocateCheckBoxId();
  int AllocateBadgeId();
  // Rows taken out of m_rows while a widget may still be on the call stack.
  std::vector<std::unique_ptr<TimelineTrackRow>> m_retiredRows;

  // ---- toolbar, transport, timers, playhead, scrolling, zoom and rename ----
  void UpdateToolbarState();
  void UpdateStatusText();
  // Runs timer 1 while the manager plays (stopping the plug-in's own timer);
  // returns whether it plays.
  bool UpdatePlaybackTimer();
  void UpdateTimecodeLabel();
  // One request of each kind at a time, on a worker the panel stops when its
  // window goes; the replies are WM_APP+0xFD and WM_APP+0xFE.
  void StartAnnouncementCheck(bool userInitiated);
  void StartAnnouncementListFetch(bool userInitiated);
  // One entry of the list: its picture downloaded here (UI thread, bounded),
  // shown over the panel, acknowledged when confirmed.
  void ShowListedAnnouncement(const AnnouncementInfo& entry);
  void UpdatePlayheadOverlay(bool redrawNow = false);
  // Shows the manager's current time (savedTime without a manager) in the
  // ruler, clip bars, key strips, playhead and timecode, painted at once.
  void RefreshTimelineTime(double savedTime);
  // The same for a given time (the export's sample being taken), no seek.
  void ShowTimeInWidgets(double t);
  // Sets the current time from a strip (clamped into the animation range),
  // pushes it to every time widget and seeks the manager.
  void ScrubToTime(double t, bool redrawDocument = false);
  // The time the user picked in the panel (a strip click, the ruler's
  // release), clamped into the animation range, shown by every time widget,
  // the playhead and the timecode; then the manager prepares the scrub and
  // seeks there while the panel leads (the idle step that the scrub's reset
  // runs does not pull the panel back to the manager's old time).
  void SeekToPanelTime(double t, bool redrawNow);
  // The time into the ruler, the main strip and clip bar and every row's
  // widget (no seek, no notification).
  void SetWidgetsCurrentTime(double t);
  // The idle step: when the manager's transport moved without the panel
  // (a command, a script), the timer, toolbar, time widgets, playhead and
  // timecode follow it.
  void FollowManagerTransport();
  void UpdateHorizontalScrollRange();
  void UpdateHorizontalScrollPos();
  void ApplyTheme();
  // The ruler united with the main clip bar and keyframe strip (client
  // coordinates); empty, or false, when the ruler has no window.
  CRect GetTimeAreaRect() const;
  bool GetTimeAreaRect(RECT& rect) const;
  void SetTrackColumnWidth(int width, bool relayout = true);
  void BeginRenameTrack(const ON_UUID& trackId);
  void EndRenameTrack(bool commit);
  void SelectObjectsOfTrack(const ON_UUID& trackId);
  void SyncInspectorToActiveTrack();
  void ZoomView(double factor, int anchorX);
  void ApplyDefaultViewRange();
  void ApplyViewRange();
  // View 0..max(2, last key or animation end).
  void ShowAllTime();
  // The track the user chose last (row, strip, list item or rename); only
  // such a track opens an inspector page. Nil clears it.
  void SetUserPickedTrack(const ON_UUID& trackId) { m_userPickedTrackId = trackId; }
  // Timer 3's step: follows the document selection (see OnTimer).
  void PollDocumentSelection();
  // A row shows as selected: its track is selected, or its object is.
  bool IsRowSelected(const TimelineTrackRow& row, bool anySelected) const;

  ON_UUID m_userPickedTrackId = ON_nil_uuid;
  // The two announcement workers; created with the first request.
  std::unique_ptr<TimelineAnnouncementRequests> m_announcementRequests;

  // ---- texts, theme, painting and language ----
  // The language button's caption: the current language's short name and " (A/文)".
  void UpdateLanguageButtonLabel();
  // The installed languages as a popup menu under the language or More
  // button; a choice switches the plug-in's language.
  void ShowLanguageMenu();
  // Creates whichever of the eight theme brushes does not exist yet.
  void EnsureThemeBrushes();
  // The brush of a track row by its index among the existing rows.
  CBrush& PickRowBrush(int rowIndex, bool enabled, bool selected);

  // ---- key selection, key editing, menus and notifications ----
  void CollectTrackStrips(std::vector<TrackStripRef>& out, bool includeHidden) const;
  std::vector<SelectedTrackKeys> CollectSelectedKeyFrames(double fps) const;
  int CountSelectedKeys() const;
  bool HasSelectedKeys() const;
  void ClearAllKeySelections();
  void ClearKeySelectionsExcept(CKeyframeRangeBar* strip);
  void SelectKeyFrames(const std::vector<SelectedTrackKeys>& selection, double fps);
  void SyncFrameRangeFields();
  void ApplyFrameRange(int startFrame, int endFrame, bool resetView);
  bool BeginKeyDrag(CKeyframeRangeBar* strip, int keyIndex, bool copy);
  void UpdateKeyDrag(double t);
  void FinishKeyDrag(bool commit);
  bool NudgeSelectedKeys(int64_t deltaFrames);
  void ShowKeyframeMenu(CKeyframeRangeBar* strip, POINT screenPoint);
  void CopySelectedKeyframes();
  void PasteKeyframes();
  void DeleteSelectedKeyframes();
  void AlignSelectedKeysToPlayhead();
  void BeginMarqueeSelection(POINT screenPoint, bool additive);
  void UpdateMarqueeSelection(POINT screenPoint);
  void EndMarqueeSelection(bool clear);
  void SelectTrackRow(int nameControlId, bool toggle);
  void BeginRowMarquee(POINT screenPoint, bool additive);
  void UpdateRowMarquee(POINT screenPoint);
  void EndRowMarquee();
  // The strip that shows a track's keys: the main strip for the active track.
  CKeyframeRangeBar* StripOfTrack(const ON_UUID& trackId);
  void ReselectShiftedKeys(const std::vector<SelectedTrackKeys>& selection, int64_t delta,
                           const std::set<ON_UUID, ON_UuidByteLess>& moved, double fps);
  // After a key edit: seek so the objects follow, mark the document, reload.
  void FinishKeyEdit(bool anyChanged, bool fullRefresh);
  void CoverEditedTrack(AnimationTrack& track, const ON_UUID& ownerId, double lastTime, double t0, double t1);
  void ShowMarqueeSelectAllTip(bool show, POINT screenPoint);
  // Frames drawn on the screen; drawing the same frame again removes it.
  static void DrawFocusFrame(const CRect& rect);
  static void DrawXorFrame(const CRect& rect, COLORREF colour);
  void RemoveDrawnMarqueeFrame();
  void SetMarqueeScrollTimer(bool on);
  bool ScrollRowsAtMarqueeEdge(POINT screenPoint);

  // ---- strip, clip-bar, track-list and row-control notifications ----
  // Enables or disables the owner track of a timeline track; the document is
  // marked modified when the flag changed (the return value).
  bool SetTimelineTrackEnabled(const ON_UUID& timelineTrackId, bool enabled);
  // After tracks were enabled or disabled: the pass runs, and the rows,
  // status, toolbar and layout show the new state.
  void ShowTrackEnabledChange();

  // ---- track menu, More menu, icon right clicks and side buttons ----
  // True when y (screen) lies in the vertical span of the row's visible name,
  // check box, strip and clip bar.
  static bool RowContainsScreenY(const TimelineTrackRow& row, int y);
  // The track menu's entries on their targets (see TimelineTrackMenu.cpp).
  void UnlinkTrackFromMenu(const ON_UUID& trackId, bool wholeMaster);
  void SetTracksShownFromMenu(const std::set<ON_UUID, ON_UuidByteLess>& ownerTrackIds, unsigned command);
  void DeleteTracksFromMenu(const std::vector<ON_UUID>& targets, CRhinoDoc* doc);

  // ---- settings and announcements menu ----
  // The settings button's menu: announcements, the two companion tabs, the
  // update check and the languages (TimelineSettingsMenu.cpp).
  void ShowUserMenu();
  // Starts the update check on its worker, unless one runs or an update
  // download does (then only says so); the outcome shows when it posts back.
  void StartUpdateCheck();
  bool UpdateCheckRunning() const;
  // The running check and read receipts; the wait cursor goes with them.
  struct UpdateCheckDeleter {
    void operator()(struct TimelineUpdateCheck* check) const;
  };
  std::unique_ptr<struct TimelineUpdateCheck, UpdateCheckDeleter> m_updateCheck;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

  // ---- message handlers: rows, refresh, track list ----
  afx_msg void OnRowKeyframeStripCommand(UINT controlId);
  afx_msg void OnRowClipBarCommand(UINT controlId);

  // ---- message handlers: controls, layout, row widgets, splitter ----
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg LRESULT OnReleaseRetiredRows(WPARAM wParam, LPARAM lParam);

  // ---- message handlers: toolbar, transport, timers, playhead, scrolling ----
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnButtonExperimental();
  afx_msg void OnButtonAddKeyframe();
  afx_msg void OnButtonAddAxis();
  afx_msg void OnButtonPlay();
  afx_msg void OnButtonSeekStart();
  afx_msg void OnButtonPrevFrame();
  afx_msg void OnButtonNextFrame();
  afx_msg void OnButtonSeekEnd();
  afx_msg void OnButtonLoop();
  afx_msg LRESULT OnFrameFieldChanged(WPARAM fieldId, LPARAM frame);
  afx_msg LRESULT OnFrameFieldCommitted(WPARAM fieldId, LPARAM frame);
  afx_msg LRESULT OnAnnouncementFetched(WPARAM record, LPARAM);
  afx_msg LRESULT OnAnnouncementListFetched(WPARAM record, LPARAM);
  afx_msg void OnRulerNotify();
  // One applied step of a ruler drag: the time to every widget, the overlay
  // and timecode, a seek, and the inspector; the first step of a drag also
  // asks for the gumball reset.
  void ApplyRulerScrubStep(double t, bool firstStep);
  afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnButtonShowAllTracks();
  // After a seek: the widgets, the overlay and the timecode show the
  // manager's time; views are redrawn when the manager does not.
  void ShowManagerTime();
  void RedrawActiveViewIfNeeded();
  // The active view, or the active document's views when there is none.
  void RedrawActiveView();

  // ---- message handlers: texts, theme, painting, language ----
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);

  // ---- message handlers: key editing, menus, notifications ----

  // ---- message handlers: strip, clip-bar, track-list and row-control notifications ----
  afx_msg void OnKeyframeBarNotify();
  afx_msg void OnClipBarNotify();
  afx_msg void OnTrackListItemChanged(NMHDR* header, LRESULT* result);
  afx_msg void OnTrackCheckBoxClicked(UINT controlId);
  afx_msg void OnRenameEditKillFocus();

  // ---- message handlers: track menu, More menu, icon right clicks, side buttons ----
  afx_msg void OnContextMenu(CWnd* window, CPoint point);
  afx_msg void OnButtonAnnouncements();
  afx_msg void OnButtonTheme();
  afx_msg void OnButtonHistoryHint();
  afx_msg void OnButtonMore();
  afx_msg void OnButtonExportAbc();
  afx_msg LRESULT OnIconButtonRightClick(WPARAM controlId, LPARAM);

  // ---- message handlers: settings and announcements menu ----
  afx_msg void OnButtonSettings();
  afx_msg LRESULT OnUpdateCheckDone(WPARAM reply, LPARAM);
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);

 public:
  // ---- members, in the order the panel builds and releases them ----
  CTimelineRuler m_ruler;
  CPlayheadOverlay m_playheadOverlay;
  CAnimationClipControl m_clipBar;
  CKeyframeRangeBar m_keyStrip;
  CListCtrl m_trackList;
  CAddKeyButton m_btnSettings;
  CAddKeyButton m_btnLanguage;
  CAddKeyButton m_btnExperimental;
  int m_settingsImage = 0;
  int m_experimentalImage = 0;
  int m_playImage = 0;
  int m_hintImage = 0;
  CAddKeyButton m_btnAddKey;
  CAddKeyButton m_btnBZ1;
  CAddKeyButton m_btnPreview;
  CButton m_btnRemoveKey;
  CAddKeyButton m_btnPlay;
  CAddKeyButton m_btnAddTrack;
  CAddKeyButton m_btnStart;
  CAddKeyButton m_btnPrevFrame;
  CAddKeyButton m_btnNextFrame;
  CAddKeyButton m_btnLoop;
  CAddKeyButton m_btnEnd;
  CAddKeyButton m_btnExport;
  CAddKeyButton m_btnAnnouncements;
  CAddKeyButton m_btnTheme;
  CAddKeyButton m_btnHistoryHint;
  CAddKeyButton m_btnMore;
  CAddKeyButton m_btnZoomReset;
  CAddKeyButton m_btnAddAxis;
  CHairlineVertDivider m_vertDividers[4];
  CFrameRangeField m_startField;
  CFrameRangeField m_endField;
  CTimelineScrollBar m_rowScrollBar;
  int m_rowScrollOffset = 0;
  int m_trackColumnWidth = 180;
  bool m_trackWidgetsShown = true;
  bool m_fpsComboUpdating = false;
  CComboBox m_trackCombo;
  CComboBox m_fpsCombo;
  CStatic m_statusLabel;
  CStatic m_summaryLabel;
  CStatic m_timecodeLabel;
  CHairlineHorzDivider m_horzDivider;
  CFont m_panelFont;
  CStatic m_headerLabel;
  CStatic m_fpsLabel;
  CStatic m_trackLabel;
  CTrackDividerBar m_trackDivider;
  CTimelineScrollBar m_timeScrollBar;
  CBrush m_brushes[8];
  CNoContextMenuEdit m_renameEdit;
  double m_viewStart = 0.0;
  double m_viewEnd = 0.0;  // 0..0: not set yet
  double m_currentTime = 0.0;
  int m_wasPlaying = 0;
  AnimationManager* m_animationManager = nullptr;
  bool m_rulerScrubActive = false;
  // Above 0 while the panel seeks the manager to a time of its own.
  int m_panelSeekDepth = 0;
  bool m_savedSuppressRedraw = false;
  bool m_rulerScrubTimerOn = false;
  double m_lastScrubTime = -1.0;
  bool m_hasActiveTrack = false;
  ON_UUID m_activeTrackId = ON_nil_uuid;
  ON_UUID m_anchorTrackId = ON_nil_uuid;
  // Per inspector page: the clip the sync last bound while the page was open,
  // and the clip it last asked the shell to open the page for.
  ON_UUID m_inspectorBound[InspectorPages::Count] = {};
  ON_UUID m_inspectorRequested[InspectorPages::Count] = {};
  std::vector<ON_UUID> m_listItemIds;
  std::map<ON_UUID, ON_wString, ON_UuidByteLess> m_displayNames;
  std::vector<std::unique_ptr<TimelineTrackRow>> m_rows;
  std::vector<ON_UUID> m_displayOrder;
  bool m_displayOrderLoaded = false;
  unsigned int m_displayOrderDocSerial = 0;
  bool m_displayOrderStored = false;
  int m_nextStripId = 60000;
  int m_nextClipBarId = 62000;
  int m_nextNameId = 63000;
  int m_nextLinkBadgeId = 67000;
  int m_nextCheckBoxId = 64000;
  std::vector<double> m_managerKeyTimes;
  // What the running RefreshTrackList has read once; null outside one.
  TimelineRefreshCache* m_refreshCache = nullptr;
  std::vector<double> m_mainStripKeyTimes;
  bool m_listUpdating = false;
  bool m_renaming = false;
  bool m_dividerDragging = false;
  bool m_compactToolbar = true;
  bool m_overflow[5] = {false, false, false, false, false};
  bool m_announcementCheckRunning = false;
  bool m_announcementListFetchRunning = false;
  std::unique_ptr<DeferredAnnouncement> m_deferredAnnouncement;
  DWORD m_lastAnnouncementCheckTick = 0;
  ON_UUID m_renameTrackId = ON_nil_uuid;
  std::map<ON_UUID, bool, ON_UuidByteLess> m_highlightCache;
  std::set<ON_UUID, ON_UuidByteLess> m_selectedTracks;
  unsigned int m_pollDocSerial = 0;
  uint64_t m_pollSignature = 0;

  // row marquee
  bool m_rowMarqueeActive = false;
  bool m_rowMarqueeAdditive = false;
  CPoint m_rowMarqueeStart{0, 0};
  CRect m_rowMarqueeRect{0, 0, 0, 0};
  std::set<ON_UUID, ON_UuidByteLess> m_rowMarqueeSavedSelection;

  // key marquee
  bool m_marqueeActive = false;
  bool m_marqueeAdditive = false;
  CPoint m_marqueeStart{0, 0};
  CPoint m_marqueeLastPoint{0, 0};
  CRect m_marqueeDrawnFrame{0, 0, 0, 0};
  bool m_marqueeDrawnAllTracks = false;
  COLORREF m_marqueeDrawnColour = 0;
  std::map<ON_UUID, std::vector<int>, ON_UuidByteLess> m_marqueeSavedSelections;
  bool m_marqueeAutoScrollTimerOn = false;

  std::vector<KeyframeClipboardTrack> m_keyClipboard;

  // key drag
  bool m_keyDragActive = false;
  bool m_keyDragCopy = false;
  int64_t m_keyDragAnchorFrame = 0;
  int64_t m_keyDragAppliedDelta = 0;
  int64_t m_keyDragFirstSelectedFrame = 0;
  int64_t m_keyDragLastSelectedFrame = 0;
  int64_t m_keyDragLowestFrame = 0;
  int64_t m_keyDragHighestFrame = 0;
  double m_keyDragFps = 30.0;
  std::vector<KeyDragTrack> m_keyDragTracks;
};
