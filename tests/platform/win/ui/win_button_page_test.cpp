// What the inspector pages ask of buttons, drawing and dialogs: a check box
// whose type becomes a plain BS_CHECKBOX, the hover state in BM_GETSTATE,
// the focus state of owner-drawn buttons, rectangles with a hollow brush,
// and the tab order of controls a page creates after its template.
#include <gtest/gtest.h>

#include <vector>

#include "afxwin.h"

namespace {

// Checks standard buttons, hollow-brush drawing and dialog tab order with plain Win32 calls. A
// small window class acts as the parent and records, in these two globals, the item state of each
// WM_DRAWITEM and the control ID of each button click. The fixture registers that class once, then
// clears the globals and creates a new parent for each test. The tests send messages or move the
// focus and compare the records or the values returned.
std::vector<UINT> g_drawStates;
std::vector<WORD> g_clicks;

// A window procedure is a plain function with no fixture to reach, so it writes to the globals.
LRESULT CALLBACK PageProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWITEM) {
    g_drawStates.push_back(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->itemState);
    return TRUE;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) g_clicks.push_back(LOWORD(wParam));
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class ButtonPageTest : public testing::Test {
 protected:
  // A window class stays registered for the process and a second registration of the same name
  // fails, so this runs once per suite and not per test.
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PageProbeProc;
    wc.lpszClassName = L"VorlanePageProbe";
    RegisterClassExW(&wc);
  }
  void SetUp() override {
    // Cleared before the parent exists, so that records from an earlier test cannot leak into this
    // one.
    g_drawStates.clear();
    g_clicks.clear();
    parent = CreateWindowExW(0, L"VorlanePageProbe", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
  }
  // Destroying the parent destroys its child controls too, so tests do not clean up their buttons.
  void TearDown() override { DestroyWindow(parent); }
  // For a child window the menu argument of CreateWindowExW carries the control ID.
  HWND Button(DWORD style, int id) {
    return CreateWindowExW(0, L"BUTTON", L"B", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, 10, 80, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  HWND parent = nullptr;
};

}  // namespace

TEST_F(ButtonPageTest, CheckBoxTurnedPlainKeepsItsStateAndLeavesTogglingToTheParent) {
  HWND box = Button(BS_AUTOCHECKBOX, 3406);
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  const LONG_PTR style = GetWindowLongPtrW(box, GWL_STYLE);
  // The button type is a number in the low bits, not a set of flags, so it is cleared first:
  // BS_AUTOCHECKBOX is 3 and BS_CHECKBOX is 2, and 3 | 2 would still be 3.
  SetWindowLongPtrW(box, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_CHECKBOX | BS_NOTIFY);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  SendMessageW(box, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);  // a plain check box does not toggle itself
  // Exactly one click reaches the parent, which is now the one to change the check mark.
  EXPECT_EQ(g_clicks, std::vector<WORD>{3406});
  EXPECT_TRUE(CheckDlgButton(parent, 3406, BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(parent, 3406), (UINT)BST_UNCHECKED);
  EXPECT_FALSE(CheckDlgButton(parent, 9999, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(parent, 9999), 0u);
}

TEST_F(ButtonPageTest, HoverShowsInTheButtonStateUntilTheMouseLeaves) {
  HWND button = Button(BS_OWNERDRAW, 3491);
  EXPECT_FALSE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_HOT);
  // The mouse messages are sent straight to the button, so the result does not depend on where the
  // cursor is.
  SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_HOT);
  SendMessageW(button, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_HOT);
}

TEST_F(ButtonPageTest, OwnerDrawnButtonIsToldWhenItHasTheFocus) {
  HWND button = Button(BS_OWNERDRAW, 3491);
  SetFocus(button);
  // Paints at once if the focus change left the button invalid, so WM_DRAWITEM has arrived before
  // the check. The last record is the one that counts, as creation may have drawn it too.
  UpdateWindow(button);
  ASSERT_FALSE(g_drawStates.empty());
  EXPECT_TRUE(g_drawStates.back() & ODS_FOCUS);
  SetFocus(parent);
  UpdateWindow(button);
  EXPECT_FALSE(g_drawStates.back() & ODS_FOCUS);
}

TEST(HollowBrush, RectangleDrawsOnlyItsOutline) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 20);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  RECT all{0, 0, 20, 20};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  // Gives the inside a known colour, so the centre pixel shows whether Rectangle filled it.
  FillRect(dc, &all, white);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
  Rectangle(dc, 2, 2, 18, 18);
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 2, 10), RGB(200, 0, 0));
  // Rectangle leaves out its right and bottom coordinates, so a bottom of 18 puts the lower line
  // at y = 17.
  EXPECT_EQ(GetPixel(dc, 10, 17), RGB(200, 0, 0));
  // A GDI object must not be deleted while selected into a device context, so the old ones go back
  // first.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBitmap);
  DeleteObject(pen);
  DeleteObject(white);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

TEST_F(ButtonPageTest, ControlsCreatedLaterFollowTheTemplateInTabOrder) {
  HWND first = Button(BS_PUSHBUTTON, 1);
  HWND last = Button(BS_PUSHBUTTON, 2);
  HWND label = CreateWindowExW(0, L"STATIC", L"Start offset:", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr,
                               nullptr, nullptr);
  HWND rowEdit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10, parent,
                                 reinterpret_cast<HMENU>(3800), nullptr, nullptr);
  ASSERT_TRUE(label && rowEdit);
  EXPECT_EQ(GetNextDlgTabItem(parent, first, FALSE), last);
  EXPECT_EQ(GetNextDlgTabItem(parent, last, FALSE), rowEdit);  // the label is no stop
  // The order wraps: forward from the last stop comes the first, and backward from the first comes
  // the last.
  EXPECT_EQ(GetNextDlgTabItem(parent, rowEdit, FALSE), first);
  EXPECT_EQ(GetNextDlgTabItem(parent, first, TRUE), rowEdit);
}

// Tab in a page inside a panel moves the focus among the page's own
// controls, the ones made after its template included; the edit left
// behind hears EN_KILLFOCUS, which is where a page commits a typed value.
TEST_F(ButtonPageTest, TabMovesTheFocusToTheNextStopOfTheFocusedControlsPage) {
  // WS_EX_CONTROLPARENT lets dialog navigation go into the page and treat its children as tab
  // stops.
  HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, L"VorlanePageProbe", L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100,
                              parent, nullptr, nullptr, nullptr);
  HWND count = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 40, 14, page,
                               reinterpret_cast<HMENU>(3402), nullptr, nullptr);
  HWND row = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 20, 40, 14, page,
                             reinterpret_cast<HMENU>(3800), nullptr, nullptr);
  SetFocus(count);
  // Built by hand and given to the outer parent, not the page, so the page has to be found from
  // the focused control.
  MSG tab{count, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageW(parent, &tab));
  EXPECT_EQ(GetFocus(), row);
  tab.hwnd = row;
  EXPECT_TRUE(IsDialogMessageW(parent, &tab));
  // From the page's last stop, Tab wraps to its first.
  EXPECT_EQ(GetFocus(), count);
}
