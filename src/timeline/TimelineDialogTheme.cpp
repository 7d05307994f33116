// Painting and theme of the panel: the background, the colours of its
// standard controls, the theme file, icons of the current theme, scroll-bar
// styles, and starting and stopping its timers as it is shown and hidden.
#include <algorithm>
#include <cmath>

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/GuidList.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/TimelineAnnouncements.h"
#include "timeline/TimelineTheme.h"
#include "widgets/ThemePalette.h"
#include "widgets/TimelineImages.h"
#include "win_folders.h"
#include "win_ini.h"
#include "win_library.h"
#include "timeline/AppearanceService.h"

namespace {

// How long the timers that showing and hiding start wait.
constexpr UINT kAnnouncementShownDelayMs = 200;
// OnShowWindow starts this poll when the panel is shown and stops it when hidden, so a hidden
// panel does not poll. At 150 ms it runs six or seven times a second.
constexpr UINT kSelectionPollMs = 150;

// m_brushes: entries 4..10 of the control palette, then the background (0).
constexpr int kBrushRowEven = 0;
constexpr int kBrushRowOdd = 1;
constexpr int kBrushRowEvenDisabled = 2;
constexpr int kBrushRowOddDisabled = 3;
constexpr int kBrushRowSelected = 4;
constexpr int kBrushRowSelectedDisabled = 5;
constexpr int kBrushBackground = 7;
constexpr int kBrushCount = 8;
constexpr int kFirstRowBrushEntry = kThemeFieldBackground;

// OnCtlColor tells a row's label or check box from other controls by these ranges. They must agree
// with the ids that AllocateNameId and AllocateCheckBoxId hand out; DestroyAllRows restarts those
// at 63000 and 64000.
constexpr int kNameIdFirst = 63000, kNameIdLast = 63999;
constexpr int kCheckIdFirst = 64000, kCheckIdLast = 64999;

constexpr UINT kHintUncheckedLight = 299, kHintUncheckedDark = 300;
constexpr UINT kHintCheckedLight = 289, kHintCheckedDark = 290;

// Maps an index in m_brushes to its palette entry. Row brushes lie in palette order, so brush 5
// takes kFirstRowBrushEntry + 5; only the background brush breaks the sequence. Reordering the
// kBrush constants would therefore change colours.
int BrushEntry(int brush) { return brush == kBrushBackground ? kThemeWindowBackground : kFirstRowBrushEntry + brush; }

// Selected rows ignore parity; index 0 is even.
int RowBrushIndex(int rowIndex, bool enabled, bool selected) {
  // For example, enabled row 3 gives 1, disabled row 2 gives 2, and row 3 gives 5 when selected
  // and disabled.
  if (selected) return enabled ? kBrushRowSelected : kBrushRowSelectedDisabled;
  const bool even = rowIndex % 2 == 0;
  if (enabled) return even ? kBrushRowEven : kBrushRowOdd;
  return even ? kBrushRowEvenDisabled : kBrushRowOddDisabled;
}

// GetWindowRect answers in screen coordinates, while the background is painted in the panel's
// client coordinates. The child must have a window; callers test that first.
CRect ClientRectOf(const CWnd& parent, const CWnd& child) {
  CRect rect;
  child.GetWindowRect(&rect);
  parent.ScreenToClient(&rect);
  return rect;
}

// One icon pair of a toolbar button, light theme first.
struct ThemedButtonImages {
  CAddKeyButton CAnimationTimelineDialog::*button;
  UINT normalLight, hoverLight, normalDark, hoverDark;
};

// Dark ids must be listed because they have no fixed distance from the light ones: Add track goes
// from 220 to 253, Add key from 204 to 235, Theme from 266 to 268. The history hint is absent
// because its icons depend on a checked state too; SetHistoryHintIcons handles it.
constexpr ThemedButtonImages kThemedButtonImages[] = {
    {&CAnimationTimelineDialog::m_btnAddTrack, 220, 219, 253, 252},
    {&CAnimationTimelineDialog::m_btnExperimental, 220, 219, 253, 252},
    {&CAnimationTimelineDialog::m_btnAddKey, 204, 203, 235, 234},
    {&CAnimationTimelineDialog::m_btnBZ1, 231, 230, 237, 236},
    {&CAnimationTimelineDialog::m_btnPreview, 231, 230, 237, 236},
    {&CAnimationTimelineDialog::m_btnStart, 206, 205, 239, 238},
    {&CAnimationTimelineDialog::m_btnPrevFrame, 208, 207, 241, 240},
    {&CAnimationTimelineDialog::m_btnNextFrame, 214, 213, 247, 246},
    {&CAnimationTimelineDialog::m_btnLoop, 218, 217, 251, 250},
    {&CAnimationTimelineDialog::m_btnEnd, 216, 215, 249, 248},
    {&CAnimationTimelineDialog::m_btnZoomReset, 226, 225, 262, 261},
    {&CAnimationTimelineDialog::m_btnAddAxis, 233, 232, 264, 263},
    {&CAnimationTimelineDialog::m_btnExport, 224, 223, 260, 259},
    {&CAnimationTimelineDialog::m_btnAnnouncements, 229, 228, 258, 257},
    {&CAnimationTimelineDialog::m_btnTheme, 266, 265, 268, 267},
};

}  // namespace

// ---- the theme file ----

ON_wString TimelineUiIniPath() {
  // An empty result means that no path could be built, and both reader and writer then give up
  // quietly. The folder is created here because writing a profile string can create the file but
  // not its folder.
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) || !folder[0])
    return ON_wString();
  if (!PathAppendW(folder, L"Tamsorin")) return ON_wString();
  ::CreateDirectoryW(folder, nullptr);  // an existing folder or a failure shows at the read or write
  if (!PathAppendW(folder, L"timeline_ui.ini")) return ON_wString();
  return ON_wString(folder);
}

bool ReadTimelineTheme() {
  const ON_wString path = TimelineUiIniPath();
  if (path.IsEmpty()) return false;
  // True means dark. A missing file or key yields the default 0, and any number other than 1 also
  // counts as not dark.
  return GetPrivateProfileIntW(L"timeline", L"theme", 0, path.Array()) == 1;
}

void WriteTimelineTheme(int mode) {
  const ON_wString path = TimelineUiIniPath();
  if (path.IsEmpty()) return;
  // Every mode other than dark is stored as 0, which ReadTimelineTheme reports as false.
  WritePrivateProfileStringW(L"timeline", L"theme", mode == kThemeModeDark ? L"1" : L"0", path.Array());
}

// ---- icons ----

UINT ThemedResourceId(UINT lightId, UINT darkId) { return GetThemeMode() == kThemeModeDark ? darkId : lightId; }

UINT HistoryHintCheckedIconId() { return ThemedResourceId(kHintCheckedLight, kHintCheckedDark); }

bool SetHistoryHintIcons(CAddKeyButton& button) {
  auto checked = LoadBitmapFromResource(HistoryHintCheckedIconId());
  auto unchecked = LoadBitmapFromResource(ThemedResourceId(kHintUncheckedLight, kHintUncheckedDark));
  // If neither bitmap loads, the button keeps the images it has. If one loads, it serves both
  // states, so the button still has an icon but no longer shows the difference between them.
  if (!checked && !unchecked) return false;
  if (!checked) checked = unchecked;
  if (!unchecked) unchecked = checked;
  button.SetImageBitmaps(unchecked, unchecked, checked);
  return true;
}

// ---- scroll-bar styles ----

void RemoveVisualStyle(HWND window) {
  if (!::IsWindow(window)) return;
  // Looked up once per process; without the library or the function the
  // scroll bars keep their visual style.
  using SetWindowThemeFunction = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  // The library is not freed, because the stored function pointer is used for the rest of the
  // process. The cast goes through a plain function type since GetProcAddress returns a pointer of
  // an unrelated signature.
  static const SetWindowThemeFunction setWindowTheme = [] {
    HMODULE library = ::LoadLibraryW(L"uxtheme.dll");
    return library ? reinterpret_cast<SetWindowThemeFunction>(
                         reinterpret_cast<void (*)()>(::GetProcAddress(library, "SetWindowTheme")))
                   : nullptr;
  }();
  if (!setWindowTheme) return;
  setWindowTheme(window, L"", L"");  // empty names: no visual style for this window
  ::SendMessageW(window, WM_THEMECHANGED, 0, 0);
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
}

// ---- the gravity simulation's kinematic objects ----

void ReadGravitySimKinematicIds(const AnimationTrack& track, std::vector<ON_UUID>& ids) {
  // Cleared before the early returns, so a missing document, object or user string leaves an empty
  // list and not the ids of an earlier track.
  ids.clear();
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  const CRhinoObject* object = doc->LookupObject(track.GetObjectId());
  if (!object || object->IsDeleted()) return;
  ON_wString text;
  if (object->Attributes().GetUserString(L"Tamsorin.GravitySim.KinematicIds", text)) ParseGuidList(text.Array(), ids);
}

// ---- brushes ----

void CAnimationTimelineDialog::EnsureThemeBrushes() {
  // Fills only the missing brushes, which makes it cheap enough for each colour request. It does
  // not notice a theme change; ApplyTheme has to recreate the brushes for that.
  const ThemeControlPalette& palette = GetThemeControlPalette();
  for (int i = 0; i < kBrushCount; ++i)
    if (!m_brushes[i].GetSafeHandle()) m_brushes[i].CreateSolidBrush(palette[BrushEntry(i)]);
}

// The dialog owns the returned brush. ApplyTheme deletes its handle, so do not keep that handle
// across a theme change.
CBrush& CAnimationTimelineDialog::PickRowBrush(int rowIndex, bool enabled, bool selected) {
  EnsureThemeBrushes();
  return m_brushes[RowBrushIndex(rowIndex, enabled, selected)];
}

// ---- ApplyTheme ----

void CAnimationTimelineDialog::ApplyTheme() {
  const ThemeControlPalette& palette = GetThemeControlPalette();
  for (int i = 0; i < kBrushCount; ++i) {
    // The old handle must go first: a CBrush that still holds one cannot take another without
    // losing it.
    if (m_brushes[i].GetSafeHandle()) m_brushes[i].DeleteObject();
    m_brushes[i].CreateSolidBrush(palette[BrushEntry(i)]);
  }

  const bool dark = GetThemeMode() == kThemeModeDark;
  for (const ThemedButtonImages& row : kThemedButtonImages) {
    CAddKeyButton& button = this->*row.button;
    if (!HasWindow(button)) continue;
    const UINT normal = dark ? row.normalDark : row.normalLight;
    const UINT hover = dark ? row.hoverDark : row.hoverLight;
    // The hover icon also fills the third slot, as the table has just two icons per theme.
    button.SetImages(normal, hover, hover);
  }
  if (HasWindow(m_btnHistoryHint)) SetHistoryHintIcons(m_btnHistoryHint);
  // Holds the resource id of the checked icon for the new theme, set even when the button has no
  // window.
  m_hintImage = static_cast<int>(HistoryHintCheckedIconId());

  if (HasWindow(m_trackList)) {
    m_trackList.SetBkColor(palette[kThemeWindowBackground]);
    m_trackList.SetTextBkColor(palette[kThemeWindowBackground]);
    m_trackList.SetTextColor(palette[kThemeRowText]);
  }

  if (HasWindow(m_btnTheme)) {
    m_btnTheme.SetWindowText(m_btnTheme.GetImageSize().cx > 0 ? L"" : L"Theme");
    m_btnTheme.Invalidate(FALSE);
  }

  // These follow the new brushes and icons, so whatever they repaint already uses the new theme.
  UpdateToolbarState();
  RefreshRowKeyframeStrips();
  UpdateRowHighlights();
  if (HasWindow(m_btnAddTrack)) LayoutControls();

  for (CTimelineScrollBar* bar : {&m_rowScrollBar, &m_timeScrollBar}) {
    if (!HasWindow(*bar)) continue;
    RemoveVisualStyle(bar->m_hWnd);
    bar->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  }

  for (CWnd* control :
       std::initializer_list<CWnd*>{&m_ruler, &m_clipBar, &m_keyStrip, &m_playheadOverlay, &m_startField, &m_endField})
    if (HasWindow(*control)) control->Invalidate(FALSE);
  // A second invalidation adds background erasing for the two fields; the loop above asked for a
  // repaint without it.
  for (CWnd* field : std::initializer_list<CWnd*>{&m_startField, &m_endField})
    if (HasWindow(*field)) field->Invalidate(TRUE);
  for (CWnd* control : std::initializer_list<CWnd*>{&m_timecodeLabel, &m_trackList})
    if (HasWindow(*control)) control->Invalidate(FALSE);
  // Children are included, but without RDW_UPDATENOW the painting waits for the next paint
  // messages, so the requests above can merge with it.
  if (HasWindow(*this)) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);

  Appearance().ApplyCompanionThemes();
}

// ---- showing and hiding ----

void CAnimationTimelineDialog::OnShowWindow(BOOL show, UINT status) {
  CRhinoUiDialog::OnShowWindow(show, status);
  if (show) {
    // Setting a timer under an id already in use replaces it, so repeated show messages do not add
    // timers.
    SetTimer(kSelectionPollTimer, kSelectionPollMs);
    // A deferred announcement gets the short timer; otherwise a new check starts. One show never
    // does both.
    if (m_deferredAnnouncement)
      SetTimer(kAnnouncementTimer, kAnnouncementShownDelayMs);
    else
      StartAnnouncementCheck(false);
    UpdatePlaybackTimer();
    return;
  }
  KillTimer(kSelectionPollTimer);
  if (m_rulerScrubTimerOn) {
    KillTimer(kRulerScrubTimer);
    m_rulerScrubTimerOn = false;
  }
  // Hiding the panel in mid-scrub ends the scrub here. The saved setting must go back to the
  // manager, or its redraw would stay as the scrub left it. This has to precede the next line,
  // which clears the flag being tested.
  if (m_rulerScrubActive && m_animationManager) m_animationManager->SetSuppressRedraw(m_savedSuppressRedraw);
  m_rulerScrubActive = false;
  m_lastScrubTime = -1.0;
}

// ---- background ----

BOOL CAnimationTimelineDialog::OnEraseBkgnd(CDC* dc) {
  Default();
  if (!dc) return TRUE;
  const ThemeControlPalette& palette = GetThemeControlPalette();
  CRect client;
  GetClientRect(&client);
  // Paints over what the default handler drew. The inset, hatch and frame go on top, so this fill
  // has to come first. The function returns TRUE on every path to report the background as erased.
  dc->FillSolidRect(&client, palette[kThemeWindowBackground]);

  if (HasWindow(m_btnAddTrack) && m_btnAddTrack.IsWindowVisible()) {
    const CRect box = ClientRectOf(*this, m_btnAddTrack);
    dc->FillSolidRect(&box, palette[kThemeInsetBackground]);
    CPen outline(PS_SOLID, 1, palette[kThemeInsetOutline]);
    CPen* old = dc->SelectObject(&outline);
    // The right and bottom edges fall just outside the button: one spanning 10 to 30 covers
    // columns 10 to 29, and the line is drawn in column 30. LineTo leaves out its end point, so
    // the last segment returns to the start to close the outline.
    dc->MoveTo(box.left, box.top);
    dc->LineTo(box.right, box.top);
    dc->LineTo(box.right, box.bottom);
    dc->LineTo(box.left, box.bottom);
    dc->LineTo(box.left, box.top);
    // The pen must leave the device context before it is destroyed at the end of this block.
    dc->SelectObject(old);
  }

  const bool hasTimeBar = HasWindow(m_timeScrollBar);
  const int areaBottom = hasTimeBar ? ClientRectOf(*this, m_timeScrollBar).top : client.bottom;
  if (m_animationManager && HasWindow(m_ruler)) {
    const CRect ruler = ClientRectOf(*this, m_ruler);
    // Covers the time area of the rows: as wide as the ruler, from its lower edge down to the time
    // scroll bar or the panel's bottom.
    const CRect hatch(ruler.left, ruler.bottom, ruler.right, areaBottom);
    if (hatch.Width() > 2 && hatch.Height() > 2) {
      // Forces 0 <= start <= end before drawing. A range of -2 to -1 becomes 0 to 0, for instance.
      const double start = std::max(0.0, m_animationManager->GetStartTime());
      const double end = std::max(start, m_animationManager->GetEndTime());
      DrawOutOfRangeHatch(*dc, hatch, m_viewStart, m_viewEnd, start, end, POINT{0, 0});
    }
  }

  CRect framed;
  bool any = false;
  for (const CWnd* framedControl : {static_cast<const CWnd*>(&m_timecodeLabel), static_cast<const CWnd*>(&m_ruler)}) {
    if (!HasWindow(*framedControl)) continue;
    const CRect rect = ClientRectOf(*this, *framedControl);
    if (any)
      framed.UnionRect(&framed, &rect);
    else
      framed = rect;
    any = true;
  }
  if (!any) return TRUE;
  // The frame stands 2 pixels outside the joined label and ruler but stays at least 1 pixel inside
  // the panel: a left edge at 10 gives 8, one at 0 gives 1 and not -2.
  const CRect frame(std::max(client.left + 1, framed.left - 2), std::max(client.top + 1, framed.top - 2),
                    std::min(client.right - 1, framed.right + 2), std::min(client.bottom - 1, areaBottom));
  if (frame.Width() > 2 && frame.Height() > 2) dc->Draw3dRect(&frame, palette[kThemeBorder], palette[kThemeBorder]);
  return TRUE;
}

// ---- control colours ----

namespace {

struct ColoredRow {
  int index = 0;  // among the existing rows
  ON_UUID trackId = ON_nil_uuid;
  bool enabled = true;
};

// Goes from the clip to its owning track. If the manager, clip or track is missing the row counts
// as enabled, so it keeps normal colours.
bool OwnerTrackEnabled(AnimationManager* manager, const ON_UUID& clipId) {
  if (!manager) return true;
  const AnimationClip* clip = manager->FindClip(clipId);
  const AnimationTrack* track = clip ? manager->GetTrackById(clip->ownerTrackId) : nullptr;
  return track ? track->IsEnabled() : true;
}

}  // namespace

HBRUSH CAnimationTimelineDialog::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
  HBRUSH base = CRhinoUiDialog::OnCtlColor(dc, control, kind);
  if (!dc || !control) return base;
  // Windows may ask for colours before ApplyTheme has run, so the brushes are made on demand.
  EnsureThemeBrushes();
  const ThemeControlPalette& palette = GetThemeControlPalette();
  HBRUSH background = m_brushes[kBrushBackground];
  // Panel and scroll bars are answered before the search for selected objects, which they do not
  // need.
  if (kind == CTLCOLOR_DLG) return background;
  if (kind == CTLCOLOR_SCROLLBAR) {
    dc->SetBkColor(palette[kThemeWindowBackground]);
    return background;
  }

  const int id = control->GetDlgCtrlID();
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  bool anyObjectSelected = false;
  if (doc) {
    CRhinoObjectIterator it(*doc, CRhinoObjectIterator::normal_or_locked_objects,
                            CRhinoObjectIterator::active_and_reference_objects);
    it.EnableSelectedFilter(true);
    // The filter makes the first hit enough. With nothing selected, isTrackSelected can skip its
    // object lookups.
    anyObjectSelected = it.First() != nullptr;
  }

  auto isTrackSelected = [&](const ON_UUID& trackId) {
    // A track picked in the panel counts at once. Otherwise the row's id is looked up as a clip,
    // and the row is selected if the owning track's object is, or the clip's first member when the
    // track gives no object.
    if (m_selectedTracks.count(trackId)) return true;
    if (!anyObjectSelected || !doc || !m_animationManager) return false;
    const AnimationClip* clip = m_animationManager->FindClip(trackId);
    if (!clip) return false;
    ON_UUID objectId = ON_nil_uuid;
    if (const AnimationTrack* track = m_animationManager->GetTrackById(clip->ownerTrackId))
      objectId = track->GetObjectId();
    if (objectId == ON_nil_uuid && !clip->members.empty()) objectId = clip->members.front();
    if (objectId == ON_nil_uuid) return false;
    const CRhinoObject* object = doc->LookupObject(objectId);
    return object && !object->IsDeleted() && object->IsSelected();
  };

  auto findRow = [&](auto matches, ColoredRow& found) {
    int index = 0;
    for (const auto& row : m_rows) {
      // Empty slots take no number, so the even and odd colours keep alternating: in the sequence
      // A, empty, B, row B has index 1.
      if (!row) continue;
      if (matches(*row)) {
        found.index = index;
        found.trackId = row->trackId;
        found.enabled = OwnerTrackEnabled(m_animationManager, row->trackId);
        return true;
      }
      ++index;
    }
    return false;
  };

  ColoredRow row;
  if (kind == CTLCOLOR_STATIC && id >= kNameIdFirst && id <= kNameIdLast &&
      findRow([id](const TimelineTrackRow& r) { return r.nameId == id; }, row)) {
    // Transparent text lets the row brush show behind the letters.
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(palette[row.enabled ? kThemeRowText : kThemeRowTextDisabled]);
    return PickRowBrush(row.index, row.enabled, isTrackSelected(row.trackId));
  }
  // Check boxes ask with the static kind, as Win32 check boxes do; the button
  // kind is taken as well.
  if ((kind == CTLCOLOR_BTN || kind == CTLCOLOR_STATIC) && id >= kCheckIdFirst && id <= kCheckIdLast &&
      findRow([id](const TimelineTrackRow& r) { return r.checkId == id; }, row)) {
    dc->SetBkMode(TRANSPARENT);
    return PickRowBrush(row.index, row.enabled, isTrackSelected(row.trackId));
  }
  if (kind == CTLCOLOR_EDIT && id == kRenameEditId && m_renaming && m_renameTrackId != ON_nil_uuid) {
    const ON_UUID renamed = m_renameTrackId;
    if (findRow([&renamed](const TimelineTrackRow& r) { return r.trackId == renamed; }, row)) {
      const bool selected = isTrackSelected(row.trackId);
      dc->SetBkMode(OPAQUE);
      // An edit control paints its text cells in this colour, so it must equal the colour of the
      // returned brush; both come from the same RowBrushIndex result. If the renamed row is not
      // found, the general edit case below answers.
      dc->SetBkColor(palette[BrushEntry(RowBrushIndex(row.index, row.enabled, selected))]);
      dc->SetTextColor(palette[row.enabled ? kThemeRowText : kThemeRowTextDisabled]);
      return PickRowBrush(row.index, row.enabled, selected);
    }
  }
  // Also catches labels whose id lies in a row range but matches no row, so the general cases must
  // stay after the row cases.
  if (kind == CTLCOLOR_STATIC) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(palette[kThemeRowText]);
    return background;
  }
  if (kind == CTLCOLOR_EDIT) {
    dc->SetBkMode(OPAQUE);
    dc->SetBkColor(palette[kThemeWindowBackground]);
    dc->SetTextColor(palette[kThemeRowText]);
    return background;
  }
  return base;
}
