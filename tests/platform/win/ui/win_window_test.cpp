// The window tree: message order, destruction, timers, mouse input and pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win_ui.h"
#include "win_gdiplus.h"
#include "platform/win/win_test_support.h"

using vorlane::win::HostClock;

namespace {

// What is kept of a message: lParam is left out, so expected lists need not state it.
struct Logged {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  bool operator==(const Logged&) const = default;
};

std::vector<Logged> g_log;
// Messages the recorder keeps; others pass unrecorded.
std::vector<UINT> g_windowWatch;
// What the recording window does besides recording.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool&)> g_windowReact;

// Window procedure behind the test windows. It records before it reacts, so a message is logged
// even if the reaction destroys the window. The reaction sees unwatched messages too, and its
// result counts when it sets handled; otherwise DefWindowProcW decides.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (std::find(g_windowWatch.begin(), g_windowWatch.end(), message) != g_windowWatch.end()) g_log.push_back({hwnd, message, wParam});
  if (g_windowReact) {
    bool handled = false;
    const LRESULT r = g_windowReact(hwnd, message, wParam, lParam, handled);
    if (handled) return r;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class WindowTest : public testing::Test {
 protected:
  // The class is registered once for the whole suite, since a class name can be registered just
  // once per module.
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Windows of a class without this style get no WM_LBUTTONDBLCLK, which the double-click test
    // expects.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecordingProc;
    // A system colour can stand in for a brush handle if one is added to its index; the addition
    // keeps index 0 distinct from a null brush. This gives the white background that the snapshot
    // test probes.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = L"VorlaneTestRecorder";
    RegisterClassExW(&wc);
  }
  void SetUp() override {
    // Stops the clock from following real time, so timers and hover move on when a test calls
    // Advance.
    HostClock::SetRealTime(false);
    vorlane::win::DestroyAllWindows();
    vorlane::win::ResetInputState();
    // Cleared after the leftover windows are destroyed, so that their closing messages cannot end
    // up in this test's log.
    g_log.clear();
    g_windowWatch.clear();
    g_windowReact = nullptr;
  }
  void TearDown() override {
    // Must come before the windows are destroyed: the reactions capture locals of the test body by
    // reference, those locals are gone by now, and destruction still sends messages through
    // RecordingProc.
    g_windowReact = nullptr;
    vorlane::win::DestroyAllWindows();
    vorlane::win::KillAllTimers();
  }
  // A popup without a border has a client area as large as the window, so w and h are also the
  // client size. The position is in screen coordinates.
  static HWND TopLevel(int x, int y, int w, int h) {
    return CreateWindowExW(0, L"VorlaneTestRecorder", L"top", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr,
                           nullptr, nullptr);
  }
  // For a child window the menu argument carries its identifier, hence the cast. The position is
  // relative to the parent's client area.
  static HWND Child(HWND parent, int id, int x, int y, int w, int h) {
    return CreateWindowExW(0, L"VorlaneTestRecorder", L"child", WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
  }
  // Picks one window's messages out of the shared log in order of arrival, for tests where the
  // order between windows does not matter.
  static std::vector<UINT> Messages(HWND hwnd) {
    std::vector<UINT> out;
    for (const Logged& l : g_log)
      if (l.hwnd == hwnd) out.push_back(l.message);
    return out;
  }
};

// ---- messages ----

TEST_F(WindowTest, PostedMessagesComeAfterSentOnesAndInPostingOrder) {
  const HWND w = TopLevel(0, 0, 50, 50);
  g_windowWatch = {WM_APP + 1, WM_APP + 2, WM_APP + 3, WM_APP + 4};
  // Posted first but handled last: the two sends below run the window procedure before they
  // return, while posts wait for the pump.
  PostMessageW(w, WM_APP + 1, 0, 0);
  PostMessageW(w, WM_APP + 2, 0, 0);
  SendMessageW(w, WM_APP + 3, 0, 0);
  SendMessageW(w, WM_APP + 4, 0, 0);
  EXPECT_EQ(Messages(w), (std::vector<UINT>{WM_APP + 3, WM_APP + 4}));
  // The result counts the messages dispatched, here the two posted ones.
  EXPECT_EQ(vorlane::win::PumpMessages(), 2);
  EXPECT_EQ(Messages(w), (std::vector<UINT>{WM_APP + 3, WM_APP + 4, WM_APP + 1, WM_APP + 2}));
}

TEST_F(WindowTest, MessagesToADestroyedWindowAreDropped) {
  const HWND w = TopLevel(0, 0, 50, 50);
  g_windowWatch = {WM_APP + 1};
  // Queued while the window still exists, so the pump further down meets a message whose target is
  // gone.
  ASSERT_TRUE(PostMessageW(w, WM_APP + 1, 0, 0));
  ASSERT_TRUE(DestroyWindow(w));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(SendMessageW(w, WM_APP + 1, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(w, WM_APP + 1, 0, 0));
  vorlane::win::PumpMessages();
  EXPECT_TRUE(g_log.empty());
  EXPECT_FALSE(DestroyWindow(w));
}

// The child destroys itself while handling a message. WM_DESTROY goes from the outer window
// inwards, WM_NCDESTROY from the inner one outwards, and the parent is left alive without
// children.
TEST_F(WindowTest, DestroyOrderAndDestroyingFromOwnHandler) {
  const HWND parent = TopLevel(0, 0, 100, 100);
  const HWND child = Child(parent, 5, 0, 0, 10, 10);
  const HWND grandchild = Child(child, 6, 0, 0, 5, 5);
  g_windowWatch = {WM_DESTROY, WM_NCDESTROY, WM_APP};
  bool afterDestroyAlive = true;
  g_windowReact = [&](HWND hwnd, UINT message, WPARAM, LPARAM, bool& handled) -> LRESULT {
    if (message == WM_APP) {
      DestroyWindow(hwnd);
      // Still inside the window's own handler: the handle is already invalid.
      afterDestroyAlive = IsWindow(hwnd) != FALSE;
      handled = true;
      return 42;
    }
    return 0;
  };
  // The handler's result still reaches the sender although the window died while the handler ran.
  EXPECT_EQ(SendMessageW(child, WM_APP, 0, 0), 42);
  EXPECT_FALSE(afterDestroyAlive);
  EXPECT_EQ(g_log, (std::vector<Logged>{{child, WM_APP, 0},
                                        {child, WM_DESTROY, 0},
                                        {grandchild, WM_DESTROY, 0},
                                        {grandchild, WM_NCDESTROY, 0},
                                        {child, WM_NCDESTROY, 0}}));
  EXPECT_TRUE(IsWindow(parent));
  EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
}

// ---- timers ----

TEST_F(WindowTest, WindowTimerFiresAfterItsPeriodAndStopsWhenKilled) {
  const HWND w = TopLevel(0, 0, 50, 50);
  g_windowWatch = {WM_TIMER};
  ASSERT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
  // One millisecond short of the period; the Advance(1) below completes the 100.
  HostClock::Advance(99);
  vorlane::win::PumpMessages();
  EXPECT_TRUE(g_log.empty());
  HostClock::Advance(1);
  vorlane::win::PumpMessages();
  EXPECT_EQ(g_log, (std::vector<Logged>{{w, WM_TIMER, 7}}));
  // Two periods before the pump: one WM_TIMER, as the queue coalesces them.
  HostClock::Advance(200);
  vorlane::win::PumpMessages();
  // One entry from the first period and one for the two periods that passed together.
  EXPECT_EQ(g_log.size(), 2u);
  ASSERT_TRUE(KillTimer(w, 7));
  HostClock::Advance(500);
  vorlane::win::PumpMessages();
  EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(WindowTest, DestroyingAWindowEndsItsTimers) {
  const HWND w = TopLevel(0, 0, 50, 50);
  SetTimer(w, 1, 50, nullptr);
  SetTimer(w, 2, 50, nullptr);
  DestroyWindow(w);
  // Killing the window has to remove both timers at once; neither was killed by its identifier.
  EXPECT_EQ(vorlane::win::TimerCount(), 0);
}

// ---- mouse ----

TEST_F(WindowTest, HoverCaptureAndLeaveArriveInOrder) {
  const HWND parent = TopLevel(100, 100, 200, 200);
  const HWND target = Child(parent, 1, 10, 10, 50, 30);
  g_windowWatch = {WM_MOUSEMOVE, WM_MOUSEHOVER, WM_MOUSELEAVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_CAPTURECHANGED};
  bool tracking = false;
  g_windowReact = [&](HWND hwnd, UINT message, WPARAM, LPARAM, bool& handled) -> LRESULT {
    // The parent's messages are logged but not acted on, which lets the test check at the end that
    // it heard none of the watched ones.
    if (hwnd != target) return 0;
    if (message == WM_MOUSEMOVE) {
      // Armed once per entry, as a control does.
      if (tracking) return 0;
      // HOVER_DEFAULT takes the system's hover time, 400 ms here: nothing arrives after 399, and
      // one more millisecond brings WM_MOUSEHOVER.
      TRACKMOUSEEVENT tme{sizeof tme, TME_HOVER | TME_LEAVE, hwnd, HOVER_DEFAULT};
      tracking = TrackMouseEvent(&tme) != FALSE;
    } else if (message == WM_MOUSELEAVE) {
      // Forgetting the tracking lets the next move arm it again, which leads to the second leave
      // below.
      tracking = false;
      return 0;
    } else if (message == WM_LBUTTONDOWN) {
      SetCapture(hwnd);
    } else if (message == WM_LBUTTONUP) {
      ReleaseCapture();
    } else {
      return 0;
    }
    handled = true;
    return 0;
  };
  // The parent starts at screen (100, 100) and the child 10 further in, so the target covers x
  // from 110 to 159 and y from 110 to 139.
  vorlane::win::MouseMoveTo(POINT{120, 120});  // over the target, at client (10, 10)
  HostClock::Advance(399);
  vorlane::win::PumpMessages();
  EXPECT_EQ(Messages(target), (std::vector<UINT>{WM_MOUSEMOVE}));
  HostClock::Advance(1);
  vorlane::win::PumpMessages();
  vorlane::win::MouseButton(VK_LBUTTON, true);
  EXPECT_EQ(GetCapture(), target);
  // Captured: a move outside still goes to the target.
  vorlane::win::MouseMoveTo(POINT{250, 250});
  vorlane::win::MouseButton(VK_LBUTTON, false);
  EXPECT_EQ(GetCapture(), nullptr);
  // The captured move re-arms tracking while the pointer is outside: Win32
  // answers that with an immediate second WM_MOUSELEAVE.
  EXPECT_EQ(Messages(target), (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSEHOVER, WM_LBUTTONDOWN, WM_MOUSELEAVE,
                                                 WM_MOUSEMOVE, WM_MOUSELEAVE, WM_LBUTTONUP, WM_CAPTURECHANGED}));
  // The point (250, 250) lies inside the parent, which reaches to 300, so without the capture the
  // second move would have been logged here.
  EXPECT_EQ(Messages(parent), (std::vector<UINT>{}));
}

TEST_F(WindowTest, ClicksGoToTheDeepestEnabledWindowUnderThePoint) {
  const HWND parent = TopLevel(0, 0, 200, 200);
  const HWND a = Child(parent, 1, 0, 0, 100, 100);
  const HWND b = Child(a, 2, 10, 10, 20, 20);
  g_windowWatch = {WM_LBUTTONDOWN};
  struct Row {
    POINT at;
    HWND expected;
  };
  vorlane::win::MouseClick(POINT{15, 15});
  vorlane::win::MouseClick(POINT{50, 50});
  EnableWindow(b, FALSE);  // a disabled child passes the click to its parent
  vorlane::win::MouseClick(POINT{15, 15});
  vorlane::win::MouseClick(POINT{150, 150});
  std::vector<HWND> got;
  for (const Logged& l : g_log) got.push_back(l.hwnd);
  // The point (15, 15) hits b, which covers 10 to 29, and (50, 50) hits a alone. With b disabled,
  // (15, 15) falls to a, and (150, 150) lies outside a and reaches the parent.
  EXPECT_EQ(got, (std::vector<HWND>{b, a, a, parent}));
}

TEST_F(WindowTest, SecondQuickClickIsADoubleClick) {
  const HWND w = TopLevel(0, 0, 50, 50);
  g_windowWatch = {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK};
  // The last argument asks for a double click: the second press arrives as WM_LBUTTONDBLCLK
  // instead of another WM_LBUTTONDOWN.
  vorlane::win::MouseClick(POINT{10, 10}, VK_LBUTTON, true);
  // Longer than the default double-click time of 500 ms, so the next press starts a new click.
  HostClock::Advance(600);
  vorlane::win::MouseClick(POINT{10, 10});
  EXPECT_EQ(Messages(w), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
}

// ---- pictures ----

// Paints a red bar in the top window and a blue child.
void PaintScene(HWND hwnd, bool child) {
  PAINTSTRUCT ps;
  // BeginPaint has the background erased with the class brush, which gives the white around the
  // red bar, and marks the window as painted.
  HDC hdc = BeginPaint(hwnd, &ps);
  // The child's rectangle is larger than its window on purpose, as drawing is clipped to the
  // client area. FillRect leaves out the right and bottom edges, so the red bar covers x 10 to 49
  // and y 10 to 29.
  const RECT bar = child ? RECT{0, 0, 1000, 1000} : RECT{10, 10, 50, 30};
  const HBRUSH brush = CreateSolidBrush(child ? RGB(0, 0, 255) : RGB(255, 0, 0));
  FillRect(hdc, &bar, brush);
  DeleteObject(brush);
  EndPaint(hwnd, &ps);
}

std::uint32_t BigEndian(const std::string& bytes, size_t at) {
  // Each byte goes through unsigned char because a plain char may be negative and would spread its
  // sign over the higher bits. The bytes 00 00 00 78 give 120. The caller makes sure that four
  // bytes exist from the given position.
  return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) | static_cast<unsigned char>(bytes[at + 3]);
}

TEST_F(WindowTest, SnapshotHasTheWindowSizeAndThePaintedColours) {
  const HWND top = TopLevel(300, 200, 120, 80);
  const HWND child = Child(top, 3, 70, 40, 20, 10);
  g_windowReact = [&](HWND hwnd, UINT message, WPARAM, LPARAM, bool& handled) -> LRESULT {
    if (message != WM_PAINT) return 0;
    PaintScene(hwnd, hwnd == child);
    handled = true;
    return 0;
  };
  vorlane::win::test::ScratchFolder folder;
  const std::wstring path = folder.Wide("panel.png");
  std::wstring error;
  ASSERT_TRUE(vorlane::win::SaveWindowImage(top, path, error)) << vorlane::win::ToUtf8(error);
  const std::string bytes = vorlane::win::test::ReadBytes(folder.Path() / "panel.png");
  // Covers the reads below: 8 bytes of signature, 4 of chunk length, 4 of chunk type, then width
  // at 16 and height at 20.
  ASSERT_GE(bytes.size(), 24u);
  // Starts at 1 because the first byte of a PNG signature is not a letter.
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  EXPECT_EQ(BigEndian(bytes, 16), 120u);  // IHDR width
  EXPECT_EQ(BigEndian(bytes, 20), 80u);   // IHDR height

  Gdiplus::Bitmap image(path.c_str());
  ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
  struct Probe {
    INT x, y;
    Gdiplus::ARGB argb;
  };
  // The probes sit on both sides of the edges. Red ends at (49, 29) and white begins at (50, 30).
  // The child starts at (70, 40) and is 20 by 10, so (89, 49) is its last blue pixel and (90, 49)
  // is background again.
  for (const Probe& p : {Probe{10, 10, 0xFFFF0000}, Probe{49, 29, 0xFFFF0000}, Probe{50, 30, 0xFFFFFFFF},
                         Probe{9, 10, 0xFFFFFFFF}, Probe{70, 40, 0xFF0000FF}, Probe{89, 49, 0xFF0000FF},
                         Probe{90, 49, 0xFFFFFFFF}}) {
    Gdiplus::Color c;
    ASSERT_EQ(image.GetPixel(p.x, p.y, &c), Gdiplus::Ok);
    EXPECT_EQ(c.GetValue(), p.argb) << "at " << p.x << "," << p.y;
  }
}

TEST_F(WindowTest, SnapshotReplacesAFileKeepingItsModeAndRefusesAReadOnlyOne) {
  const HWND top = TopLevel(0, 0, 10, 10);
  vorlane::win::test::ScratchFolder folder;
  const std::filesystem::path kept = folder.Path() / "kept.png", locked = folder.Path() / "locked.png";
  vorlane::win::test::WriteBytes(kept, "old");
  vorlane::win::test::WriteBytes(locked, "locked");
  // Owner read and write without group or others, so a file recreated with ordinary default
  // permissions would show up in the check below.
  std::filesystem::permissions(kept, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
  std::wstring error;
  ASSERT_TRUE(vorlane::win::SaveWindowImage(top, kept.wstring(), error)) << vorlane::win::ToUtf8(error);
  EXPECT_EQ(vorlane::win::test::ReadBytes(kept).substr(1, 3), "PNG");
  EXPECT_EQ(std::filesystem::status(kept).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(vorlane::win::SaveWindowImage(top, locked.wstring(), error));
  EXPECT_EQ(error, L"Permission denied");
  // A refused save must leave the old content whole, not truncated or half written.
  EXPECT_EQ(vorlane::win::test::ReadBytes(locked), "locked");
}

TEST_F(WindowTest, SnapshotToAPathThatCannotBeWrittenFails) {
  const HWND top = TopLevel(0, 0, 10, 10);
  std::wstring error;
  EXPECT_FALSE(vorlane::win::SaveWindowImage(top, L"/nonexistent-folder-of-vorlane/x.png", error));
  EXPECT_EQ(error, L"No such file or directory");
  // Here the handle is wrong rather than the path, and the error is the function's own text
  // instead of a system message.
  EXPECT_FALSE(vorlane::win::SaveWindowImage(reinterpret_cast<HWND>(0x12345), L"/tmp/x.png", error));
  EXPECT_EQ(error, L"no such window");
}

TEST_F(WindowTest, HiddenWindowsAreLeftOutAndShowingRepaints) {
  const HWND top = TopLevel(0, 0, 40, 40);
  const HWND child = Child(top, 3, 0, 0, 40, 40);
  int paints = 0;
  g_windowReact = [&](HWND hwnd, UINT message, WPARAM, LPARAM, bool& handled) -> LRESULT {
    if (message != WM_PAINT) return 0;
    if (hwnd == child) ++paints;
    PaintScene(hwnd, hwnd == child);
    handled = true;
    return 0;
  };
  vorlane::win::PumpMessages();
  EXPECT_EQ(paints, 1);
  // The pixel of the top window includes its children, in the order alpha, red, green, blue: this
  // is the child's opaque blue.
  EXPECT_EQ(vorlane::win::WindowPixel(top, POINT{20, 20}), 0xFF0000FFu);
  ShowWindow(child, SW_HIDE);
  // With the child hidden the top window's own red bar shows, as (20, 20) lies inside it.
  EXPECT_EQ(vorlane::win::WindowPixel(top, POINT{20, 20}), 0xFFFF0000u);
  ShowWindow(child, SW_SHOW);
  vorlane::win::PumpMessages();
  // Hiding and reading the pixel cost the child no paint; showing it again cost one.
  EXPECT_EQ(paints, 2);
}

TEST_F(WindowTest, ChildrenAreFoundByIdAndEnumeratedDepthFirst) {
  const HWND top = TopLevel(0, 0, 40, 40);
  const HWND a = Child(top, 11, 0, 0, 5, 5);
  const HWND a1 = Child(a, 12, 0, 0, 5, 5);
  const HWND b = Child(top, 13, 0, 0, 5, 5);
  EXPECT_EQ(GetDlgItem(top, 13), b);
  EXPECT_EQ(GetDlgItem(top, 12), nullptr);  // not a direct child
  EXPECT_EQ(GetDlgCtrlID(a1), 12);
  std::vector<HWND> order;
  EnumChildWindows(
      top,
      [](HWND h, LPARAM p) -> BOOL {
        // The callback captures nothing, so it can be passed as a plain function pointer; the list
        // reaches it through the LPARAM.
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        // Returning FALSE would end the enumeration after the first window.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&order));
  EXPECT_EQ(order, (std::vector<HWND>{a, a1, b}));
  wchar_t name[64];
  // The result is the length without the terminating null: 19 characters.
  EXPECT_EQ(GetClassNameW(b, name, 64), 19);
  EXPECT_STREQ(name, L"VorlaneTestRecorder");
}

}  // namespace

namespace {

TEST_F(WindowTest, ChildWindowFromPointExSkipsWhatItsFlagsSay) {
  const HWND top = TopLevel(0, 0, 60, 40);
  // Three children stacked over the same pixels, in creation order.
  const HWND hidden = Child(top, 21, 0, 0, 20, 20);
  ShowWindow(hidden, SW_HIDE);
  const HWND disabled = Child(top, 22, 0, 0, 20, 20);
  EnableWindow(disabled, FALSE);
  const HWND plain = Child(top, 23, 0, 0, 20, 20);
  struct Row {
    POINT point;
    UINT flags;
    HWND expected;
  };
  // The child created first wins unless a flag rules it out, so each added flag moves the answer
  // one child on. The edges are exclusive: (19, 19) is still in the children, (20, 5) is in the
  // parent alone, and (60, 5) is outside the parent, which gives null.
  for (const Row& row : {Row{{5, 5}, CWP_ALL, hidden}, Row{{5, 5}, CWP_SKIPINVISIBLE, disabled},
                         Row{{5, 5}, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED, plain},
                         Row{{19, 19}, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED, plain},
                         Row{{20, 5}, CWP_SKIPINVISIBLE, top},  // right of every child: the parent
                         Row{{60, 5}, CWP_ALL, nullptr}, Row{{-1, 5}, CWP_ALL, nullptr}})
    EXPECT_EQ(ChildWindowFromPointEx(top, row.point, row.flags), row.expected)
        << row.point.x << "," << row.point.y << " flags " << row.flags;
}

}  // namespace
