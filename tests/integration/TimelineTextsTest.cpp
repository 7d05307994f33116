// The panel's captions, labels and tooltips in English and in an installed
// language, and its language menu.
#include <filesystem>
#include <string>
#include <vector>

#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "platform/win/win_test_support.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_app.h"
#include "src/plugin/shell_test_hooks.h"
#include "timeline/TimelineLanguageMenu.h"
#include "timeline_fixture.h"
#include "support/page_driver.h"

namespace {

// The bytes are UTF-8. A hex escape takes in every hex digit that follows, so the literal is split
// where the next letter is one, as in "\xa7" "ais" and "\xa9" "but". The doubled backslash puts a
// backslash and an n into the file, which the tooltip must show as a line break.
const char* const kFrenchTexts =
    "[meta]\ncode=fr\nname=Fran\xc3\xa7" "ais (French)\n[strings]\n"
    "ui.timeline.user_menu.tooltip=R\xc3\xa9glages et annonces\n"
    "ui.timeline.start_frame.short=D\xc3\xa9" "but\n"
    "ui.timeline.end_frame.short=Fin\n"
    "ui.timeline.fps=IPS :\n"
    "ui.timeline.header=Animation FR\n"
    "ui.timeline.track_column=Piste\n"
    "ui.timeline.play_pause=Lecture/Pause\n"
    "ui.timeline.zoom_reset.tooltip=Clic gauche : tout afficher\\nClic droit : r\xc3\xa9initialiser\n"
    "ui.timeline.theme=Th\xc3\xa8me\n"
    "ui.timeline.add_track=Ajouter une piste\n"
    "ui.timeline.export_abc=Exporter ABC\n"
    "ui.timeline.history_recording_hint=Indice %s%n %d\n";
// ui.timeline.loop is missing: its English default shows.

const char* const kGermanTexts = "[meta]\ncode=de\nname=Deutsch (German)\n[strings]\nui.timeline.fps=BpS:\n";

class TimelineTextsTest : public TimelinePanelTest {
 protected:
  void SetUp() override {
    // Language files of the test's own, apart from the build's.
    SetPluginModuleFolderForTesting(ON_wString(m_pluginFolder.Path().wstring()));
    // Runs after the module folder is redirected, so the panel is made with the test's own folder
    // in force.
    TimelinePanelTest::SetUp();
    if (HasFatalFailure()) return;
    // Asked from Localization and not put together here, so Install writes to the very folder that
    // is searched.
    m_langFolder = std::filesystem::path(Localization::Instance().LanguageDirectory().Array());
    ASSERT_FALSE(m_langFolder.empty());
    EnsureControls();
  }
  // The panel goes first, while the singletons still hold the test's state. They outlive the test,
  // so without the resets the chosen language and settings would carry over into the next one.
  void TearDown() override {
    TimelinePanelTest::TearDown();
    Localization::Instance() = Localization();
    PluginSettings::Instance() = PluginSettings();
    SetPluginModuleFolderForTesting(ON_wString());
  }

  void Install(const char* file, const std::string& bytes) {
    vorlane::win::test::WriteBytes(m_langFolder / file, bytes);
    // The rescan makes the new file known. It does not choose the language, which a test does
    // through SetUiLanguage or the menu.
    Localization::Instance().Rescan();
  }

  // The controls these texts go to, where the panel has not made them.
  void EnsureControls() {
    CAnimationTimelineDialog& p = Panel();
    const std::pair<CAddKeyButton*, UINT> buttons[] = {
        {&p.m_btnSettings, 3101}, {&p.m_btnLanguage, 3121}, {&p.m_btnExperimental, 3111}, {&p.m_btnPlay, 3080},
        {&p.m_btnLoop, 3089},     {&p.m_btnZoomReset, 3096}, {&p.m_btnTheme, 3108},       {&p.m_btnAddTrack, 3082},
        {&p.m_btnExport, 3098},   {&p.m_btnAnnouncements, 3103}, {&p.m_btnMore, 3107}, {&p.m_btnHistoryHint, 3110}};
    for (const auto& [button, id] : buttons) {
      // A control the panel has already made is left alone, since creating a second window on the
      // same object would fail. The others are made here, with empty text.
      if (!::IsWindow(button->m_hWnd)) {
        ASSERT_TRUE(button->Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 40, 20), &p, id));
      }
    }
    for (auto [field, id] : {std::pair{&p.m_startField, 59001u}, std::pair{&p.m_endField, 59002u}})
      if (!::IsWindow(field->m_hWnd)) { ASSERT_TRUE(field->Create(&p, id)); }
    // The three labels share id 0, so they can be told apart by member but not looked up by id.
    for (CStatic* label : {&p.m_fpsLabel, &p.m_headerLabel, &p.m_trackLabel})
      if (!::IsWindow(label->m_hWnd)) { ASSERT_TRUE(label->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 20), &p, 0)); }
    if (!::IsWindow(p.m_timecodeLabel.m_hWnd)) {
      ASSERT_TRUE(p.m_timecodeLabel.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 20), &p, 3085));
    }
  }

  static std::wstring Text(const CWnd& window) { return WindowText(window.m_hWnd); }
  // Reads the text stored in the button, so no tooltip window has to appear.
  static std::wstring Tip(const CAddKeyButton& button) {
    return std::wstring(button.GetTooltipText().Array());
  }

  // A member and not a local, so the folder exists before SetUp names it and is still there while
  // TearDown runs.
  vorlane::win::test::ScratchFolder m_pluginFolder;
  std::filesystem::path m_langFolder;
};

TEST_F(TimelineTextsTest, EnglishDefaultsWithoutALanguageFile) {
  CAnimationTimelineDialog& p = Panel();
  // Called by hand because EnsureControls may have added controls with empty text after the panel
  // set its texts.
  p.UpdateUiTexts();
  EXPECT_EQ(Tip(p.m_btnSettings), L"Settings & announcements");
  EXPECT_EQ(Tip(p.m_btnLanguage), L"Language");
  EXPECT_EQ(Tip(p.m_btnPlay), L"Play/Pause");
  EXPECT_EQ(Tip(p.m_btnZoomReset), L"Left-click: Show all\nRight-click: Reset");
  EXPECT_EQ(Tip(p.m_btnMore), L"More");
  EXPECT_EQ(std::wstring(p.m_startField.GetLabel().Array()), L"Start");
  EXPECT_EQ(std::wstring(p.m_endField.GetLabel().Array()), L"End");
  EXPECT_EQ(Text(p.m_fpsLabel), L"FPS:");
  // The default wording of the header is left open; it just must not be empty.
  EXPECT_EQ(Text(p.m_headerLabel).empty(), false);
  EXPECT_EQ(Text(p.m_trackLabel), L"Track");
  EXPECT_EQ(Text(p.m_btnLanguage), L"English (A/\u6587)");
  // The compact toolbar keeps these three hidden; their tooltips are still set.
  for (const CAddKeyButton* hidden : {&p.m_btnExperimental, &p.m_btnAnnouncements, &p.m_btnLanguage})
    EXPECT_FALSE(hidden->IsWindowVisible());
  EXPECT_EQ(Tip(p.m_btnExperimental), L"Left-click: Experimental\nRight-click: Tools panel");
}

TEST_F(TimelineTextsTest, IconButtonsCarryTheirWordsOnlyAsTooltipButAddTrackKeepsItsCaption) {
  CAnimationTimelineDialog& p = Panel();
  for (CAddKeyButton* button : {&p.m_btnTheme, &p.m_btnAddTrack, &p.m_btnExport})
    ASSERT_TRUE(button->SetImages(204, 203, 203));  // an icon the plug-in carries
  // Taking the images away puts this button in the opposite case to the three above: without an
  // icon its word has to stand on the button.
  p.m_btnExperimental.SetImageBitmaps(nullptr, nullptr, nullptr);  // text only
  // Has to follow the image changes, because whether a button carries an icon decides here if its
  // caption is emptied.
  p.UpdateUiTexts();
  EXPECT_EQ(Text(p.m_btnTheme), L"");
  EXPECT_EQ(Text(p.m_btnExport), L"");
  EXPECT_EQ(Tip(p.m_btnExport), L"Export ABC");
  EXPECT_EQ(Text(p.m_btnAddTrack), L"Add track");
  EXPECT_EQ(Text(p.m_btnExperimental), L"Experimental");
}

TEST_F(TimelineTextsTest, TimecodeGetsItsFirstTextOnlyWithoutAManager) {
  CAnimationTimelineDialog& p = Panel();
  // A text such as playback would leave, so that an overwrite by UpdateUiTexts would show.
  p.m_timecodeLabel.SetWindowText(L"00:01:500 / Frame 46");
  p.UpdateUiTexts();
  EXPECT_EQ(Text(p.m_timecodeLabel), L"00:01:500 / Frame 46");  // the playback display's
  AnimationManager* manager = p.m_animationManager;
  p.m_animationManager = nullptr;
  p.UpdateUiTexts();
  // Put back before the check, so the panel has its manager again for the rest of the test and for
  // TearDown.
  p.m_animationManager = manager;
  // Time zero reads as Frame 1, so the display counts frames from one.
  EXPECT_EQ(Text(p.m_timecodeLabel), L"00:00:000 / Frame 1");
}

TEST_F(TimelineTextsTest, SwitchingToAnInstalledLanguageReTextsThePanel) {
  Install("fr.ini", kFrenchTexts);
  // No UpdateUiTexts call follows: the switch itself has to reach the open panel.
  ASSERT_TRUE(TamsorinPlugIn().SetUiLanguage(L"fr"));
  CAnimationTimelineDialog& p = Panel();
  EXPECT_EQ(Tip(p.m_btnSettings), L"R\u00e9glages et annonces");
  EXPECT_EQ(Tip(p.m_btnPlay), L"Lecture/Pause");
  EXPECT_EQ(Tip(p.m_btnZoomReset), L"Clic gauche : tout afficher\nClic droit : r\u00e9initialiser");
  EXPECT_EQ(Tip(p.m_btnLoop), L"Loop");  // missing from the file: English
  // No text of the panel is a format: conversions in a translation show as typed.
  EXPECT_EQ(Tip(p.m_btnHistoryHint), L"Indice %s%n %d");
  EXPECT_EQ(std::wstring(p.m_startField.GetLabel().Array()), L"D\u00e9but");
  EXPECT_EQ(std::wstring(p.m_endField.GetLabel().Array()), L"Fin");
  EXPECT_EQ(Text(p.m_fpsLabel), L"IPS :");
  EXPECT_EQ(Text(p.m_trackLabel), L"Piste");
  EXPECT_EQ(Text(p.m_btnAddTrack), L"Ajouter une piste");
  // The caption uses the part in parentheses of the file's name entry: "Français (French)" gives
  // "French".
  EXPECT_EQ(Text(p.m_btnLanguage), L"French (A/\u6587)");
  EXPECT_FALSE(p.m_btnLanguage.IsWindowVisible());
}

TEST_F(TimelineTextsTest, LanguageMenuListsTheInstalledLanguagesAndSwitches) {
  Install("fr.ini", kFrenchTexts);
  Install("de.ini", kGermanTexts);
  std::vector<std::wstring> shown;
  vorlane::win::SetUiEchoSink([&shown](const std::wstring& line) { shown.push_back(line); });
  // Queued before the menu opens, because ShowLanguageMenu takes its answer before it returns.
  vorlane::win::QueueUiAnswer(L"Deutsch (German)");
  Panel().ShowLanguageMenu();
  // The sink holds a reference to the local vector, so it is removed before the ASSERT below can
  // leave the test.
  vorlane::win::SetUiEchoSink(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  // fr sorts before de; names as the files give them.
  EXPECT_EQ(shown[0], L"Menu: Fran\u00e7ais (French) | Deutsch (German) -> Deutsch (German)");
  EXPECT_EQ(Localization::Instance().CurrentLanguage(), L"de");
  // The choice must also reach the settings file, not just the running session.
  EXPECT_NE(vorlane::win::test::ReadBytes(m_config.Path() / "Tamsorin" / "animation_config.ini").find("language=de"),
            std::string::npos);
  EXPECT_EQ(Text(Panel().m_fpsLabel), L"BpS:");
  EXPECT_EQ(Text(Panel().m_btnLanguage), L"German (A/\u6587)");

  vorlane::win::QueueUiAnswer(L"nothing of that name");  // dismissed: nothing changes
  Panel().ShowLanguageMenu();
  EXPECT_EQ(Localization::Instance().CurrentLanguage(), L"de");
}

TEST_F(TimelineTextsTest, WithoutLanguageFilesTheMenuPrintsWhereTheyGo) {
  // Removing a file that is not there returns false and does not throw, so this works in a fresh
  // folder too.
  std::filesystem::remove(m_langFolder / "fr.ini");
  std::filesystem::remove(m_langFolder / "de.ini");
  std::vector<std::wstring> shown;
  vorlane::win::SetUiEchoSink([&shown](const std::wstring& line) { shown.push_back(line); });
  // Drops what was printed earlier, so the comparison below can demand the exact text.
  RhinoApp().TakeCommandLineHistory();
  Panel().ShowLanguageMenu();
  vorlane::win::SetUiEchoSink(nullptr);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(RhinoApp().TakeCommandLineHistory(), L"[TMN] No language dictionaries found. Put *.ini under: " +
                                                     std::wstring(Localization::Instance().LanguageDirectory().Array()) +
                                                     L"\n");
}

TEST_F(TimelineTextsTest, WithoutALanguageOrMoreButtonNoMenuIsShown) {
  // With a language installed, an empty list cannot be the reason that no menu appears.
  Install("fr.ini", kFrenchTexts);
  Panel().m_btnLanguage.ShowWindow(SW_HIDE);
  // One button is hidden and the other has no window, so the menu has no visible button left to
  // open from.
  Panel().m_btnMore.DestroyWindow();
  std::vector<std::wstring> shown;
  vorlane::win::SetUiEchoSink([&shown](const std::wstring& line) { shown.push_back(line); });
  vorlane::win::QueueUiAnswer(L"1");
  Panel().ShowLanguageMenu();
  vorlane::win::SetUiEchoSink(nullptr);
  // The queued answer should not have been used. Left in the queue, it would be taken by the next
  // prompt, perhaps in another test.
  vorlane::win::ClearUiAnswers();
  EXPECT_TRUE(shown.empty());
}

}  // namespace
