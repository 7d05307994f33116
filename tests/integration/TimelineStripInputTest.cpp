// The keyframe strip's input as a child of the timeline panel: which of the
// dialog's operations each gesture calls, with which arguments, and what the
// strip's own selection becomes. A recording owner stands in for the
// dialog's key-editing operations; it is asked only because the strip's
// parent is the panel.
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "timeline/KeyStripOwner.h"
#include "timeline_fixture.h"
#include "win_beep.h"

namespace {

constexpr UINT kTestStripId = 60900;

// An overridden call becomes one string, name(args), in the order it arrives, so a test compares
// the whole exchange with one vector. HasSelectedKeys answers without an entry, which leaves how
// often the strip asks out of the expectations.
class RecordingOwner : public KeyStripOwner {
 public:
  std::vector<std::string> calls;
  // What BeginKeyDrag returns: true means the dialog runs the drag, false leaves the key to the
  // strip.
  bool takeDrag = false;
  bool hasSelectedKeys = false;
  // False plays a refused nudge, for which the strip is expected to beep once.
  bool nudgeAccepted = true;
  // Compared by address alone, so the log shows whether a call names the strip under test or
  // another one.
  CKeyframeRangeBar* strip = nullptr;

  void BeginMarqueeSelection(POINT p, bool additive) override {
    // std::to_string promotes the bool to int, so additive is logged as 0 or 1, as are the other
    // flags.
    Log("BeginMarquee", Point(p) + "," + std::to_string(additive));
  }
  void UpdateMarqueeSelection(POINT p) override { Log("UpdateMarquee", Point(p)); }
  void EndMarqueeSelection(bool clear) override { Log("EndMarquee", std::to_string(clear)); }
  bool BeginKeyDrag(CKeyframeRangeBar* s, int keyIndex, bool copy) override {
    Log("BeginKeyDrag", Strip(s) + "," + std::to_string(keyIndex) + "," + std::to_string(copy));
    // The call is logged before the answer is given, so a refused drag appears in the list as
    // well.
    return takeDrag;
  }
  void UpdateKeyDrag(double t) override { Log("UpdateKeyDrag", Time(t)); }
  void FinishKeyDrag(bool commit) override { Log("FinishKeyDrag", std::to_string(commit)); }
  void ClearKeySelectionsExcept(CKeyframeRangeBar* s) override { Log("ClearExcept", Strip(s)); }
  void ClearAllKeySelections() override { Log("ClearAll", ""); }
  bool HasSelectedKeys() override { return hasSelectedKeys; }
  bool NudgeSelectedKeys(int64_t deltaFrames) override {
    Log("Nudge", std::to_string(deltaFrames));
    return nudgeAccepted;
  }
  void ShowKeyframeMenu(CKeyframeRangeBar* s, POINT p) override { Log("Menu", Strip(s) + "," + Point(p)); }
  void CopySelectedKeyframes() override { Log("Copy", ""); }
  void PasteKeyframes() override { Log("Paste", ""); }
  void DeleteSelectedKeyframes() override { Log("Delete", ""); }
  void ScrubToTime(double t, bool redraw) override { Log("Scrub", Time(t) + "," + std::to_string(redraw)); }

  // Client points of the strip, written as the screen points they become.
  POINT origin{0, 0};

 private:
  void Log(const char* name, const std::string& args) { calls.push_back(std::string(name) + "(" + args + ")"); }
  std::string Strip(CKeyframeRangeBar* s) const { return s == strip ? "strip" : "other"; }
  // The strip passes screen points. Taking off the strip's own origin makes the expected text
  // independent of where the window stands: origin plus (68, 13) is logged as "client 68:13".
  std::string Point(POINT p) const {
    return "client " + std::to_string(p.x - origin.x) + ":" + std::to_string(p.y - origin.y);
  }
  static std::string Time(double t) {
    // A stream prints six significant digits without trailing zeros, so 6.0 becomes "6" and 5.6
    // stays "5.6", and tiny rounding errors from the pixel conversion do not show. std::to_string
    // would give "6.000000".
    std::ostringstream out;
    out << t;
    return out.str();
  }
};

// Maps a time to a client x in the 0..10 s view: 13 px of margin, then 10 px per second. Adding
// 0.5 before the cast rounds to the nearest pixel, which holds for times from zero up: 5.5 s gives
// 55.5, cut to 55, so x is 68.
int XOf(double t) { return 13 + static_cast<int>(t * 10.0 + 0.5); }

class TimelineStripInputTest : public TimelinePanelTest {
 public:  // the gesture table's rows drive the fixture
  void SetUp() override {
    TimelinePanelTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone. Without this check the
    // code below would go on to use a panel that may not exist.
    if (HasFatalFailure()) return;
    // 126 px wide: 100 usable pixels, 10 px per second over 0..10 s, keys at 1, 4 and 7 s
    // (30 px apart: a selected key within 12 px would win the hit test).
    ASSERT_TRUE(m_strip.Create(L"", WS_CHILD | WS_VISIBLE, CRect(200, 300, 326, 326), &Panel(), kTestStripId));
    m_strip.SetVisibleRange(0.0, 10.0);
    // One frame per second makes the snapping grid one second wide, coarse enough to tell a
    // snapped time from a free one.
    m_strip.SetFps(1.0);
    m_strip.SetKeys({1.0, 4.0, 7.0});
    POINT origin{0, 0};
    // Needs the strip's window, so it comes after Create. A later move of the strip would make the
    // stored origin stale.
    m_strip.ClientToScreen(&origin);
    m_owner.origin = origin;
    m_owner.strip = &m_strip;
    SetKeyStripOwnerForTesting(&m_owner);
  }
  void TearDown() override {
    // The owner is withdrawn before the windows go and before m_owner dies with the fixture, so no
    // message sent during destruction can reach it.
    SetKeyStripOwnerForTesting(nullptr);
    vorlane::win::ResetInputState();
    if (::IsWindow(m_strip.m_hWnd)) m_strip.DestroyWindow();
    TimelinePanelTest::TearDown();
  }

  std::vector<int> Selection() {
    std::vector<int> out;
    m_strip.GetSelectedIndices(out);
    return out;
  }
  // y is 13, half the strip's height of 26. SendMessage returns after the strip has handled the
  // message, so the log is complete by then.
  void Send(UINT message, WPARAM flags, int x) { m_strip.SendMessage(message, flags, MAKELPARAM(x, 13)); }
  void Key(UINT key, const std::vector<int>& held = {}) {
    ::SetFocus(nullptr);
    // WM_KEYDOWN carries no modifier flags, unlike the mouse messages with their MK_ bits, so held
    // keys have to be simulated as key state around the message. They are released afterwards so
    // that the next row starts with none held.
    for (int vk : held) vorlane::win::KeyDown(vk);
    m_strip.SendMessage(WM_KEYDOWN, key, 1);
    for (int vk : held) vorlane::win::KeyUp(vk);
  }

  CKeyframeRangeBar m_strip;
  RecordingOwner m_owner;
};

using Calls = std::vector<std::string>;

// All rows share one strip, and each gesture must end with its button released and the capture
// given up, or it would run on into the next row.
TEST_F(TimelineStripInputTest, MouseGesturesCallTheDialog) {
  struct Row {
    const char* gesture;
    std::vector<int> selectedBefore;
    bool takeDrag;
    std::function<void(TimelineStripInputTest&)> act;
    Calls calls;
    std::vector<int> selectedAfter;
  };
  // k1 is x 53, on the key at 4 s. empty is x 68, 15 px from the keys at 53 and 83, so even a
  // selected key with its 12 px reach does not catch the press.
  const int k1 = XOf(4.0), empty = XOf(5.5);
  const Row rows[] = {
      {"click on empty space: marquee that clears", {0}, false,
       [&](TimelineStripInputTest& t) {
         // The owner only records, so key 0 is still selected at the end: EndMarquee(1) asks the
         // dialog to clear, and the strip does not clear by itself.
         t.Send(WM_LBUTTONDOWN, MK_LBUTTON, empty);
         t.Send(WM_MOUSEMOVE, MK_LBUTTON, empty + 3);  // within the 4 px threshold
         t.Send(WM_LBUTTONUP, 0, empty + 3);
       },
       {"BeginMarquee(client 68:13,0)", "EndMarquee(1)"}, {0}},
      {"Ctrl drag on empty space: additive marquee", {}, false,
       [&](TimelineStripInputTest& t) {
         t.Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, empty);
         t.Send(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, empty + 3);
         // x 72 is 4 px from the press, which reaches the threshold and brings the first
         // UpdateMarquee. The move to 71 before it brought none.
         t.Send(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, empty + 4);
         t.Send(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, empty + 1);  // once moved, every move counts
         t.Send(WM_LBUTTONUP, MK_CONTROL, empty + 1);
       },
       {"BeginMarquee(client 68:13,1)", "UpdateMarquee(client 72:13)", "UpdateMarquee(client 69:13)", "EndMarquee(0)"},
       {}},
      {"Ctrl+Shift press on a key: additive marquee", {}, false,
       [&](TimelineStripInputTest& t) {
         // Both modifiers together put the marquee before the key hit, although x 53 is on a key.
         // The release carries no flags and still ends with 0, so the modifiers at the press
         // decide.
         t.Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, k1);
         t.Send(WM_LBUTTONUP, 0, k1);
       },
       {"BeginMarquee(client 53:13,1)", "EndMarquee(0)"}, {}},
      {"press on an unselected key: only it stays selected", {0}, true,
       [&](TimelineStripInputTest& t) {
         // takeDrag is true here, yet no BeginKeyDrag is expected: without Ctrl, an unselected key
         // is selected and not offered to the dialog.
         t.Send(WM_LBUTTONDOWN, MK_LBUTTON, k1);
         t.Send(WM_LBUTTONUP, 0, k1);
       },
       {"ClearExcept(strip)"}, {1}},
      {"press on a selected key the dialog takes, dragged", {0, 1}, true,
       [&](TimelineStripInputTest& t) {
         t.Send(WM_LBUTTONDOWN, MK_LBUTTON, k1);
         t.Send(WM_MOUSEMOVE, MK_LBUTTON, k1 + 3);    // within the threshold
         t.Send(WM_MOUSEMOVE, MK_LBUTTON, k1 + 16);   // 5.6 s, snapped to 6 s
         t.Send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, k1 + 16);  // Shift: off the grid
         // x 253 would be 24 s, so the end of the visible range, 10 s, is reported.
         t.Send(WM_MOUSEMOVE, MK_LBUTTON, k1 + 200);  // clamped to the view
         t.Send(WM_LBUTTONUP, 0, k1 + 200);
       },
       {"BeginKeyDrag(strip,1,0)", "UpdateKeyDrag(6)", "UpdateKeyDrag(5.6)", "UpdateKeyDrag(10)", "FinishKeyDrag(1)"},
       {0, 1}},
      {"press and release on a selected key the dialog takes: scrub to it", {0, 1}, true,
       [&](TimelineStripInputTest& t) {
         // With no move in between, the drag is finished with commit 0 and the time goes to the
         // key itself.
         t.Send(WM_LBUTTONDOWN, MK_LBUTTON, k1);
         t.Send(WM_LBUTTONUP, 0, k1);
       },
       {"BeginKeyDrag(strip,1,0)", "FinishKeyDrag(0)", "Scrub(4,1)"}, {0, 1}},
      {"press on a selected key the dialog refuses: the strip's own drag", {1}, false,
       [&](TimelineStripInputTest& t) {
         t.Send(WM_LBUTTONDOWN, MK_LBUTTON, k1);
         // Checked while the button is still down, between the refused offer and the release that
         // ends the gesture.
         EXPECT_TRUE(t.m_strip.IsSingleDragArmed());
         t.Send(WM_LBUTTONUP, 0, k1);
       },
       {"BeginKeyDrag(strip,1,0)", "ClearExcept(strip)"}, {1}},
      {"Ctrl click on an unselected key the dialog takes: stays selected", {0}, true,
       [&](TimelineStripInputTest& t) {
         // Ctrl passes copy as 1. The key joins key 0 in the selection, and unlike a click without
         // Ctrl no Scrub follows FinishKeyDrag(0).
         t.Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, k1);
         t.Send(WM_LBUTTONUP, MK_CONTROL, k1);
       },
       {"BeginKeyDrag(strip,1,1)", "FinishKeyDrag(0)"}, {0, 1}},
      {"Ctrl click on a selected key the dialog takes: deselected at the release", {0, 1}, true,
       [&](TimelineStripInputTest& t) {
         t.Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, k1);
         // At the press a copy drag of the selected keys may still follow, so key 1 has to stay
         // selected until a release without movement shows that it was a click.
         EXPECT_EQ(t.Selection(), (std::vector<int>{0, 1}));
         t.Send(WM_LBUTTONUP, MK_CONTROL, k1);
       },
       {"BeginKeyDrag(strip,1,1)", "FinishKeyDrag(0)"}, {0}},
      {"Ctrl press on a selected key the dialog refuses: deselected at once", {0, 1}, false,
       [&](TimelineStripInputTest& t) {
         t.Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, k1);
         // After the refusal the press is over at once: nothing is captured, and the release adds
         // neither a call nor a change.
         EXPECT_EQ(::GetCapture(), nullptr);
         t.Send(WM_LBUTTONUP, MK_CONTROL, k1);
       },
       {"BeginKeyDrag(strip,1,1)"}, {0}},
      {"right press on an unselected key: scrub, only it selected, menu", {0}, false,
       [&](TimelineStripInputTest& t) { t.Send(WM_RBUTTONDOWN, MK_RBUTTON, k1); },
       {"Scrub(4,1)", "ClearAll()", "Menu(strip,client 53:13)"}, {1}},
      {"Ctrl right press on an unselected key: added", {0}, false,
       [&](TimelineStripInputTest& t) { t.Send(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, k1); },
       {"Scrub(4,1)", "Menu(strip,client 53:13)"}, {0, 1}},
      {"right press on empty space: scrub and menu", {2}, false,
       [&](TimelineStripInputTest& t) { t.Send(WM_RBUTTONDOWN, MK_RBUTTON, empty); },
       {"Scrub(5.5,1)", "Menu(strip,client 68:13)"}, {2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.gesture);
    m_strip.SetKeys({1.0, 4.0, 7.0});
    m_strip.ClearSelection();
    m_strip.SetSelectedKeys(row.selectedBefore);
    // Cleared after the keys and the selection are set, so the list holds the gesture's calls
    // alone.
    m_owner.calls.clear();
    m_owner.takeDrag = row.takeDrag;
    row.act(*this);
    // Comparing whole vectors also catches an extra call or a changed order.
    EXPECT_EQ(m_owner.calls, row.calls);
    EXPECT_EQ(Selection(), row.selectedAfter);
    EXPECT_EQ(m_strip.KeyTimes(), (std::vector<double>{1.0, 4.0, 7.0}));  // the dialog edits the keys, never the strip
    EXPECT_EQ(::GetCapture(), nullptr);
  }
}

TEST_F(TimelineStripInputTest, KeysGoToTheDialogWhileItHasSelectedKeys) {
  struct Row {
    UINT key;
    std::vector<int> held;
    bool hasSelected;
    bool nudgeAccepted;
    Calls calls;
    int beeps;
  };
  // An arrow nudges by one frame and with Shift by ten, negative to the left. Ctrl+X copies before
  // it deletes, since the other order would leave nothing to copy. Ctrl+V is passed on even when
  // no key is selected.
  const Row rows[] = {
      {VK_LEFT, {}, true, true, {"Nudge(-1)"}, 0},
      {VK_RIGHT, {VK_SHIFT}, true, true, {"Nudge(10)"}, 0},
      {VK_LEFT, {VK_SHIFT}, true, false, {"Nudge(-10)"}, 1},  // refused: a warning beep
      {VK_LEFT, {}, false, true, {}, 0},                     // steps the strip's time instead
      {VK_DELETE, {}, true, true, {"Delete()"}, 0},
      {'C', {VK_CONTROL}, true, true, {"Copy()"}, 0},
      {'X', {VK_CONTROL}, true, true, {"Copy()", "Delete()"}, 0},
      {'V', {VK_CONTROL}, true, true, {"Paste()"}, 0},
      {'V', {VK_CONTROL}, false, true, {"Paste()"}, 0},
      {'C', {}, true, true, {}, 0},  // without Ctrl: nothing
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    m_strip.SetKeys({1.0, 4.0, 7.0});
    m_owner.calls.clear();
    m_owner.hasSelectedKeys = row.hasSelected;
    m_owner.nudgeAccepted = row.nudgeAccepted;
    // Drops beeps counted before this row, so the count read after the key is this row's own.
    vorlane::win::TakeBeepCount();
    Key(row.key, row.held);
    EXPECT_EQ(m_owner.calls, row.calls);
    EXPECT_EQ(vorlane::win::TakeBeepCount(), row.beeps);
    // The owner records Delete without removing anything, so a count other than 3 would mean the
    // strip had edited its keys itself.
    EXPECT_EQ(m_strip.GetKeyCount(), 3);
  }
}

TEST_F(TimelineStripInputTest, TheStripAsksNothingUnderAnotherParent) {
  CStatic holder;
  ASSERT_TRUE(holder.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 60), &Panel(), 4000));
  CKeyframeRangeBar plain;
  ASSERT_TRUE(plain.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 126, 26), &holder, 60901));
  plain.SetVisibleRange(0.0, 10.0);
  plain.SetKeys({2.0});
  plain.SetSelectedKeys({0});
  // Both answers are set to yes so that a wrongly asked owner would leave a trace: HasSelectedKeys
  // logs nothing, but true would turn the left arrow below into a logged Nudge.
  m_owner.takeDrag = m_owner.hasSelectedKeys = true;
  plain.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(XOf(6.0), 13));
  plain.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(XOf(6.0), 13));
  // This press is on the key at 2 s, x 33, while the left press before it was on empty space at x
  // 73, so both kinds of hit are covered.
  plain.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(XOf(2.0), 13));
  plain.SendMessage(WM_KEYDOWN, VK_LEFT, 1);
  EXPECT_TRUE(m_owner.calls.empty());
  plain.DestroyWindow();
  holder.DestroyWindow();
}

// Without a stand-in owner the strip reaches the panel's own operations.
TEST_F(TimelineStripInputTest, RightPressScrubsThePanel) {
  SetKeyStripOwnerForTesting(nullptr);
  // x 43 is 30 px into the usable width, hence 3.0 s. The nearest key, at x 53, is 10 px away and
  // not selected, so the wider reach of a selected key does not pull the time to 4 s.
  m_strip.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(XOf(3.0), 13));
  EXPECT_DOUBLE_EQ(Panel().m_currentTime, 3.0);  // inside the manager's 0..4 s
}

}  // namespace
