// Click, Snapshot and Answer on a panel opened in the host's dock bars.
#include <gtest/gtest.h>

#include <cstring>

#include "builtin_commands.h"
#include "host_test_util.h"
#include "rh_ui.h"
#include "rhinoSdk.h"

namespace {

constexpr UINT kTemplate = 9300;
// Three buttons, one for each case: 3080 is owner-drawn, a style that reports double clicks to its
// parent without BS_NOTIFY; 3081 opens a message box; 3082 lacks WS_VISIBLE, so a click on it must
// be refused.
const char* const kTemplateText = R"(DIALOGEX 0, 0, 200, 150
STYLE DS_SETFONT | WS_CHILD
FONT 9, "MS Shell Dlg 2"
BEGIN
    CONTROL "", 3080, "Button", BS_OWNERDRAW | WS_TABSTOP, 7, 7, 40, 14
    PUSHBUTTON "Ask", 3081, 60, 7, 40, 14
    PUSHBUTTON "Hidden", 3082, 110, 7, 40, 14, NOT WS_VISIBLE
END
)";

// What the handlers below saw. It is global because the framework makes the panel from its runtime
// class, so a test holds no object to ask. lastDown starts at -1,-1, a point no click inside the
// panel can give.
struct Seen {
  int playClicks = 0;
  int doubleClicks = 0;
  int rightUps = 0;
  POINT lastDown{-1, -1};
  int answer = 0;
} g_seen;

// Paints itself one flat colour, so a snapshot can be checked by a single pixel: RGB(40, 120, 230)
// is 28, 78, E6 in hex, read back as 0xFF2878E6.
class CPlayButton : public CButton {
 public:
  void DrawItem(LPDRAWITEMSTRUCT item) override {
    CDC::FromHandle(item->hDC)->FillSolidRect(&item->rcItem, RGB(40, 120, 230));
  }

 protected:
  // A button sends its parent no BN_CLICKED for the right mouse button, so the message itself is
  // counted here.
  afx_msg void OnRButtonUp(UINT flags, CPoint point) {
    CButton::OnRButtonUp(flags, point);
    ++g_seen.rightUps;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPlayButton, CButton)
ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

class CTimelinePanel : public CRhinoTabbedDockBarDialog {
  // Gives the class the runtime information that SetUp hands to Register, from which a panel can
  // be created without naming its type.
  DECLARE_DYNCREATE(CTimelinePanel)
 public:
  const wchar_t* Caption() const override { return L"Timeline"; }
  ON_UUID TabId() const override { return Id(); }
  ON_UUID PlugInId() const override { return ON_nil_uuid; }
  static ON_UUID Id() { return ON_UuidFromString(L"a9d7f8b2-4c89-4b64-a123-456789abcdef"); }
  BOOL OnInitDialog() override {
    CRhinoTabbedDockBarDialog::OnInitDialog();
    // The control exists only once the dialog has been created. Subclassing ties it to m_play;
    // without that, neither DrawItem nor OnRButtonUp of CPlayButton would run.
    m_play.SubclassDlgItem(3080, this);
    return TRUE;
  }

 protected:
  // TRUE tells Windows the background is done, so no default brush paints over it. 237 is ED in
  // hex, the grey the snapshot test reads at 300,300.
  afx_msg BOOL OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, RGB(237, 237, 237));
    return TRUE;
  }
  afx_msg void OnPlay() { ++g_seen.playClicks; }
  afx_msg void OnPlayDouble() { ++g_seen.doubleClicks; }
  // The box is modal, so this handler does not return until it is answered; the answer has to be
  // queued before the click.
  afx_msg void OnAsk() { g_seen.answer = AfxMessageBox(L"Delete the keys?", MB_YESNO); }
  // Gets presses on the bare panel only, in client coordinates: a press on a visible button goes
  // to that button's own window.
  afx_msg void OnLButtonDown(UINT flags, CPoint point) {
    g_seen.lastDown = point;
    CRhinoTabbedDockBarDialog::OnLButtonDown(flags, point);
  }
  CPlayButton m_play;
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTimelinePanel, CRhinoTabbedDockBarDialog)
BEGIN_MESSAGE_MAP(CTimelinePanel, CRhinoTabbedDockBarDialog)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_BN_CLICKED(3080, &CTimelinePanel::OnPlay)
ON_BN_DOUBLECLICKED(3080, &CTimelinePanel::OnPlayDouble)
ON_BN_CLICKED(3081, &CTimelinePanel::OnAsk)
END_MESSAGE_MAP()

class PanelCommandTest : public testing::Test {
 protected:
  // Dock bars, queued answers and g_seen outlive a test, so they are reset first. The template is
  // registered before the tab that needs it is opened, and the document is active by then.
  void SetUp() override {
    vorlane::host::RegisterBuiltinCommands();
    vorlane::host::ResetDockBars();
    vorlane::win::ClearUiAnswers();
    g_seen = Seen{};
    doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    RhinoApp().SetCommandLineSink([this](const std::wstring& s) { out += s; });
    ASSERT_TRUE(vorlane::win::RegisterResource(GetModuleHandleW(nullptr), RT_DIALOG, MAKEINTRESOURCEW(kTemplate),
                                               kTemplateText, std::strlen(kTemplateText)));
    ASSERT_TRUE(CRhinoTabbedDockBarDialog::Register(RUNTIME_CLASS(CTimelinePanel), kTemplate, 100,
                                                    AfxGetStaticModuleState()));
    ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(doc.get(), CTimelinePanel::Id()));
  }
  // The panel goes while its document still exists. The sink holds this fixture's address and the
  // application holds the document's, so both are let go before either object dies.
  void TearDown() override {
    vorlane::host::ResetDockBars();
    RhinoApp().SetCommandLineSink(nullptr);
    RhinoApp().SetActiveDoc(nullptr);
    doc.reset();
  }
  // True only if the macro as a whole succeeded; a macro may hold several commands, one on each
  // line.
  bool Run(const std::wstring& macro) { return vorlane::host::RunMacro(macro, L"", 1, 0).Ok(); }
  std::unique_ptr<CRhinoDoc> doc;
  // The sink appends, so a test clears this between steps when it compares the text of one
  // command.
  std::wstring out;
};

TEST_F(PanelCommandTest, ClickPressesAControlByCaptionOrTabId) {
  EXPECT_TRUE(Run(L"Click Timeline 3080"));
  EXPECT_TRUE(Run(L"_Click {A9D7F8B2-4C89-4B64-A123-456789ABCDEF} 3080"));
  EXPECT_EQ(g_seen.playClicks, 2);
  EXPECT_TRUE(Run(L"Click timeline double:3080"));
  EXPECT_EQ(g_seen.doubleClicks, 1);
  EXPECT_TRUE(Run(L"Click Timeline right:3080"));
  EXPECT_EQ(g_seen.rightUps, 1);
  EXPECT_EQ(g_seen.playClicks, 3);  // the double click's first press clicked
  EXPECT_EQ(out, L"");
}

// 150,200 lies well below the row of buttons, so the press lands on the panel itself and comes
// back unchanged.
TEST_F(PanelCommandTest, ClickAtPanelCoordinatesReachesThePanel) {
  EXPECT_TRUE(Run(L"Click Timeline 150,200"));
  EXPECT_EQ(g_seen.lastDown.x, 150);
  EXPECT_EQ(g_seen.lastDown.y, 200);
  EXPECT_EQ(g_seen.playClicks, 0);
}

TEST_F(PanelCommandTest, ClickFaultsAreReported) {
  struct Row {
    const wchar_t* macro;
    const wchar_t* message;
  };
  for (const Row& row : {Row{L"Click Inspector 3080",
                             L"Click: no view or open panel is \"Inspector\". There are:\n"
                             L"  panel \"Timeline\" A9D7F8B2-4C89-4B64-A123-456789ABCDEF (open)\n  views Top, Front, Right, Perspective\n"},
                         Row{L"Click Timeline 9999", L"Click: panel \"Timeline\" has no control 9999.\n"},
                         Row{L"Click Timeline 3082", L"Click: control 3082 of panel \"Timeline\" is hidden.\n"},
                         Row{L"Click Timeline 5000,5", L"Click: point 5000,5 is outside panel \"Timeline\" (400 x 774).\n"},
                         Row{L"Click Timeline play", L"Click: \"play\" is neither a control id nor x,y.\n"}}) {
    out.clear();
    EXPECT_FALSE(Run(row.macro)) << vorlane::win::ToUtf8(row.macro);
    EXPECT_EQ(out, row.message);
  }
  EXPECT_EQ(g_seen.playClicks, 0);
}

// The queued No serves one box only. The second click finds no answer left and gets Yes, the first
// button and so the default of MB_YESNO.
TEST_F(PanelCommandTest, AnswerFeedsTheMessageBoxARunningHandlerShows) {
  EXPECT_TRUE(Run(L"Answer No\nClick Timeline 3081"));
  EXPECT_EQ(g_seen.answer, IDNO);
  EXPECT_EQ(out, L"Message box: Delete the keys? -> No\n");
  out.clear();
  EXPECT_TRUE(Run(L"Click Timeline 3081"));
  EXPECT_EQ(g_seen.answer, IDYES);  // the default button
}

TEST_F(PanelCommandTest, SnapshotWritesThePanelAsShown) {
  vorlane::host::test::TempDir dir;
  const std::string file = dir.File("timeline.png");
  EXPECT_TRUE(Run(L"Snapshot Timeline \"" + ON_Utf8ToWide(file) + L"\""));
  EXPECT_EQ(out, L"Snapshot: \"Timeline\" saved to " + ON_Utf8ToWide(file) + L" (400 x 774).\n");
  Gdiplus::Bitmap image(ON_Utf8ToWide(file).c_str());
  ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(image.GetWidth(), 400u);
  EXPECT_EQ(image.GetHeight(), 774u);
  Gdiplus::Color c;
  image.GetPixel(300, 300, &c);  // panel background
  EXPECT_EQ(c.GetValue(), 0xFFEDEDEDu);
  CRhinoTabbedDockBarDialog* panel = vorlane::host::FindOpenTab(L"Timeline");
  CRect button;
  panel->GetDlgItem(3080)->GetWindowRect(&button);
  // The window rectangle is in screen coordinates while the picture starts at the panel's client
  // corner. One pixel in from the button's corner is sure to be inside it.
  panel->ScreenToClient(&button);
  image.GetPixel(button.left + 1, button.top + 1, &c);  // the owner-drawn button
  EXPECT_EQ(c.GetValue(), 0xFF2878E6u);
}

TEST_F(PanelCommandTest, PanelSizeResizesThePanelAndRefusesBadSizes) {
  EXPECT_TRUE(Run(L"PanelSize Timeline 1200 300"));
  EXPECT_EQ(out, L"PanelSize: \"Timeline\" is 1200 x 300.\n");
  // The whole panel stays on the main window: its far corner can be clicked.
  EXPECT_TRUE(Run(L"Click Timeline 1199,299"));
  EXPECT_EQ(g_seen.lastDown.x, 1199);
  EXPECT_EQ(g_seen.lastDown.y, 299);
  struct Row {
    const wchar_t* macro;
    const wchar_t* message;
  };
  // The refused sizes cover a zero width, and a width over 4096 together with a height that is no
  // number. The message quotes both words as typed.
  for (const Row& row :
       {Row{L"PanelSize Inspector 100 100", L"PanelSize: no open panel is \"Inspector\".\n"},
        Row{L"PanelSize Timeline 0 100", L"PanelSize: \"0\" \"100\" is not a size from 1 x 1 to 4096 x 4096 pixels.\n"},
        Row{L"PanelSize Timeline 5000 x", L"PanelSize: \"5000\" \"x\" is not a size from 1 x 1 to 4096 x 4096 pixels.\n"}}) {
    out.clear();
    EXPECT_FALSE(Run(row.macro)) << vorlane::win::ToUtf8(row.macro);
    EXPECT_EQ(out, row.message);
  }
}

// The click on the closed panel must fail and press nothing, so the count is 1 after the panel is
// opened again. Both the caption, in any case, and the braced id find a panel that is registered
// but closed.
TEST_F(PanelCommandTest, OpenPanelOpensARegisteredPanelByCaptionOrTabId) {
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::CloseDockbarTab(doc.get(), CTimelinePanel::Id()));
  EXPECT_FALSE(Run(L"Click Timeline 3080"));
  out.clear();
  EXPECT_TRUE(Run(L"OpenPanel timeline"));
  EXPECT_TRUE(Run(L"Click Timeline 3080"));
  EXPECT_EQ(g_seen.playClicks, 1);
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::CloseDockbarTab(doc.get(), CTimelinePanel::Id()));
  EXPECT_TRUE(Run(L"OpenPanel {A9D7F8B2-4C89-4B64-A123-456789ABCDEF}"));
  EXPECT_TRUE(CRhinoTabbedDockBarDialog::IsTabVisible(doc.get(), CTimelinePanel::Id()));
  EXPECT_EQ(out, L"");
  EXPECT_FALSE(Run(L"OpenPanel Inspector"));
  EXPECT_EQ(out, L"OpenPanel: no panel is \"Inspector\". There are:\n  panel \"Timeline\" A9D7F8B2-4C89-4B64-A123-456789ABCDEF (open)\n");
}

// The reason in brackets is the system's own error text. The second fault lists * as well, since
// Snapshot takes it for the main window, which the list Click prints leaves out.
TEST_F(PanelCommandTest, SnapshotToAnUnwritablePathFailsWithTheReason) {
  EXPECT_FALSE(Run(L"Snapshot Timeline /no-such-folder-for-vorlane/x.png"));
  EXPECT_EQ(out, L"Snapshot: cannot write \"/no-such-folder-for-vorlane/x.png\" (No such file or directory).\n");
  out.clear();
  EXPECT_FALSE(Run(L"Snapshot Inspector x.png"));
  EXPECT_EQ(out, L"Snapshot: no view or open panel is \"Inspector\". There are:\n  panel \"Timeline\" A9D7F8B2-4C89-4B64-A123-456789ABCDEF (open)\n"
                 L"  views Top, Front, Right, Perspective; * is the main window\n");
}

}  // namespace

namespace {

// Runs the real program without a plug-in, so no panel is registered. The failed Click does not
// stop the commands after it: Answer still runs and is reported as unused, and the exit code is 1.
TEST(PanelCommandProgramTest, TheHostProgramKnowsThePanelCommands) {
  vorlane::host::test::TempDir dir;
  const std::string file = dir.File("main.png");
  const auto run = vorlane::host::test::RunHostProgram(
      {"--plugin", "none", "-c", "Snapshot * " + file, "-c", "Click Timeline 3080", "-c", "Answer OK"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "Command: Snapshot\nSnapshot: \"*\" saved to " + file +
                         " (1280 x 800).\nCommand: Click\nClick: no view or open panel is \"Timeline\". There are:\n"
                         "  No panel is registered.\n  views Top, Front, Right, Perspective\nCommand: Answer\n"
                         "Answer \"OK\" was not used: no command came after it.\n");
  // A PNG file starts with the byte 0x89 and then the letters PNG, hence the three characters from
  // index 1.
  EXPECT_EQ(vorlane::host::test::ReadFileBytes(file).substr(1, 3), "PNG");
}

}  // namespace
