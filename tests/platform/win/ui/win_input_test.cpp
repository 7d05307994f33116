// Input as the host's panel commands give it: modifier keys held around a
// gesture, keys to a chosen window, system keys under Alt, drags in small
// steps with capture, the wheel, and the cursor windows choose with
// WM_SETCURSOR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "win_ui.h"

using vorlane::win::HostClock;

namespace {

// One message as InputProc received it. The key states are stored at that moment because a test's
// modifier scope has ended by the time the record is checked.
struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  SHORT shift, control, alt;  // GetKeyState while the message was handled
};

std::vector<Seen> g_seen;
// Only messages listed here are recorded, so each test names the ones it counts.
std::vector<UINT> g_watch;
// An optional reaction of the test. Its result is returned only if it sets the last argument to
// true; otherwise DefWindowProcW handles the message too.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool&)> g_react;

LRESULT CALLBACK InputProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Recording comes before the reaction, so messages that a reaction handles or causes still
  // appear in the order of arrival.
  if (std::find(g_watch.begin(), g_watch.end(), message) != g_watch.end())
    g_seen.push_back({hwnd, message, wParam, lParam, GetKeyState(VK_SHIFT), GetKeyState(VK_CONTROL), GetKeyState(VK_MENU)});
  if (g_react) {
    bool handled = false;
    const LRESULT r = g_react(hwnd, message, wParam, lParam, handled);
    if (handled) return r;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class InputTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = InputProc;
    wc.lpszClassName = L"VorlaneInputTest";
    RegisterClassExW(&wc);
    wc.lpszClassName = L"VorlaneInputTestHand";  // the same, with a class cursor
    wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
    RegisterClassExW(&wc);
  }
  void SetUp() override {
    // The tests move the clock themselves with HostClock::Advance and do not depend on real
    // waiting.
    HostClock::SetRealTime(false);
    // Windows go before the records are cleared: their last messages still pass through InputProc
    // and could be recorded under the previous watch list.
    vorlane::win::DestroyAllWindows();
    vorlane::win::ResetInputState();
    vorlane::win::SetPreTranslateHook(nullptr);
    g_seen.clear();
    g_watch.clear();
    g_react = nullptr;
    top = CreateWindowExW(0, L"VorlaneInputTest", L"", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                          nullptr, nullptr);
    // The top window sits at (100, 100) on the screen. The left child therefore covers screen x
    // 100 to 249 and the right child 250 to 399, both with y 100 to 299. The points in the tests
    // are screen points, and client coordinates follow by subtracting these origins.
    left = Child(L"VorlaneInputTest", 1, 0, 0, 150, 200);
    right = Child(L"VorlaneInputTestHand", 2, 150, 0, 150, 200);
  }
  void TearDown() override {
    // Reactions may refer to locals of a finished test, and destroying the windows still sends
    // messages to InputProc, so the reaction must be cleared first.
    g_react = nullptr;
    vorlane::win::SetPreTranslateHook(nullptr);
    vorlane::win::DestroyAllWindows();
    vorlane::win::ResetInputState();
  }
  HWND Child(const wchar_t* cls, int id, int x, int y, int w, int h) {
    return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE, x, y, w, h, top,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
  }
  static std::vector<UINT> Messages() {
    std::vector<UINT> out;
    for (const Seen& s : g_seen) out.push_back(s.message);
    return out;
  }
  HWND top = nullptr, left = nullptr, right = nullptr;
};

// The top bit of the key state means that the key is down; the lowest bit is only the toggle
// state.
bool Down(SHORT state) { return (state & 0x8000) != 0; }

TEST_F(InputTest, HeldModifiersShowInKeyStateAndMouseFlagsAndGoAwayAfter) {
  g_watch = {WM_LBUTTONDOWN, WM_MOUSEWHEEL};
  struct Row {
    bool shift, control, alt;
    WPARAM flags;  // expected MK_SHIFT / MK_CONTROL of the press
  };
  for (const Row& row : {Row{true, false, false, MK_SHIFT}, Row{false, true, false, MK_CONTROL},
                         Row{false, false, true, 0}, Row{true, true, true, MK_SHIFT | MK_CONTROL}}) {
    g_seen.clear();
    {
      // The scope covers just the click and the wheel, so the key checks at the end of the loop
      // see the state after its release.
      vorlane::win::ScopedModifierKeys held(row.shift, row.control, row.alt);
      vorlane::win::MouseClick(POINT{120, 120});
      // One notch is 120, so -240 is two notches towards the user.
      vorlane::win::MouseWheel(POINT{120, 120}, -240);
    }
    // The wheel the child leaves to DefWindowProc goes on to its parent: only the child's own count here.
    std::erase_if(g_seen, [this](const Seen& seen) { return seen.hwnd != left; });
    ASSERT_EQ(g_seen.size(), 2u);
    for (const Seen& s : g_seen) {
      EXPECT_EQ(Down(s.shift), row.shift);
      EXPECT_EQ(Down(s.control), row.control);
      EXPECT_EQ(Down(s.alt), row.alt);
    }
    // Mouse messages have no MK_ flag for Alt. That is why the row with Alt alone expects 0 and
    // Alt shows only in the key state.
    EXPECT_EQ(g_seen[0].wParam, MK_LBUTTON | row.flags);
    // The wheel packs two values into wParam: the key flags in the low word and the signed delta
    // in the high word.
    EXPECT_EQ(LOWORD(g_seen[1].wParam), row.flags);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(g_seen[1].wParam), -240);
    // Wheel messages carry the screen point.
    EXPECT_EQ(GET_X_LPARAM(g_seen[1].lParam), 120);
    EXPECT_EQ(GET_Y_LPARAM(g_seen[1].lParam), 120);
    EXPECT_FALSE(Down(GetKeyState(VK_SHIFT)));
    EXPECT_FALSE(Down(GetKeyState(VK_CONTROL)));
    EXPECT_FALSE(Down(GetKeyState(VK_MENU)));
  }
}

TEST_F(InputTest, ARealModifierPressOutlivesAHeldScope) {
  vorlane::win::KeyDown(VK_SHIFT);
  { vorlane::win::ScopedModifierKeys held(true, true, false); }
  // Shift was down before the scope and must stay down after it, while Ctrl was pressed by the
  // scope alone and goes up with it.
  EXPECT_TRUE(Down(GetKeyState(VK_SHIFT)));
  EXPECT_FALSE(Down(GetKeyState(VK_CONTROL)));
  vorlane::win::KeyUp(VK_SHIFT);
  EXPECT_FALSE(Down(GetKeyState(VK_SHIFT)));
}

TEST_F(InputTest, KeysGoToTheGivenWindowAfterThePreTranslateWalkSawThePress) {
  // The focus is put on the other child, so keys that arrive at the right one got there through
  // the explicit target.
  SetFocus(left);
  g_watch = {WM_KEYDOWN, WM_CHAR, WM_KEYUP};
  std::vector<UINT> preTranslated;
  vorlane::win::SetPreTranslateHook([&](MSG& msg) {
    preTranslated.push_back(msg.message);
    // The press has not reached the window yet.
    EXPECT_TRUE(msg.message != WM_KEYDOWN || g_seen.empty());
    // False lets the message go on to its window; true would swallow it.
    return false;
  });
  vorlane::win::KeyPress('Q', right);
  EXPECT_EQ(preTranslated, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  ASSERT_EQ(Messages(), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  for (const Seen& s : g_seen) EXPECT_EQ(s.hwnd, right);
  // 'Q' names the key, not the character: without Shift or Caps Lock it types a small q.
  EXPECT_EQ(g_seen[1].wParam, static_cast<WPARAM>(L'q'));
  // Without a target the focus window takes them.
  g_seen.clear();
  vorlane::win::KeyPress(VK_RETURN);
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].hwnd, left);
  EXPECT_EQ(g_seen[1].wParam, static_cast<WPARAM>(L'\r'));
}

TEST_F(InputTest, PreTranslateCanEatAKeyBeforeAnyWindowSeesIt) {
  g_watch = {WM_KEYDOWN, WM_CHAR, WM_KEYUP};
  // Only the press is swallowed. The release does not match the condition and still reaches the
  // window.
  vorlane::win::SetPreTranslateHook([](MSG& msg) { return msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE; });
  vorlane::win::KeyPress(VK_ESCAPE, left);
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_KEYUP}));  // no press, so no character either
}

TEST_F(InputTest, AltMakesSystemKeysUnlessCtrlIsDownToo) {
  g_watch = {WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP};
  struct Row {
    bool shift, control, alt;
    std::vector<UINT> messages;
    WPARAM character;
  };
  // Ctrl with Alt acts like AltGr, so the last row expects ordinary key messages again. With Ctrl
  // down, A gives character 1, its place in the alphabet.
  const Row rows[] = {
      {false, false, false, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}, L'a'},
      {true, false, false, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}, L'A'},
      {false, true, false, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}, 1},  // Ctrl+A is a control character
      {false, false, true, {WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP}, L'a'},
      {false, true, true, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}, 1},
  };
  for (const Row& row : rows) {
    g_seen.clear();
    {
      vorlane::win::ScopedModifierKeys held(row.shift, row.control, row.alt);
      vorlane::win::KeyPress('A', left);
    }
    ASSERT_EQ(Messages(), row.messages);
    EXPECT_EQ(g_seen[1].wParam, row.character);
    const bool context = row.alt && !row.control;
    // Bit 29 of lParam is the context code: set for keys pressed under Alt, on the press as well
    // as on the release.
    EXPECT_EQ((g_seen[0].lParam >> 29) & 1, context ? 1 : 0);
    EXPECT_EQ((g_seen[2].lParam >> 29) & 1, context ? 1 : 0);
    // The key state reports Alt even in the Ctrl+Alt row, where the messages themselves are
    // ordinary ones.
    EXPECT_EQ(Down(g_seen[0].alt), row.alt);
  }
}

TEST_F(InputTest, ADragMovesInSmallStepsAndFollowsTheCapture) {
  g_watch = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP};
  // The reaction takes the capture on the press and gives it back on the release. It leaves the
  // last argument false, so its 0 is not used and DefWindowProcW still runs.
  g_react = [this](HWND hwnd, UINT message, WPARAM, LPARAM, bool&) -> LRESULT {
    if (hwnd == left && message == WM_LBUTTONDOWN) SetCapture(hwnd);
    if (hwnd == left && message == WM_LBUTTONUP) ReleaseCapture();
    return 0;
  };
  vorlane::win::MouseDrag(POINT{110, 150}, POINT{201, 140});  // from the left child into the right one
  ASSERT_GE(g_seen.size(), 3u);
  // The pointer is first moved to the start without a button, and only then comes the press, so
  // the steps of the drag begin at index 2.
  EXPECT_EQ(g_seen.front().message, WM_MOUSEMOVE);
  EXPECT_EQ(g_seen[1].message, WM_LBUTTONDOWN);
  EXPECT_EQ(GET_X_LPARAM(g_seen[1].lParam), 10);
  EXPECT_EQ(GET_Y_LPARAM(g_seen[1].lParam), 50);
  EXPECT_EQ(g_seen.back().message, WM_LBUTTONUP);
  // The press point (110, 150) in client coordinates of the left child; each later message is
  // compared with the one before it.
  POINT last{10, 50};
  int moves = 0;
  for (size_t i = 2; i < g_seen.size(); ++i) {
    const Seen& s = g_seen[i];
    // The left child captured the mouse: everything comes to it, in its client coordinates.
    EXPECT_EQ(s.hwnd, left);
    const POINT p{GET_X_LPARAM(s.lParam), GET_Y_LPARAM(s.lParam)};
    // No step may be longer than the system's drag distance, so code that waits for that distance
    // sees the pointer come near it gradually.
    EXPECT_LE(std::abs(p.x - last.x), GetSystemMetrics(SM_CXDRAG));
    EXPECT_LE(std::abs(p.y - last.y), GetSystemMetrics(SM_CYDRAG));
    if (s.message == WM_MOUSEMOVE) {
      ++moves;
      EXPECT_EQ(s.wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
    }
    last = p;
  }
  // 91 / 4 is 22.75, so 23 moves are needed, and the 10 pixels upwards are spread over the same
  // moves. The move to the start point is not counted.
  EXPECT_EQ(moves, 23);  // 91 pixels in steps of at most 4
  // The end point (201, 140) less the left child's origin (100, 100).
  EXPECT_EQ(last.x, 101);
  EXPECT_EQ(last.y, 40);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, AnUncapturedDragEndsOnTheWindowUnderThePointer) {
  g_watch = {WM_LBUTTONDOWN, WM_LBUTTONUP};
  vorlane::win::MouseDrag(POINT{110, 150}, POINT{260, 150});
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].hwnd, left);
  // Nobody took the capture, so the release goes to the window under the pointer. Screen x 260
  // less the right child's origin of 250 gives the 10 checked below.
  EXPECT_EQ(g_seen[1].hwnd, right);
  EXPECT_EQ(GET_X_LPARAM(g_seen[1].lParam), 10);
}

TEST_F(InputTest, WindowsUnderThePointerChooseTheCursorBeforeTheMove) {
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), hand = LoadCursorW(nullptr, IDC_HAND);
  const HCURSOR sizeWE = LoadCursorW(nullptr, IDC_SIZEWE), sizeNS = LoadCursorW(nullptr, IDC_SIZENS);
  ASSERT_NE(arrow, nullptr);
  // Loading a standard cursor again gives the same shared handle, which is what lets these tests
  // compare cursors by handle.
  EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), hand);
  EXPECT_EQ(LoadCursor(nullptr, IDC_SIZEWE), sizeWE);
  EXPECT_NE(sizeWE, sizeNS);
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(7)), nullptr);

  g_watch = {WM_SETCURSOR, WM_MOUSEMOVE};
  bool leftSizes = false;
  // The low word of lParam holds the hit-test code, and only the client area is answered.
  // Returning TRUE as handled ends the search, so neither the parent nor the class cursor gets a
  // say.
  g_react = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam, bool& handled) -> LRESULT {
    if (message != WM_SETCURSOR || hwnd != left || !leftSizes || LOWORD(lParam) != HTCLIENT) return 0;
    SetCursor(sizeWE);
    handled = true;
    return TRUE;
  };
  SetCursor(arrow);
  // No window answers and the class has no cursor: the cursor stays as it was.
  vorlane::win::MouseMoveTo(POINT{120, 120});
  EXPECT_EQ(GetCursor(), arrow);
  // WM_SETCURSOR first to the window under the pointer, then its parent (asked by DefWindowProc), then the move.
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].hwnd, left);
  EXPECT_EQ(g_seen[0].message, static_cast<UINT>(WM_SETCURSOR));
  EXPECT_EQ(reinterpret_cast<HWND>(g_seen[0].wParam), left);
  // The high word names the mouse message that caused the question.
  EXPECT_EQ(HIWORD(g_seen[0].lParam), static_cast<WORD>(WM_MOUSEMOVE));
  EXPECT_EQ(g_seen[1].hwnd, top);
  EXPECT_EQ(g_seen[1].message, static_cast<UINT>(WM_SETCURSOR));
  EXPECT_EQ(g_seen[2].message, static_cast<UINT>(WM_MOUSEMOVE));
  // The reaction refers to this flag, so from here on the left child answers for itself.
  leftSizes = true;
  vorlane::win::MouseMoveTo(POINT{121, 120});
  EXPECT_EQ(GetCursor(), sizeWE);
  // The right child's class cursor.
  vorlane::win::MouseMoveTo(POINT{280, 120});
  EXPECT_EQ(GetCursor(), hand);
  // A press asks too, naming the button message.
  g_seen.clear();
  // The pointer still rests over the right child, so the button needs no point of its own.
  vorlane::win::MouseButton(VK_LBUTTON, true);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(HIWORD(g_seen[0].lParam), static_cast<WORD>(WM_LBUTTONDOWN));
  vorlane::win::MouseButton(VK_LBUTTON, false);
  // While a window holds the capture nobody is asked: the cursor stays.
  SetCapture(right);
  g_seen.clear();
  // This point lies over the left child, which would choose the sizing cursor if asked. The hand
  // that stays shows that it was not.
  vorlane::win::MouseMoveTo(POINT{121, 120});
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_MOUSEMOVE}));
  EXPECT_EQ(GetCursor(), hand);
  ReleaseCapture();
}

TEST_F(InputTest, AParentThatSetsTheCursorOverridesItsChildren) {
  // DefWindowProcW of the child asks its parent before it applies the class cursor, so a TRUE from
  // the top window keeps the child's hand from being set.
  g_react = [&](HWND hwnd, UINT message, WPARAM, LPARAM, bool& handled) -> LRESULT {
    if (message != WM_SETCURSOR || hwnd != top) return 0;
    SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
    handled = true;
    return TRUE;
  };
  vorlane::win::MouseMoveTo(POINT{280, 120});  // over the right child, whose class has the hand
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZENS));
}

TEST_F(InputTest, TimersOfAWindowFireAsTheClockAdvancesAndMouseLeaveIsTracked) {
  g_watch = {WM_TIMER, WM_MOUSELEAVE};
  ASSERT_EQ(SetTimer(left, 3, 16, nullptr), 3u);
  // The queue is pumped after each period of 16, because timer messages that are due together can
  // merge into one.
  HostClock::Advance(16);
  vorlane::win::PumpMessages();
  HostClock::Advance(16);
  vorlane::win::PumpMessages();
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_TIMER, WM_TIMER}));
  // The timer has to stop before the records are cleared, or a further WM_TIMER could upset the
  // count of one below.
  KillTimer(left, 3);
  g_seen.clear();
  vorlane::win::MouseMoveTo(POINT{120, 120});
  // Leave tracking is asked for while the pointer is over the left child, which is why the move
  // comes first. The request is used up by a single WM_MOUSELEAVE.
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, left, 0};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  vorlane::win::MouseMoveTo(POINT{280, 120});
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].hwnd, left);
  EXPECT_EQ(g_seen[0].message, static_cast<UINT>(WM_MOUSELEAVE));
}

}  // namespace
