// The track context menu, the "..." menu and the side buttons of the
// timeline panel on real tracks: what each menu offers from where it was
// opened, and what each choice does to the tracks, the document and undo.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationTrack.h"
#include "keyframe_commands/KCommand.h"
#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "panels/MainPanelDockBar.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_app.h"
#include "rh_command.h"
#include "forwarding_panels.h"
#include "timeline/TimelineTheme.h"
#include "timeline/TimelineTrackLookup.h"
#include "timeline_keyed_fixture.h"
#include "widgets/ThemePalette.h"
#include "win_menu_chooser.h"

namespace {

using UuidSet = std::set<ON_UUID, ON_UuidByteLess>;

// The menu a chooser saw: each item's text and grey state, separators left out.
struct SeenMenu {
  // Parallel to greyed: the same index in both describes one item, so the two are filled together.
  std::vector<std::wstring> texts;
  std::vector<bool> greyed;
  bool Has(const std::wstring& text) const {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // A missing item is a test failure of its own, so expecting false here also proves that the item
  // was offered.
  bool Greyed(const std::wstring& text) const {
    for (size_t i = 0; i < texts.size(); ++i)
      if (texts[i] == text) return greyed[i];
    ADD_FAILURE() << "no item " << std::string(text.begin(), text.end());
    return false;
  }
};

// Answers every popup menu with the item of the given text (none: dismiss)
// and remembers the last menu shown.
class MenuPicker {
 public:
  MenuPicker() {
    // The chooser captures this, so the picker has to stay in place while it is registered. It
    // runs inside the panel's message handling, before the SendMessage that raised the menu
    // returns.
    vorlane::win::SetPopupMenuChooser([this](HMENU menu) -> UINT {
      ++shown;
      // Replaced for each popup, so seen describes the last menu alone. When no menu comes up, it
      // keeps the previous one.
      seen = SeenMenu();
      UINT chosen = 0;
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) continue;
        wchar_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        seen.texts.push_back(text);
        seen.greyed.push_back((state & MF_GRAYED) != 0);
        if (!pick.empty() && pick == text) chosen = GetMenuItemID(menu, i);
      }
      // Counted before the choice is returned, so code that runs because of the choice already
      // finds the higher number.
      if (chosen) ++choices;
      return chosen;
    });
  }
  // The chooser and the queued dialog answers are global. Without this, a later test would call
  // into a destroyed picker or get an answer meant for this one.
  ~MenuPicker() {
    vorlane::win::SetPopupMenuChooser(nullptr);
    vorlane::win::ClearUiAnswers();
  }
  std::wstring pick;
  SeenMenu seen;
  int shown = 0;
  int choices = 0;  // menus answered with an item
};

class TimelineMenusTest : public TimelineKeyedTest {
 protected:
  // Hides the fixture's function of the same name and swaps the arguments, since these tests
  // mostly vary the position. The distinct y values keep the boxes apart.
  ON_UUID AnimatedBox(double y, const std::vector<int>& frames = {0, 30}) {
    return TimelineKeyedTest::AnimatedBox(frames, y);
  }
  // A box with a track of a clip-driven kind over 0..1 s.
  ON_UUID ClipTrackBox(double y, int kind) {
    std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, y, 0), ON_3dPoint(1, y + 1, 1))));
    const ON_UUID id = doc.AddBrepObject(*box)->Id();
    AnimationTrack* track = Manager().GetOrCreateTrack(id, kind);
    EXPECT_NE(track, nullptr);
    if (track) {
      track->SetRotationClips({RotationClip{0.0, 1.0}}, 360.0);
      // As the commands do: a rotation segment clip with the object as member.
      ON_UUID clip = ON_nil_uuid;
      EXPECT_TRUE(Manager().CreateClip(clip, AnimationClip::RotationSegment, track->GetTrackId()));
      // RowOf looks at the first member of a clip, so the membership lets the tests find this row
      // by its object.
      EXPECT_TRUE(Manager().AddClipMember(clip, id));
    }
    // The track was made directly in the manager. The panel has to refresh before its row can be
    // looked up.
    Panel().RefreshAndLayout();
    return id;
  }
  // Searches the manager's registry and not the panel's rows, so it also finds tracks without a
  // row. The tests take a null result as proof that the track was deleted.
  AnimationTrack* OwnerOf(const ON_UUID& objectId) {
    for (const auto& entry : Manager().Registry().Index())
      if (entry.second.objectId == objectId) return Manager().GetTrackById(entry.first);
    return nullptr;
  }
  // Tries the clip's first member and then the object of the track behind the row. Both go through
  // the manager, so a row whose track was removed there may not be found this way.
  TimelineTrackRow* RowOf(const ON_UUID& objectId) {
    for (const auto& row : Panel().m_rows) {
      const AnimationClip* clip = Manager().FindClipConst(row->trackId);
      if (clip && !clip->members.empty() && clip->members.front() == objectId) return row.get();
      const AnimationTrack* owner = GetTimelineTrackAnimation(&Manager(), row->trackId);
      if (owner && owner->GetObjectId() == objectId) return row.get();
    }
    return nullptr;
  }
  // Gives the nil id once the object has no row, so a test that needs the id after a deletion has
  // to read it beforehand.
  ON_UUID ClipOf(const ON_UUID& objectId) {
    TimelineTrackRow* row = RowOf(objectId);
    return row ? row->trackId : ON_nil_uuid;
  }
  // The context menu as a right click on the control raises it.
  void RightClick(CWnd& control) {
    // A fatal assertion in a helper leaves the helper and not the test, which then goes on with
    // its next line.
    ASSERT_NE(control.m_hWnd, nullptr);
    CRect r;
    control.GetWindowRect(&r);
    // The message carries the window clicked on and a point in screen coordinates, which is what
    // GetWindowRect supplies. The panel works out the row and the kind of control from these.
    Panel().SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control.m_hWnd),
                        MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
  }
  void RightClickName(const ON_UUID& objectId) {
    TimelineTrackRow* row = RowOf(objectId);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->nameLabel, nullptr);
    RightClick(*row->nameLabel);
  }
  void SelectRows(const std::vector<ON_UUID>& objectIds) {
    bool first = true;
    for (const ON_UUID& id : objectIds) {
      TimelineTrackRow* row = RowOf(id);
      ASSERT_NE(row, nullptr);
      // The first row is picked without extending and the others with it, so whatever was selected
      // before is replaced by exactly the given rows.
      Panel().SelectTrackRow(row->nameId, !first);
      first = false;
    }
  }
  // The row's own strip or clip bar, whichever its clip kind gives it.
  CWnd* TimeWidgetOf(const ON_UUID& objectId) {
    TimelineTrackRow* row = RowOf(objectId);
    if (!row) return nullptr;
    // The window handle is tested as well as the pointer, because a row may own a widget object
    // that has no window.
    if (row->clipBar && row->clipBar->m_hWnd) return row->clipBar.get();
    if (row->strip && row->strip->m_hWnd) return row->strip.get();
    return nullptr;
  }
  // The recorded animation moves the box along x, so this one number tells whether the object is
  // posed or at rest at 0.
  double MinX(const ON_UUID& id) { return doc.LookupObject(id)->BoundingBox().m_min.x; }
  // Sends the notification straight to the panel, so neither the button's visibility nor its
  // enabled state plays a part.
  void Click(int id) { Panel().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
};

TEST_F(TimelineMenusTest, RightClickSelectsAnUnselectedRowAloneAndKeepsASelectionItIsPartOf) {
  const ON_UUID a = AnimatedBox(0), b = AnimatedBox(2), c = AnimatedBox(4);
  MenuPicker picker;
  SelectRows({a, b});
  // c is outside the selection of a and b, so the click replaces that selection before the menu is
  // built, and Rename sees one target.
  RightClickName(c);
  EXPECT_EQ(Panel().m_selectedTracks, (UuidSet{ClipOf(c)}));
  ASSERT_EQ(picker.shown, 1);
  EXPECT_FALSE(picker.seen.Greyed(L"Rename"));

  SelectRows({a, b});
  RightClickName(a);
  EXPECT_EQ(Panel().m_selectedTracks, (UuidSet{ClipOf(a), ClipOf(b)}));
  EXPECT_TRUE(picker.seen.Greyed(L"Rename"));
  EXPECT_FALSE(picker.seen.Greyed(L"Delete track"));
}

TEST_F(TimelineMenusTest, MenuKeyOnAStripOpensItAndEmptySpaceBelowTheRowsGetsNone) {
  const ON_UUID a = AnimatedBox(0), b = AnimatedBox(2);
  ASSERT_TRUE(Panel().SelectTrack(ClipOf(a), true));
  MenuPicker picker;
  TimelineTrackRow* row = RowOf(b);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->strip, nullptr);
  // Windows sends the position -1, -1 when the menu is opened from the keyboard. The row then has
  // to come from the window handle alone.
  Panel().SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(row->strip->m_hWnd), MAKELPARAM(-1, -1));
  EXPECT_EQ(picker.shown, 1);
  EXPECT_EQ(Panel().m_selectedTracks, (UuidSet{ClipOf(b)}));

  CRect panel;
  Panel().GetWindowRect(&panel);
  Panel().SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Panel().m_hWnd),
                      MAKELPARAM(panel.left + 5, panel.bottom - 2));
  // The count staying at 1 shows that no popup was raised for the second message.
  EXPECT_EQ(picker.shown, 1);
}

TEST_F(TimelineMenusTest, AnimationParametersOnlyFromTheBarsOfOneRotationOrPathTrack) {
  const ON_UUID keys = AnimatedBox(0);
  const ON_UUID rotation = ClipTrackBox(2, TrackType::XZ1Clip);
  const ON_UUID path = ClipTrackBox(4, TrackType::GD1Clip);
  ASSERT_TRUE(Panel().SelectTrack(ClipOf(keys), true));
  MenuPicker picker;
  picker.pick = L"Animation parameters";
  // Only the pages the menu's choice opens: a right click that selects its
  // row also opens that row's page, as any pick of a row does.
  struct ShownPages final : ForwardingPanels {
    explicit ShownPages(const MenuPicker& picker) : picker(picker) {}
    void ShowInspectorInFront(InspectorPages::Id page, const ON_UUID& id) override {
      // Selecting a row also ends up here, but without a new choice. The first right click on a
      // name, for example, arrives with both counts at 0 and is dropped.
      if (picker.choices == choicesSeen) return;
      choicesSeen = picker.choices;
      shown.push_back({page, id});
    }
    const MenuPicker& picker;
    int choicesSeen = 0;
    std::vector<std::pair<int, ON_UUID>> shown;
  };
  auto panels = std::make_unique<ShownPages>(picker);
  // Declared after panels and so destroyed before it, even if an assertion ends the test early.
  // The service is never left registered on a destroyed object.
  auto registered = std::make_unique<ScopedService<PanelService>>(*panels);

  RightClickName(rotation);  // from the name: not offered
  EXPECT_FALSE(picker.seen.Has(L"Animation parameters"));
  ASSERT_NE(TimeWidgetOf(rotation), nullptr);
  RightClick(*TimeWidgetOf(rotation));
  ASSERT_NE(TimeWidgetOf(path), nullptr);
  RightClick(*TimeWidgetOf(path));
  ASSERT_TRUE(Panel().SelectTrack(ClipOf(rotation), true));
  RightClick(Panel().m_clipBar);  // the active rotation track's main clip bar
  TimelineTrackRow* keyRow = RowOf(keys);
  ASSERT_NE(keyRow, nullptr);
  ASSERT_NE(keyRow->strip, nullptr);
  RightClick(*keyRow->strip);  // a keyframe track: never
  EXPECT_FALSE(picker.seen.Has(L"Animation parameters"));
  SelectRows({rotation, path});
  RightClick(*TimeWidgetOf(rotation));  // two targets: never
  EXPECT_FALSE(picker.seen.Has(L"Animation parameters"));
  registered.reset();

  // One entry for each choice made: the rotation row's bar, the path row's bar, then the main clip
  // bar. The name, the keyframe strip and the double selection add none.
  const std::vector<std::pair<int, ON_UUID>> expected = {{InspectorPages::XZ1, ClipOf(rotation)},
                                                         {InspectorPages::GD1, ClipOf(path)},
                                                         {InspectorPages::XZ1, ClipOf(rotation)}};
  EXPECT_EQ(panels->shown, expected);
}

TEST_F(TimelineMenusTest, UnlinkAFollowerThenUnlinkAllOfTheMaster) {
  const ON_UUID a = AnimatedBox(0), b = AnimatedBox(2), c = AnimatedBox(4);
  AnimationTrack* master = OwnerOf(a);
  ASSERT_NE(master, nullptr);
  // The first id becomes the master and the listed ones its followers. IsLinked is true for
  // followers, so the master is recognised by the Unlink all item instead.
  ASSERT_TRUE(Manager().LinkTracks(master->GetTrackId(), {OwnerOf(b)->GetTrackId(), OwnerOf(c)->GetTrackId()}));
  Panel().RefreshAndLayout();
  // Cleared after the setup, so that a set flag further down can come only from the menu's choice.
  doc.SetModifiedFlag(false);
  MenuPicker picker;

  picker.pick = L"Unlink";
  RightClickName(b);
  EXPECT_FALSE(OwnerOf(b)->IsLinked());
  EXPECT_TRUE(OwnerOf(c)->IsLinked());
  EXPECT_TRUE(doc.IsModified());

  // An empty pick dismisses the menu, which lets the test read the items without changing a track.
  picker.pick = L"";
  RightClickName(b);  // neither linked nor a master any more
  EXPECT_FALSE(picker.seen.Has(L"Unlink"));
  EXPECT_FALSE(picker.seen.Has(L"Unlink all"));

  picker.pick = L"Unlink all";
  RightClickName(a);
  EXPECT_FALSE(OwnerOf(c)->IsLinked());
  picker.pick = L"";
  RightClickName(a);
  EXPECT_FALSE(picker.seen.Has(L"Unlink all"));
}

TEST_F(TimelineMenusTest, ShowOnlyDisablesEveryOtherTrackAndFlagChangesMarkTheDocument) {
  const ON_UUID a = AnimatedBox(0), b = AnimatedBox(2), c = AnimatedBox(4);
  // A track the panel has no row for.
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 6, 0), ON_3dPoint(1, 7, 1))));
  const ON_UUID d = doc.AddBrepObject(*box)->Id();
  ASSERT_NE(Manager().GetOrCreateTrack(d, TrackType::QuaternionKey), nullptr);
  // Makes sure d really has no row, as the check on d below is about Show only reaching tracks
  // through the manager and not through the rows.
  ASSERT_EQ(RowOf(d), nullptr);
  doc.SetModifiedFlag(false);
  MenuPicker picker;

  SelectRows({a, b});
  picker.pick = L"Show only";
  RightClickName(a);
  EXPECT_TRUE(OwnerOf(a)->IsEnabled());
  EXPECT_TRUE(OwnerOf(b)->IsEnabled());
  EXPECT_FALSE(OwnerOf(c)->IsEnabled());
  EXPECT_FALSE(OwnerOf(d)->IsEnabled());
  EXPECT_TRUE(doc.IsModified());

  doc.SetModifiedFlag(false);
  RightClickName(a);  // the same again changes no flag
  EXPECT_FALSE(doc.IsModified());

  picker.pick = L"Hide track";
  // b belongs to the selection of a and b, so the menu keeps both as targets and a is disabled
  // along with it.
  RightClickName(b);
  EXPECT_FALSE(OwnerOf(a)->IsEnabled());
  EXPECT_FALSE(OwnerOf(b)->IsEnabled());
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(Manager().GetTrackById(OwnerOf(c)->GetTrackId()), OwnerOf(c));  // nothing was removed
}

TEST_F(TimelineMenusTest, DeleteAnsweredNoChangesNothingNotEvenThePoses) {
  const ON_UUID a = AnimatedBox(0);
  Manager().Seek(0.5);
  const double posed = MinX(a);
  // Guards the later comparison: if the box were still at rest, an unwanted reset of the pose
  // would go unnoticed.
  ASSERT_GT(posed, 0.5);
  MenuPicker picker;
  picker.pick = L"Delete track";
  // Queued before the click, because the menu and its question both run before RightClickName
  // returns.
  vorlane::win::QueueUiAnswer(L"No");
  doc.SetModifiedFlag(false);
  RightClickName(a);
  // An empty queue proves that the question was asked. Without this, a menu that did nothing at
  // all would pass too.
  EXPECT_EQ(vorlane::win::PendingUiAnswerCount(), 0);
  EXPECT_NE(OwnerOf(a), nullptr);
  EXPECT_DOUBLE_EQ(MinX(a), posed);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(TimelineMenusTest, DeletingTheActiveRowLeavesNoActiveTrackAndSeeksBack) {
  const ON_UUID a = AnimatedBox(0), b = AnimatedBox(2);
  ASSERT_TRUE(Panel().SelectTrack(ClipOf(a), true));
  Manager().Seek(0.5);
  // Remembered before the deletion, to show afterwards that b is back at its pose for 0.5 s and
  // not left at rest.
  const double bPosed = MinX(b);
  MenuPicker picker;
  picker.pick = L"Delete track";
  vorlane::win::QueueUiAnswer(L"Yes");
  doc.SetModifiedFlag(false);
  // Read now, since ClipOf gives the nil id as soon as the row is gone.
  const ON_UUID clipA = ClipOf(a);
  RightClickName(a);
  EXPECT_EQ(OwnerOf(a), nullptr);
  EXPECT_EQ(RowOf(a), nullptr);
  // The refresh makes the first remaining track active, never the deleted one.
  EXPECT_EQ(Panel().ActiveTrackId(), ClipOf(b));
  EXPECT_NE(Panel().ActiveTrackId(), clipA);
  EXPECT_TRUE(Panel().m_selectedTracks.empty());
  EXPECT_DOUBLE_EQ(Manager().GetCurrentTime(), 0.5);
  EXPECT_DOUBLE_EQ(MinX(a), 0.0);     // at rest: it has no track any more
  EXPECT_DOUBLE_EQ(MinX(b), bPosed);  // the others back where the time puts them
  EXPECT_TRUE(doc.IsModified());

  vorlane::win::QueueUiAnswer(L"Yes");
  RightClickName(b);  // the last track: no active track is left
  EXPECT_EQ(OwnerOf(b), nullptr);
  EXPECT_FALSE(Panel().m_hasActiveTrack);
  EXPECT_TRUE(ON_UuidIsNil(Panel().ActiveTrackId()));
  EXPECT_DOUBLE_EQ(Manager().GetCurrentTime(), 0.5);
}

TEST_F(TimelineMenusTest, DeletingSeveralRowsAsksWithTheirCountAndRemovesOnlyThem) {
  const ON_UUID a = AnimatedBox(0), b = AnimatedBox(2), c = AnimatedBox(4);
  std::vector<std::wstring> echo;
  vorlane::win::SetUiEchoSink([&](const std::wstring& line) { echo.push_back(line); });
  MenuPicker picker;
  picker.pick = L"Delete track";
  vorlane::win::QueueUiAnswer(L"Yes");
  SelectRows({a, c});
  RightClickName(c);
  // The sink refers to the local echo vector, so it is taken out before that vector goes out of
  // scope.
  vorlane::win::SetUiEchoSink(nullptr);
  EXPECT_EQ(OwnerOf(a), nullptr);
  EXPECT_EQ(OwnerOf(c), nullptr);
  EXPECT_NE(OwnerOf(b), nullptr);
  bool asked = false;
  // Searches within each line, as the echo may hold other text around the question. The 2 is the
  // number of selected rows, and the unselected b is not counted.
  for (const std::wstring& line : echo)
    asked = asked || line.find(L"Delete the selected 2 animation tracks? This action cannot be undone. -> Yes") !=
                         std::wstring::npos;
  EXPECT_TRUE(asked);
}

TEST_F(TimelineMenusTest, RenameStartsTheInPlaceEditOnTheOneRow) {
  const ON_UUID a = AnimatedBox(0);
  MenuPicker picker;
  picker.pick = L"Rename";
  RightClickName(a);
  EXPECT_TRUE(Panel().m_renaming);
  EXPECT_EQ(Panel().m_renameTrackId, ClipOf(a));
  picker.pick = L"";
  RightClickName(a);  // opening the menu again commits the rename in progress
  EXPECT_FALSE(Panel().m_renaming);
}

TEST_F(TimelineMenusTest, DeletingAPathDeformationTrackDeletesItsProxyForGood) {
  const ON_UUID source = ClipTrackBox(0, TrackType::GD2Clip);
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(0, 0, 0));
  mesh.SetVertex(1, ON_3dPoint(1, 0, 0));
  mesh.SetVertex(2, ON_3dPoint(0, 1, 0));
  mesh.SetTriangle(0, 0, 1, 2);
  ON_3dmObjectAttributes attributes;
  // Marks the mesh as an automatic proxy of the source in its own attributes, while RegisterProxy
  // below enters the same pair in the manager.
  attributes.SetUserString(L"Tamsorin.ProxySourceId", ON_UuidToString(source).Array());
  attributes.SetUserString(L"Tamsorin.GD2.AutoProxy", L"1");
  const ON_UUID proxy = doc.AddMeshObject(mesh, &attributes)->Id();
  Manager().RegisterProxy(source, proxy);
  Panel().RefreshAndLayout();

  MenuPicker picker;
  picker.pick = L"Delete track";
  vorlane::win::QueueUiAnswer(L"Yes");
  // As under a command: an undo record is open while the menu runs.
  const unsigned int record = doc.BeginUndoRecordEx(L"Click");
  RightClickName(source);
  doc.EndUndoRecord(record);
  EXPECT_EQ(OwnerOf(source), nullptr);
  EXPECT_TRUE(doc.LookupObject(proxy)->IsDeleted());
  EXPECT_TRUE(ON_UuidIsNil(Manager().GetProxyForSource(source)));
  // Undoes until nothing is left, so the check after it covers every record and not just the one
  // open during the click. The proxy must stay deleted through all of them.
  while (doc.Undo()) {
  }
  EXPECT_TRUE(doc.LookupObject(proxy)->IsDeleted());
  EXPECT_FALSE(doc.LookupObject(source)->IsDeleted());
}

TEST_F(TimelineMenusTest, AMenuOnATrackDeletedBehindThePanelGreysShowingAndSaysSo) {
  const ON_UUID a = AnimatedBox(0);
  const ON_UUID clipA = ClipOf(a);
  // Removed in the manager without a panel refresh, so the panel still shows a row whose track is
  // gone.
  ASSERT_TRUE(Manager().RemoveTrackById(OwnerOf(a)->GetTrackId()));
  Manager().Seek(0.25);
  MenuPicker picker;
  picker.pick = L"Delete track";
  vorlane::win::QueueUiAnswer(L"Yes");
  // Empties the history, so that the message found below must come from this menu.
  RhinoApp().TakeCommandLineHistory();
  // Looks the row up by the clip id saved earlier, because RowOf would need the manager to know
  // the clip or the track.
  TimelineTrackRow* row = Panel().FindRowByTrackId(clipA);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->nameLabel, nullptr);
  RightClick(*row->nameLabel);
  EXPECT_TRUE(picker.seen.Greyed(L"Show track"));
  EXPECT_TRUE(picker.seen.Greyed(L"Hide track"));
  EXPECT_TRUE(picker.seen.Greyed(L"Show only"));
  EXPECT_NE(RhinoApp().TakeCommandLineHistory().find(L"no longer exist"), std::wstring::npos);
  EXPECT_EQ(Panel().FindRowByTrackId(clipA), nullptr);
  EXPECT_DOUBLE_EQ(Manager().GetCurrentTime(), 0.25);
}

// ---- the "..." menu and the side buttons ----

TEST_F(TimelineMenusTest, MoreMenuOffersWhatOverflowedGreyedWhereItsControlIsDisabled) {
  // Sets the flags by hand in place of a narrow panel. No layout may run between this and the
  // click, or it could work them out anew.
  for (bool& flag : Panel().m_overflow) flag = true;
  ASSERT_NE(Panel().m_startField.m_hWnd, nullptr);
  Panel().ApplyFrameRange(4, 40, false);
  Panel().m_startField.EnableWindow(FALSE);
  Panel().m_btnExport.EnableWindow(TRUE);
  MenuPicker picker;
  Click(3107);
  ASSERT_EQ(picker.shown, 1);
  EXPECT_TRUE(picker.seen.Greyed(L"Start frame: 4"));
  EXPECT_FALSE(picker.seen.Greyed(L"End frame: 40"));
  EXPECT_TRUE(picker.seen.Greyed(L"Experimental"));  // the compact toolbar disables it
  EXPECT_FALSE(picker.seen.Greyed(L"Export ABC"));
  // The hidden settings button's menu: announcements, the two tabs, the update check.
  for (const wchar_t* item : {L"Announcements/Updates", L"Advanced Animation", L"Tools", L"Check update"}) {
    EXPECT_TRUE(picker.seen.Has(item)) << item;
    EXPECT_FALSE(picker.seen.Greyed(item)) << item;
  }
  const size_t languageItem = Localization::Instance().Languages().empty() ? 0 : 1;
  // Two frame items, Experimental, Export ABC and the four settings items make 8. A language item
  // joins them when there are languages to choose from.
  EXPECT_EQ(picker.seen.texts.size(), 8 + languageItem);

  // Without the field windows there is no value to read: the items fall back to 1 and 2 and are
  // greyed. Flag 0 alone brings up both frame items.
  Panel().m_startField.DestroyWindow();
  Panel().m_endField.DestroyWindow();
  for (bool& flag : Panel().m_overflow) flag = false;
  Panel().m_overflow[0] = true;
  Click(3107);
  EXPECT_EQ(picker.seen.texts, (std::vector<std::wstring>{L"Start frame: 1", L"End frame: 2"}));
  EXPECT_EQ(picker.seen.greyed, (std::vector<bool>{true, true}));

  for (bool& flag : Panel().m_overflow) flag = false;
  picker.pick = L"";
  Click(3107);
  // Seen would still hold the two frame items if no menu had come up, so an empty list means that
  // a menu without items was passed to the chooser.
  EXPECT_TRUE(picker.seen.texts.empty());
}

// Clicks "..." from inside a command, so the frame prompt reads the rest of the macro.
class CTestTimelineMoreClick : public CRhinoCommand {
 public:
  explicit CTestTimelineMoreClick(CAnimationTimelineDialog& panel) : m_panel(panel) {}
  ON_UUID CommandUUID() override {
    static const ON_UUID id = ON_UuidFromString(L"5A0C3C1E-8C61-4E51-9C3E-2F7A5B6D1E01");
    return id;
  }
  const wchar_t* EnglishCommandName() override { return L"TestTimelineMoreClick"; }
  result RunCommand(const CRhinoCommandContext&) override {
    // SendMessage returns after the menu and its prompt are done, so both run while the command is
    // active and its script still has input left.
    m_panel.SendMessage(WM_COMMAND, MAKEWPARAM(3107, BN_CLICKED), 0);
    return success;
  }

 private:
  CAnimationTimelineDialog& m_panel;
};

TEST_F(TimelineMenusTest, EndFramePromptTakesNothingBeforeTheFrameAfterTheStart) {
  Panel().m_overflow[0] = true;
  Panel().ApplyFrameRange(10, 40, false);
  // RunScript finds the command by its English name, so this object has to live through all three
  // runs.
  CTestTimelineMoreClick command(Panel());
  MenuPicker picker;
  picker.pick = L"End frame: 40";
  // The first word starts the command and the 10 answers the frame prompt. The result is not
  // checked, because a refused number leaves the prompt without a valid answer.
  RhinoApp().RunScript(doc.RuntimeSerialNumber(), L"TestTimelineMoreClick 10", 0);
  EXPECT_EQ(Panel().m_endField.GetValue(), 40);  // 10 refused: the lowest is 11
  picker.pick = L"End frame: 40";
  EXPECT_TRUE(RhinoApp().RunScript(doc.RuntimeSerialNumber(), L"TestTimelineMoreClick 11", 0));
  EXPECT_EQ(Panel().m_endField.GetValue(), 11);
  // The item's text includes the current frame, so the pick has to match the value at that moment.
  // Moving the start to 3 must leave the end at 11.
  picker.pick = L"Start frame: 10";
  EXPECT_TRUE(RhinoApp().RunScript(doc.RuntimeSerialNumber(), L"TestTimelineMoreClick 3", 0));
  EXPECT_EQ(Panel().m_startField.GetValue(), 3);
  EXPECT_EQ(Panel().m_endField.GetValue(), 11);
}

TEST_F(TimelineMenusTest, AnnouncementsStartsTheUserListFetchAndExportCancelledAtItsDialogSaysNothing) {
  ASSERT_FALSE(Panel().m_announcementListFetchRunning);
  Click(3103);
  // Checks that the fetch was started and does not wait for its result.
  EXPECT_TRUE(Panel().m_announcementListFetchRunning);
  RhinoApp().TakeCommandLineHistory();
  Click(3098);  // the save dialog, unanswered, is cancelled: the export says nothing
  // Compares the whole history and not a part of it, so any extra line from the export would fail
  // the test.
  EXPECT_EQ(RhinoApp().TakeCommandLineHistory(), L"File dialog \"Save As\": Cancel\n");
}

TEST_F(TimelineMenusTest, ThemeButtonTurnsAnyModeButDarkToDarkAndStoresIt) {
  // Starts from a mode that is not dark, so the first click gives dark. The second starts from
  // dark and gives light, not the mode set here.
  SetThemeMode(2);
  Click(3108);
  EXPECT_EQ(GetThemeMode(), kThemeModeDark);
  EXPECT_TRUE(ReadTimelineTheme());
  Click(3108);
  EXPECT_EQ(GetThemeMode(), kThemeModeLight);
  EXPECT_FALSE(ReadTimelineTheme());
}

TEST_F(TimelineMenusTest, HistoryHintButtonTogglesTheSettingAndItsCheck) {
  // The settings object is shared by the whole process, so the test works relative to the value it
  // finds, and the second click puts that value back.
  const bool before = PluginSettings::Instance().IsHistoryHintEnabled();
  Click(3110);
  EXPECT_EQ(PluginSettings::Instance().IsHistoryHintEnabled(), !before);
  EXPECT_EQ(Panel().m_btnHistoryHint.GetCheck() == BST_CHECKED, !before);
  Click(3110);
  EXPECT_EQ(PluginSettings::Instance().IsHistoryHintEnabled(), before);
}

TEST_F(TimelineMenusTest, ExperimentalRightClickOpensTheToolsTabAndItsFirstPageOnlyWithAMainPanel) {
  TamsorinPlugIn().OpenMainPanelTab();
  CMainPanelDockBar* panel = TamsorinPlugIn().GetMainPanel();
  ASSERT_NE(panel, nullptr);
  // Any page other than 1 would do as the start: the final check has to see the page change.
  panel->SetActivePage(3);
  TamsorinPlugIn().SetMainPanel(nullptr);  // none registered
  // The message carries the control id in its first parameter. With no panel registered the page
  // stays at 3, but the tab still becomes visible.
  Panel().SendMessage(WM_APP + 0xFC, 3111, 0);
  EXPECT_EQ(panel->ActivePage(), 3);
  EXPECT_TRUE(CRhinoTabbedDockBarDialog::IsTabVisible(&doc, TamsorinPlugIn().MainPanelTabId()));

  TamsorinPlugIn().SetMainPanel(panel);
  Panel().SendMessage(WM_APP + 0xFC, 3111, 0);
  EXPECT_EQ(panel->ActivePage(), 1);
}

TEST_F(TimelineMenusTest, ShowAllRightClickResetsTheViewAndOtherIdsDoNothing) {
  // Neither end matches the full view of 0 to 4, so a reset that missed one of them would show.
  Panel().m_viewStart = 1.0;
  Panel().m_viewEnd = 3.5;
  EXPECT_EQ(Panel().SendMessage(WM_APP + 0xFC, 3080, 0), 0);
  EXPECT_DOUBLE_EQ(Panel().m_viewEnd, 3.5);
  EXPECT_EQ(Panel().SendMessage(WM_APP + 0xFC, 3096, 0), 0);
  EXPECT_DOUBLE_EQ(Panel().m_viewStart, 0.0);
  EXPECT_DOUBLE_EQ(Panel().m_viewEnd, 4.0);
}

}  // namespace
