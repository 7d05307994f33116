/*
 * Builds a page of icon buttons from one table and turns clicks on them into scripted XYZ
 * commands. A row's position in the table ties together its button in m_buttons, its images, its
 * tooltip and the command its click handler runs. Left clicks arrive through the message map by
 * control id; right clicks arrive as context-menu messages and are told apart by the id of the
 * button hit.
 */
#include "xyz_ui/XYZToolsDialog.h"

#include <algorithm>

#include "common/Localization.h"
#include "rhinoSdk.h"
#include "widgets/ToolCommand.h"

namespace {

// controlId must equal the literal id in the message map, or a click on the button does not reach
// its handler.
struct ToolButton {
  UINT controlId;
  const wchar_t* leftCommand;
  const wchar_t* tooltipKey;
  const wchar_t* tooltipEnglish;
  UINT lightNormal, lightHover, darkNormal, darkHover;
};

// In creation and layout order.
constexpr ToolButton kButtons[CXYZToolsDialog::kButtonCount] = {
    {41050, L"XYZK", L"ui.xyztools.xyzk.tooltip", L"Hide/Show XYZ", 350, 349, 360, 359},
    {41051, L"XYZSetBasePoint", L"ui.xyztools.add_xyz.tooltip", L"Add XYZ", 352, 351, 362, 361},
    {41052, L"XYZDelete", L"ui.xyztools.delete_xyz.tooltip", L"Delete XYZ", 310, 309, 312, 311},
    {41053, L"xyzr", L"ui.xyztools.axis_z.tooltip", L"Left click: place Z axis\nRight click: toggle quick button", 354,
     353, 364, 363},
    {41054, L"XYZMoveFromBasePoint", L"ui.xyztools.move.tooltip",
     L"Left click: move XYZ\nRight click: toggle quick button", 356, 355, 366, 365},
    {41055, L"XYZ3", L"ui.xyztools.three_point.tooltip", L"3-point placement", 358, 357, 368, 367},
    {41056, L"XYZAI", L"ui.xyztools.adaptive.tooltip", L"XYZ adaptive", 394, 393, 396, 395},
};
constexpr UINT kPlaceZId = 41053;
constexpr UINT kMoveId = 41054;

// Child, visible, tab stop, notify, owner-drawn.
constexpr DWORD kButtonStyle = 0x5001400B;

// Layout of the button flow, in pixels.
constexpr int kButtonHeight = 34;
constexpr int kMargin = 6;
constexpr int kTop = 2;
constexpr int kRowHeight = 30;
constexpr int kRowGap = 4;
constexpr int kColumnGap = 6;

UINT ThemedResourceId(UINT light, UINT dark, ThemeMode mode) { return mode == kThemeModeDark ? dark : light; }

}  // namespace

void RunXYZToolCommand(const wchar_t* name) {
  if (!name || !*name) return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  if (ToolCommandStarted(StartToolCommand(*doc, name))) return;
  RhinoApp().Print(L"[XYZTools] Failed to start command: %ls\n", name);
}

IMPLEMENT_DYNCREATE(CXYZToolsDialog, CRhinoUiDialog)

BEGIN_MESSAGE_MAP(CXYZToolsDialog, CThemedPage)
ON_WM_SIZE()
ON_WM_CONTEXTMENU()
ON_BN_CLICKED(41050, &CXYZToolsDialog::OnToggleAxes)
ON_BN_CLICKED(41051, &CXYZToolsDialog::OnAddXYZ)
ON_BN_CLICKED(41052, &CXYZToolsDialog::OnDeleteXYZ)
ON_BN_CLICKED(41053, &CXYZToolsDialog::OnPlaceZ)
ON_BN_CLICKED(41054, &CXYZToolsDialog::OnMoveXYZ)
ON_BN_CLICKED(41055, &CXYZToolsDialog::OnThreePoint)
ON_BN_CLICKED(41056, &CXYZToolsDialog::OnAdaptive)
END_MESSAGE_MAP()

namespace {

// The page and its scroll bars on the background; the buttons draw themselves.
constexpr ControlColourRule kDialogDefault{ControlColourRule::kNone, ControlColourRule::kNone, 0, false};
constexpr ControlColourRule kOnBackground{ControlColourRule::kBackground, ControlColourRule::kBackground, 0, false};
// The rules go by position, which agrees with the Windows CTLCOLOR_ numbers: 4 is the dialog and 5
// the scroll bar.
const ControlColourRules kXYZToolsColours = {
    {kDialogDefault, kDialogDefault, kDialogDefault, kDialogDefault, kOnBackground, kOnBackground, kDialogDefault}};
const PageThemeStyle kXYZToolsStyle{false, &kXYZToolsColours, false, false, true, CXYZToolsDialog::kThemeTimerMs};

}  // namespace

CXYZToolsDialog::CXYZToolsDialog(CWnd* parent) : CThemedPage(IDD, parent, kXYZToolsStyle) {}

CXYZToolsDialog::~CXYZToolsDialog() = default;

BOOL CXYZToolsDialog::OnInitDialog() {
  CRhinoUiDialog::OnInitDialog();
  const RECT small{0, 0, 10, 10};
  // Created before theming and layout, because both skip a button that has no window. The 10 x 10
  // rectangle only serves until LayoutButtons runs.
  for (int i = 0; i < kButtonCount; ++i) m_buttons[i].Create(L"", kButtonStyle, small, this, kButtons[i].controlId);
  UpdateTooltips();
  ApplyTheme(true);
  StartThemePoll();
  // A WM_SIZE that came before the buttons existed placed nothing, so the first layout is done
  // here.
  RECT client;
  GetClientRect(&client);
  LayoutButtons(client.right - client.left, client.bottom - client.top);
  return TRUE;
}

void CXYZToolsDialog::UpdateTooltips() {
  for (int i = 0; i < kButtonCount; ++i)
    m_buttons[i].SetTooltipText(Tr(kButtons[i].tooltipKey, kButtons[i].tooltipEnglish).Array());
}

void CXYZToolsDialog::OnThemeChanged() {
  UpdateButtonImages();
  // Erased too: the background changes colour with the theme.
  if (m_hWnd) Invalidate(TRUE);
}

void CXYZToolsDialog::UpdateButtonImages() {
  for (int i = 0; i < kButtonCount; ++i) {
    const ToolButton& b = kButtons[i];
    const UINT normal = ThemedResourceId(b.lightNormal, b.darkNormal, AppliedThemeMode());
    // The hover image fills the second and third slots alike: row 0 in dark mode gets 360, 359,
    // 359.
    const UINT hover = ThemedResourceId(b.lightHover, b.darkHover, AppliedThemeMode());
    // A missing image leaves the button as it was.
    if (m_buttons[i].m_hWnd) m_buttons[i].SetImages(normal, hover, hover);
  }
}

void CXYZToolsDialog::LayoutButtons(int cx, int cy) {
  // A minimised window reports 0 x 0; the buttons then keep their last places.
  if (cx <= 0 || cy <= 0) return;
  int x = kMargin, y = kTop;
  for (CAddKeyButton& button : m_buttons) {
    if (!button.m_hWnd || !::IsWindow(button.m_hWnd)) continue;
    const CSize ideal = button.GetIdealSize(kButtonHeight);
    const int w = ideal.cx > 0 ? ideal.cx : kButtonHeight;
    const int h = ideal.cy > 0 ? ideal.cy : kButtonHeight;
    // The first test keeps a button too wide for the page at the start of its row instead of
    // leaving an empty row above it. With 34-pixel buttons and cx = 130, three start at 6, 46 and
    // 86; the fourth would end at 126 + 34 = 160, past 124, so it moves to x = 6, y = 36.
    if (x > kMargin && x + w > cx - kMargin) {
      x = kMargin;
      y += kRowHeight + kRowGap;
    }
    // Centres the button on the 30-pixel row: a height of 34 shifts it by -2, so the first row
    // lands at 0 and the second at 34. The max keeps a taller one from starting above the page.
    const int top = std::max(0, y + (kRowHeight - h) / 2);
    button.MoveWindow(x, top, w, h, TRUE);
    x += w + kColumnGap;
  }
}

void CXYZToolsDialog::OnSize(UINT type, int cx, int cy) {
  CRhinoUiDialog::OnSize(type, cx, cy);
  LayoutButtons(cx, cy);
}

void CXYZToolsDialog::OnContextMenu(CWnd* window, CPoint point) {
  CWnd* target = window;
  if (!target || target->m_hWnd == m_hWnd) {
    POINT p{point.x, point.y};
    // -1, -1 marks a menu opened from the keyboard, which carries no position, so the cursor's is
    // used.
    if (p.x == -1 && p.y == -1) ::GetCursorPos(&p);
    ScreenToClient(&p);
    // Gives the page itself when the point is on no child, and null when it lies outside; both end
    // with no target.
    const HWND child = ::ChildWindowFromPointEx(m_hWnd, p, CWP_SKIPINVISIBLE);
    target = child && child != m_hWnd ? CWnd::FromHandle(child) : nullptr;
  }
  if (!target || !target->m_hWnd) return;
  switch (::GetDlgCtrlID(target->m_hWnd)) {
    case kPlaceZId: RunXYZToolCommand(L"XYZRK"); break;
    case kMoveId: RunXYZToolCommand(L"XYZMK"); break;
    default: break;
  }
}

// These handlers pick rows by fixed index, so reordering kButtons changes what a click runs unless
// they change too.
void CXYZToolsDialog::OnToggleAxes() { RunXYZToolCommand(kButtons[0].leftCommand); }
void CXYZToolsDialog::OnAddXYZ() { RunXYZToolCommand(kButtons[1].leftCommand); }
void CXYZToolsDialog::OnDeleteXYZ() { RunXYZToolCommand(kButtons[2].leftCommand); }
void CXYZToolsDialog::OnPlaceZ() { RunXYZToolCommand(kButtons[3].leftCommand); }
void CXYZToolsDialog::OnMoveXYZ() { RunXYZToolCommand(kButtons[4].leftCommand); }
void CXYZToolsDialog::OnThreePoint() { RunXYZToolCommand(kButtons[5].leftCommand); }
void CXYZToolsDialog::OnAdaptive() { RunXYZToolCommand(kButtons[6].leftCommand); }
