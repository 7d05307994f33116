// The panel's look in the light and the dark theme, by pixels: background,
// the Add track box, row colours of track names, check boxes and the rename
// edit, plain statics; the theme file; scroll-bar styles; showing and hiding.
#include <filesystem>
#include <string>
#include <tuple>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "platform/win/win_test_support.h"
#include "timeline/TimelineTheme.h"
#include "timeline_fixture.h"
#include "uxtheme.h"
#include "widgets/ThemePalette.h"
#include "win_ini.h"

namespace {

// Packs an opaque colour as 0xAARRGGBB: 237, 237, 237 becomes 0xFFEDEDED. RGB() keeps red in the
// low byte, so the two forms cannot be mixed. The parts are not masked and must lie in 0..255.
std::uint32_t Argb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
         static_cast<std::uint32_t>(b);
}

std::uint32_t PixelOf(const CWnd& window, int x, int y) { return vorlane::win::WindowPixel(window.m_hWnd, POINT{x, y}); }

class TimelineThemeTest : public TimelinePanelTest {
 protected:
  void SetUp() override {
    TimelinePanelTest::SetUp();
    if (HasFatalFailure()) return;
    // A fixed size, because the tests read pixels at fixed places such as (760, 510), which must
    // lie inside the panel.
    Panel().MoveWindow(0, 0, 900, 600);
  }
  void TearDown() override {
    // The mode is not part of the panel and would outlast it, so the next test would start dark
    // after a dark one.
    SetThemeMode(kThemeModeLight);
    TimelinePanelTest::TearDown();
  }
  void Theme(int mode) {
    // The mode is set first because ApplyTheme brings the panel in line with the mode in force.
    SetThemeMode(mode);
    Panel().ApplyTheme();
  }
  // A point of the panel that no child window covers.
  POINT BlankPoint() {
    CRect client;
    Panel().GetClientRect(&client);
    // Searches from the bottom right corner in steps of 7 px. ChildWindowFromPoint returns the
    // parent itself where no child lies, and it counts hidden children too, so their area is
    // passed over as well. A gap narrower than the step can be missed; the result is then (-1,
    // -1), which the caller has to check.
    for (int y = client.bottom - 3; y > 0; y -= 7)
      for (int x = client.right - 3; x > 0; x -= 7)
        if (::ChildWindowFromPoint(Panel().m_hWnd, POINT{x, y}) == Panel().m_hWnd) return POINT{x, y};
    return POINT{-1, -1};
  }
  std::filesystem::path IniFile() const { return m_config.Path() / "Tamsorin" / "timeline_ui.ini"; }

  // A track row with a name label, a check box or neither, as the track list builds them.
  TimelineTrackRow& AddRow(const ON_UUID& trackId, int nameId, int checkId, int top) {
    auto row = std::make_unique<TimelineTrackRow>();
    row->trackId = trackId;
    // An id of 0 leaves the control out, so AddRow(c, 0, 0, 450) makes a row with neither a label
    // nor a check box.
    if (nameId) {
      row->nameId = nameId;
      row->nameLabel = std::make_unique<CTrackInfoText>();
      // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void.
      EXPECT_TRUE(row->nameLabel->Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, top, 110, top + 20), &Panel(), nameId));
    }
    if (checkId) {
      row->checkId = checkId;
      row->checkBox = std::make_unique<CButton>();
      EXPECT_TRUE(row->checkBox->Create(L"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(120, top, 180, top + 20),
                                        &Panel(), checkId));
    }
    Panel().m_rows.push_back(std::move(row));
    // The row is owned through a unique_ptr, so the reference stays valid when m_rows grows, until
    // the row is removed.
    return *Panel().m_rows.back();
  }
};

TEST_F(TimelineThemeTest, ThemeFileLivesInTheApplicationDataFolderAndOnlyOneMeansDark) {
  EXPECT_EQ(TimelineUiIniPath(), ON_wString(IniFile().wstring()));
  EXPECT_TRUE(std::filesystem::is_directory(IniFile().parent_path()));  // created on the way
  struct Row {
    const char* file;  // null: no file
    bool dark;
  };
  const Row rows[] = {
      {nullptr, false},
      {"[timeline]\r\ntheme=1\r\n", true},
      {"[timeline]\r\ntheme=0\r\n", false},
      {"[timeline]\r\ntheme=2\r\n", false},
      {"[timeline]\r\ntheme=yes\r\n", false},
      {"[timeline]\r\nother=1\r\n", false},
      {"[elsewhere]\r\ntheme=1\r\n", false},
      {"\xff\xfe\x00garbage", false},
  };
  for (const Row& row : rows) {
    // Each row starts without the file, so the null row really tests a missing one and no earlier
    // content is left.
    std::filesystem::remove(IniFile());
    if (row.file) vorlane::win::test::WriteBytes(IniFile(), row.file);
    EXPECT_EQ(ReadTimelineTheme(), row.dark) << (row.file ? row.file : "(no file)");
  }

  std::filesystem::remove(IniFile());
  // The modes are written over one another in the same file, which shows that a later write
  // replaces the earlier value. 2 comes last for the check of the bytes below.
  for (int mode : {1, 0, 1, 2}) {
    WriteTimelineTheme(mode);
    EXPECT_EQ(ReadTimelineTheme(), mode == 1) << mode;
  }
  // The last mode written was 2, so finding theme=0 shows that a mode other than 1 is stored as 0.
  EXPECT_NE(vorlane::win::test::ReadBytes(IniFile()).find("theme=0"), std::string::npos);
}

TEST_F(TimelineThemeTest, BackgroundAndAddTrackBoxFollowTheTheme) {
  if (!::IsWindow(Panel().m_btnAddTrack.m_hWnd)) {
    ASSERT_TRUE(Panel().m_btnAddTrack.Create(L"", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 10, 10), &Panel(), 3082));
  }
  struct Row {
    int mode;
    std::uint32_t background, outline;
  };
  const Row rows[] = {{kThemeModeLight, Argb(237, 237, 237), Argb(200, 200, 200)},
                      {kThemeModeDark, Argb(45, 45, 45), Argb(85, 85, 85)}};
  for (const Row& row : rows) {
    Theme(row.mode);
    // The layout keeps the button hidden; shown here, the panel draws its box.
    Panel().m_btnAddTrack.MoveWindow(700, 500, 60, 24);
    Panel().m_btnAddTrack.ShowWindow(SW_SHOW);
    Panel().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    const POINT blank = BlankPoint();
    // Stops here if no blank point was found, as reading a pixel at -1 would say nothing about the
    // background.
    ASSERT_GE(blank.x, 0);
    EXPECT_EQ(PixelOf(Panel(), blank.x, blank.y), row.background) << row.mode;
    // The outline runs along the box's right and bottom edges, just outside the button.
    EXPECT_EQ(PixelOf(Panel(), 760, 510), row.outline) << row.mode;
    // The button covers x 700 to 759 and y 500 to 523, so x 760 and y 524 are the first pixels
    // outside it.
    EXPECT_EQ(PixelOf(Panel(), 730, 524), row.outline) << row.mode;
    Panel().m_btnAddTrack.ShowWindow(SW_HIDE);  // no box without a visible button
    Panel().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // The same pixel that showed the outline must now show the background, so the old box has been
    // painted over.
    EXPECT_EQ(PixelOf(Panel(), 760, 510), row.background) << row.mode;
  }
}

TEST_F(TimelineThemeTest, RowControlsTakeTheirRowsColours) {
  const ON_UUID a = ON_UuidFromString(L"11111111-0000-0000-0000-00000000000a");
  const ON_UUID b = ON_UuidFromString(L"11111111-0000-0000-0000-00000000000b");
  const ON_UUID c = ON_UuidFromString(L"11111111-0000-0000-0000-00000000000c");
  CStatic strayName, plainStatic;
  // The id lies close to those of the row labels, 63000 and 63001, but no row holds it. The colour
  // must therefore come from a lookup in the rows and not from the id alone.
  ASSERT_TRUE(strayName.Create(L"", WS_CHILD | WS_VISIBLE, CRect(200, 400, 260, 420), &Panel(), 63050));
  ASSERT_TRUE(plainStatic.Create(L"", WS_CHILD | WS_VISIBLE, CRect(200, 430, 260, 450), &Panel(), 4100));
  if (!::IsWindow(Panel().m_renameEdit.m_hWnd)) {
    ASSERT_TRUE(Panel().m_renameEdit.Create(WS_CHILD | WS_VISIBLE, CRect(300, 400, 400, 420), &Panel(), 65000));
  }

  struct Row {
    int mode;
    bool selectB;
    std::uint32_t nameA, checkA, nameB, rename, plain;
  };
  // Row colours alternate: the first and third rows share one, the second has its own, and the
  // rename edit takes that of the third row, whose track it names. Selecting b changes nameB
  // alone, for example from 245, 245, 245 to 204, 232, 255 in the light theme.
  const Row rows[] = {
      {kThemeModeLight, false, Argb(255, 255, 255), Argb(255, 255, 255), Argb(245, 245, 245), Argb(255, 255, 255),
       Argb(237, 237, 237)},
      {kThemeModeLight, true, Argb(255, 255, 255), Argb(255, 255, 255), Argb(204, 232, 255), Argb(255, 255, 255),
       Argb(237, 237, 237)},
      {kThemeModeDark, false, Argb(58, 58, 58), Argb(58, 58, 58), Argb(52, 52, 52), Argb(58, 58, 58),
       Argb(45, 45, 45)},
      {kThemeModeDark, true, Argb(58, 58, 58), Argb(58, 58, 58), Argb(70, 110, 150), Argb(58, 58, 58),
       Argb(45, 45, 45)},
  };
  for (const Row& row : rows) {
    // Gives a failed row a number of its own in the message: mode 1 with b selected prints 11.
    SCOPED_TRACE(row.mode * 10 + row.selectB);
    // The rows own their controls, so clearing them removes the old labels and the check box
    // before new ones with the same ids are made.
    Panel().m_rows.clear();
    Panel().m_renaming = false;
    Theme(row.mode);
    // Rows as the track list builds them: the third existing row is under rename.
    AddRow(a, 63000, 64000, 400);
    AddRow(b, 63001, 0, 425);
    AddRow(c, 0, 0, 450);
    Panel().m_renameEdit.MoveWindow(300, 400, 100, 20);
    Panel().m_renameEdit.ShowWindow(SW_SHOW);
    Panel().m_renaming = true;
    Panel().m_renameTrackId = c;
    Panel().m_selectedTracks.clear();
    if (row.selectB) Panel().m_selectedTracks.insert(b);
    // RDW_UPDATENOW paints before the call returns, so the pixels read next show the new selection
    // and rename state.
    Panel().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_EQ(PixelOf(Panel(), 100, 410), row.nameA);
    // x 175 is near the right end of the check box, which runs from 120 to 180, clear of the box
    // mark at its left. The other points are likewise near the right end of their controls.
    EXPECT_EQ(PixelOf(Panel(), 175, 410), row.checkA);
    EXPECT_EQ(PixelOf(Panel(), 100, 435), row.nameB);
    EXPECT_EQ(PixelOf(Panel(), 250, 410), row.plain);  // a name id without a row: a plain static
    EXPECT_EQ(PixelOf(Panel(), 250, 440), row.plain);
    EXPECT_EQ(PixelOf(Panel(), 395, 410), row.rename);
  }
  Panel().m_renaming = false;
  Panel().m_renameTrackId = ON_nil_uuid;
  Panel().m_selectedTracks.clear();
  // The controls go while the panel, their parent, still has its window.
  Panel().m_rows.clear();
}

TEST_F(TimelineThemeTest, ApplyThemeTakesTheScrollBarsStyleAndKeepsACaptionWithoutIcon) {
  // Controls the panel has already made are kept; the missing ones are made here, since a theme
  // can be checked only on an existing window.
  for (auto [bar, id, style] : {std::tuple{&Panel().m_rowScrollBar, 3102, SBS_VERT},
                                std::tuple{&Panel().m_timeScrollBar, 3093, SBS_HORZ}})
    if (!::IsWindow(bar->m_hWnd)) {
      ASSERT_TRUE(bar->Create(WS_CHILD | WS_VISIBLE | style, CRect(0, 0, 16, 16), &Panel(), id));
    }
  if (!::IsWindow(Panel().m_btnTheme.m_hWnd)) {
    ASSERT_TRUE(Panel().m_btnTheme.Create(L"", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 30, 20), &Panel(), 3108));
  }
  if (!::IsWindow(Panel().m_trackList.m_hWnd)) {
    ASSERT_TRUE(Panel().m_trackList.Create(WS_CHILD | LVS_REPORT, CRect(0, 0, 50, 50), &Panel(), 3090));
  }
  Theme(kThemeModeDark);
  EXPECT_EQ(Panel().m_trackList.GetBkColor(), RGB(45, 45, 45));
  EXPECT_EQ(Panel().m_trackList.GetTextBkColor(), RGB(45, 45, 45));
  EXPECT_EQ(Panel().m_trackList.GetTextColor(), RGB(220, 220, 220));
  for (const CWnd* bar : {static_cast<CWnd*>(&Panel().m_rowScrollBar), static_cast<CWnd*>(&Panel().m_timeScrollBar)}) {
    // Both start as "?", so names that were not written at all would fail the checks below.
    std::wstring app = L"?", ids = L"?";
    ASSERT_TRUE(vorlane::win::WindowThemeNames(bar->m_hWnd, app, ids));
    EXPECT_EQ(app, L"");
    EXPECT_EQ(ids, L"");
  }
  CString caption;
  Panel().m_btnTheme.GetWindowText(caption);
  // The plug-in carries no theme icon yet: the button keeps its text.
  EXPECT_EQ(Panel().m_btnTheme.GetImageSize().cx > 0 ? CString(L"") : CString(L"Theme"), caption);
  EXPECT_EQ(Panel().m_hintImage, 290);
  Theme(kThemeModeLight);
  // Switching back shows that the image follows the theme; a value set once and kept would pass
  // just one of the two checks.
  EXPECT_EQ(Panel().m_hintImage, 289);
}

TEST_F(TimelineThemeTest, HidingStopsThePollAndAScrubAndShowingStartsThePoll) {
  // The state of a running ruler scrub is set up by hand: redraw is suppressed now,
  // m_savedSuppressRedraw holds the value from before, and timer 5 is running. Hiding has to undo
  // all of it.
  Manager().SetSuppressRedraw(true);
  Panel().m_rulerScrubActive = true;
  Panel().m_savedSuppressRedraw = false;
  Panel().m_rulerScrubTimerOn = true;
  Panel().SetTimer(5, 33);
  Panel().m_lastScrubTime = 1.5;
  Panel().ShowWindow(SW_HIDE);
  EXPECT_FALSE(Manager().IsRedrawSuppressed());  // given back what it had before the scrub
  EXPECT_FALSE(Panel().m_rulerScrubActive);
  EXPECT_FALSE(Panel().m_rulerScrubTimerOn);
  EXPECT_EQ(Panel().m_lastScrubTime, -1.0);
  // KillTimer returns FALSE when the window has no timer of that id, so it serves as a probe for
  // whether one is still running.
  EXPECT_FALSE(::KillTimer(Panel().m_hWnd, 5));  // already gone
  EXPECT_FALSE(::KillTimer(Panel().m_hWnd, 3));

  Panel().ShowWindow(SW_SHOW);
  // The probe also stops the poll it finds, so it has to be the last step of the test.
  EXPECT_TRUE(::KillTimer(Panel().m_hWnd, 3));  // the selection poll runs again
}

TEST_F(TimelineThemeTest, KinematicIdsComeFromTheTrackObjectsUserString) {
  const ON_UUID k1 = ON_UuidFromString(L"22222222-0000-0000-0000-000000000001");
  const ON_UUID k2 = ON_UuidFromString(L"22222222-0000-0000-0000-000000000002");
  const CRhinoObject* object = doc.AddPointObject(ON_3dPoint(0, 0, 0));
  ASSERT_NE(object, nullptr);
  const ON_UUID objectId = object->Id();
  ON_3dmObjectAttributes attributes = object->Attributes();
  // The value mixes an id in braces with a bare one, a semicolon with a comma, and ends in a word
  // that is no id. Both ids must be read in order and the word dropped.
  attributes.SetUserString(L"Tamsorin.GravitySim.KinematicIds",
                           L"{22222222-0000-0000-0000-000000000001}; 22222222-0000-0000-0000-000000000002, junk");
  ASSERT_TRUE(doc.ModifyObjectAttributes(CRhinoObjRef(objectId), attributes));
  AnimationTrack* track = Manager().GetOrCreateKeyframeTrack(objectId);
  ASSERT_NE(track, nullptr);

  // Starts with an entry in it, so the exact comparison below shows that the call replaces the
  // contents and does not append.
  std::vector<ON_UUID> ids = {ON_nil_uuid};
  ReadGravitySimKinematicIds(*track, ids);
  EXPECT_EQ(ids, (std::vector<ON_UUID>{k1, k2}));

  // The track was made while the object existed and is used again after the deletion. The two ids
  // from the first call must be gone, not left over.
  ASSERT_TRUE(doc.DeleteObject(CRhinoObjRef(objectId)));
  ReadGravitySimKinematicIds(*track, ids);  // a deleted object has none
  EXPECT_TRUE(ids.empty());
}

}  // namespace
