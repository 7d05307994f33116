// MFC dialogs from templates: controls, owner draw, clicks, data exchange,
// modal answers and run-time classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "afxwin.h"

using vorlane::win::HostClock;

namespace {

// Builds MFC dialogs from a resource script held in a string and drives them with mouse, keyboard
// and queued answers in place of a user. The fixture registers the script under kTemplateId, so a
// CTestDialog created with that id gets its controls from it. Data exchange then ties the swatch
// button and the edit text to members, which the tests read back. The DialogTemplateTest cases
// hand script text straight to the parser and create no window.
constexpr UINT kTemplateId = 9100;
// The script is plain text and can't use these constants, so 9100, 1001 and 1002 are repeated
// there as literals and must change together with them.
constexpr int kNameId = 1001;
constexpr int kSwatchId = 1002;

// A doubled quote inside a quoted string stands for one quote, so the caption reads Test "dialog".
// StatementsGiveClassesAndStyles reads the five controls by position, so adding or reordering
// statements shifts its indexes.
const char* const kTemplate = R"(9100 DIALOGEX 0, 0, 160, 100
STYLE DS_SETFONT | WS_POPUP | WS_VISIBLE
CAPTION "Test ""dialog"""
FONT 9, "MS Shell Dlg 2"
BEGIN
    LTEXT "Name:", IDC_STATIC, 7, 9, 40, 8
    EDITTEXT 1001, 50, 7, 100, 14, ES_AUTOHSCROLL
    CONTROL "", 1002, "Button", BS_OWNERDRAW | WS_TABSTOP, 7, 30, 50, 14
    DEFPUSHBUTTON "OK", IDOK, 50, 80, 50, 14
    PUSHBUTTON "&Cancel", IDCANCEL, 104, 80, 50, 14  // with a mnemonic
END
)";

// Stands in for the script's BS_OWNERDRAW button. Such a button paints nothing itself: Windows
// asks the parent, and MFC passes the request back to DrawItem on the attached object.
class CSwatchButton : public CButton {
 public:
  int drawCount = 0;
  UINT lastState = 0;
  void DrawItem(LPDRAWITEMSTRUCT item) override {
    ++drawCount;
    lastState = item->itemState;
    CDC* dc = CDC::FromHandle(item->hDC);
    // The two greens let a test tell the state from one pixel: 128 is 0x80, read back as
    // 0xFF008000, and 64 is 0x40, read back as 0xFF004000 while pressed.
    dc->FillSolidRect(&item->rcItem, (item->itemState & ODS_SELECTED) ? RGB(0, 64, 0) : RGB(0, 128, 0));
  }
};

class CTestDialog : public CDialog {
  DECLARE_DYNCREATE(CTestDialog)
 public:
  // Dynamic creation calls the constructor without arguments, so the template id is fixed here.
  CTestDialog() : CDialog(kTemplateId, nullptr) {}
  CSwatchButton m_swatch;
  // Copied into the edit when the dialog initialises and overwritten from the edit on OK.
  CString m_name = L"initial";
  int initCount = 0;
  int swatchClicks = 0;
  int okCount = 0;
  std::vector<UINT> sizes;

  // The base call runs the first data exchange, which attaches m_swatch and fills the edit, so it
  // has to come before code that uses the controls. Returning TRUE leaves the initial focus to the
  // dialog manager.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    ++initCount;
    return TRUE;
  }
  // Runs in both directions: towards the controls at initialisation, back into the members on OK.
  // DDX_Control subclasses the button on the first pass, which is what makes
  // CSwatchButton::DrawItem reachable.
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kSwatchId, m_swatch);
    DDX_Text(dx, kNameId, m_name);
  }
  // Counts before calling the base, whose OnOK copies the edit into m_name and then ends the
  // dialog.
  void OnOK() override {
    ++okCount;
    CDialog::OnOK();
  }

 protected:
  afx_msg void OnSwatch() { ++swatchClicks; }
  afx_msg void OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    sizes.push_back(static_cast<UINT>(cx));
  }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTestDialog, CDialog)

BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
ON_BN_CLICKED(kSwatchId, &CTestDialog::OnSwatch)
ON_WM_SIZE()
END_MESSAGE_MAP()

class DialogTest : public testing::Test {
 protected:
  // Windows, input state and queued answers belong to the host and outlive a test, so each test
  // clears them first. The template must be registered before a CTestDialog is created.
  void SetUp() override {
    HostClock::SetRealTime(false);
    vorlane::win::DestroyAllWindows();
    vorlane::win::ResetInputState();
    vorlane::win::ClearUiAnswers();
    ASSERT_TRUE(vorlane::win::RegisterResource(GetModuleHandleW(nullptr), RT_DIALOG, MAKEINTRESOURCEW(kTemplateId),
                                               kTemplate, std::strlen(kTemplate)));
    vorlane::win::SetUiEchoSink([this](const std::wstring& line) { echo.push_back(line); });
  }
  // The sink captures this, so it is removed before the fixture goes away; window teardown then
  // can't reach a dead echo vector.
  void TearDown() override {
    vorlane::win::SetUiEchoSink(nullptr);
    vorlane::win::DestroyAllWindows();
  }
  static POINT CenterOnScreen(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::vector<std::wstring> echo;
};

TEST_F(DialogTest, TemplateBuildsTheControlsInDialogUnits) {
  CTestDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplateId));
  EXPECT_EQ(dialog.initCount, 1);
  EXPECT_TRUE(dialog.IsWindowVisible());
  CString caption;
  dialog.GetWindowText(caption);
  EXPECT_EQ(caption, L"Test \"dialog\"");
  // The owner-drawn button was subclassed by data exchange.
  EXPECT_EQ(CWnd::FromHandlePermanent(::GetDlgItem(dialog, kSwatchId)), &dialog.m_swatch);
  // The script gives x, y, width and height, while CRect takes edges: 7 + 50 = 57 and 30 + 14 =
  // 44. MapDialogRect turns these dialog units into pixels.
  CRect expected(7, 30, 57, 44);
  dialog.MapDialogRect(&expected);
  CRect actual;
  dialog.m_swatch.GetWindowRect(&actual);
  // GetWindowRect answers in screen coordinates, so the rectangle is moved into the dialog's
  // client area before comparing.
  dialog.ScreenToClient(&actual);
  EXPECT_EQ(actual, expected);
  LONG units = GetDialogBaseUnits();
  EXPECT_GT(LOWORD(units), 0);
  wchar_t text[32];
  // Seven characters: the ampersand of the mnemonic counts, the terminator does not.
  EXPECT_EQ(dialog.GetDlgItemText(IDCANCEL, text, 32), 7);
  EXPECT_STREQ(text, L"&Cancel");
  EXPECT_EQ(dialog.GetDefID(), MAKELONG(IDOK, DC_HASDEFID));
}

TEST_F(DialogTest, ClickingTheOwnerDrawnButtonNotifiesTheParentOnce) {
  CTestDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplateId));
  // Painting arrives as messages, so the queue is run before the draw count is checked.
  vorlane::win::PumpMessages();
  ASSERT_GT(dialog.m_swatch.drawCount, 0);
  CRect r;
  dialog.m_swatch.GetClientRect(&r);
  EXPECT_EQ(vorlane::win::WindowPixel(dialog.m_swatch, POINT{1, 1}), 0xFF008000u);

  const POINT center = CenterOnScreen(dialog.m_swatch);
  vorlane::win::MouseMoveTo(center);
  vorlane::win::MouseButton(VK_LBUTTON, true);
  // Pressed: drawn selected, nothing reported yet.
  EXPECT_EQ(vorlane::win::WindowPixel(dialog.m_swatch, POINT{1, 1}), 0xFF004000u);
  EXPECT_TRUE(dialog.m_swatch.lastState & ODS_SELECTED);
  EXPECT_EQ(dialog.swatchClicks, 0);
  vorlane::win::MouseButton(VK_LBUTTON, false);
  EXPECT_EQ(dialog.swatchClicks, 1);
  EXPECT_EQ(vorlane::win::WindowPixel(dialog.m_swatch, POINT{1, 1}), 0xFF008000u);

  // Released outside the button: no click.
  vorlane::win::MouseButton(VK_LBUTTON, true);
  // Moves well past the button's right edge while it is held, so the release ends the press
  // without a click.
  vorlane::win::MouseMoveTo(POINT{center.x + 500, center.y});
  vorlane::win::MouseButton(VK_LBUTTON, false);
  // A right click is no click either.
  vorlane::win::MouseClick(center, VK_RBUTTON);
  EXPECT_EQ(dialog.swatchClicks, 1);
}

TEST_F(DialogTest, EnterInTheEditRunsOkThroughTheDialogManager) {
  CTestDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplateId));
  CWnd* edit = dialog.GetDlgItem(kNameId);
  ASSERT_NE(edit, nullptr);
  edit->SetFocus();
  vorlane::win::TypeText(L"Box");
  EXPECT_EQ(dialog.okCount, 0);
  // A single-line edit does not keep Enter; the dialog manager turns it into a press of the
  // default button, which leads to OnOK and the copy into m_name.
  vorlane::win::KeyPress(VK_RETURN);
  EXPECT_EQ(dialog.okCount, 1);
  EXPECT_EQ(dialog.m_name, L"Boxinitial");  // typed at the caret, which setting the text put at 0
}

TEST_F(DialogTest, ModalDialogTakesTheQueuedAnswer) {
  struct Row {
    const wchar_t* answer;  // null: none queued
    INT_PTR result;
    const wchar_t* echoed;
  };
  // Answers match a button by its text in either case or by its id, 2 being IDCANCEL. An empty
  // queue closes the dialog as a cancel, and the echo repeats the answer as it was queued.
  for (const Row& row : {Row{L"OK", IDOK, L"Dialog \"Test \"dialog\"\": OK"},
                         Row{L"cancel", IDCANCEL, L"Dialog \"Test \"dialog\"\": cancel"},
                         Row{L"2", IDCANCEL, L"Dialog \"Test \"dialog\"\": 2"},
                         Row{nullptr, IDCANCEL, L"Dialog \"Test \"dialog\"\": closed"}}) {
    echo.clear();
    if (row.answer) vorlane::win::QueueUiAnswer(row.answer);
    CTestDialog dialog;
    EXPECT_EQ(dialog.DoModal(), row.result) << vorlane::win::ToUtf8(row.answer ? row.answer : L"(none)");
    // DoModal destroys the window before returning, so the object is detached while its data
    // members stay readable.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(echo, std::vector<std::wstring>{row.echoed});
    EXPECT_EQ(vorlane::win::PendingUiAnswerCount(), 0);
  }
}

// A secret typed into a masked field is echoed as the field shows it; the
// dialog still reads the real text.
class CMaskedDialog : public CTestDialog {
 public:
  BOOL OnInitDialog() override {
    CTestDialog::OnInitDialog();
    // The edit exists once the base initialisation has run. The mask affects what is shown, not
    // the stored text.
    GetDlgItem(kNameId)->SendMessage(EM_SETPASSWORDCHAR, L'*', 0);
    return TRUE;
  }
};

TEST_F(DialogTest, AMaskedFieldEchoesItsTextMasked) {
  // A text: answer fills the edit and leaves the dialog open, so a second answer is needed to end
  // it.
  vorlane::win::QueueUiAnswer(L"text:sk-secret");
  vorlane::win::QueueUiAnswer(L"OK");
  CMaskedDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_name, L"sk-secret");
  ASSERT_FALSE(echo.empty());
  // One asterisk per character: sk-secret has nine.
  EXPECT_EQ(echo[0], L"Dialog \"Test \"dialog\"\": text \"*********\"");
  for (const std::wstring& line : echo) EXPECT_EQ(line.find(L"secret"), std::wstring::npos) << vorlane::win::ToUtf8(line.c_str());
}

TEST_F(DialogTest, RunTimeClassesAndDynamicCreation) {
  CObject* made = RUNTIME_CLASS(CTestDialog)->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CDialog)));
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CButton)));
  EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, "CTestDialog");
  EXPECT_EQ(RUNTIME_CLASS(CDialog)->CreateObject(), nullptr);  // not dynamically creatable
  delete made;
}

TEST_F(DialogTest, DestroyingTheWindowDetachesTheObjects) {
  CTestDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplateId));
  // Both handles are saved first because destroying the window resets the members to null.
  const HWND hwnd = dialog.m_hWnd;
  const HWND swatch = dialog.m_swatch.m_hWnd;
  EXPECT_TRUE(dialog.DestroyWindow());
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_EQ(dialog.m_swatch.m_hWnd, nullptr);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(CWnd::FromHandlePermanent(swatch), nullptr);
}

TEST(DialogTemplateTest, FaultsNameTheLine) {
  struct Row {
    const char* text;
    const wchar_t* error;
  };
  const Row rows[] = {
      {"DIALOGEX 0, 0, 10, 10\nBEGIN\n", L"line 3: expected END"},
      {"DIALOGEX 0, 0, 10\nBEGIN\nEND\n", L"line 2: expected ','"},
      {"DIALOG 0, 0, 10, 10\nSTYLE WS_CHILD | WS_NOPE\nBEGIN\nEND", L"line 2: unknown style WS_NOPE"},
      {"DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 1, 0, 0, 99999, 1\nEND", L"line 3: number out of range"},
      {"DIALOGEX 0, 0, 10, 10\nBEGIN\n  SLIDER 1, 0, 0, 9, 1\nEND", L"line 3: unknown control statement"},
      {"DIALOGEX 0, 0, 10, 10\nCAPTION \"open\nBEGIN\nEND", L"line 2: unterminated string"},
      {"MENU 0, 0, 1, 1", L"line 1: expected DIALOGEX or DIALOG"},
      {"DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\nEND", L"line 4: text after END"},
  };
  for (const Row& row : rows) {
    vorlane::win::DialogTemplate t;
    std::wstring error;
    EXPECT_FALSE(vorlane::win::ParseDialogTemplate(row.text, t, error)) << row.text;
    EXPECT_EQ(error, row.error) << row.text;
  }
  std::string many = "DIALOGEX 0, 0, 10, 10\nBEGIN\n";
  for (int i = 0; i < 4097; ++i) many += "LTEXT \"\", -1, 0, 0, 1, 1\n";
  many += "END\n";
  vorlane::win::DialogTemplate t;
  std::wstring error;
  EXPECT_FALSE(vorlane::win::ParseDialogTemplate(many, t, error));
  EXPECT_EQ(error, L"line 4099: too many controls");
}

TEST(DialogTemplateTest, StatementsGiveClassesAndStyles) {
  vorlane::win::DialogTemplate t;
  std::wstring error;
  ASSERT_TRUE(vorlane::win::ParseDialogTemplate(kTemplate, t, error)) << vorlane::win::ToUtf8(error);
  EXPECT_EQ(t.style, static_cast<DWORD>(DS_SETFONT | WS_POPUP | WS_VISIBLE));
  EXPECT_EQ(t.pointSize, 9);
  EXPECT_EQ(t.faceName, L"MS Shell Dlg 2");
  ASSERT_EQ(t.items.size(), 5u);
  EXPECT_EQ(t.items[0].className, L"Static");
  EXPECT_EQ(t.items[0].id, -1);
  // The statement keyword supplies styles the script never spells out; LTEXT brings WS_GROUP and
  // SS_LEFT here.
  EXPECT_EQ(t.items[0].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT));
  EXPECT_EQ(t.items[1].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL));
  EXPECT_EQ(t.items[2].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW));
  EXPECT_EQ(t.items[3].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON));
  // Left 104 plus width 50, still in dialog units because parsing does no pixel mapping.
  EXPECT_EQ(t.items[4].rect.right, 154);
  // NOT removes a default style.
  ASSERT_TRUE(vorlane::win::ParseDialogTemplate("DIALOGEX 0,0,1,1\nBEGIN\nPUSHBUTTON \"x\", 5, 0, 0, 1, 1, NOT WS_TABSTOP | 0x10\nEND",
                                                t, error));
  // WS_TABSTOP comes with PUSHBUTTON and is taken out by NOT, while 0x10 is added to what remains.
  EXPECT_EQ(t.items[0].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | 0x10));
}

}  // namespace
