#include "support/page_driver.h"

#include "afxcmn.h"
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
  m_page->CheckDlgButton(id, m_page->IsDlgButtonChecked(id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  m_page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
}

void PageDriver::Slide(int id, int position, int code) const {
  CWnd* slider = Control(id);
  slider->SendMessage(TBM_SETPOS, TRUE, position);
  m_page->SendMessage(WM_HSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(slider->m_hWnd));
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
  vorlane::win::SetUiEchoSink(nullptr);
  vorlane::win::ClearUiAnswers();
}
