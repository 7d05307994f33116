// The frame range field as a user drives it: arrows, drags, the inline edit,
// and the messages its parent receives.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "afxwin.h"
#include "timeline/FrameRangeField.h"

namespace {

// Exercises CFrameRangeField through simulated mouse input and through direct calls. A parent
// window hosts the field and records its changed and committed messages in order, so the tests can
// check both the value and what was reported. Setting a value with false as second argument
// prepares a case without adding to that record. Input helpers pump messages before the results
// are read.
constexpr UINT kFieldId = 59001;

class CFieldOwner : public CWnd {
 public:
  CFrameRangeField field;
  // Message and value in order of arrival; the control id is checked in Record and not stored.
  std::vector<std::pair<UINT, int>> messages;

  bool Open() {
    if (!CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP | WS_VISIBLE, 60, 60, 300, 80, nullptr, nullptr))
      return false;
    if (!field.Create(this, kFieldId)) return false;
    // The field is 140 pixels wide and 30 high, and the x positions used by the tests count from
    // its own left edge.
    field.MoveWindow(CRect(10, 10, 150, 40));  // arrows at 0..13 and 126..139
    return true;
  }

 protected:
  afx_msg LRESULT OnChanged(WPARAM id, LPARAM value) { return Record(kFrameFieldChangedMessage, id, value); }
  afx_msg LRESULT OnCommitted(WPARAM id, LPARAM value) { return Record(kFrameFieldCommittedMessage, id, value); }
  LRESULT Record(UINT message, WPARAM id, LPARAM value) {
    EXPECT_EQ(id, kFieldId);
    messages.emplace_back(message, static_cast<int>(value));
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFieldOwner, CWnd)
ON_MESSAGE(kFrameFieldChangedMessage, &CFieldOwner::OnChanged)
ON_MESSAGE(kFrameFieldCommittedMessage, &CFieldOwner::OnCommitted)
END_MESSAGE_MAP()

constexpr UINT kChanged = kFrameFieldChangedMessage;
constexpr UINT kCommitted = kFrameFieldCommittedMessage;

class FieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(owner.Open());
    // The expected numbers rest on these limits: a typed 123 ends as 100 and a typed 0 as 1.
    owner.field.SetRange(1, 100);
  }
  void TearDown() override {
    vorlane::win::ResetInputState();
    owner.DestroyWindow();
  }
  POINT At(int x, int y = 15) {
    POINT p{x, y};
    ::ClientToScreen(owner.field.m_hWnd, &p);
    return p;
  }
  void Drag(int x0, int x1) {
    vorlane::win::MouseMoveTo(At(x0));
    vorlane::win::MouseButton(VK_LBUTTON, true);
    vorlane::win::MouseMoveTo(At(x1));
    vorlane::win::MouseButton(VK_LBUTTON, false);
    vorlane::win::PumpMessages();
  }
  // Position 70 lies between the arrows, where a click without movement opens the inline edit. The
  // text is replaced directly and committed by call, not by key presses.
  void Commit(const wchar_t* text) {
    vorlane::win::MouseClick(At(70));
    ASSERT_TRUE(owner.field.IsEditing());
    owner.field.InlineEdit()->SetWindowText(text);
    owner.field.CommitEdit();
    vorlane::win::PumpMessages();
  }
  CFieldOwner owner;
};

TEST_F(FieldTest, DragsMoveOneFramePerFourPixels) {
  struct Case {
    int dx, delta;
  } cases[] = {{3, 0}, {4, 1}, {-5, -1}, {-9, -2}};
  // The division by four drops the remainder toward zero: -5 pixels give -1 and -9 give -2, where
  // rounding down would give -2 and -3.
  for (const Case& c : cases) {
    // Starting from 50 again keeps one case's movement from adding to the next.
    owner.field.SetValue(50, false);
    Drag(70, 70 + c.dx);
    EXPECT_EQ(owner.field.GetValue(), 50 + c.delta) << c.dx;
    EXPECT_FALSE(owner.field.IsEditing());  // a drag never opens the edit
    vorlane::win::MouseMoveTo(At(200, 200));  // leave, so the next press is no double click
  }
}

TEST_F(FieldTest, ArrowsActOnReleaseOverTheSameArrow) {
  owner.field.SetValue(100, false);
  vorlane::win::MouseClick(At(132));  // right arrow at the maximum: nothing
  // y 60 is below the field, so the pointer leaves it between presses.
  vorlane::win::MouseMoveTo(At(70, 60));
  Drag(5, 132);  // pressed on the left arrow, released over the right one
  EXPECT_EQ(owner.field.GetValue(), 100);
  vorlane::win::MouseMoveTo(At(70, 60));
  vorlane::win::MouseClick(At(5));
  vorlane::win::PumpMessages();
  EXPECT_EQ(owner.field.GetValue(), 99);
  // A single entry shows that the click at the maximum and the release over the other arrow sent
  // nothing, and that an arrow step reports a change without a commit.
  EXPECT_EQ(owner.messages, (std::vector<std::pair<UINT, int>>{{kChanged, 99}}));
}

TEST_F(FieldTest, TypedCommitsKeepTheDigitsAndAlwaysReport) {
  owner.field.SetValue(5, false);
  Commit(L"12a3");
  EXPECT_EQ(owner.field.GetValue(), 100);  // 123 clamped to the maximum
  Commit(L"");
  // The value is already 100, so clamping to 100 is no change and only the commit is reported.
  Commit(L"99999999999999999999");  // saturates instead of wrapping
  owner.field.SetValue(5, false);
  Commit(L"0");
  EXPECT_EQ(owner.messages, (std::vector<std::pair<UINT, int>>{
                                {kChanged, 100}, {kCommitted, 100},  // 12a3
                                {kCommitted, 100},                   // empty: value kept
                                {kCommitted, 100},                   // huge: clamped, unchanged
                                {kChanged, 1}, {kCommitted, 1}}));   // 0 with minimum 1
  EXPECT_FALSE(owner.field.IsEditing());
}

TEST_F(FieldTest, RangeClampsWithoutAMessage) {
  owner.field.SetValue(50, false);
  // The limits are given in reverse and come out as 5 to 10, which pulls the value from 50 down to
  // 10.
  owner.field.SetRange(10, 5);
  EXPECT_EQ(owner.field.GetMinimum(), 5);
  EXPECT_EQ(owner.field.GetMaximum(), 10);
  EXPECT_EQ(owner.field.GetValue(), 10);
  vorlane::win::PumpMessages();
  EXPECT_TRUE(owner.messages.empty());
  int v = -1;
  EXPECT_FALSE(CFrameRangeField::DigitsValue(L"abc", v));
  // Spaces are skipped and leading zeros do not switch to octal, which would make this 34.
  EXPECT_TRUE(CFrameRangeField::DigitsValue(L" 0042 ", v));
  EXPECT_EQ(v, 42);
}

}  // namespace
