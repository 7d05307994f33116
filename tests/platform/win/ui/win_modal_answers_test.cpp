// The answers a modal dialog takes besides button presses: host time that
// passes with the dialog open, list rows, Esc, the close command, a click on
// a notifying label, and words that a read-only field does not take.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "afxwin.h"

using vorlane::win::HostClock;

namespace {

// Queues text answers that act as the user, then runs CAnswerDialog, whose DoModal takes them in
// order and reports through the echo sink. The dialog counts ticks, cancels, closes and label
// clicks, which the tests compare with the result and the echo lines. If the answers run out while
// the dialog is open, DoModal returns IDCANCEL and the last echo line says "closed", without a
// call to OnCancel. The fixture has to register the template and install the sink before a dialog
// runs.
constexpr UINT kAnswerTemplateId = 9110;
constexpr int kAnswerListId = 1101;
constexpr int kAnswerLinkId = 1102;

// The numbers in this text must match the constants above. LBS_NOTIFY and SS_NOTIFY are needed for
// the list and the label to report clicks to the dialog.
const char* const kAnswerTemplate = R"(9110 DIALOGEX 0, 0, 160, 120
STYLE DS_SETFONT | WS_POPUP | WS_CAPTION
CAPTION "Answers"
FONT 9, "MS Shell Dlg 2"
BEGIN
    LISTBOX 1101, 7, 7, 100, 40, LBS_NOTIFY | WS_VSCROLL
    CTEXT "example.org", 1102, 7, 50, 100, 10, SS_NOTIFY
    EDITTEXT 1103, 7, 62, 100, 20, ES_MULTILINE | ES_READONLY
    DEFPUSHBUTTON "OK", IDOK, 104, 100, 50, 14
END
)";

class CAnswerDialog : public CDialog {
 public:
  CAnswerDialog() : CDialog(kAnswerTemplateId, nullptr) {}
  int ticks = 0;
  int cancels = 0;
  int closes = 0;
  int linkClicks = 0;
  // A value of -1 means that no row was double-clicked.
  int doubleClickedRow = -1;
  bool endOnCancel = true;

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Each row's text is its own index, 0 to 29, and there are more rows than the list can show at
    // once.
    for (int i = 0; i < 30; ++i)
      SendDlgItemMessage(kAnswerListId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_wstring(i).c_str()));
    SetTimer(1, 100);
    return TRUE;
  }
  void OnCancel() override {
    ++cancels;
    // The cancel is counted either way; without the base call the dialog stays open and goes on to
    // the next answer.
    if (endOnCancel) CDialog::OnCancel();
  }

 protected:
  afx_msg void OnTimer(UINT_PTR) { ++ticks; }
  // The base handler is not called, so a close command is counted but neither ends the dialog nor
  // reaches OnCancel.
  afx_msg void OnClose() { ++closes; }
  afx_msg void OnLink() { ++linkClicks; }
  afx_msg void OnRow() {
    // The row is read from the selection, so this relies on the double click having selected it
    // before the notification arrives.
    doubleClickedRow = static_cast<int>(SendDlgItemMessage(kAnswerListId, LB_GETCURSEL, 0, 0));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAnswerDialog, CDialog)
ON_WM_TIMER()
ON_WM_CLOSE()
ON_STN_CLICKED(kAnswerLinkId, &CAnswerDialog::OnLink)
ON_LBN_DBLCLK(kAnswerListId, &CAnswerDialog::OnRow)
END_MESSAGE_MAP()

class ModalAnswerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Real time is switched off so that the clock moves by exactly what a wait answer asks for,
    // which makes tick counts exact.
    HostClock::SetRealTime(false);
    vorlane::win::DestroyAllWindows();
    vorlane::win::ClearUiAnswers();
    ASSERT_TRUE(vorlane::win::RegisterResource(GetModuleHandleW(nullptr), RT_DIALOG, MAKEINTRESOURCEW(kAnswerTemplateId),
                                               kAnswerTemplate, std::strlen(kAnswerTemplate)));
    // The sink captures this, so TearDown has to remove it before the fixture is destroyed.
    vorlane::win::SetUiEchoSink([this](const std::wstring& line) { echo.push_back(line); });
  }
  void TearDown() override {
    vorlane::win::SetUiEchoSink(nullptr);
    vorlane::win::ClearUiAnswers();
    vorlane::win::DestroyAllWindows();
  }
  static void Queue(std::initializer_list<const wchar_t*> answers) {
    for (const wchar_t* answer : answers) vorlane::win::QueueUiAnswer(answer);
  }
  std::vector<std::wstring> echo;
};

}  // namespace

TEST_F(ModalAnswerTest, WaitLetsHostTimePassWithTheDialogOpen) {
  // With a timer of 100 ms, 350 ms give ticks at 100, 200 and 300, so 3. The negative wait counts
  // as 0 ms and adds nothing to the clock.
  Queue({L"wait:350", L"wait:-5", L"OK"});
  CAnswerDialog dialog;
  const std::int64_t before = HostClock::Now();
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(HostClock::Now() - before, 350);
  EXPECT_EQ(dialog.ticks, 3);
  EXPECT_EQ(echo, (std::vector<std::wstring>{L"Dialog \"Answers\": waited 350 ms", L"Dialog \"Answers\": waited 0 ms",
                                             L"Dialog \"Answers\": OK"}));
}

// A dialog opened while the pump delivers a posted message (an answer that
// arrived from a worker) runs a message loop of its own: its timers tick.
int g_nestedTicks = -1;
LRESULT CALLBACK OpenDialogOnPost(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    CAnswerDialog dialog;
    dialog.DoModal();
    // The count is copied out because the dialog is a local of this handler.
    g_nestedTicks = dialog.ticks;
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(ModalAnswerTest, ADialogOpenedByAPostedMessageStillGetsItsTimers) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = OpenDialogOnPost;
  windowClass.lpszClassName = L"ModalFromPost";
  RegisterClassW(&windowClass);
  const HWND owner = CreateWindowExW(0, L"ModalFromPost", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                     nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  Queue({L"wait:350", L"OK"});
  // The value -1 tells a dialog that never ran from one that ran without ticks.
  g_nestedTicks = -1;
  // The message is posted, not sent, so the dialog opens inside PumpMessages, which is the nesting
  // under test.
  ASSERT_TRUE(PostMessageW(owner, WM_APP, 0, 0));
  vorlane::win::PumpMessages();
  EXPECT_EQ(g_nestedTicks, 3);
}

TEST_F(ModalAnswerTest, ListRowsTakeClicksAndDoubleClicks) {
  // The list has rows 0 to 29, so dblclick:30 is just past the end and select:x is no number; both
  // leave the dialog untouched. Except for the case ending in OK, the answers run out and the
  // result is IDCANCEL.
  struct Case {
    std::vector<const wchar_t*> answers;
    INT_PTR result;
    int doubleClicked;
    std::wstring lastEcho;
  };
  const Case cases[] = {
      // A row below the visible ones is scrolled into view first.
      {{L"dblclick:25"}, IDCANCEL, 25, L"Dialog \"Answers\": closed"},
      {{L"select:3", L"OK"}, IDOK, -1, L"Dialog \"Answers\": OK"},
      {{L"dblclick:30"}, IDCANCEL, -1, L"Dialog \"Answers\": closed"},
      {{L"select:x"}, IDCANCEL, -1, L"Dialog \"Answers\": closed"},
  };
  for (const Case& c : cases) {
    echo.clear();
    for (const wchar_t* answer : c.answers) vorlane::win::QueueUiAnswer(answer);
    struct Probe : CAnswerDialog {
      // The value -2 means OnOK never ran; LB_GETCURSEL itself gives -1 when no row is selected.
      int selected = -2;
      void OnOK() override {
        // The selection is read before the base call, which ends the dialog.
        selected = static_cast<int>(SendDlgItemMessage(kAnswerListId, LB_GETCURSEL, 0, 0));
        CAnswerDialog::OnOK();
      }
    } dialog;
    const std::string label = vorlane::win::ToUtf8(c.answers[0]);
    EXPECT_EQ(dialog.DoModal(), c.result) << label;
    EXPECT_EQ(dialog.doubleClickedRow, c.doubleClicked) << label;
    if (c.result == IDOK) {
      EXPECT_EQ(dialog.selected, 3) << label;
    }
    ASSERT_FALSE(echo.empty());
    EXPECT_EQ(echo.back(), c.lastEcho) << label;
    // For the two bad rows the first echo line names the problem and the last one reports the
    // closing, so the front is checked here.
    if (c.doubleClicked < 0 && c.result == IDCANCEL) {
      EXPECT_NE(echo.front().find(L"no row"), std::wstring::npos) << label;
    }
  }
}

TEST_F(ModalAnswerTest, EscapeCloseLabelClicksAndReadOnlyFields) {
  struct Case {
    const wchar_t* answer;
    bool endOnCancel;
    INT_PTR result;
    int cancels, closes, linkClicks;
  };
  // The label is reached by its text or by its id 1102, and both count as one click. Escape with
  // endOnCancel false also ends in IDCANCEL, but only because no answers are left.
  for (const Case& c : {Case{L"escape", true, IDCANCEL, 1, 0, 0}, Case{L"escape", false, IDCANCEL, 1, 0, 0},
                        Case{L"close", true, IDCANCEL, 0, 1, 0}, Case{L"example.org", true, IDCANCEL, 0, 0, 1},
                        Case{L"1102", true, IDCANCEL, 0, 0, 1}, Case{L"some words", true, IDCANCEL, 0, 0, 0}}) {
    echo.clear();
    vorlane::win::QueueUiAnswer(c.answer);
    CAnswerDialog dialog;
    dialog.endOnCancel = c.endOnCancel;
    const std::string label = vorlane::win::ToUtf8(c.answer);
    EXPECT_EQ(dialog.DoModal(), c.result) << label;
    EXPECT_EQ(dialog.cancels, c.cancels) << label;
    EXPECT_EQ(dialog.closes, c.closes) << label;
    EXPECT_EQ(dialog.linkClicks, c.linkClicks) << label;
    // Only Esc with a dialog that ends on it ends before the answers run out.
    EXPECT_EQ(echo.back() == L"Dialog \"Answers\": closed", !(c.cancels && c.endOnCancel)) << label;
  }
  // Words naming no control do not land in a read-only field.
  EXPECT_EQ(echo.front(), L"Dialog \"Answers\": no control \"some words\"");
}

TEST_F(ModalAnswerTest, WindowIconsAndSharedIconImages) {
  static const unsigned char kIconPng[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
      0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49,
      0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x44, 0x0c, 0x10, 0x0a, 0x00, 0x1f, 0xee, 0x03, 0xfd,
      0x8b, 0x5f, 0x14, 0xd4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  const HINSTANCE module = GetModuleHandleW(nullptr);
  ASSERT_TRUE(vorlane::win::RegisterResource(module, RT_GROUP_ICON, MAKEINTRESOURCEW(9111), kIconPng, sizeof(kIconPng)));
  const HANDLE shared = LoadImageW(module, MAKEINTRESOURCEW(9111), IMAGE_ICON, 32, 32, LR_SHARED);
  ASSERT_NE(shared, nullptr);
  // A shared image is found by its resource, not its size: asking for 16 x 16 returns the 32 x 32
  // handle.
  EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(9111), IMAGE_ICON, 16, 16, LR_SHARED), shared);
  const HANDLE own = LoadImageW(module, MAKEINTRESOURCEW(9111), IMAGE_ICON, 32, 32, 0);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared);
  // Without LR_SHARED the caller owns the icon and destroys it; the shared one must not be
  // destroyed here.
  DestroyIcon(static_cast<HICON>(own));
  EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(9112), IMAGE_ICON, 32, 32, LR_SHARED), nullptr);
  // The id is registered as an icon group only, so asking for a bitmap finds nothing.
  EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(9111), IMAGE_BITMAP, 32, 32, LR_SHARED), nullptr);

  CAnswerDialog dialog;
  ASSERT_TRUE(dialog.Create(kAnswerTemplateId));
  EXPECT_EQ(dialog.GetIcon(TRUE), nullptr);
  // SetIcon returns the icon it replaces, which is null the first time.
  EXPECT_EQ(dialog.SetIcon(static_cast<HICON>(shared), TRUE), nullptr);
  EXPECT_EQ(dialog.GetIcon(TRUE), shared);
  // The large and small icons are separate slots, so setting the large one leaves this one empty.
  EXPECT_EQ(dialog.GetIcon(FALSE), nullptr);
  EXPECT_EQ(dialog.SetIcon(nullptr, TRUE), shared);
  dialog.DestroyWindow();
}
