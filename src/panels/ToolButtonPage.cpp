/*
 * Drives a page of owner-drawn icon buttons from a constant table, and defines the two tables with
 * the dialog classes that use them. OnInitDialog creates the buttons with empty rectangles, then
 * sets texts, theme images and finally positions. A click is matched to its table row by control
 * id and goes through RunButtonCommand, which the utility page's right click also uses.
 * OnThemeChanged, OnCtlColor and OnDestroy share the background brush and the colour it was made
 * from.
 */
#include "panels/ToolButtonPage.h"

#include <algorithm>

#include "animation/AnimationManager.h"
#include "panels/AdvancedAnimationDialog.h"
#include "panels/UtilityToolsDialog.h"
#include "common/Localization.h"
#include "rhinoSdk.h"
#include "widgets/ToolCommand.h"
#include "common/TimelinePanelService.h"

namespace {

// The template's five empty statics, hidden at start in this order.
constexpr int kTemplateStatics[] = {3076, 3077, 3073, 3074, 3075};

// Child, visible, notify, owner-drawn.
constexpr DWORD kToolButtonStyle = WS_CHILD | WS_VISIBLE | BS_NOTIFY | BS_OWNERDRAW;

// The flow of buttons, in pixels.
constexpr int kToolButtonHeight = 34;
constexpr int kToolMargin = 6;
constexpr int kToolRowHeight = 30;
constexpr int kToolRowGap = 4;
constexpr int kToolColumnGap = 6;

// The exploded-view preview mode in which editing is allowed.
constexpr int kPreviewDocument = 0;

// The page erases in the theme's background and draws its frame; its
// control colours are its own (see OnCtlColor).
const PageThemeStyle kPollingToolPageStyle{true, nullptr, false, false, false, CToolButtonPage::kThemeTimerMs};
// The last value is the theme timer's period; it is 0 here because the host applies the theme to a
// page whose table does not poll.
const PageThemeStyle kHostThemedToolPageStyle{true, nullptr, false, false, false, 0};

}  // namespace

IMPLEMENT_DYNAMIC(CToolButtonPage, CRhinoUiDialog)

BEGIN_MESSAGE_MAP(CToolButtonPage, CThemedPage)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
ON_CONTROL_RANGE(BN_CLICKED, 3112, 3120, &CToolButtonPage::OnButtonClicked)
END_MESSAGE_MAP()

CToolButtonPage::CToolButtonPage(const ToolPageTable& table, CWnd* parent)
    : CThemedPage(IDD, parent, table.pollsTheme ? kPollingToolPageStyle : kHostThemedToolPageStyle), m_table(table) {}

CToolButtonPage::~CToolButtonPage() = default;

// Null for an id in the click range that this page's table lacks: 3117 on the advanced page, for
// example, so such a click is ignored.
const ToolPageButton* CToolButtonPage::FindButton(UINT id) const {
  for (int i = 0; i < m_table.buttonCount; ++i)
    if (m_table.buttons[i].controlId == id) return &m_table.buttons[i];
  return nullptr;
}

BOOL CToolButtonPage::OnInitDialog() {
  CRhinoUiDialog::OnInitDialog();
  // Keeps the page's own erasing from painting over the buttons.
  ModifyStyle(0, WS_CLIPCHILDREN);
  for (int id : kTemplateStatics)
    if (CWnd* item = GetDlgItem(id)) item->ShowWindow(SW_HIDE);
  // The buttons start with no size; LayoutButtons gives them one at the end of this method.
  const RECT empty{0, 0, 0, 0};
  for (int i = 0; i < m_table.buttonCount; ++i) {
    const ToolPageButton& b = m_table.buttons[i];
    if (!m_buttons[i].m_hWnd) m_buttons[i].Create(b.fallbackText, kToolButtonStyle, empty, this, b.controlId);
  }
  ApplyLanguage();
  // Forced, so that the new buttons get their images even when the mode is the one already
  // applied.
  ApplyTheme(true);
  StartThemePoll();
  // A size message that came before the buttons existed placed nothing, so the current width is
  // laid out once here.
  RECT client;
  GetClientRect(&client);
  LayoutButtons(client.right - client.left);
  return TRUE;
}

// Does nothing for a window that does not exist yet, so a language change may arrive before the
// page is created; OnInitDialog calls this again.
void CToolButtonPage::ApplyLanguage() {
  if (m_hWnd) SetWindowText(Tr(m_table.titleKey, m_table.titleEnglish).Array());
  for (int i = 0; i < m_table.buttonCount; ++i)
    if (m_buttons[i].m_hWnd)
      m_buttons[i].SetTooltipText(Tr(m_table.buttons[i].tooltipKey, m_table.buttons[i].tooltipEnglish).Array());
}

void CToolButtonPage::OnThemeChanged() {
  const COLORREF background = Theme().Background();
  // In the light theme the colour is the initial one: the brush stays empty
  // and the base class colours the page.
  if (background != m_backgroundSeen) {
    m_backgroundSeen = background;
    // The old brush must be detached before a new one is created in the same CBrush. After a
    // switch to dark and back the colour differs from the last one seen, so a light brush is made
    // then as well.
    m_backgroundBrush.DeleteObject();
    m_backgroundBrush.CreateSolidBrush(background);
  }
  const bool dark = AppliedThemeMode() == kThemeModeDark;
  for (int i = 0; i < m_table.buttonCount; ++i) {
    CAddKeyButton& button = m_buttons[i];
    if (!button.m_hWnd) continue;
    const ToolPageButton& b = m_table.buttons[i];
    const UINT normal = dark ? b.darkNormal : b.lightNormal;
    const UINT hover = dark ? b.darkHover : b.lightHover;
    // The caption is blank while images are shown; when they cannot be set, the short text such as
    // BZ1 labels the button instead. The hover image serves the third state too.
    button.SetWindowText(button.SetImages(normal, hover, hover) ? L"" : b.fallbackText);
    button.Invalidate(FALSE);
  }
  CThemedPage::OnThemeChanged();
}

// With 34 by 34 buttons, width 120 and a first row at 6, the buttons go to x 6 and 46; the third
// would end at 120, past 114, so it starts a new row at x 6, y 40.
void CToolButtonPage::LayoutButtons(int width) {
  int x = kToolMargin, y = m_table.firstRowTop;
  for (int i = 0; i < m_table.buttonCount; ++i) {
    CAddKeyButton& button = m_buttons[i];
    if (!button.m_hWnd || !::IsWindow(button.m_hWnd)) continue;
    const CSize ideal = button.GetIdealSize(kToolButtonHeight);
    const int w = ideal.cx > 0 ? ideal.cx : kToolButtonHeight;
    const int h = ideal.cy > 0 ? ideal.cy : kToolButtonHeight;
    // The test on x keeps the first button of a row in place, so a button wider than the page does
    // not leave an empty row above it.
    if (width > 0 && x > kToolMargin && x + w > width - kToolMargin) {
      x = kToolMargin;
      y += kToolRowHeight + kToolRowGap;
    }
    // Centres the button on the 30-pixel row. A height of 34 gives an offset of -2, so rows at 6
    // and 40 put buttons at 4 and 38, touching each other; the lower limit of 0 keeps a first row
    // near the edge inside the page.
    const int top = std::max(0, (kToolRowHeight - h) / 2 + y);
    button.MoveWindow(x, top, w, h, TRUE);
    x += w + kToolColumnGap;
  }
}

void CToolButtonPage::RunButtonCommand(const wchar_t* command, const wchar_t* failureLine,
                                       const wchar_t* failureEnglish, bool failureIsKey) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  // Without a manager there is no preview to respect, and the command goes ahead.
  if (const AnimationManager* manager = GetTrackAnimationManager();
      manager && manager->GetBZ1PreviewMode() != kPreviewDocument) {
    // The text is passed as an argument, not as the format, so a percent sign in a translation is
    // printed as it stands.
    RhinoApp().Print(L"%s",
                     Tr(L"ui.warn.object_quick_preview_edit_disabled",
                        L"Editing is disabled in Object (Quick Preview) mode. Please turn it off and try again.\n")
                         .Array());
    return;
  }
  // After the command the old document pointer is first only compared with the active one. If
  // another document is active by then, neither is marked modified.
  if (ToolCommandStarted(StartToolCommand(*doc, command))) {
    TimelinePanel().RefreshTimeline();
    // The command may have closed the document.
    if (CRhinoDoc* still = RhinoApp().ActiveDoc(); still == doc) doc->SetModifiedFlag(TRUE);
    return;
  }
  // Rows that print a plain line have a null English default, so only key rows may go through Tr.
  if (failureIsKey)
    RhinoApp().Print(L"%s", Tr(failureLine, failureEnglish).Array());
  else
    RhinoApp().Print(L"%s", failureLine);
}

void CToolButtonPage::OnButtonClicked(UINT id) {
  if (const ToolPageButton* b = FindButton(id))
    RunButtonCommand(b->command, b->failureLine, b->failureEnglish, b->failureIsKey);
}

// Can run before the buttons exist, which LayoutButtons tolerates. A width of 0 puts them all in
// one row until the next real size arrives.
void CToolButtonPage::OnSize(UINT type, int cx, int cy) {
  CRhinoUiDialog::OnSize(type, cx, cy);
  LayoutButtons(cx);
}

BOOL CToolButtonPage::OnEraseBkgnd(CDC* dc) {
  // The base class erases first; the frame would be wiped out if it were drawn before.
  CThemedPage::OnEraseBkgnd(dc);
  if (!dc) return TRUE;
  CRect client;
  GetClientRect(&client);
  CPen pen(PS_SOLID, 1, GetThemeControlPalette()[kThemeBorder]);
  CPen* old = dc->SelectObject(&pen);
  auto line = [dc](int x0, int y0, int x1, int y1) {
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
  };
  line(client.left, client.top, client.right, client.top);
  // The client rectangle excludes its right and bottom edges, hence the -1. LineTo leaves out its
  // end point, so a line drawn to x 100 ends on pixel 99.
  line(client.left, client.bottom - 1, client.right, client.bottom - 1);
  line(client.left, client.top, client.left, client.bottom);
  line(client.right - 1, client.top, client.right - 1, client.bottom);
  // The pen is a local object and must leave the device context before its destructor deletes it.
  dc->SelectObject(old);
  return TRUE;
}

HBRUSH CToolButtonPage::OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor) {
  HBRUSH brush = CRhinoUiDialog::OnCtlColor(dc, window, ctlColor);
  // Until a theme colour differs from the initial one there is no brush, and the base class's
  // choice stands.
  if (!dc || !m_backgroundBrush.GetSafeHandle()) return brush;
  // Text is drawn on the same colour as the brush, so no box shows behind it. The page keeps
  // ownership of the returned brush.
  dc->SetBkColor(m_backgroundSeen);
  return m_backgroundBrush;
}

void CToolButtonPage::OnDestroy() {
  m_backgroundBrush.DeleteObject();
  CThemedPage::OnDestroy();
}

// ---- the two pages ----

namespace {

// The four numbers after the caption are the light normal, light hover, dark normal and dark hover
// images. A new row needs an id within the message map's 3112 to 3120, a higher count in the table
// below, and room within kMaxButtons.
constexpr ToolPageButton kAdvancedButtons[] = {
    {3112, L"BZ1", 231, 230, 237, 236, L"ui.adv.bz1.tooltip", L"Exploded View Keyframes", L"BZ1",
     L"[AdvancedAnim] Failed to start BZ1 command.\n", nullptr, false},
    {3113, L"XZ1", 302, 301, 306, 305, L"ui.adv.xz1.tooltip", L"Rotation", L"XZ1",
     L"[AdvancedAnim] Failed to start XZ1 command.\n", nullptr, false},
    {3114, L"GD1", 304, 303, 308, 307, L"ui.adv.gd1.tooltip", L"Orbit Chain", L"GD1",
     L"[AdvancedAnim] Failed to start GD1 command.\n", nullptr, false},
};
// The page stores a reference to its table, so a table must outlive every page; static storage
// ensures that.
constexpr ToolPageTable kAdvancedTable{kAdvancedButtons, 3, L"ui.adv.title", L"Advanced Animation", 2, false};

constexpr UINT kFL1ButtonId = 3120;
// Array order is screen order, not id order: 3120 stands before 3119. These four rows fill
// kMaxButtons.
constexpr ToolPageButton kUtilityButtons[] = {
    {3117, L"GDC", 314, 313, 318, 317, L"ui.tools.gdc.tooltip", L"Custom curve length", L"GDC",
     L"[UtilityTools] Failed to start GDC command.\n", nullptr, false},
    {3118, L"KZQ1", 316, 315, 320, 319, L"ui.tools.kzq1.tooltip", L"Rebind controller", L"KZQ1",
     L"[UtilityTools] Failed to start KZQ1 command.\n", nullptr, false},
    {kFL1ButtonId, L"FL1", 374, 373, 376, 375, L"ui.tools.fl1.tooltip",
     L"Left: inverse curve flow\r\nRight: rigid inverse curve flow", L"FL1",
     L"[UtilityTools] Failed to start FL1 command.\n", nullptr, false},
    {3119, L"Curl1", 370, 369, 372, 371, L"ui.tools.curl1.tooltip", L"Curl tool", L"Curl1",
     L"ui.tools.curl1.err.start_failed", L"Failed to start Curl1 command.\n", true},
};
constexpr ToolPageTable kUtilityTable{kUtilityButtons, 4, L"ui.sidebar.tools", L"Utility Tools", 6, true};

}  // namespace

IMPLEMENT_DYNCREATE(CAdvancedAnimationDialog, CToolButtonPage)
CAdvancedAnimationDialog::CAdvancedAnimationDialog(CWnd* parent) : CToolButtonPage(kAdvancedTable, parent) {}

IMPLEMENT_DYNCREATE(CUtilityToolsDialog, CToolButtonPage)
BEGIN_MESSAGE_MAP(CUtilityToolsDialog, CToolButtonPage)
ON_MESSAGE(kIconButtonRightClickMessage, &CUtilityToolsDialog::OnButtonRightClick)
END_MESSAGE_MAP()

CUtilityToolsDialog::CUtilityToolsDialog(CWnd* parent) : CToolButtonPage(kUtilityTable, parent) {}

// Other buttons ignore a right click. FL2 passes through the same document and preview checks as a
// left click.
LRESULT CUtilityToolsDialog::OnButtonRightClick(WPARAM controlId, LPARAM) {
  if (static_cast<UINT>(controlId) != kFL1ButtonId) return 0;
  RunButtonCommand(L"FL2", L"[UtilityTools] Failed to start FL2 command.\n", nullptr, false);
  return 0;
}
