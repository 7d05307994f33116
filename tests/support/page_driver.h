#pragma once
// Drives a page, dialog or panel as a person does, through its controls' ids:
// reads what a control shows, types into an edit box, clicks and ticks
// buttons, drags a slider. A fixture derives from it beside its test base (or
// from WindowTest, below) and names the window it drives once it exists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "afxwin.h"

class PageDriver {
 public:
  // The window whose controls the calls below reach; nothing before.
  void Drive(CWnd* page) { m_page = page; }

  CWnd* Control(int id) const;
  HWND Item(int id) const;
  // The control's text (empty for a missing control).
  std::wstring Text(int id) const;
  bool Enabled(int id) const;
  // Whether the control's own visible style is set, whatever its parents'.
  bool Shown(int id) const;

  // Puts text into the control, as typing does before the box is left.
  void SetText(int id, const std::wstring& text) const;
  // Types into an edit box and leaves it: the page hears the box lose focus.
  void TypeAndLeave(int id, const std::wstring& text) const;
  // A click of a push button, as its notification reaches the page.
  void Click(int id) const;
  // Flips a check box and tells the page, as a click on it does.
  void Toggle(int id) const;
  // Moves a slider to position and sends the page the scroll code.
  void Slide(int id, int position, int code) const;

 private:
  CWnd* m_page = nullptr;
};

// ---- places ----

// The window's rectangle in the client coordinates of another (its parent).
RECT RectIn(HWND window, HWND parent);

// ---- the pointer and tooltips ----

// The middle of the window's rectangle, in screen coordinates.
POINT ScreenCenter(HWND window);
// Rests the pointer on the screen point for the hover time and lets the
// messages run, as a person waiting for a tooltip does.
void HoverAt(POINT screen);
void HoverOver(HWND window);
// The tooltip windows on screen, in window order.
std::vector<HWND> VisibleTooltips();
// A window's whole text.
std::wstring WindowText(HWND window);

// A test of windows in a fresh window tree: no window left by another test,
// no answer queued for a prompt or dialog, what the windows echo (message
// boxes, prompts) collected in echo, and a visible top-level host window of
// the given size to parent the window under test.
class WindowTest : public ::testing::Test, protected PageDriver {
 protected:
  explicit WindowTest(int hostWidth = 900, int hostHeight = 700) : m_hostSize(hostWidth, hostHeight) {}
  void SetUp() override;
  // Destroys the host and every window left, after the fixture's own.
  void TearDown() override;

  // Creates the page from its class's template in the host, fills the host
  // with it, shows it and drives it.
  template <class Page>
  void OpenPage(std::unique_ptr<Page>& page) {
    page = std::make_unique<Page>(&host);
    ASSERT_TRUE(page->Create(Page::IDD, &host));
    Drive(page.get());
    page->MoveWindow(0, 0, m_hostSize.cx, m_hostSize.cy);
    page->ShowWindow(SW_SHOW);
  }

  CWnd host;
  std::vector<std::wstring> echo;

 private:
  CSize m_hostSize;
};
