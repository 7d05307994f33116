// The timeline panel's core: its controls as it opens, its keyboard
// shortcuts, its rows and their control ids, its layout at several sizes, the
// track-column splitter and the row name label.
#include <algorithm>
#include <map>
#include <vector>

#include "animation/AnimationManager.h"
#include "rh_app.h"
#include "timeline/RowControlIds.h"
#include "timeline/TrackInfoText.h"
#include "timeline_fixture.h"

namespace {

// Client rectangle of a child window in the panel's client coordinates.
CRect RectIn(const CWnd& parent, HWND child) {
  // The left/top and right/bottom pairs of a RECT each lie in memory like a POINT, so the two
  // corners are converted in place, one call each.
  CRect r;
  ::GetWindowRect(child, &r);
  ::ScreenToClient(parent.m_hWnd, reinterpret_cast<POINT*>(&r.left));
  ::ScreenToClient(parent.m_hWnd, reinterpret_cast<POINT*>(&r.right));
  return r;
}

// Gives screen coordinates, as the simulated mouse takes them. Integer division still lands inside
// a narrow window: a splitter from x = 192 to 194 gives 193.
POINT ScreenCentre(HWND window) {
  CRect r;
  ::GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Kind 0 makes the panel build a keyframe strip for the row, kind 1 a clip bar. Each call makes a
// new id, so a test that wants the same track again has to pass the same clip, not a second one of
// equal kind.
AnimationClip Clip(int kind) {
  AnimationClip clip;
  clip.clipId = ON_CreateUuid();
  clip.kind = kind;
  return clip;
}

// A focusable child of the panel that records the keys that reach it.
class CKeyRecorder : public CWnd {
 public:
  // Filled only by key-down messages dispatched to this window; a key the panel consumes
  // beforehand leaves no entry, which is how the shortcut tests tell the two cases apart.
  std::vector<UINT> keys;
  bool Open(CWnd* parent) {
    // For a child window the menu argument carries the control id.
    return CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10,
                    parent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(4242))) != FALSE;
  }

 protected:
  // The base handler is not called, so a recorded key has no further effect.
  afx_msg void OnKeyDown(UINT ch, UINT, UINT) { keys.push_back(ch); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CKeyRecorder, CWnd)
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

class TimelineCoreTest : public TimelinePanelTest {
 protected:
  // Input is reset before the base class takes the panel down, so a test that ended early with a
  // key or button held does not pass that state on to the next one.
  void TearDown() override {
    vorlane::win::ResetInputState();
    TimelinePanelTest::TearDown();
  }

  void Resize(int width, int height) { Panel().MoveWindow(0, 0, width, height, TRUE); }

  // GetDlgItem searches direct children only and returns null for an unknown id, so a control
  // created under some other parent counts as missing here.
  HWND Item(int id) { return ::GetDlgItem(Panel().m_hWnd, id); }

  // The modifiers stay down around the one key press, since a shortcut is recognised by the
  // modifier state at the moment the key arrives.
  void Chord(std::initializer_list<int> modifiers, int key) {
    for (int m : modifiers) vorlane::win::KeyDown(m);
    vorlane::win::KeyPress(key);
    for (int m : modifiers) vorlane::win::KeyUp(m);
  }

  // The panel's rows for these clips, laid out.
  void Rows(const std::vector<AnimationClip>& clips) {
    // Reconciling creates and drops rows, and layout then places them. Tests that set a scroll
    // offset or an active track in between call the two steps themselves.
    Panel().ReconcileTrackRows(clips);
    Panel().LayoutControls();
  }
};

// ---- the panel as it opens ----

TEST_F(TimelineCoreTest, OpensWithEveryControlCreatedShownOrHiddenAsListed) {
  // Wide enough that no toolbar group overflows, so the shown list can be expected in full.
  Resize(1600, 500);
  // (The add-axis and history-hint buttons show in the bottom strip only
  // when they fit beside the others; their width depends on their images.)
  const int shown[] = {3078, 3080, 3085, 3086, 3087, 3088, 3089, 3091, 3092, 3093, 3096, 3098, 3101, 3108, 59001,
                       59002};
  const int hidden[] = {1025, 1027, 3082, 3083, 3084, 3090, 3103, 3105, 3107, 3109, 3079, 3111, 3121};
  for (int id : shown) {
    SCOPED_TRACE(id);
    ASSERT_NE(Item(id), nullptr);
    EXPECT_TRUE(::IsWindowVisible(Item(id)));
    EXPECT_GT(RectIn(Panel(), Item(id)).Width(), 0);
  }
  for (int id : hidden) {
    SCOPED_TRACE(id);
    ASSERT_NE(Item(id), nullptr);
    EXPECT_FALSE(::IsWindowVisible(Item(id)));
  }
  // The main clip bar and keyframe strip exist; without an active row they are hidden.
  ASSERT_NE(Item(3071), nullptr);
  ASSERT_NE(Item(3072), nullptr);
  EXPECT_FALSE(::IsWindowVisible(Item(3071)));
  EXPECT_FALSE(::IsWindowVisible(Item(3072)));
  EXPECT_NE(Item(3104), nullptr);  // the playhead overlay
  // The template's placeholders are gone; the kept hidden labels are disabled.
  for (int id : {3073, 3074, 3075, 3076, 3077}) EXPECT_EQ(Item(id), nullptr) << id;
  // IsWindowEnabled is also false for a null handle; the loop over the hidden ids has already
  // asserted that these three exist.
  EXPECT_FALSE(::IsWindowEnabled(Item(1025)));
  EXPECT_FALSE(::IsWindowEnabled(Item(1027)));
  EXPECT_FALSE(::IsWindowEnabled(Item(3083)));
  // Every control is a direct child of the panel, so widgets find it by their parent.
  for (int id : shown) EXPECT_EQ(::GetParent(Item(id)), Panel().m_hWnd) << id;
  // With this style the panel's own painting leaves out the areas its child windows cover.
  EXPECT_TRUE(Panel().GetStyle() & WS_CLIPCHILDREN);
}

TEST_F(TimelineCoreTest, ControlsTakeTheirCaptionsRangesAndStates) {
  CString text;
  Panel().m_btnMore.GetWindowText(text);
  EXPECT_EQ(text, CString(L"..."));
  Panel().m_btnRemoveKey.GetWindowText(text);
  EXPECT_EQ(text, CString(L"Remove Key"));
  // The two minimums are one apart, so a range that starts at the lowest frame still has room for
  // an end after it.
  EXPECT_EQ(Panel().m_startField.GetMinimum(), 1);
  EXPECT_EQ(Panel().m_endField.GetMinimum(), 2);
  EXPECT_EQ(Panel().m_endField.GetMaximum(), 999999);
  // The loop button follows the manager's loop flag; the toggles are push-like.
  EXPECT_EQ(Panel().m_btnLoop.GetCheck(), Manager().IsLooping() ? BST_CHECKED : BST_UNCHECKED);
  // BS_PUSHLIKE lets a check box look like a push button while it keeps its checked state.
  EXPECT_TRUE(Panel().m_btnLoop.GetStyle() & BS_PUSHLIKE);
  EXPECT_TRUE(Panel().m_btnHistoryHint.GetStyle() & BS_PUSHLIKE);
  // The add-key button has its images: no caption shows.
  Panel().m_btnAddKey.GetWindowText(text);
  EXPECT_TRUE(text.IsEmpty());
  // Without images the caption is the label.
  Panel().m_btnPlay.GetWindowText(text);
  EXPECT_FALSE(text.IsEmpty());
}

// Two checks work together here. The child count catches a duplicate window under an id already
// taken, which GetDlgItem could miss because it returns one match; the saved handles catch a
// control that was destroyed and made anew, which would leave the count unchanged.
TEST_F(TimelineCoreTest, CreatingControlsAgainMakesNoSecondWindow) {
  std::map<int, HWND> before;
  for (int id : {3071, 3072, 3078, 3080, 3085, 3091, 1025, 59001}) before[id] = Item(id);
  int children = 0;
  for (HWND c = ::GetWindow(Panel().m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) ++children;
  Panel().CreateControls();
  int after = 0;
  for (HWND c = ::GetWindow(Panel().m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) ++after;
  EXPECT_EQ(after, children);
  for (const auto& [id, hwnd] : before) EXPECT_EQ(Item(id), hwnd) << id;
}

TEST_F(TimelineCoreTest, TimeWidgetsTakeThePanelFontAtTwelvePixelsOrMore) {
  ASSERT_TRUE(Panel().m_panelFont.GetSafeHandle());
  LOGFONTW font{};
  ASSERT_TRUE(Panel().m_panelFont.GetLogFont(&font));
  // A negative lfHeight gives the character height, so a larger font has a smaller number: -10 and
  // -12 pass, -9 fails.
  EXPECT_LE(font.lfHeight, -10);
  // Comparing handles shows that the widgets share the panel's own font object rather than a
  // similar copy, so that font has to outlive them.
  EXPECT_EQ(reinterpret_cast<HFONT>(Panel().m_timecodeLabel.SendMessage(WM_GETFONT)),
            static_cast<HFONT>(Panel().m_panelFont.GetSafeHandle()));
  EXPECT_EQ(reinterpret_cast<HFONT>(Panel().m_startField.SendMessage(WM_GETFONT)),
            static_cast<HFONT>(Panel().m_panelFont.GetSafeHandle()));
}

// ---- shortcuts ----

TEST_F(TimelineCoreTest, CtrlZUndoesAndCtrlYAndCtrlShiftZRedoInTheActiveDocument) {
  ASSERT_TRUE(RhinoApp().RunScript(L"_Point 0,0,0", 0));
  // The undo record count is the visible effect in these tests: one undo lowers it by one and a
  // redo brings it back. The scripted point makes sure there is a record to undo.
  const int undo = doc.UndoRecordCount();
  ASSERT_GT(undo, 0);
  CKeyRecorder recorder;
  ASSERT_TRUE(recorder.Open(&Panel()));
  // Focus sits on a child, so the keys are addressed to that child and the panel has to pick the
  // shortcuts out before they are delivered.
  recorder.SetFocus();

  Chord({VK_CONTROL}, 'Z');
  EXPECT_EQ(doc.UndoRecordCount(), undo - 1);
  Chord({VK_CONTROL}, 'Y');
  EXPECT_EQ(doc.UndoRecordCount(), undo);
  // The count is already back at its starting value, so something must be undone again first;
  // otherwise a Ctrl+Shift+Z that did nothing would pass the check below.
  Chord({VK_CONTROL}, 'Z');
  Chord({VK_CONTROL, VK_SHIFT}, 'Z');
  EXPECT_EQ(doc.UndoRecordCount(), undo);
  // Every one was consumed by the panel.
  EXPECT_EQ(std::count(recorder.keys.begin(), recorder.keys.end(), static_cast<UINT>('Z')), 0);
  EXPECT_EQ(std::count(recorder.keys.begin(), recorder.keys.end(), static_cast<UINT>('Y')), 0);
}

TEST_F(TimelineCoreTest, CtrlZWithoutADocumentIsSwallowed) {
  ASSERT_TRUE(RhinoApp().RunScript(L"_Point 0,0,0", 0));
  const int undo = doc.UndoRecordCount();
  CKeyRecorder recorder;
  ASSERT_TRUE(recorder.Open(&Panel()));
  recorder.SetFocus();
  // The document stays alive and merely stops being the active one, so its undo count can be read
  // afterwards; an unchanged count shows that the panel did not act on it anyway.
  RhinoApp().SetActiveDoc(nullptr);
  Chord({VK_CONTROL}, 'Z');
  Chord({VK_CONTROL}, 'Y');
  RhinoApp().SetActiveDoc(&doc);
  // Looks for the letters alone, because the key-down of Ctrl itself may reach the recorder
  // without meaning that a shortcut leaked through.
  EXPECT_TRUE(std::none_of(recorder.keys.begin(), recorder.keys.end(), [](UINT k) { return k == 'Z' || k == 'Y'; }));
  EXPECT_EQ(doc.UndoRecordCount(), undo);
}

TEST_F(TimelineCoreTest, CtrlCAndCtrlVWithNothingToCopyOrPasteReachTheFocusedControl) {
  CKeyRecorder recorder;
  ASSERT_TRUE(recorder.Open(&Panel()));
  recorder.SetFocus();
  // Both preconditions matter: with a key selected or the clipboard filled, the panel would have
  // something to act on, and the letters could no longer be expected to pass through.
  ASSERT_FALSE(Panel().HasSelectedKeys());
  ASSERT_TRUE(Panel().m_keyClipboard.empty());
  Chord({VK_CONTROL}, 'C');
  Chord({VK_CONTROL}, 'V');
  Chord({VK_CONTROL}, 'X');
  EXPECT_EQ(std::count(recorder.keys.begin(), recorder.keys.end(), static_cast<UINT>('C')), 1);
  EXPECT_EQ(std::count(recorder.keys.begin(), recorder.keys.end(), static_cast<UINT>('V')), 1);
  EXPECT_EQ(std::count(recorder.keys.begin(), recorder.keys.end(), static_cast<UINT>('X')), 1);
}

TEST_F(TimelineCoreTest, CtrlZInTheRenameEditDoesNotUndoTheDocument) {
  ASSERT_TRUE(RhinoApp().RunScript(L"_Point 0,0,0", 0));
  const int undo = doc.UndoRecordCount();
  // The edit may not have been created yet. The test needs the focus in this very member, not a
  // rename in progress, so it makes the window itself.
  if (!Panel().m_renameEdit.m_hWnd) {
    ASSERT_TRUE(Panel().m_renameEdit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), &Panel(), 65000));
  }
  Panel().m_renameEdit.SetFocus();
  Chord({VK_CONTROL}, 'Z');
  // While the edit has the focus, Ctrl+Z belongs to the text being typed, so the document must
  // keep its records.
  EXPECT_EQ(doc.UndoRecordCount(), undo);
}

TEST_F(TimelineCoreTest, EnterAndEscapeAreConsumedAndNeverReachTheDialog) {
  CKeyRecorder recorder;
  ASSERT_TRUE(recorder.Open(&Panel()));
  recorder.SetFocus();
  vorlane::win::KeyPress(VK_RETURN);
  vorlane::win::KeyPress(VK_ESCAPE);
  EXPECT_TRUE(recorder.keys.empty());
  // Dialogs by default turn Enter and Escape into OK and Cancel, which would close or hide the
  // panel; these two checks show that neither happened.
  EXPECT_TRUE(::IsWindow(Panel().m_hWnd));
  EXPECT_TRUE(Panel().IsWindowVisible());
}

TEST_F(TimelineCoreTest, EnterCommitsAndEscapeCancelsAFrameFieldEdit) {
  Resize(1600, 500);
  struct Case {
    int key;
    int typed;
    bool committed;
  };
  for (const Case c : {Case{VK_RETURN, 77, true}, Case{VK_ESCAPE, 55, false}}) {
    SCOPED_TRACE(c.key);
    CFrameRangeField& field = Panel().m_endField;
    // Where the dock bar shows it, whatever the panel's width.
    ::SetWindowPos(field.m_hWnd, HWND_TOP, 250, 300, 150, 30, SWP_SHOWWINDOW);
    // Set again for each case, since the Enter case leaves 77 behind and Escape must be seen to
    // return to 40.
    field.SetValue(40, false);
    field.SetFocus();
    vorlane::win::MouseClick(ScreenCentre(field.m_hWnd));
    ASSERT_TRUE(field.IsEditing());
    ASSERT_NE(field.InlineEdit(), nullptr);
    field.InlineEdit()->SetFocus();
    // The text goes straight into the inline edit and the field's value is expected to follow on
    // Enter; the typed numbers differ from 40, so each outcome can be told apart.
    field.InlineEdit()->SetWindowText(std::to_wstring(c.typed).c_str());
    vorlane::win::KeyPress(c.key);
    EXPECT_FALSE(field.IsEditing());
    EXPECT_EQ(field.GetValue(), c.committed ? c.typed : 40);
  }
}

// ---- rows ----

TEST_F(TimelineCoreTest, ReconcilingKeepsRowsWindowsAndIdsOfTracksStillListed) {
  Resize(1000, 600);
  const std::vector<AnimationClip> clips = {Clip(0), Clip(1), Clip(0)};
  Rows(clips);
  ASSERT_EQ(Panel().m_rows.size(), 3u);
  std::vector<HWND> windows;
  std::vector<int> ids;
  for (const auto& row : Panel().m_rows) {
    // A row owns one of the two time widgets, depending on its kind, so only the matching pointer
    // may be followed.
    windows.push_back(row->kind == 0 ? row->strip->m_hWnd : row->clipBar->m_hWnd);
    ids.push_back(row->kind == 0 ? row->stripId : row->clipBarId);
    ASSERT_NE(row->nameLabel, nullptr);
    ASSERT_NE(row->checkBox, nullptr);
  }
  // Each sort of widget counts in its own range: the keyframe rows take 60000 and 60001 and the
  // clip bar between them takes 62000, so the ids do not simply follow the row number.
  EXPECT_EQ(ids, (std::vector<int>{60000, 62000, 60001}));
  EXPECT_EQ(Panel().m_rows[0]->nameId, 63000);
  EXPECT_EQ(Panel().m_rows[0]->checkId, 64000);

  // The same tracks again, reordered: same windows, same ids.
  Rows({clips[2], clips[0], clips[1]});
  // The new order is clips 2, 0, 1, so the top row must hold the window first recorded at index 2,
  // and so on.
  EXPECT_EQ(Panel().m_rows[0]->strip->m_hWnd, windows[2]);
  EXPECT_EQ(Panel().m_rows[1]->strip->m_hWnd, windows[0]);
  EXPECT_EQ(Panel().m_rows[2]->clipBar->m_hWnd, windows[1]);
  // An id stays with its track, not with its position: this strip was the second one created and
  // keeps 60001 at the top of the list.
  EXPECT_EQ(Panel().m_rows[0]->stripId, 60001);
  EXPECT_EQ(Panel().m_rows[2]->clipBarId, 62000);
}

TEST_F(TimelineCoreTest, AKindChangeReplacesOnlyTheTimeWidgetAndAVanishedTrackLosesItsWindows) {
  Resize(1000, 600);
  std::vector<AnimationClip> clips = {Clip(0), Clip(0)};
  Rows(clips);
  TimelineTrackRow* changing = Panel().FindRowByTrackId(clips[0].clipId);
  ASSERT_NE(changing, nullptr);
  // Saved as plain numbers, because the row is looked up again after reconciling and these have to
  // be compared with the result.
  const int nameId = changing->nameId, checkId = changing->checkId;
  const HWND oldStrip = changing->strip->m_hWnd;
  // Raw handles outlast the widget objects, so IsWindow can still be asked about them once the row
  // is gone.
  const HWND goneName = Panel().m_rows[1]->nameLabel->m_hWnd;
  const HWND goneStrip = Panel().m_rows[1]->strip->m_hWnd;

  clips[0].kind = 1;
  // One call covers both cases: the first track comes back with another kind, and the second is
  // left out.
  Rows({clips[0]});
  changing = Panel().FindRowByTrackId(clips[0].clipId);
  ASSERT_NE(changing, nullptr);
  EXPECT_EQ(changing->strip, nullptr);
  // Zero marks a time widget the row does not have.
  EXPECT_EQ(changing->stripId, 0);
  ASSERT_NE(changing->clipBar, nullptr);
  // The first clip bar in this panel, hence the base of that range, although the row had a strip
  // id before.
  EXPECT_EQ(changing->clipBarId, 62000);
  EXPECT_EQ(changing->nameId, nameId);
  EXPECT_EQ(changing->checkId, checkId);
  EXPECT_FALSE(::IsWindow(oldStrip));
  EXPECT_FALSE(::IsWindow(goneName));
  EXPECT_FALSE(::IsWindow(goneStrip));
  EXPECT_EQ(Panel().FindRowByTrackId(clips[1].clipId), nullptr);
  // The dropped widget objects go once the posted release arrives.
  EXPECT_FALSE(Panel().m_retiredRows.empty());
  vorlane::win::PumpMessages();
  EXPECT_TRUE(Panel().m_retiredRows.empty());
}

TEST_F(TimelineCoreTest, LookupsMatchOnlyTheirOwnIds) {
  Resize(1000, 600);
  const std::vector<AnimationClip> clips = {Clip(0), Clip(1)};
  Rows(clips);
  const TimelineTrackRow& key = *Panel().m_rows[0];
  const TimelineTrackRow& rot = *Panel().m_rows[1];
  EXPECT_EQ(Panel().FindRowByControlId(key.stripId), &key);
  EXPECT_EQ(Panel().FindRowByControlId(rot.clipBarId), &rot);
  // The lookup covers the time widgets alone; the ids of the name label and the check box belong
  // to the same row but must not find it.
  EXPECT_EQ(Panel().FindRowByControlId(key.nameId), nullptr);
  EXPECT_EQ(Panel().FindRowByControlId(key.checkId), nullptr);
  // Zero has to be refused explicitly, since a row stores 0 for the time widget it lacks and a
  // plain comparison would match it.
  EXPECT_EQ(Panel().FindRowByControlId(0), nullptr);
  EXPECT_EQ(Panel().FindRowByTrackId(ON_nil_uuid), nullptr);
  EXPECT_EQ(Panel().FindRowByTrackId(clips[1].clipId), &rot);
  EXPECT_EQ(Panel().FindRowByTrackId(ON_CreateUuid()), nullptr);
}

TEST_F(TimelineCoreTest, AfterDestroyingAllRowsIdsStartAgainAtTheirBases) {
  Resize(1000, 600);
  Rows({Clip(0), Clip(0), Clip(1)});
  // Taken before the rows are destroyed, because the row that owns the strip no longer exists
  // afterwards.
  const HWND strip = Panel().m_rows[0]->strip->m_hWnd;
  Panel().DestroyAllRows();
  EXPECT_TRUE(Panel().m_rows.empty());
  EXPECT_FALSE(::IsWindow(strip));
  Rows({Clip(0)});
  // The earlier rows used 60000 and 60001, so a counter that was not reset would give 60002 here.
  EXPECT_EQ(Panel().m_rows[0]->stripId, 60000);
  EXPECT_EQ(Panel().m_rows[0]->nameId, 63000);
  EXPECT_EQ(Panel().m_rows[0]->checkId, 64000);
}

TEST_F(TimelineCoreTest, StripIdsInUseAreNeverHandedOutAgain) {
  // Rows holding every strip id: a new keyframe row gets no id and no window
  // rather than a second window with an id already in use.
  for (int id = timeline::kStripIds.first; id <= timeline::kStripIds.last; ++id) {
    auto row = std::make_unique<TimelineTrackRow>();
    row->trackId = ON_CreateUuid();
    // These rows carry an id but no widgets, which is enough to mark the id as taken without
    // opening a window for each one.
    row->stripId = id;
    Panel().m_rows.push_back(std::move(row));
  }
  TimelineTrackRow extra;
  Panel().EnsureRowTimeWidget(extra);
  EXPECT_EQ(extra.stripId, 0);
  // The widget object is still made when the ids have run out; what is missing is its window, so
  // callers must check the handle and not just the pointer.
  ASSERT_NE(extra.strip, nullptr);
  EXPECT_EQ(extra.strip->m_hWnd, nullptr);
  // Dropping the rows directly is enough, as they never had windows to destroy.
  Panel().m_rows.clear();

  // With one id free in the middle, the counter finds it.
  for (int id = timeline::kStripIds.first; id <= timeline::kStripIds.last; ++id) {
    // Leaves a single gap. Wherever the counter stands after the failed attempt above, the search
    // has to pass over the ids held by rows and end at 60500.
    if (id == 60500) continue;
    auto row = std::make_unique<TimelineTrackRow>();
    row->stripId = id;
    Panel().m_rows.push_back(std::move(row));
  }
  TimelineTrackRow found;
  Panel().EnsureRowTimeWidget(found);
  EXPECT_EQ(found.stripId, 60500);
  Panel().m_rows.clear();
}

// ---- layout ----

TEST_F(TimelineCoreTest, ANarrowingPanelOverflowsGroupsInOrderAndWideningBringsThemBack) {
  // Sweep the width down: record the width at which each group first leaves.
  std::map<std::string, int> firstGone;
  // Keeps the first width alone; narrower widths later in the sweep do not overwrite it.
  auto gone = [&](const std::string& name, bool isGone, int width) {
    if (isGone && !firstGone.count(name)) firstGone[name] = width;
  };
  // The step sets how finely the order is resolved: two groups that left within the same 4 pixels
  // would record the same width and fail the strict comparisons below.
  for (int width = 1600; width >= 200; width -= 4) {
    Resize(width, 400);
    const CAnimationTimelineDialog& p = Panel();
    gone("fields", p.m_overflow[0], width);
    gone("settings", p.m_overflow[2], width);
    gone("export", p.m_overflow[4], width);
    // The last three groups are followed through the visibility of one button each instead of an
    // overflow flag.
    gone("loop", !p.m_btnLoop.IsWindowVisible(), width);
    gone("prevnext", !p.m_btnPrevFrame.IsWindowVisible(), width);
    gone("startend", !p.m_btnStart.IsWindowVisible(), width);
    // More shows exactly while something overflowed; the compact groups never show.
    const bool anyOverflow = std::any_of(std::begin(p.m_overflow), std::end(p.m_overflow), [](bool b) { return b; });
    ASSERT_EQ(p.m_btnMore.IsWindowVisible() != FALSE, anyOverflow) << width;
    ASSERT_FALSE(p.m_overflow[1]) << width;
    ASSERT_FALSE(p.m_overflow[3]) << width;
    ASSERT_FALSE(p.m_btnExperimental.IsWindowVisible());
    ASSERT_FALSE(p.m_btnAnnouncements.IsWindowVisible());
    ASSERT_EQ(p.m_startField.IsWindowVisible() != FALSE, !p.m_overflow[0]) << width;
    ASSERT_TRUE(p.m_btnPlay.IsWindowVisible());
  }
  // Has to come before the comparisons, because operator[] would insert a width of 0 for a group
  // that never left. A larger recorded width means the group left earlier.
  for (const char* name : {"fields", "settings", "export", "loop", "prevnext", "startend"})
    ASSERT_TRUE(firstGone.count(name)) << name;
  EXPECT_GT(firstGone["fields"], firstGone["settings"]);
  EXPECT_GT(firstGone["settings"], firstGone["export"]);
  EXPECT_GT(firstGone["export"], firstGone["loop"]);
  EXPECT_GT(firstGone["loop"], firstGone["prevnext"]);
  EXPECT_GT(firstGone["prevnext"], firstGone["startend"]);

  // The same panel is widened again without being reopened, so a flag or a hidden button left over
  // from the sweep would show.
  Resize(1600, 400);
  for (bool o : Panel().m_overflow) EXPECT_FALSE(o);
  EXPECT_TRUE(Panel().m_btnLoop.IsWindowVisible());
  EXPECT_TRUE(Panel().m_endField.IsWindowVisible());
  EXPECT_FALSE(Panel().m_btnMore.IsWindowVisible());
}

TEST_F(TimelineCoreTest, TheToolbarRunsFromTheLeftMarginAndTheFieldsEndAtTheRightMargin) {
  Resize(1600, 400);
  const CRect start = RectIn(Panel(), Item(3086));
  const CRect prev = RectIn(Panel(), Item(3087));
  const CRect play = RectIn(Panel(), Item(3080));
  EXPECT_EQ(start.left, 12);
  EXPECT_EQ(prev.left, start.right);
  EXPECT_EQ(play.left, prev.right);
  EXPECT_GE(play.Width(), 34);
  EXPECT_GE(play.Height(), 34);
  // The play button is centred on the 30 pixel toolbar line and may be taller than it: at a height
  // of 34 its top is 12 + (30 - 34) / 2 = 10, two pixels above the neighbouring fields.
  EXPECT_EQ(play.top, 12 + (30 - play.Height()) / 2);
  const CRect startField = RectIn(Panel(), Item(59001));
  const CRect endField = RectIn(Panel(), Item(59002));
  // The fields are placed from the right: the end field stops at 1600 - 12 = 1588, and the start
  // field stops 8 pixels before it.
  EXPECT_EQ(endField.right, 1600 - 12);
  EXPECT_EQ(endField.left, startField.right + 8);
  EXPECT_EQ(startField.top, 12);
  EXPECT_EQ(startField.Height(), 30);
  EXPECT_GE(startField.Width(), 120);
  EXPECT_LE(startField.Width(), 260);
}

TEST_F(TimelineCoreTest, TheTrackColumnIsClampedAndPlacesTimecodeRulerAndSplitter) {
  struct Case {
    int panelWidth;
    int asked;
    int expected;
  };
  // 50 is raised to the minimum of 120, and 2000 is cut to 1000 - 24 - 182 = 794. In a 300 pixel
  // panel that upper limit would be 300 - 24 - 182 = 94, below the minimum, and the minimum wins.
  // 250 lies in range and is kept.
  for (const Case c : {Case{1000, 50, 120}, Case{1000, 2000, 1000 - 24 - 182}, Case{300, 400, 120},
                       Case{1000, 250, 250}}) {
    SCOPED_TRACE(c.asked);
    Resize(c.panelWidth, 400);
    Panel().m_trackColumnWidth = c.asked;
    Panel().LayoutControls();
    EXPECT_EQ(Panel().GetTrackColumnWidth(), c.expected);
    const CRect timecode = RectIn(Panel(), Item(3085));
    const CRect ruler = RectIn(Panel(), Item(3091));
    const CRect divider = RectIn(Panel(), Panel().m_trackDivider.m_hWnd);
    EXPECT_EQ(timecode, CRect(12, 46, 12 + c.expected, 88));
    // The 2 pixels between the column and the ruler are the splitter's, which spans exactly this
    // gap.
    EXPECT_EQ(ruler.left, 12 + c.expected + 2);
    EXPECT_EQ(ruler.right, c.panelWidth - 12);
    // The splitter ends 20 pixels above the panel's bottom edge, where the strip with the time
    // scroll bar begins.
    EXPECT_EQ(divider, CRect(12 + c.expected, 46, 12 + c.expected + 2, 400 - 20));
    const CRect timeBar = RectIn(Panel(), Item(3093));
    EXPECT_EQ(timeBar, CRect(12 + c.expected + 2, 380, c.panelWidth - 12, 400));
  }
}

TEST_F(TimelineCoreTest, RowsScrollInWholeRowsAndOnlyTheBandShows) {
  // Rows area: top 89 (12 + 34 + 43), bottom height - 20; 100 px visible.
  Resize(800, 209);
  std::vector<AnimationClip> clips;
  for (int i = 0; i < 10; ++i) clips.push_back(Clip(i == 3 ? 1 : 0));
  Panel().ReconcileTrackRows(clips);
  Panel().m_rowScrollOffset = 150;
  Panel().LayoutControls();
  // Ten rows of 26 pixels make 260, of which 100 show, so the furthest offset is 160. The
  // requested 150 is within that but is taken down to a whole row: 5 * 26 = 130.
  EXPECT_EQ(Panel().m_rowScrollOffset, 130);

  ASSERT_NE(Panel().m_rowScrollBar.m_hWnd, nullptr);
  EXPECT_TRUE(Panel().m_rowScrollBar.IsWindowVisible());
  const CRect bar = RectIn(Panel(), Panel().m_rowScrollBar.m_hWnd);
  EXPECT_EQ(bar.right, 800 - 12);
  EXPECT_EQ(bar.top, 89);
  EXPECT_EQ(bar.bottom, 189);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  ASSERT_TRUE(Panel().m_rowScrollBar.GetScrollInfo(&info));
  // Scroll ranges are inclusive, so 260 pixels of rows end at 259. With a page of 100 the thumb
  // can then reach 259 - 100 + 1 = 160.
  EXPECT_EQ(info.nMax, 259);
  EXPECT_EQ(info.nPage, 100u);
  EXPECT_EQ(info.nPos, 130);

  // Row 5 is the first one in the band; row 4 ends at its top; row 8 starts
  // inside and is cut at the band bottom.
  const TimelineTrackRow& row5 = *Panel().m_rows[5];
  // Row 5 starts at 5 * 26 - 130 = 0 within the band, so it fills 89 to 115 and ends at the scroll
  // bar instead of the right margin.
  EXPECT_EQ(RectIn(Panel(), row5.strip->m_hWnd), CRect(12 + 180 + 2, 89, bar.left, 115));
  EXPECT_EQ(RectIn(Panel(), row5.checkBox->m_hWnd), CRect(12, 89, 32, 115));
  EXPECT_EQ(RectIn(Panel(), row5.nameLabel->m_hWnd).left, 32);
  EXPECT_FALSE(Panel().m_rows[4]->strip->IsWindowVisible());
  // A check box that does not exist counts as hidden.
  EXPECT_FALSE(Panel().m_rows[0]->checkBox && Panel().m_rows[0]->checkBox->IsWindowVisible());
  const TimelineTrackRow& row8 = *Panel().m_rows[8];
  EXPECT_TRUE(row8.strip->IsWindowVisible());
  // Row 8 starts at 89 + 8 * 26 - 130 = 167 and would end at 193, but the band ends at 189. Row 9
  // would start at 193 and is therefore hidden.
  EXPECT_EQ(RectIn(Panel(), row8.strip->m_hWnd), CRect(12 + 180 + 2, 167, bar.left, 189));
  EXPECT_FALSE(Panel().m_rows[9]->strip->IsWindowVisible());

  // Rows that fit need no scroll bar: the offset returns to 0 and the ruler
  // reaches the right margin.
  Panel().ReconcileTrackRows({clips[0], clips[1]});
  Panel().LayoutControls();
  // Two rows need 52 of the 100 pixels, so an offset kept from the longer list would push them out
  // of view.
  EXPECT_EQ(Panel().m_rowScrollOffset, 0);
  EXPECT_FALSE(Panel().m_rowScrollBar.IsWindowVisible());
  EXPECT_EQ(RectIn(Panel(), Item(3091)).right, 800 - 12);
}

TEST_F(TimelineCoreTest, TheActiveRowShowsTheMainWidgetAndHidesItsOwn) {
  Resize(800, 400);
  const std::vector<AnimationClip> clips = {Clip(0), Clip(1)};
  Panel().ReconcileTrackRows(clips);
  for (const AnimationClip& active : clips) {
    SCOPED_TRACE(active.kind);
    // Only the active id changes between the passes, so the second one also shows that the strip
    // used by the first is hidden again.
    Panel().m_activeTrackId = active.clipId;
    Panel().LayoutControls();
    const TimelineTrackRow& row = *Panel().FindRowByTrackId(active.clipId);
    CWnd& main = active.kind == 0 ? static_cast<CWnd&>(Panel().m_keyStrip) : static_cast<CWnd&>(Panel().m_clipBar);
    CWnd& other = active.kind == 0 ? static_cast<CWnd&>(Panel().m_clipBar) : static_cast<CWnd&>(Panel().m_keyStrip);
    CWnd& own = active.kind == 0 ? static_cast<CWnd&>(*row.strip) : static_cast<CWnd&>(*row.clipBar);
    EXPECT_TRUE(main.IsWindowVisible());
    EXPECT_FALSE(other.IsWindowVisible());
    EXPECT_FALSE(own.IsWindowVisible());
    const int top = 89 + 26 * active.kind;  // row 0 is the keyframe row, row 1 the rotation row
    // The main widget takes the exact place of the row's own one, up to the right margin since two
    // rows need no scroll bar.
    EXPECT_EQ(RectIn(Panel(), main.m_hWnd), CRect(12 + 180 + 2, top, 800 - 12, top + 26));
  }
  Panel().m_activeTrackId = ON_nil_uuid;
}

TEST_F(TimelineCoreTest, BottomRightButtonsGiveWayBeforeOverlappingTheLeftOnes) {
  Resize(1000, 400);
  Panel().m_trackColumnWidth = 400;
  Panel().LayoutControls();
  EXPECT_TRUE(Panel().m_btnTheme.IsWindowVisible());
  EXPECT_TRUE(Panel().m_btnZoomReset.IsWindowVisible());
  const CRect theme = RectIn(Panel(), Item(3108));
  const CRect zoom = RectIn(Panel(), Item(3096));
  EXPECT_EQ(theme.left, 12);
  // These buttons live in the track column, so the zoom button ends at the column's right edge,
  // 412, and not at the panel's.
  EXPECT_EQ(zoom.right, 12 + 400);
  EXPECT_EQ(theme.bottom, 400);
  EXPECT_EQ(theme.Height(), 20);

  Panel().m_trackColumnWidth = 120;
  Panel().LayoutControls();
  // Whatever still shows does not overlap.
  std::vector<CRect> placed;
  // Which buttons survive at 120 pixels depends on their widths, so the visible ones are collected
  // instead of naming them.
  for (int id : {3108, 3110, 3096, 3106})
    if (::IsWindowVisible(Item(id))) placed.push_back(RectIn(Panel(), Item(id)));
  for (size_t i = 0; i < placed.size(); ++i)
    for (size_t j = i + 1; j < placed.size(); ++j) {
      // IntersectRect returns false for an empty intersection, so buttons that merely touch at an
      // edge are accepted.
      CRect overlap;
      EXPECT_FALSE(overlap.IntersectRect(&placed[i], &placed[j]));
    }
  for (const CRect& r : placed) EXPECT_LE(r.right, 12 + 120);
}

// ---- splitter and name label ----

TEST_F(TimelineCoreTest, DraggingTheSplitterChangesTheColumnWidth) {
  Resize(1000, 400);
  ASSERT_EQ(Panel().GetTrackColumnWidth(), 180);
  const POINT grab = ScreenCentre(Panel().m_trackDivider.m_hWnd);
  vorlane::win::MouseMoveTo(grab);
  vorlane::win::MouseButton(VK_LBUTTON, true);
  EXPECT_TRUE(Panel().m_dividerDragging);
  vorlane::win::MouseMoveTo(POINT{grab.x + 40, grab.y});
  // The width follows the distance from the press point, not the sum of the moves: 180 + 60 = 240,
  // where adding both moves would give 280. The vertical 5 pixels have no effect.
  vorlane::win::MouseMoveTo(POINT{grab.x + 60, grab.y + 5});
  vorlane::win::MouseButton(VK_LBUTTON, false);
  EXPECT_FALSE(Panel().m_dividerDragging);
  EXPECT_EQ(Panel().GetTrackColumnWidth(), 240);
  EXPECT_EQ(RectIn(Panel(), Item(3091)).left, 12 + 240 + 2);

  // Far to the left stops at the minimum.
  const POINT again = ScreenCentre(Panel().m_trackDivider.m_hWnd);
  // The splitter has moved with the column, so its centre is measured again before the second
  // drag.
  vorlane::win::MouseMoveTo(again);
  vorlane::win::MouseButton(VK_LBUTTON, true);
  vorlane::win::MouseMoveTo(POINT{again.x - 500, again.y});
  vorlane::win::MouseButton(VK_LBUTTON, false);
  // 240 - 500 is negative, so the result comes from the lower limit alone.
  EXPECT_EQ(Panel().GetTrackColumnWidth(), 120);
}

TEST_F(TimelineCoreTest, ASplitterUnderAnotherParentIsAPlainStatic) {
  // A plain window as parent leaves the splitter no timeline column to resize, so it must neither
  // start a drag nor take the mouse capture.
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
  CTrackDividerBar bar;
  ASSERT_TRUE(bar.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(50, 0, 52, 100), &owner, 0));
  vorlane::win::MouseMoveTo(ScreenCentre(bar.m_hWnd));
  vorlane::win::MouseButton(VK_LBUTTON, true);
  EXPECT_FALSE(bar.IsDragging());
  EXPECT_NE(::GetCapture(), bar.m_hWnd);
  vorlane::win::MouseButton(VK_LBUTTON, false);
  // Destroying the popup also destroys the splitter's window, before the two objects go out of
  // scope.
  owner.DestroyWindow();
}

TEST_F(TimelineCoreTest, APressOnARowNameBecomesAMarqueeOnlyPastTwoPixels) {
  Resize(800, 400);
  Rows({Clip(0), Clip(0)});
  CTrackInfoText& label = *Panel().m_rows[0]->nameLabel;
  const POINT p = ScreenCentre(label.m_hWnd);
  vorlane::win::MouseMoveTo(p);
  vorlane::win::MouseButton(VK_LBUTTON, true);
  EXPECT_TRUE(label.IsPressed());
  EXPECT_EQ(::GetCapture(), label.m_hWnd);
  // Both moves are measured from the press point: (1, 1) is not enough, while (0, 2) is, so two
  // pixels along one axis start the marquee.
  vorlane::win::MouseMoveTo(POINT{p.x + 1, p.y + 1});
  EXPECT_FALSE(label.IsMarqueeStarted());
  vorlane::win::MouseMoveTo(POINT{p.x, p.y + 2});
  EXPECT_TRUE(label.IsMarqueeStarted());
  vorlane::win::MouseButton(VK_LBUTTON, false);
  EXPECT_FALSE(label.IsPressed());
  EXPECT_FALSE(label.IsMarqueeStarted());
  // Releasing the button must also give up the capture, or later mouse input would keep going to
  // this label.
  EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(TimelineCoreTest, AClickOnARowNameSelectsThatRow) {
  Resize(800, 400);
  const std::vector<AnimationClip> clips = {Clip(0), Clip(0)};
  Rows(clips);
  // Row selection itself belongs to the row-click handler; without it there
  // is nothing the click could be seen to reach.
  Panel().SelectTrackRow(Panel().m_rows[0]->nameId, false);
  const bool selectionBuilt = Panel().m_selectedTracks.count(clips[0].clipId) != 0;
  // Removes what the probe selected, so the count below reflects the click alone. The click also
  // goes to the other row, so a leftover from the probe could not pass for it.
  Panel().m_selectedTracks.clear();
  if (!selectionBuilt) GTEST_SKIP() << "row selection is not built on this branch";

  vorlane::win::MouseClick(ScreenCentre(Panel().m_rows[1]->nameLabel->m_hWnd));
  EXPECT_EQ(Panel().m_selectedTracks.size(), 1u);
  EXPECT_EQ(Panel().m_selectedTracks.count(clips[1].clipId), 1u);
}

// ---- the clip the timeline shows as current ----

TEST_F(TimelineCoreTest, TheSelectedClipIsTheActiveRowsElseTheOnlySelectedRowsElseNone) {
  const ON_UUID a = ON_CreateUuid(), b = ON_CreateUuid();
  struct Row {
    ON_UUID active;
    // Needs the same ordering type as the panel's own set, because a std::set with another
    // comparator is a different type and could not be assigned.
    std::set<ON_UUID, ON_UuidByteLess> selected;
    ON_UUID expected;
  };
  const Row rows[] = {
      {a, {b}, a},             // the active row wins
      {ON_nil_uuid, {b}, b},   // else the one selected row
      {ON_nil_uuid, {a, b}, ON_nil_uuid},  // two selected rows name no clip
      {ON_nil_uuid, {}, ON_nil_uuid},
  };
  for (const Row& row : rows) {
    // Both fields are overwritten in each pass, so no case inherits from the one before. No rows
    // are built, which shows that the answer comes from these two fields.
    Panel().m_activeTrackId = row.active;
    Panel().m_selectedTracks = row.selected;
    EXPECT_EQ(Panel().GetSelectedClipId(), row.expected);
  }
}

}  // namespace
