// The speed-curve page's run-time controls, its one-column layout measured in
// pixels (scrolling vertically), its colours and timers. The template-list,
// AI and audio controls are created and placed here; their commands come
// with those features.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <initializer_list>

#include "common/Localization.h"
#include "speedcurve/SpeedCurveView.h"
#include "speedcurve/AiWorkerJobs.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "speedcurve_ui/SpeedCurveSplitters.h"
#include "widgets/PlainWindowTheme.h"
#include "widgets/ThemePalette.h"

namespace {

constexpr wchar_t kArrowClosed = L'\u25B6';
constexpr wchar_t kArrowOpen = L'\u25BC';
constexpr int kMargin = 12;
// Pixels scrolled per wheel notch and per scroll-bar line.
constexpr int kLineStep = 40;
// The audio-driven curve is rebuilt once edits pause this long, checked on a
// short timer so dragging an audio clip does not rebuild on every move.
constexpr UINT_PTR kAudioCurveTimerId = 41245;
constexpr UINT kAudioCurveTimerMs = 33;
// With a tick every 33 ms, the rebuild normally starts 120 to about 153 ms after the last edit.
constexpr ULONGLONG kAudioCurveDebounceMs = 120;

// Styles of the run-time buttons: icon, push-like, push-like starting a group.
constexpr DWORD kIconStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_NOTIFY | BS_OWNERDRAW;
constexpr DWORD kPushStyle = kIconStyle | BS_PUSHLIKE;
// WS_GROUP opens a new radio group: S and L exclude each other, and so do A, M and B, without the
// two sets affecting one another.
constexpr DWORD kGroupStyle = kPushStyle | WS_GROUP;

struct StripButtonInfo {
  int id;
  const wchar_t* caption;
  const wchar_t* tooltipKey;
  const wchar_t* tooltipEnglish;
  DWORD style;
};
// In slot order S, L, A, M, B.
constexpr StripButtonInfo kStripButtons[5] = {
    {kScSmoothTangents, L"S", L"speedcurve.tangent.smooth", L"Smooth", kGroupStyle},
    {kScLinearTangents, L"L", L"speedcurve.tangent.linear", L"Linear", kPushStyle},
    {kScAlignedHandles, L"A", L"speedcurve.tangent.aligned_handles", L"Aligned handles", kGroupStyle},
    {kScSmoothHandles, L"M", L"speedcurve.tangent.smooth_handles", L"Smooth handles", kPushStyle},
    {kScBreakHandles, L"B", L"speedcurve.tangent.break_handles", L"Break handles", kPushStyle},
};

// PNG resource ids per button: normal and hover/checked, light then dark.
struct ButtonImages {
  int id;
  UINT normal[2];
  UINT hover[2];
};
// Looked up by control id, so the order is free. The mute button's entry holds only its unmuted
// images; UpdateMuteButton picks the set for the actual state.
constexpr ButtonImages kButtonImages[] = {
    {kScSmoothTangents, {272, 282}, {271, 281}}, {kScLinearTangents, {270, 280}, {269, 279}},
    {kScAlignedHandles, {274, 284}, {273, 283}}, {kScSmoothHandles, {276, 286}, {275, 285}},
    {kScBreakHandles, {278, 288}, {277, 287}},   {kScFitView, {294, 298}, {293, 297}},
    {kScPointsToggle, {398, 402}, {397, 401}},   {kScAiToggle, {400, 404}, {399, 403}},
    {kScImportAudio, {378, 386}, {377, 385}},    {kScMuteAudio, {382, 390}, {381, 389}},
    {kScExportAudio, {384, 392}, {383, 391}},
};

// Moves a control if it has a window. Negative sizes, which narrow pages can produce, become 0,
// while positions may be negative for controls scrolled off the top.
void Place(CWnd* control, int x, int y, int width, int height) {
  if (control && ::IsWindow(control->m_hWnd)) control->MoveWindow(x, y, std::max(0, width), std::max(0, height), TRUE);
}

void Show(CWnd* control, bool show) {
  if (control && ::IsWindow(control->m_hWnd)) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Measures a control's current height in pixels, or gives the fallback when there is no window.
int WindowHeightOr(HWND hwnd, int fallback) {
  if (!hwnd) return fallback;
  RECT r;
  ::GetWindowRect(hwnd, &r);
  return r.bottom - r.top;
}

}  // namespace

// Returns null for an id outside the strip, which LoadButtonImages uses to tell strip buttons from
// the others.
CAddKeyButton* CSpeedCurveInspectorDialog::StripButton(int controlId) {
  for (int i = 0; i < 5; ++i)
    if (kStripButtons[i].id == controlId) return m_strip[i].get();
  return nullptr;
}

// Derives a smaller font from the dialog's own and rebuilds it only when the resulting height
// changes.
void CSpeedCurveInspectorDialog::CreateSmallFont() {
  CFont* dialogFont = GetFont();
  if (!dialogFont || !dialogFont->GetSafeHandle()) return;
  LOGFONTW font{};
  if (!dialogFont->GetLogFont(&font)) return;
  int height = 0;
  // A negative lfHeight is a character height, scaled here to 72 percent and kept at 9 or more in
  // size: -20 gives -14, and -12 gives -9.
  if (font.lfHeight < 0) height = std::min((int)std::lround(font.lfHeight * 0.72), -9);
  // A positive lfHeight is a cell height and is reduced by 2, but not below 8: 18 gives 16.
  if (font.lfHeight > 0) height = std::max((int)font.lfHeight - 2, 8);
  if (height == 0) return;
  if (m_smallFont.GetSafeHandle() && height == m_smallFontHeight) return;
  // The old font object must be released before the member can take a new one.
  m_smallFont.DeleteObject();
  font.lfHeight = height;
  m_smallFont.CreateFontIndirect(&font);
  m_smallFontHeight = height;
}

// Runs at the start of every layout, so it has to be repeatable: template controls the page does
// not use are hidden each time, while run-time controls are created only where their window is
// missing. The full pass ends by applying fonts, theme and AI state.
void CSpeedCurveInspectorDialog::EnsureRuntimeControls() {
  if (!HasWindow()) return;
  for (int id : std::initializer_list<int>{3463, kScAddKey, kScDeleteKey, kScDefaultCurve, kScApply, 2, 3474,
                                           kScInSlopeField, 3475, kScOutSlopeField, kScObjectName})
    Show(Control(id), false);
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    wchar_t className[32] = {};
    ::GetClassNameW(child, className, 32);
    // Only labels without an id of their own are of interest, and dialog templates give those -1,
    // seen here as -1 or 0xFFFF.
    if (::GetDlgCtrlID(child) != -1 && ::GetDlgCtrlID(child) != 0xFFFF) continue;
    std::wstring name = className;
    // Lower-cased so that the class name compares without regard to case.
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    if (name != L"static") continue;
    RECT r;
    ::GetWindowRect(child, &r);
    POINT top{r.left, r.top};
    ::ScreenToClient(m_hWnd, &top);
    wchar_t text[128] = {};
    ::GetWindowTextW(child, text, 128);
    const std::wstring label = text;
    // Hides the template's leftover captions: those within the top 80 pixels of the page and,
    // further down, those whose text contains "Object" or "Name".
    if (top.y <= 80 || label.find(L"Object") != std::wstring::npos || label.find(L"Name") != std::wstring::npos)
      ::ShowWindow(child, SW_HIDE);
  }
  if (CWnd* check = Control(kScEnableCheck)) check->DestroyWindow();
  // The usual path once the page is built. If one of these four windows has gone missing, the full
  // pass runs again and fills the gaps.
  if (m_runtimeControlsCreated && ::IsWindow(m_templateList.m_hWnd) && ::IsWindow(m_fitView.m_hWnd) &&
      ::IsWindow(m_importAudio.m_hWnd) && ::IsWindow(m_templatesToggle.m_hWnd)) {
    ApplyRuntimeTexts();
    return;
  }
  m_runtimeControlsCreated = true;
  SetControlText(3474, Tr(L"speedcurve.label.in", L"In").Array());
  SetControlText(3475, Tr(L"speedcurve.label.out", L"Out").Array());

  // A placeholder rectangle; LayoutControls gives every control its real place.
  const CRect small(0, 0, 10, 10);
  for (int i = 0; i < 5; ++i) {
    if (!m_strip[i]) m_strip[i] = std::make_unique<CAddKeyButton>();
    if (!::IsWindow(m_strip[i]->m_hWnd))
      m_strip[i]->Create(kStripButtons[i].caption, kStripButtons[i].style | BS_AUTORADIOBUTTON, small, this,
                         kStripButtons[i].id);
  }
  // Destroys a template control that already carries the id, so that looking up the id finds the
  // run-time button.
  const auto replace = [this](int id) {
    if (CWnd* other = Control(id)) other->DestroyWindow();
  };
  if (!::IsWindow(m_pointsToggle.m_hWnd)) {
    replace(kScPointsToggle);
    m_pointsToggle.Create(L"", kPushStyle | BS_AUTOCHECKBOX, small, this, kScPointsToggle);
  }
  m_pointsToggle.SetCheck(m_showControlPoints ? BST_CHECKED : BST_UNCHECKED);
  if (!::IsWindow(m_aiToggle.m_hWnd)) {
    replace(kScAiToggle);
    m_aiToggle.Create(L"", kPushStyle | BS_AUTOCHECKBOX, small, this, kScAiToggle);
  }
  m_aiToggle.SetCheck(m_ai.open ? BST_CHECKED : BST_UNCHECKED);
  if (!::IsWindow(m_aiProgress.m_hWnd)) {
    m_aiProgress.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH | PBS_MARQUEE, small, this, kScAiProgress);
    m_aiProgress.SetRange32(0, 100);
  }
  // The cards' ids must be consecutive, starting at kScAiCard1.
  for (int i = 0; i < 3; ++i)
    if (!::IsWindow(m_aiCards[i].m_hWnd)) m_aiCards[i].Create(L"", kIconStyle, small, this, kScAiCard1 + i);
  if (!::IsWindow(m_aiPrompt.m_hWnd))
    m_aiPrompt.Create(
        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
        small, this, kScAiPrompt);
  if (!::IsWindow(m_aiGenerate.m_hWnd))
    m_aiGenerate.Create(Tr(L"speedcurve.ai.btn.generate", L"Generate").Array(), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                        small, this, kScAiGenerate);
  if (!::IsWindow(m_aiChat.m_hWnd))
    m_aiChat.Create(
        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
        small, this, kScAiChat);
  if (!::IsWindow(m_aiLine.m_hWnd))
    m_aiLine.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, small, this, kScAiLine);
  if (!::IsWindow(m_aiSendChanges.m_hWnd))
    m_aiSendChanges.Create(Tr(L"speedcurve.ai.btn.send_modify", L"Send changes").Array(),
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP, small, this, kScAiSendChanges);
  if (!::IsWindow(m_aiHistoryToggle.m_hWnd))
    m_aiHistoryToggle.Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, small, this, kScAiHistoryToggle);
  if (!::IsWindow(m_aiHistoryList.m_hWnd))
    m_aiHistoryList.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_HASSTRINGS,
                           small, this, kScAiHistoryList);
  Show(&m_aiLine, false);
  Show(&m_aiHistoryToggle, false);
  Show(&m_aiHistoryList, false);

  // A repeated full pass keeps the tooltip window; its tools for the two
  // toggles are registered again (replacing, never adding a second tool).
  if (::IsWindow(m_tooltip.m_hWnd)) {
    m_tooltip.AddTool(&m_aiToggle, Tr(L"speedcurve.ai.toggle.tooltip", L"AI Curve Assistant").Array());
    if (::IsWindow(m_pointsToggle.m_hWnd))
      m_tooltip.AddTool(&m_pointsToggle,
                        Tr(L"speedcurve.curve.points_toggle.tooltip", L"Show/Hide control points").Array());
  }

  CAddKeyButton* icons[4] = {&m_fitView, &m_importAudio, &m_muteAudio, &m_exportAudio};
  const int iconIds[4] = {kScFitView, kScImportAudio, kScMuteAudio, kScExportAudio};
  for (int i = 0; i < 4; ++i) {
    if (::IsWindow(icons[i]->m_hWnd)) continue;
    replace(iconIds[i]);
    icons[i]->Create(L"", kIconStyle, small, this, iconIds[i]);
    // Mute and export stay hidden until LayoutControls finds bound audio and enough room.
    if (iconIds[i] == kScMuteAudio || iconIds[i] == kScExportAudio) Show(icons[i], false);
  }
  if (!::IsWindow(m_templatesToggle.m_hWnd))
    m_templatesToggle.Create(L"", kIconStyle & ~BS_OWNERDRAW, small, this, kScTemplatesToggle);
  if (!::IsWindow(m_templateList.m_hWnd)) {
    m_templateList.Create(
        WS_CHILD | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, small, this,
        kScTemplateList);
    // A fixed-height owner-drawn list has one height for all its items, hence index 0. The limits
    // match those of the wheel handler.
    m_templateList.SendMessage(LB_SETITEMHEIGHT, 0, std::clamp(m_templateItemHeight, 28, 200));
  }
  ApplyRuntimeTexts();

  if (CFont* dialogFont = GetFont(); dialogFont && dialogFont->GetSafeHandle()) {
    CreateSmallFont();
    // If no small font could be made, the dialog's font serves instead.
    CFont* smallFont = m_smallFont.GetSafeHandle() ? &m_smallFont : dialogFont;
    for (auto& button : m_strip)
      if (button && ::IsWindow(button->m_hWnd)) button->SetFont(dialogFont);
    for (CWnd* c : {static_cast<CWnd*>(&m_fitView), static_cast<CWnd*>(&m_importAudio),
                    static_cast<CWnd*>(&m_muteAudio), static_cast<CWnd*>(&m_exportAudio),
                    static_cast<CWnd*>(&m_templatesToggle), static_cast<CWnd*>(&m_templateList)})
      if (::IsWindow(c->m_hWnd)) c->SetFont(dialogFont);
    // Relies on the ids from kScAiToggle to kScPointsToggle being contiguous. The progress bar is
    // left out, as it shows no text.
    for (int id = kScAiToggle; id <= kScPointsToggle; ++id)
      if (CWnd* c = Control(id); c && id != kScAiProgress) c->SetFont(smallFont);
  }
  // The arrow shows the panel's state, pointing down when open and right when closed.
  const ON_wString toggleCaption =
      TrFormat(L"speedcurve.templates.toggle_fmt", L"Curve Templates %c", m_templatesOpen ? kArrowOpen : kArrowClosed);
  if (::IsWindow(m_templatesToggle.m_hWnd)) m_templatesToggle.SetWindowText(toggleCaption.Array());
  Show(&m_templateList, m_templatesOpen);

  // The splitters are tested by pointer and not by window, so after OnDestroy has reset them a
  // later pass creates them again.
  if (!m_curveSplitter) {
    m_curveSplitter = std::make_unique<CCurveSplitterCtrl>(this);
    m_curveSplitter->Create(this, kScCurveSplitter);
  }
  if (!m_templatesSplitter) {
    m_templatesSplitter = std::make_unique<CTemplatesListSplitterCtrl>(this);
    m_templatesSplitter->Create(this, kScTemplatesSplitter);
  }
  if (!m_aiSplitter) {
    m_aiSplitter = std::make_unique<CAiPanelSplitterCtrl>(this);
    m_aiSplitter->Create(this, kScAiSplitter);
  }
  // Created after the controls, because each tool refers to an existing window. The list and the
  // cards are registered with empty text.
  if (!::IsWindow(m_tooltip.m_hWnd)) {
    m_tooltip.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX);
    m_tooltip.SetMaxTipWidth(560);
    if (::IsWindow(m_templateList.m_hWnd)) m_tooltip.AddTool(&m_templateList, L"");
    for (CButton& card : m_aiCards)
      if (::IsWindow(card.m_hWnd)) m_tooltip.AddTool(&card, L"");
    m_tooltip.AddTool(&m_aiToggle, Tr(L"speedcurve.ai.toggle.tooltip", L"AI curve").Array());
    m_tooltip.AddTool(&m_pointsToggle, Tr(L"speedcurve.points.toggle.tooltip", L"Show/Hide control points").Array());
    m_tooltip.Activate(TRUE);
  }
  UpdateTangentButtons();
  ApplyTheme(true);
  m_aiToggle.SetCheck(m_ai.open ? BST_CHECKED : BST_UNCHECKED);
  m_pointsToggle.SetCheck(m_showControlPoints ? BST_CHECKED : BST_UNCHECKED);
  m_editor.SetShowControlPoints(m_showControlPoints);
  RenderAiChat();
  UpdateAiButtons();
  UpdateAiVariantTooltips();
}

// Sets the texts again in the current language. It also runs on the short path of
// EnsureRuntimeControls, so a language change shows at the next layout without recreating windows.
void CSpeedCurveInspectorDialog::ApplyRuntimeTexts() {
  for (int i = 0; i < 5; ++i)
    if (m_strip[i])
      m_strip[i]->SetTooltipText(Tr(kStripButtons[i].tooltipKey, kStripButtons[i].tooltipEnglish).Array());
  m_pointsToggle.SetTooltipText(Tr(L"speedcurve.points.toggle.tooltip", L"Show/Hide control points").Array());
  m_aiToggle.SetTooltipText(Tr(L"speedcurve.ai.toggle.tooltip", L"AI curve").Array());
  m_fitView.SetTooltipText(Tr(L"speedcurve.view.fit.tooltip", L"Fit view").Array());
  m_importAudio.SetTooltipText(Tr(L"speedcurve.audio.btn.import", L"Import audio").Array());
  m_muteAudio.SetTooltipText(Tr(L"speedcurve.audio.btn.mute", L"Mute").Array());
  m_exportAudio.SetTooltipText(Tr(L"speedcurve.audio.btn.export", L"Export audio").Array());
  if (::IsWindow(m_aiGenerate.m_hWnd))
    m_aiGenerate.SetWindowText(Tr(L"speedcurve.ai.btn.generate", L"Generate").Array());
  if (::IsWindow(m_aiSendChanges.m_hWnd))
    m_aiSendChanges.SetWindowText(Tr(L"speedcurve.ai.btn.send_modify", L"Send changes").Array());
  if (::IsWindow(m_aiHistoryToggle.m_hWnd))
    m_aiHistoryToggle.SetWindowText(TrFormat(L"speedcurve.ai.history.toggle_fmt", L"History %c", kArrowClosed).Array());
  if (::IsWindow(m_tooltip.m_hWnd)) {
    m_tooltip.UpdateTipText(Tr(L"speedcurve.ai.toggle.tooltip", L"AI curve").Array(), &m_aiToggle);
    m_tooltip.UpdateTipText(Tr(L"speedcurve.points.toggle.tooltip", L"Show/Hide control points").Array(),
                            &m_pointsToggle);
  }
  // Generate or Regenerate, and the cards' "Variant N", in the new language.
  UpdateAiButtons();
  UpdateAiVariantTooltips();
}

// Places all controls for a client area of the given size. Heights are first added up in content
// coordinates from the top of the page, then the scroll range is derived from the total, and only
// then are the controls moved, shifted up by the scroll position.
void CSpeedCurveInspectorDialog::LayoutControls(int cx, int cy) {
  if (!HasWindow()) return;
  EnsureRuntimeControls();
  const int W = std::max(0, cx - 2 * kMargin);
  // The list is rebuilt only when the width or item height leads to another column count. The new
  // count is stored first so the next layout does not rebuild again.
  if (const int columns = ChooseTemplateColumns(W, m_templateItemHeight, m_templateColumns, m_groupByFolder);
      columns != m_templateColumns) {
    m_templateColumns = columns;
    RebuildTemplateList();
  }

  // All icon buttons share one size, at least 34 pixels and as large as the largest ideal size in
  // the strip, so that the row lines up.
  int bw = 34, bh = 34;
  for (auto& button : m_strip)
    if (button && ::IsWindow(button->m_hWnd)) {
      const CSize ideal = button->GetIdealSize(34);
      bw = std::max(bw, (int)ideal.cx);
      bh = std::max(bh, (int)ideal.cy);
    }
  const int fh = WindowHeightOr(::GetDlgItem(m_hWnd, kScTimeField), 14);
  const int th = WindowHeightOr(::IsWindow(m_templatesToggle.m_hWnd) ? m_templatesToggle.m_hWnd : nullptr, 18);

  // ---- vertical pass in content coordinates ----
  const int curveTop = kMargin + bh + 8;
  // A height below 1 means none has been set and becomes 160.
  m_curveAreaHeight = std::clamp(m_curveAreaHeight < 1 ? 160 : m_curveAreaHeight, 90, 2000);
  const int ch = m_curveAreaHeight, curveBottom = curveTop + ch;
  // The 18 pixels hold the 10-pixel splitter and a gap of 8; the other splitters below get the
  // same room.
  int y = curveBottom + 18;
  int progressTop = 0, cardsTop = 0, chatTop = 0, chatHeight = 0, promptTop = 0, promptHeight = 0, buttonsTop = 0;
  if (m_ai.open) {
    const int share = std::clamp(m_aiSplitPercent, 35, 80);
    // Chat and prompt share 190 pixels. A split of 60 gives 114 and 76. The limits keep both
    // usable: 35 gives 66, raised to 72, with 118 for the prompt, while 80 gives 152, cut to 138,
    // with 52.
    chatHeight = std::clamp(share * 190 / 100, 72, 138);
    promptHeight = std::max(52, 190 - chatHeight);
    // The progress bar and the cards take up height only while they are shown; the panel's other
    // parts move up when they are absent.
    if (m_ai.requestRunning) {
      progressTop = y;
      y += 22;
    }
    if (m_ai.cardsAvailable) {
      cardsTop = y;
      y += 64;
    }
    chatTop = y;
    promptTop = chatTop + chatHeight + 18;
    buttonsTop = promptTop + promptHeight + 8;
    y = buttonsTop + 32;
  }
  const int rowTop = y, rh = std::max({th, fh, 22});
  y = rowTop + rh + 8;
  int listTop = 0, lh = 0, listSplitterTop = 0;
  // A stored height below 1 means the list sizes itself; otherwise the stored height is clamped
  // and used.
  const bool automaticList = m_templateListHeight < 1;
  if (m_templatesOpen) {
    if (automaticList) {
      // Room for three items within limits: items of 60 give 180, items of 28 give the minimum of
      // 90, and items of 200 give the maximum of 320.
      lh = std::clamp(std::max(90, 3 * m_templateItemHeight), 90, 320);
    } else {
      m_templateListHeight = std::clamp(m_templateListHeight, 90, 4000);
      lh = m_templateListHeight;
    }
    listTop = y;
    y += lh;
    listSplitterTop = y;
    y += 18;
  }
  y += kMargin;
  int H = std::max(0, y);
  const int V = std::max(0, cy);
  // An automatic list takes up the page's spare height: content of 500 in a view of 620 makes the
  // list 120 taller. Its splitter moves along, and the content then just fills the view, so no
  // scroll bar is needed unless the 4000 limit cuts in.
  if (m_templatesOpen && automaticList && H < V) {
    const int extra = std::min(V - H, 4000 - lh);
    if (extra > 0) {
      lh += extra;
      listSplitterTop += extra;
      H += extra;
    }
  }

  // ---- scrolling ----
  m_scrollRange = std::max(0, H - V);
  // The content may have shrunk or the page grown since the last scroll, so the old position is
  // brought back into range.
  m_scrollPosition = std::clamp(m_scrollPosition, 0, m_scrollRange);
  if (m_scrollRange < 1) m_scrollPosition = 0;
  ShowVerticalScroll(m_scrollRange, H, V, m_scrollPosition);
  // Every vertical position below is a content coordinate minus this offset.
  const int d = m_scrollPosition;

  // ---- curve area ----
  Place(&m_editor, kMargin, curveTop - d, W, ch);
  Place(m_curveSplitter.get(), kMargin, curveBottom - d, W, 10);

  // ---- AI panel ----
  Show(&m_aiProgress, m_ai.open && m_ai.requestRunning);
  for (CButton& card : m_aiCards) Show(&card, m_ai.open && m_ai.cardsAvailable);
  Show(&m_aiPrompt, m_ai.open);
  Show(&m_aiGenerate, m_ai.open);
  Show(&m_aiChat, m_ai.open);
  Show(m_aiSplitter.get(), m_ai.open);
  Show(&m_aiSendChanges, m_ai.open && m_ai.sendChangesAvailable);
  Show(&m_aiLine, false);
  Show(&m_aiHistoryToggle, false);
  Show(&m_aiHistoryList, false);
  if (m_ai.open) {
    if (m_ai.requestRunning) Place(&m_aiProgress, kMargin, progressTop - d, W, 14);
    if (m_ai.cardsAvailable) {
      // Three equal cards with gaps of 8: a width of 316 gives 100 each. Below 60 they stop
      // shrinking and may run past the right edge.
      const int cw = std::max(60, (W - 16) / 3);
      for (int i = 0; i < 3; ++i) Place(&m_aiCards[i], kMargin + i * (cw + 8), cardsTop - d, cw, 56);
    }
    Place(&m_aiChat, kMargin, chatTop - d, W, chatHeight);
    Place(&m_aiPrompt, kMargin, promptTop - d, W, promptHeight);
    Place(m_aiSplitter.get(), kMargin, chatTop + chatHeight - d, W, 10);
    // A third of the width, between 90 and 140. One button is centred alone; two are centred as a
    // pair with a gap of 10.
    const int b = std::min(140, std::max(90, W / 3));
    if (m_ai.sendChangesAvailable) {
      const int x0 = kMargin + std::max(0, (W - (2 * b + 10)) / 2);
      Place(&m_aiSendChanges, x0, buttonsTop - d, b, 24);
      Place(&m_aiGenerate, x0 + b + 10, buttonsTop - d, b, 24);
    } else {
      Place(&m_aiGenerate, kMargin + std::max(0, (W - b) / 2), buttonsTop - d, b, 24);
    }
  }

  // ---- strip row ----
  const int stripTop = kMargin - d;
  // Fit view is pinned to the right edge, and the audio buttons are counted leftwards from it in
  // steps of one button and a gap of 10.
  const int fitX = kMargin + std::max(0, W - bw);
  Place(&m_fitView, fitX, stripTop, bw, bh);
  // With audio, export and mute sit between import and fit view; they go
  // when import no longer fits, never overlapping the strip.
  const bool hasAudio = HasBoundAudio();
  // With a width of 400 and buttons of 34, fit view sits at 378, so import goes to 246 with audio
  // and to 334 without.
  const int importX = fitX - (hasAudio ? 3 : 1) * (bw + 10);
  const bool importShown = importX >= 53;
  Show(&m_importAudio, importShown);
  Show(&m_muteAudio, importShown && hasAudio);
  Show(&m_exportAudio, importShown && hasAudio);
  if (importShown) Place(&m_importAudio, importX, stripTop, bw, bh);
  if (importShown && hasAudio) {
    Place(&m_exportAudio, fitX - (bw + 10), stripTop, bw, bh);
    Place(&m_muteAudio, fitX - 2 * (bw + 10), stripTop, bw, bh);
  }
  // The strip may reach up to the leftmost button shown on the right side.
  const int rightLimit = importShown ? importX : fitX;
  const int tw = std::max(24, bw - 6);
  Show(&m_pointsToggle, true);
  Place(&m_pointsToggle, kMargin, stripTop, tw, bh);
  int mw = bw;
  const int avail = std::max(0, rightLimit - tw - 32);
  // Six buttons, the five of the strip and the AI toggle, shrink together when space runs short.
  // Continuing with import at 246: the points toggle is 28 wide, 186 remain where 264 are wanted,
  // so each gets (186 - 60) / 6 = 21.
  if (avail < 6 * bw + 60) mw = std::max(18, (avail - 60) / 6);
  // The gap of 20 before the third button separates the tangent group from the handle group; the
  // others are 10.
  const int xs = kMargin + tw + 10, xl = xs + mw + 10, xa = xl + mw + 20, xm = xa + mw + 10, xb = xm + mw + 10;
  const int stripX[5] = {xs, xl, xa, xm, xb};
  for (int i = 0; i < 5; ++i) Place(m_strip[i].get(), stripX[i], stripTop, mw, bh);
  const int aiX = xb + mw + 10, aiWidth = std::max(26, mw);
  // The AI toggle does not shrink below 26 and is dropped when it would touch the right-hand
  // buttons. In the example it starts at 215 and ends at 241, within the limit of 244, so it is
  // shown.
  const bool aiShown = rightLimit - 2 >= aiX + aiWidth;
  Show(&m_aiToggle, aiShown);
  if (aiShown) Place(&m_aiToggle, aiX, stripTop, aiWidth, bh);

  // ---- Time/Value row ----
  const int tw2 = std::clamp(std::min(170, std::max(110, W / 3)), 90, std::max(90, W));
  Place(&m_templatesToggle, kMargin + std::max(0, W - tw2), rowTop - d, tw2, rh);
  // What the templates button leaves for the two fields. For a width of 400 that button takes 133,
  // leaving 257 after the gap: two pairs of 123, a gap of 10 and a remainder of 1, which goes to
  // the Value pair.
  const int a = std::max(0, std::max(0, W - tw2) - 10);
  const int pw = std::max(1, (a - 10) / 2);
  const int remainder = std::max(0, a - 2 * pw - 10);
  // Centres the fields vertically in the row, whose height is that of its tallest part.
  const int ft = rowTop + (rh - fh) / 2 - d;
  // Splits a pair's width between label and field. The label takes a third, from 24 to 44, and the
  // field the rest, up to 88 when there is ample room: 123 gives 41 and 82, while 200 gives 44 and
  // 88.
  const auto placePair = [&](int labelId, int fieldId, int x, int w) {
    const int lw = std::min(44, std::max(24, w / 3));
    int fw = std::max(26, w - lw);
    if (w > lw + 40) fw = std::min(fw, 88);
    Place(Control(labelId), x, ft + 2, lw, fh);
    Place(Control(fieldId), x + lw, ft, fw, fh);
  };
  placePair(kScTimeLabel, kScTimeField, kMargin, pw);
  placePair(kScValueLabel, kScValueField, kMargin + pw + 10, pw + remainder);

  // ---- template list ----
  for (int id : std::initializer_list<int>{kScEnableCheck, 3482, 3483, 3484}) Show(Control(id), false);
  Show(&m_templateList, m_templatesOpen);
  Show(m_templatesSplitter.get(), m_templatesOpen);
  if (m_templatesOpen) {
    Place(&m_templateList, kMargin, listTop - d, W, lh);
    Place(m_templatesSplitter.get(), kMargin, listSplitterTop - d, W, 10);
  }
}

void CSpeedCurveInspectorDialog::OnSize(UINT type, int cx, int cy) {
  CInspectorPageStandIn::OnSize(type, cx, cy);
  // A size message can arrive while the page has no usable window, and the layout would then have
  // nothing to place.
  if (HasWindow()) LayoutControls(cx, cy);
}

// Tries three uses of the wheel in turn: with Ctrl over the template list it resizes the items,
// without Ctrl over the editor it zooms the curve, and otherwise it scrolls the page. What none of
// them takes goes to the base class.
BOOL CSpeedCurveInspectorDialog::OnMouseWheel(UINT flags, short delta, CPoint point) {
  const bool control = ::GetKeyState(VK_CONTROL) < 0;
  CRect r;
  if (control && ::IsWindow(m_templateList.m_hWnd)) {
    m_templateList.GetWindowRect(&r);
    // The wheel's point is in screen coordinates, as is the window rectangle, so no conversion is
    // needed.
    if (r.PtInRect(point)) {
      m_templateItemHeight = std::clamp(m_templateItemHeight + (delta > 0 ? 6 : -6), 28, 200);
      m_templateList.SendMessage(LB_SETITEMHEIGHT, 0, m_templateItemHeight);
      m_templateList.Invalidate();
      CRect client;
      GetClientRect(&client);
      // Item height affects the column count and the automatic list height, so the page is laid
      // out again.
      LayoutControls(client.Width(), client.Height());
      return TRUE;
    }
  }
  if (!control && ::IsWindow(m_editor.m_hWnd)) {
    m_editor.GetWindowRect(&r);
    // If the editor declines the zoom, the same movement goes on to scroll the page.
    if (r.PtInRect(point) && m_editor.ZoomByWheel(delta, point)) return TRUE;
  }
  if (m_scrollRange > 0) {
    // Whole notches only: a delta of 240 makes 2 and scrolls up by 80 pixels, while one smaller
    // than a notch gives 0 and is passed on.
    const int notches = delta / WHEEL_DELTA;
    if (notches != 0) {
      const int position = std::clamp(m_scrollPosition - notches * kLineStep, 0, m_scrollRange);
      if (position != m_scrollPosition) {
        m_scrollPosition = position;
        ::SetScrollPos(m_hWnd, SB_VERT, position, TRUE);
        CRect client;
        GetClientRect(&client);
        LayoutControls(client.Width(), client.Height());
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      }
      // The message is consumed even at either end of the range, so the wheel does not start
      // scrolling something behind the page.
      return TRUE;
    }
  }
  return CInspectorPageStandIn::OnMouseWheel(flags, delta, point);
}

// Turns a scroll-bar action into a clamped position and lays the page out again. Without a scroll
// range the message belongs to the base class.
void CSpeedCurveInspectorDialog::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  if (m_scrollRange <= 0) {
    CInspectorPageStandIn::OnVScroll(code, pos, bar);
    return;
  }
  // The thumb position comes from the scroll info and not from the pos argument, since the message
  // carries only 16 bits of it.
  const SCROLLINFO info = VerticalScrollInfo();
  const int page = info.nPage ? (int)info.nPage : 120;
  int position = m_scrollPosition;
  switch (code) {
    case SB_LINEUP: position -= kLineStep; break;
    case SB_LINEDOWN: position += kLineStep; break;
    case SB_PAGEUP: position -= page; break;
    case SB_PAGEDOWN: position += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: position = info.nTrackPos; break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = m_scrollRange; break;
    default: break;
  }
  position = std::clamp(position, 0, m_scrollRange);
  // Also covers codes that leave the position alone, such as the end of a scroll, and saves a
  // needless layout.
  if (position == m_scrollPosition) return;
  m_scrollPosition = position;
  ::SetScrollPos(m_hWnd, SB_VERT, position, TRUE);
  CRect client;
  GetClientRect(&client);
  LayoutControls(client.Width(), client.Height());
  // Repaints the page and all its children at once, so the moved controls leave no traces while
  // the thumb is dragged.
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Asks for a rebuild once edits pause. Each call pushes the deadline out again, and one running
// timer serves any number of calls.
void CSpeedCurveInspectorDialog::ScheduleAudioCurveRebuild() {
  if (m_updating || !Manager() || !HasBoundAudio()) return;
  m_audioCurvePending = true;
  m_audioCurveDeadline = ::GetTickCount64() + kAudioCurveDebounceMs;
  if (!m_audioCurveTimer && HasWindow()) m_audioCurveTimer = SetTimer(kAudioCurveTimerId, kAudioCurveTimerMs, nullptr);
}

// Serves the playhead, audio-curve and AI-status timers. Each id is compared only while its member
// is non-zero, as a zero member means that timer is not running.
void CSpeedCurveInspectorDialog::OnTimer(UINT_PTR id) {
  if (m_playheadTimer && id == m_playheadTimer) {
    RepaintEditor(false);
  } else if (m_audioCurveTimer && id == m_audioCurveTimer) {
    if (m_audioCurvePending && ::GetTickCount64() >= m_audioCurveDeadline) {
      // Cleared before the rebuild, so a request made during it stays pending and keeps the timer
      // alive through the check below.
      m_audioCurvePending = false;
      RebuildCurveFromAudio();
    }
    if (!m_audioCurvePending) {
      KillTimer(m_audioCurveTimer);
      m_audioCurveTimer = 0;
    }
  } else if (m_aiStatusTimer && id == m_aiStatusTimer) {
    PollAiStatusFile();
    // Checked after the poll, so the status file is read once more after a request ends before the
    // timer stops.
    if (!m_ai.requestRunning) {
      KillTimer(m_aiStatusTimer);
      m_aiStatusTimer = 0;
    }
  }
  // Any timer's tick also gives the page a chance to notice a theme change; false leaves the
  // refresh unforced, unlike the call made when the controls are built.
  ApplyTheme(false);
  CInspectorPageStandIn::OnTimer(id);
}

// Ends background work and timers first, while the page's window still exists, then destroys the
// child windows, and calls the base class last.
void CSpeedCurveInspectorDialog::OnDestroy() {
  StopAudioWork();
  if (m_playheadTimer) {
    KillTimer(m_playheadTimer);
    m_playheadTimer = 0;
  }
  for (UINT_PTR* timer : {&m_audioCurveTimer, &m_aiStatusTimer})
    if (*timer) {
      KillTimer(*timer);
      *timer = 0;
    }
  // Running workers are killed and their threads joined; a result posted
  // but never received is freed with them.
  m_aiJobs->StopAll();
  // Comes after StopAll, when no worker is left that could still be using the file.
  DeleteAiStatusFile();
  // Each splitter's window is destroyed before its object is released. The null pointer left
  // behind lets EnsureRuntimeControls create it anew.
  if (m_curveSplitter) {
    m_curveSplitter->DestroyWindow();
    m_curveSplitter.reset();
  }
  for (auto& button : m_strip) {
    if (button && ::IsWindow(button->m_hWnd)) button->DestroyWindow();
    button.reset();
  }
  if (m_templatesSplitter) {
    m_templatesSplitter->DestroyWindow();
    m_templatesSplitter.reset();
  }
  if (m_aiSplitter) {
    m_aiSplitter->DestroyWindow();
    m_aiSplitter.reset();
  }
  if (::IsWindow(m_tooltip.m_hWnd)) m_tooltip.DestroyWindow();
  CInspectorPageStandIn::OnDestroy();
}

// Gives each button in the table the images for the current theme. Buttons without a window are
// skipped, so it can run before all of them exist.
void CSpeedCurveInspectorDialog::LoadButtonImages() {
  const int dark = GetThemeMode() == kThemeModeDark ? 1 : 0;
  for (const ButtonImages& images : kButtonImages) {
    CAddKeyButton* button = StripButton(images.id);
    // The id is not in the strip, so it is matched against the page's other icon buttons; an
    // unknown id leaves the pointer null and is skipped below.
    if (!button) {
      switch (images.id) {
        case kScFitView: button = &m_fitView; break;
        case kScPointsToggle: button = &m_pointsToggle; break;
        case kScAiToggle: button = &m_aiToggle; break;
        case kScImportAudio: button = &m_importAudio; break;
        case kScMuteAudio: button = &m_muteAudio; break;
        case kScExportAudio: button = &m_exportAudio; break;
        default: break;
      }
    }
    if (button && ::IsWindow(button->m_hWnd))
      button->SetImages(images.normal[dark], images.hover[dark], images.hover[dark]);
  }
  // Must come after the loop, which has just given the mute button its unmuted images whatever the
  // state.
  UpdateMuteButton();  // its images follow the mute state
}

// Reloads the images for the new theme, refreshes the drawn parts and applies the plain window
// theme to the list and the page.
void CSpeedCurveInspectorDialog::OnThemeChanged() {
  LoadButtonImages();
  UpdateTangentButtons();
  RepaintEditor(false);
  // The splitters may not exist yet or may already be released, hence the null test as well as the
  // window test.
  for (CWnd* c : {static_cast<CWnd*>(&m_templateList), static_cast<CWnd*>(m_curveSplitter.get()),
                  static_cast<CWnd*>(m_templatesSplitter.get()), static_cast<CWnd*>(m_aiSplitter.get())})
    if (c && ::IsWindow(c->m_hWnd)) c->Invalidate(FALSE);
  ApplyPlainWindowTheme(m_templateList.m_hWnd);
  ApplyPlainWindowTheme(m_hWnd);
  Invalidate(TRUE);
}
