// Drag, Key, Wheel and the modifier prefixes on a panel opened in the host's
// dock bars: the input arrives as a person's would, through the queue, the
// capture and the panel's PreTranslateMessage.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "builtin_commands.h"
#include "host_test_util.h"
#include "rh_ui.h"
#include "rhinoSdk.h"

namespace {

// SetUp registers the dialog text under this id and hands the same id to the panel class, so the
// two uses must stay equal.
constexpr UINT kInputTemplate = 9310;
// The strip is missing from the template because OnInitDialog creates it. The other two ids are
// repeated as plain numbers in the template text and in the macros (Click Input 4001), so a change
// here has to be made there as well.
constexpr int kStripId = 4000;
constexpr int kEditId = 4001;
constexpr int kAskId = 4002;
const char* const kInputTemplateText = R"(DIALOGEX 0, 0, 200, 150
STYLE DS_SETFONT | WS_CHILD
FONT 9, "MS Shell Dlg 2"
BEGIN
    EDITTEXT 4001, 7, 60, 60, 14, ES_AUTOHSCROLL
    PUSHBUTTON "Ask", 4002, 80, 60, 40, 14
END
)";

// Modifiers are kept twice on purpose: flags is what the message carried, the three bools are what
// the key state said while the handler ran. Alt has no MK_ flag, so altDown is its only trace.
struct MouseSeen {
  UINT message;
  UINT flags;
  POINT point;
  bool shiftDown, controlDown, altDown;
};

struct KeySeen {
  const char* where;  // "pre" (PreTranslateMessage), "down", "char", "up"
  UINT message;
  UINT key;
  bool controlDown;
  // Lets a whole recorded sequence be compared with EXPECT_EQ. The text of where is compared,
  // since equal literals need not share one address.
  bool operator==(const KeySeen& o) const {
    return std::strcmp(where, o.where) == 0 && message == o.message && key == o.key && controlDown == o.controlDown;
  }
};

// Global because the host creates the panel from its runtime class, which leaves the test no
// constructor through which to pass a recorder. SetUp replaces it with a fresh one, so nothing
// carries over between tests.
struct InputSeen {
  std::vector<MouseSeen> strip;  // what the strip heard
  std::vector<KeySeen> keys;
  // Points of button messages are in the panel's client coordinates, those of wheel messages in
  // screen coordinates.
  std::vector<MouseSeen> panelMouse;
  int wheelDelta = 0;
  std::vector<std::wstring> editChanges;  // the edit's text at each EN_CHANGE
  int editUpdates = 0;
  double asked = 0;  // the number the Ask button's own prompt got
} g_inputSeen;

// The high bit of GetKeyState means the key is down; the low bit is only the toggle state and is
// masked away.
bool Held(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// A strip like a timeline's: it captures the mouse while the button is down and shows the sizing cursor.
class CStrip : public CWnd {
 protected:
  void Record(UINT message, UINT flags, CPoint p) {
    g_inputSeen.strip.push_back({message, flags, p, Held(VK_SHIFT), Held(VK_CONTROL), Held(VK_MENU)});
  }
  afx_msg void OnLButtonDown(UINT flags, CPoint p) {
    Record(WM_LBUTTONDOWN, flags, p);
    // The strip is just 50 pixels high. Without the capture, moves further down would go to the
    // panel, and the drag test would lose most of its steps.
    SetCapture();
  }
  afx_msg void OnMouseMove(UINT flags, CPoint p) { Record(WM_MOUSEMOVE, flags, p); }
  afx_msg void OnLButtonUp(UINT flags, CPoint p) {
    Record(WM_LBUTTONUP, flags, p);
    // Releases only a capture the strip itself holds, so a button-up that arrives without a press
    // leaves another window's capture alone.
    if (GetCapture() == this) ReleaseCapture();
  }
  afx_msg BOOL OnSetCursor(CWnd*, UINT hitTest, UINT) {
    if (hitTest != HTCLIENT) return FALSE;
    ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
    // TRUE ends the handling of WM_SETCURSOR, so the default processing does not put the class
    // cursor back over the sizing one.
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CStrip, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

class CInputPanel : public CRhinoTabbedDockBarDialog {
  // Needed by RUNTIME_CLASS in SetUp: the panel is built from its class record, not by a
  // constructor call in the test.
  DECLARE_DYNCREATE(CInputPanel)
 public:
  const wchar_t* Caption() const override { return L"Input"; }
  ON_UUID TabId() const override { return Id(); }
  ON_UUID PlugInId() const override { return ON_nil_uuid; }
  // Static so that SetUp can open the tab before it has a panel object. The fault messages print
  // this id in capitals, so a change here also changes the texts expected there.
  static ON_UUID Id() { return ON_UuidFromString(L"5c0e1d2a-7b3f-4e41-9a52-0d6c7e8f9a10"); }
  BOOL OnInitDialog() override {
    CRhinoTabbedDockBarDialog::OnInitDialog();
    // Covers client pixels 0..199 by 0..49. Macro points such as 10,10 or 50,20 therefore hit the
    // strip, while 120,300 lands on the bare panel.
    m_strip.CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 50), this, kStripId);
    return TRUE;
  }
  // Enter and Escape never close a panel.
  void OnOK() override {}
  void OnCancel() override {}
  // Records key messages and then passes the message on unchanged, so watching never consumes a
  // key. The record is made before the base class runs and exists even if the base takes the
  // message. For WM_CHAR the key field holds a character code, for down and up a virtual key code.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST)
      g_inputSeen.keys.push_back({"pre", msg->message, static_cast<UINT>(msg->wParam), Held(VK_CONTROL)});
    return CRhinoTabbedDockBarDialog::PreTranslateMessage(msg);
  }

 protected:
  // This handler and the next two run only when the panel itself is the target. Keys sent to the
  // edit leave just their "pre" records.
  afx_msg void OnKeyDown(UINT key, UINT, UINT) { g_inputSeen.keys.push_back({"down", WM_KEYDOWN, key, Held(VK_CONTROL)}); }
  afx_msg void OnChar(UINT key, UINT, UINT) { g_inputSeen.keys.push_back({"char", WM_CHAR, key, Held(VK_CONTROL)}); }
  afx_msg void OnKeyUp(UINT key, UINT, UINT) { g_inputSeen.keys.push_back({"up", WM_KEYUP, key, Held(VK_CONTROL)}); }
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p) {
    g_inputSeen.panelMouse.push_back({WM_MOUSEWHEEL, flags, p, Held(VK_SHIFT), Held(VK_CONTROL), Held(VK_MENU)});
    // Keeps the last delta only; the number of wheel messages is read from panelMouse.
    g_inputSeen.wheelDelta = delta;
    return TRUE;
  }
  afx_msg void OnLButtonDown(UINT flags, CPoint p) {
    g_inputSeen.panelMouse.push_back({WM_LBUTTONDOWN, flags, p, Held(VK_SHIFT), Held(VK_CONTROL), Held(VK_MENU)});
  }
  afx_msg void OnEditChange() {
    // Reads the text as it stands after the change, up to 63 characters and the closing null.
    wchar_t text[64] = {};
    ::GetWindowTextW(::GetDlgItem(m_hWnd, kEditId), text, 64);
    g_inputSeen.editChanges.push_back(text);
  }
  afx_msg void OnEditUpdate() { ++g_inputSeen.editUpdates; }
  // The button asks for a number itself, then runs a command by script that asks for a point.
  afx_msg void OnAsk() {
    CRhinoGetNumber number;
    number.SetCommandPrompt(L"Scale");
    // A cancelled prompt leaves asked at 0 and never starts the Point command.
    if (number.GetNumber() != CRhinoGet::number) return;
    // Stored before the script runs, so the number survives when the point prompt that follows is
    // cancelled.
    g_inputSeen.asked = number.Number();
    RhinoApp().RunScript(L"_Point", 0);
  }
  CStrip m_strip;
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CInputPanel, CRhinoTabbedDockBarDialog)
BEGIN_MESSAGE_MAP(CInputPanel, CRhinoTabbedDockBarDialog)
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_KEYUP()
ON_WM_MOUSEWHEEL()
ON_WM_LBUTTONDOWN()
ON_EN_CHANGE(kEditId, &CInputPanel::OnEditChange)
ON_EN_UPDATE(kEditId, &CInputPanel::OnEditUpdate)
ON_BN_CLICKED(kAskId, &CInputPanel::OnAsk)
END_MESSAGE_MAP()

class PanelInputTest : public testing::Test {
 protected:
  void SetUp() override {
    vorlane::host::RegisterBuiltinCommands();
    vorlane::host::ResetDockBars();
    vorlane::win::ResetInputState();
    // Cleared before the panel opens, since its handlers write here.
    g_inputSeen = InputSeen{};
    doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    // The sink captures this, so TearDown has to remove it before the fixture goes away.
    RhinoApp().SetCommandLineSink([this](const std::wstring& s) { out += s; });
    // The template must be known before a panel is opened from it. The length leaves out the
    // terminating null.
    ASSERT_TRUE(vorlane::win::RegisterResource(GetModuleHandleW(nullptr), RT_DIALOG, MAKEINTRESOURCEW(kInputTemplate),
                                               kInputTemplateText, std::strlen(kInputTemplateText)));
    ASSERT_TRUE(CRhinoTabbedDockBarDialog::Register(RUNTIME_CLASS(CInputPanel), kInputTemplate, 100,
                                                    AfxGetStaticModuleState()));
    ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(doc.get(), CInputPanel::Id()));
    // Looked up by the caption, the same name the macros use to address the panel.
    panel = vorlane::host::FindOpenTab(L"Input");
    ASSERT_NE(panel, nullptr);
    ::SetFocus(nullptr);
  }
  // The panel goes first, while the document and the sink still exist. The active document pointer
  // is cleared before the document it points to is destroyed.
  void TearDown() override {
    vorlane::host::ResetDockBars();
    RhinoApp().SetCommandLineSink(nullptr);
    RhinoApp().SetActiveDoc(nullptr);
    doc.reset();
  }
  // A macro may hold several commands, separated by line breaks.
  bool Run(const std::wstring& macro) { return vorlane::host::RunMacro(macro, L"", 1, 0).Ok(); }
  std::unique_ptr<CRhinoDoc> doc;
  // Not owned here, and not to be used once TearDown has reset the dock bars.
  CRhinoTabbedDockBarDialog* panel = nullptr;
  std::wstring out;
};

TEST_F(PanelInputTest, DragPressesMovesInSmallStepsAndReleasesThroughTheCapture) {
  // From the strip to below it: the strip holds the capture, so it hears every step.
  ASSERT_TRUE(Run(L"Drag Input 10,10 150,300"));
  EXPECT_EQ(out, L"");
  // Guards the front, [1] and back accesses below.
  ASSERT_GE(g_inputSeen.strip.size(), 3u);
  EXPECT_EQ(g_inputSeen.strip.front().message, static_cast<UINT>(WM_MOUSEMOVE));  // the pointer arrives first
  EXPECT_EQ(g_inputSeen.strip[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(g_inputSeen.strip[1].point.x, 10);
  EXPECT_EQ(g_inputSeen.strip[1].point.y, 10);
  EXPECT_EQ(g_inputSeen.strip.back().message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(g_inputSeen.strip.back().point.x, 150);
  EXPECT_EQ(g_inputSeen.strip.back().point.y, 300);
  POINT last = g_inputSeen.strip[1].point;
  for (size_t i = 2; i < g_inputSeen.strip.size(); ++i) {
    const MouseSeen& m = g_inputSeen.strip[i];
    // The longer axis sets the number of steps: 290 pixels down at no more than 4 each is 72.5, so
    // 73 steps. The 140 pixels across are spread over the same steps, about 2 each.
    EXPECT_LE(std::abs(m.point.x - last.x), 4);
    EXPECT_LE(std::abs(m.point.y - last.y), 4);
    if (m.message == WM_MOUSEMOVE) {
      EXPECT_TRUE(m.flags & MK_LBUTTON);
    }
    last = m.point;
  }
  EXPECT_EQ(g_inputSeen.strip.size(), 76u);  // arrival, press, 290 pixels down in 73 steps, release
  EXPECT_EQ(GetCapture(), nullptr);
  // The drag ends over the bare panel, which would have heard it had the strip not held the
  // capture.
  EXPECT_TRUE(g_inputSeen.panelMouse.empty());
  // The strip chose the cursor when the pointer arrived over it.
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_SIZEWE));
}

TEST_F(PanelInputTest, PrefixesHoldTheirKeysForTheWholeGestureOnly) {
  struct Row {
    const wchar_t* macro;
    bool shift, control, alt;
    UINT flags;
  };
  // The alt row expects no flags because mouse messages have no bit for Alt. The last row, without
  // a prefix, shows that nothing from the earlier gestures is still held.
  for (const Row& row : {Row{L"Drag Input shift:10,10 30,10", true, false, false, MK_SHIFT},
                         Row{L"Drag Input CTRL:shift:10,10 30,10", true, true, false, MK_SHIFT | MK_CONTROL},
                         Row{L"Drag Input alt:10,10 30,10", false, false, true, 0},
                         Row{L"Drag Input 10,10 30,10", false, false, false, 0}}) {
    g_inputSeen.strip.clear();
    ASSERT_TRUE(Run(row.macro)) << vorlane::win::ToUtf8(row.macro);
    ASSERT_FALSE(g_inputSeen.strip.empty());
    // Includes the arriving move before the press, so the keys must go down before the pointer
    // moves.
    for (const MouseSeen& m : g_inputSeen.strip) {
      EXPECT_EQ(m.shiftDown, row.shift);
      EXPECT_EQ(m.controlDown, row.control);
      EXPECT_EQ(m.altDown, row.alt);
      // The mask drops MK_LBUTTON, which differs between the arrival and the rest of the drag.
      EXPECT_EQ(m.flags & (MK_SHIFT | MK_CONTROL), row.flags);
    }
    EXPECT_FALSE(Held(VK_SHIFT));
    EXPECT_FALSE(Held(VK_CONTROL));
    EXPECT_FALSE(Held(VK_MENU));
  }
  // Click takes them too, beside right: and double:.
  ASSERT_TRUE(Run(L"Click Input ctrl:120,300"));
  // The point lies below the strip. The earlier drags stayed within the strip, so this press is
  // the panel's only record.
  ASSERT_EQ(g_inputSeen.panelMouse.size(), 1u);
  EXPECT_EQ(g_inputSeen.panelMouse[0].flags, static_cast<UINT>(MK_LBUTTON | MK_CONTROL));
  EXPECT_TRUE(g_inputSeen.panelMouse[0].controlDown);
  EXPECT_EQ(g_inputSeen.panelMouse[0].point.x, 120);
}

TEST_F(PanelInputTest, KeysReachThePanelThroughItsPreTranslateMessageFirst) {
  ASSERT_TRUE(Run(L"Key Input ctrl:Z"));
  // Each message shows up twice, first in PreTranslateMessage and then in its handler, with the
  // character between down and up. Ctrl+Z gives 'Z' (0x5A) less 0x40, which is 0x1A. The prefix
  // changes the key state but sends the panel no key message for Ctrl itself.
  const std::vector<KeySeen> expected = {
      {"pre", WM_KEYDOWN, 'Z', true}, {"down", WM_KEYDOWN, 'Z', true}, {"pre", WM_CHAR, 0x1A, true},
      {"char", WM_CHAR, 0x1A, true},  {"pre", WM_KEYUP, 'Z', true},    {"up", WM_KEYUP, 'Z', true}};
  EXPECT_EQ(g_inputSeen.keys, expected);
  EXPECT_FALSE(Held(VK_CONTROL));
  g_inputSeen.keys.clear();
  ASSERT_TRUE(Run(L"Key Input pagedown"));
  // Down and up, each seen by PreTranslateMessage and by the handler; index 1 is the handler's
  // key-down.
  ASSERT_EQ(g_inputSeen.keys.size(), 4u);  // no character for PageDown
  EXPECT_EQ(g_inputSeen.keys[1].key, static_cast<UINT>(VK_NEXT));
  EXPECT_EQ(out, L"");
}

TEST_F(PanelInputTest, KeysGoToTheFocusWhenItIsInThePanel) {
  // The edit's handle: the temporary CWnd GetDlgItem gives lives until the next idle pass only.
  const HWND edit = ::GetDlgItem(panel->m_hWnd, kEditId);
  ASSERT_NE(edit, nullptr);
  ::SetFocus(edit);
  ASSERT_TRUE(Run(L"Key Input shift:K"));
  ASSERT_TRUE(Run(L"Key Input 7"));
  wchar_t text[16] = {};
  ::GetWindowTextW(edit, text, 16);
  EXPECT_EQ(std::wstring(text), L"K7");
  // The panel's PreTranslateMessage still saw the keys on their way to the edit.
  ASSERT_FALSE(g_inputSeen.keys.empty());
  EXPECT_STREQ(g_inputSeen.keys[0].where, "pre");
  EXPECT_EQ(g_inputSeen.keys[0].key, static_cast<UINT>('K'));
  for (const KeySeen& k : g_inputSeen.keys) EXPECT_STREQ(k.where, "pre");  // the panel's own handlers heard nothing
}

TEST_F(PanelInputTest, TypeReplacesTheFocusedEditsTextCharacterByCharacter) {
  const HWND edit = ::GetDlgItem(panel->m_hWnd, kEditId);
  ASSERT_NE(edit, nullptr);
  ::SetWindowTextW(edit, L"old");
  // Setting the text above can raise notifications of its own, so counting starts after it.
  g_inputSeen.editChanges.clear();
  g_inputSeen.editUpdates = 0;
  // The click on the control's id gives the edit the focus Type needs. The quotes keep the space
  // inside one word.
  ASSERT_TRUE(Run(L"Click Input 4001\nType Input \"1 2\""));
  EXPECT_EQ(out, L"");
  // Each character is a change the parent hears, the old text gone with the first.
  EXPECT_EQ(g_inputSeen.editChanges, (std::vector<std::wstring>{L"1", L"1 ", L"1 2"}));
  // Three for three characters: removing "old" is not an update of its own.
  EXPECT_EQ(g_inputSeen.editUpdates, 3);
  // Words that end a prompt elsewhere are text here; an empty word clears the box.
  ASSERT_TRUE(Run(L"Type Input Enter"));
  EXPECT_EQ(g_inputSeen.editChanges.back(), L"Enter");
  ASSERT_TRUE(Run(L"Type Input \"\""));
  EXPECT_EQ(g_inputSeen.editChanges.back(), L"");
  // The panel's PreTranslateMessage sees the characters on their way.
  EXPECT_FALSE(g_inputSeen.keys.empty());

  ::SetFocus(nullptr);
  out.clear();
  EXPECT_FALSE(Run(L"Type Input 5"));
  EXPECT_EQ(out, L"Type: no edit box of panel \"Input\" has the focus; click one first.\n");
  out.clear();
  EXPECT_FALSE(Run(L"Type Output 5"));
  // Checks the beginning only; the list of panels that follows is left open.
  EXPECT_EQ(out.rfind(L"Type: no open panel is \"Output\".", 0), 0u) << vorlane::win::ToUtf8(out);
}

TEST_F(PanelInputTest, WordsAfterAClickAnswerThePromptsItOpens) {
  struct Row {
    const wchar_t* macro;
    bool ok;
    double asked;
    int points;  // point objects made by the command the click ran by script
    const wchar_t* tail;  // the end of what the command line shows
  };
  // Words after the click are used up in order, the first by the button's number prompt and the
  // next by the Point command. In the second row the later click overwrites asked, so 4 is left
  // and two points exist. In the fifth, 7 is left over: the macro fails, yet the number and the
  // point stay. The edit in the last row opens no prompt, so both words are left.
  const Row rows[] = {
      {L"Click Input 4002 2.5 1,2,3", true, 2.5, 1, L""},
      {L"Click Input 4002 2.5 1,2,3\nClick Input 4002 4 0,0,0", true, 4, 2, L""},
      // A prompt left without a word cancels what asked; the click itself happened.
      {L"Click Input 4002 2.5", true, 2.5, 0, L"command Point needs more input at: Location of point object\n"},
      {L"Click Input 4002", true, 0, 0, L"command Click needs more input at: Scale\n"},
      {L"Click Input 4002 2.5 1,2,3 7", false, 2.5, 1, L"Click: 1 word(s) after the click answered no prompt: 7\n"},
      {L"Click Input 4001 stray words", false, 0, 0,
       L"Click: 2 word(s) after the click answered no prompt: stray words\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(vorlane::win::ToUtf8(row.macro));
    out.clear();
    // Without this, a row whose prompt is cancelled would still show the number from the row
    // before.
    g_inputSeen.asked = 0;
    // The rows share one document, so points are counted as a difference.
    const int before = static_cast<int>(doc->ObjectCount());
    EXPECT_EQ(Run(row.macro), row.ok) << vorlane::win::ToUtf8(out);
    EXPECT_EQ(g_inputSeen.asked, row.asked);
    EXPECT_EQ(static_cast<int>(doc->ObjectCount()) - before, row.points);
    const std::wstring tail = row.tail;
    // The size test must come first, or the subtraction would wrap around when the output is
    // shorter than the tail. An empty tail matches whatever was printed.
    EXPECT_TRUE(out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0)
        << vorlane::win::ToUtf8(out);
  }
}

TEST_F(PanelInputTest, TheWheelReachesTheWindowUnderThePointWithScreenCoordinates) {
  ASSERT_TRUE(Run(L"Wheel Input ctrl:50,20 -240"));
  // The point 50,20 is over the strip, which has no wheel handler; default processing hands the
  // message to the parent.
  ASSERT_EQ(g_inputSeen.panelMouse.size(), 1u);  // the strip leaves it to its parent
  EXPECT_EQ(g_inputSeen.wheelDelta, -240);
  EXPECT_EQ(g_inputSeen.panelMouse[0].flags, static_cast<UINT>(MK_CONTROL));
  // WM_MOUSEWHEEL carries screen coordinates, unlike the button messages, so the macro's panel
  // point is converted before comparing.
  POINT screen{50, 20};
  ::ClientToScreen(panel->m_hWnd, &screen);
  EXPECT_EQ(g_inputSeen.panelMouse[0].point.x, screen.x);
  EXPECT_EQ(g_inputSeen.panelMouse[0].point.y, screen.y);
}

TEST_F(PanelInputTest, FaultsAreReportedAndNothingIsDelivered) {
  struct Row {
    const wchar_t* macro;
    const wchar_t* message;
  };
  // The prefixes right: and double: are faults for Key and Drag though Click takes them. 40000 is
  // a number but does not fit the signed 16-bit delta. Drag also lists the views, since it accepts
  // a view as its target.
  for (const Row& row : {
           Row{L"Key Input Foo", L"Key: \"Foo\" is not a key name.\n"},
           Row{L"Key Input F13", L"Key: \"F13\" is not a key name.\n"},
           Row{L"Key Input meta:A", L"Key: \"meta:A\" has a prefix other than shift:, ctrl: or alt:.\n"},
           Row{L"Key Input right:A", L"Key: \"right:A\" has a prefix other than shift:, ctrl: or alt:.\n"},
           Row{L"Key Output A", L"Key: no open panel is \"Output\". There are:\n  panel \"Input\" 5C0E1D2A-7B3F-4E41-9A52-0D6C7E8F9A10 (open)\n"},
           Row{L"Wheel Input 5,5 notches", L"Wheel: \"notches\" is not a wheel delta from -32768 to 32767.\n"},
           Row{L"Wheel Input 5,5 40000", L"Wheel: \"40000\" is not a wheel delta from -32768 to 32767.\n"},
           Row{L"Wheel Input 5000,5 120", L"Wheel: point 5000,5 is outside panel \"Input\" (400 x 774).\n"},
           Row{L"Wheel Input five 120", L"Wheel: \"five\" is not x,y in a panel.\n"},
           Row{L"Drag Input 10,10 10,900", L"Drag: point 10,900 is outside panel \"Input\" (400 x 774).\n"},
           Row{L"Drag Output 1,1 2,2", L"Drag: no view or open panel is \"Output\". There are:\n"
                                       L"  panel \"Input\" 5C0E1D2A-7B3F-4E41-9A52-0D6C7E8F9A10 (open)\n  views Top, Front, Right, Perspective\n"},
           Row{L"Drag Input double:1,1 2,2", L"Drag: \"double:1,1\" has a prefix other than shift:, ctrl: or alt:.\n"},
           Row{L"Click Input up:1,1", L"Click: \"up:1,1\" has a prefix other than right:, double:, shift:, ctrl: or alt:.\n"},
       }) {
    out.clear();
    EXPECT_FALSE(Run(row.macro)) << vorlane::win::ToUtf8(row.macro);
    EXPECT_EQ(out, row.message);
  }
  // Checked once after all rows. The drag to 10,900 starts at a valid point on the strip, so an
  // empty record shows that the end point is checked before anything is sent.
  EXPECT_TRUE(g_inputSeen.strip.empty());
  EXPECT_TRUE(g_inputSeen.keys.empty());
  EXPECT_TRUE(g_inputSeen.panelMouse.empty());
}

TEST_F(PanelInputTest, KeyNamesCoverTheListAnyCase) {
  struct Row {
    const wchar_t* name;
    UINT key;
  };
  // Letters and digits have their capital ASCII code as virtual key, so "a" must arrive as 'A'.
  // Right and Up are key names here, not the click prefixes of the same spelling.
  for (const Row& row : {Row{L"a", 'A'}, Row{L"0", '0'}, Row{L"ENTER", VK_RETURN}, Row{L"Escape", VK_ESCAPE},
                         Row{L"delete", VK_DELETE}, Row{L"Back", VK_BACK}, Row{L"Tab", VK_TAB},
                         Row{L"Left", VK_LEFT}, Row{L"Right", VK_RIGHT}, Row{L"Up", VK_UP}, Row{L"Down", VK_DOWN},
                         Row{L"Home", VK_HOME}, Row{L"End", VK_END}, Row{L"PageUp", VK_PRIOR},
                         Row{L"Space", VK_SPACE}, Row{L"f1", VK_F1}, Row{L"F12", VK_F12}}) {
    g_inputSeen.keys.clear();
    ASSERT_TRUE(Run(std::wstring(L"Key Input ") + row.name)) << vorlane::win::ToUtf8(row.name);
    ASSERT_FALSE(g_inputSeen.keys.empty());
    // Only the first record is checked, the one made before the base class sees the message,
    // because dialog handling may take keys such as Tab or Enter for itself.
    EXPECT_EQ(g_inputSeen.keys[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(g_inputSeen.keys[0].key, row.key) << vorlane::win::ToUtf8(row.name);
  }
}

}  // namespace

namespace {

TEST(PanelInputProgramTest, TheHostProgramKnowsTheInputCommands) {
  // Runs the host as a program of its own, so the commands must be registered there without the
  // fixture's SetUp. Each of the three fails, yet the following ones still run, and the exit code
  // reports the failure.
  const auto run = vorlane::host::test::RunHostProgram(
      {"--plugin", "none", "-c", "Key Timeline Enter", "-c", "Wheel Timeline 1,1 120", "-c", "Drag Timeline 1,1 2,2"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "Command: Key\nKey: no open panel is \"Timeline\". There are:\n  No panel is registered.\n"
            "Command: Wheel\nWheel: no open panel is \"Timeline\". There are:\n  No panel is registered.\n"
            "Command: Drag\nDrag: no view or open panel is \"Timeline\". There are:\n  No panel is registered.\n"
            "  views Top, Front, Right, Perspective\n");
}

}  // namespace
