/*
 * Plays a person's gestures on a window by sending the messages its controls would send.
 * PageDriver changes the control's own state first and then notifies the page, so a handler that
 * reads the control sees the new value. SendMessage returns only after the handler has run, so a
 * test can check the result on the next line. Tooltip helpers move the pointer, advance the test
 * clock and pump messages instead of sleeping. WindowTest brackets each test with the same
 * cleaning of windows and queued answers.
 */
#include "support/page_driver.h"

#include <algorithm>

#include "afxcmn.h"
#include "win_clock.h"
#include "win_user.h"

CWnd* PageDriver::Control(int id) const { return m_page->GetDlgItem(id); }

HWND PageDriver::Item(int id) const { return ::GetDlgItem(m_page->m_hWnd, id); }

std::wstring PageDriver::Text(int id) const {
  CString text;
  m_page->GetDlgItemText(id, text);
  return text.GetString();
}

bool PageDriver::Enabled(int id) const { return Control(id)->IsWindowEnabled() != FALSE; }

bool PageDriver::Shown(int id) const { return (Control(id)->GetStyle() & WS_VISIBLE) != 0; }

void PageDriver::SetText(int id, const std::wstring& text) const { m_page->SetDlgItemText(id, text.c_str()); }

void PageDriver::TypeAndLeave(int id, const std::wstring& text) const {
  SetText(id, text);
  m_page->SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(Item(id)));
}

void PageDriver::Click(int id) const { m_page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

void PageDriver::Toggle(int id) const {
  // The message below only reports a click and does not change the box, so the state is flipped
  // here first. A box in the third, indeterminate state becomes checked.
  m_page->CheckDlgButton(id, m_page->IsDlgButtonChecked(id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  m_page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
}

void PageDriver::Slide(int id, int position, int code) const {
  CWnd* slider = Control(id);
  slider->SendMessage(TBM_SETPOS, TRUE, position);
  // TBM_SETPOS moves the thumb without telling the parent, hence this separate message. The
  // position travels in the high 16 bits of the parameter, so it must fit there.
  m_page->SendMessage(WM_HSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(slider->m_hWnd));
}

RECT RectIn(HWND window, HWND parent) {
  RECT r;
  ::GetWindowRect(window, &r);
  POINT topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
  ::ScreenToClient(parent, &topLeft);
  ::ScreenToClient(parent, &bottomRight);
  return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

POINT ScreenCenter(HWND window) {
  RECT r;
  ::GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void HoverAt(POINT screen) {
  vorlane::win::MouseMoveTo(screen);
  UINT hoverMs = 0;
  ::SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hoverMs, 0);
  // The extra 10 ms carry the clock past the hover time; timers that have come due are then
  // handled by the pump.
  vorlane::win::HostClock::Advance(hoverMs + 10);
  vorlane::win::PumpMessages();
}

void HoverOver(HWND window) { HoverAt(ScreenCenter(window)); }

std::vector<HWND> VisibleTooltips() {
  std::vector<HWND> found;
  ::EnumWindows(
      [](HWND hwnd, LPARAM out) -> BOOL {
        wchar_t name[64] = {};
        ::GetClassNameW(hwnd, name, 64);
        if (std::wstring(name) == TOOLTIPS_CLASSW && ::IsWindowVisible(hwnd))
          reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::wstring WindowText(HWND window) {
  // One extra character leaves room for the terminating null, which the returned count leaves out;
  // the resize then trims it.
  std::wstring text(static_cast<size_t>(std::max(0, ::GetWindowTextLengthW(window))) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

void WindowTest::SetUp() {
  vorlane::win::DestroyAllWindows();
  vorlane::win::ClearUiAnswers();
  vorlane::win::SetUiEchoSink([this](const std::wstring& line) { echo.push_back(line); });
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE,
                            CRect(0, 0, m_hostSize.cx, m_hostSize.cy), nullptr, 0));
}

void WindowTest::TearDown() {
  host.DestroyWindow();
  vorlane::win::DestroyAllWindows();
  // The sink's lambda holds this fixture's pointer, so it must be gone before the fixture is
  // destroyed.
  vorlane::win::SetUiEchoSink(nullptr);
  vorlane::win::ClearUiAnswers();
}
