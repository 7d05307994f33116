// The Curl1 inspector page in its windows: binding, what an edit, a check box
// and a slider store, the idle refresh that writes nothing, keying, and the
// themed sliders and key button.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "deform/CurlStorage.h"
#include "deform_commands/CurlClip.h"
#include "deform_ui/Curl1InspectorDialog.h"
#include "resources/EmbeddedResources.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "support/document_fixture.h"
#include "support/page_driver.h"
#include "widgets/InspectorPageHost.h"
#include "widgets/ThemePalette.h"

namespace {

using Page = CCurl1InspectorDialog;

// Messages that change what a control shows, per control id.
std::map<int, int> g_writes;

// Counts, by control id, the messages that alter or redraw a control, then hands every message on,
// so the control behaves as it would uncounted.
LRESULT CALLBACK CountWrites(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_SETTEXT:
    case TBM_SETPOS:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
    case BM_SETCHECK:
    // A repaint counts as a write too, so a refresh that invalidates a control without changing
    // its value is also caught.
    case WM_PAINT:
      ++g_writes[::GetDlgCtrlID(hwnd)];
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// A bare top-level parent for the page. It must be visible itself, because IsWindowVisible reports
// a child as hidden while any of its parents is hidden.
class CHostWindow : public CWnd {
 public:
  bool Open() { return CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, 0, 0, 520, 300, nullptr, nullptr); }
};

// Each test gets a fresh document, animation manager, host window and page. Tests act on the
// page's real controls and compare the result with the record in the document, not with what the
// page displays.
class Curl1PageTest : public DocumentTest, protected PageDriver {
 protected:
  // The embedded resources are registered before the page is created from its template, and the
  // theme is set to light so that no test depends on the mode an earlier one chose.
  void SetUp() override {
    DocumentTest::SetUp();
    vorlane::plugin::RegisterEmbeddedResources();
    SetThemeMode(kThemeModeLight);
    manager = std::make_unique<AnimationManager>();
    ASSERT_TRUE(host.Open());
    ASSERT_TRUE(page.Create(Page::IDD, &host));
    Drive(&page);
    page.MoveWindow(0, 0, 500, 280, TRUE);
    page.ShowWindow(SW_SHOW);
    // The map is global and outlives a test, so it starts empty here.
    g_writes.clear();
  }
  // The windows go before the manager, because SetTarget gave the page a raw pointer to it. The
  // handle checks matter because gtest also runs TearDown when an ASSERT in SetUp has failed,
  // perhaps before either window existed.
  void TearDown() override {
    if (page.m_hWnd) page.DestroyWindow();
    if (host.m_hWnd) host.DestroyWindow();
    SetThemeMode(kThemeModeLight);
    manager.reset();
    DocumentTest::TearDown();
  }
  ON_UUID AddController(const CurlParams& p) {
    ON_3dmObjectAttributes a;
    a.SetUserString(L"Tamsorin.Curl1Controller", L"1");
    const ON_UUID id = doc->AddPointObject(ON_3dPoint(0, 0, 0), &a)->Id();
    // EXPECT rather than ASSERT: a fatal assertion returns without a value and would not compile
    // in a function that returns an id.
    EXPECT_TRUE(WriteCurlParams(*doc, id, p));
    return id;
  }
  // A controller with its Curl track and clip, the page bound to the clip.
  ON_UUID Bind(const CurlParams& p) {
    // Each step needs the id from the one before: the track is made for the controller, the clip
    // for the track, and the page is bound to the clip.
    const ON_UUID controller = AddController(p);
    AnimationTrack* track = manager->GetOrCreateTrack(controller, TrackType::Curl);
    const ON_UUID clip = EnsureCurlClip(*manager, track->GetTrackId(), controller);
    page.SetTarget(manager.get(), clip);
    return controller;
  }
  // The inner radius has more digits than the page shows, so a value read back from its box would
  // come out as 1.23 and be noticed. The other values already keep the rules: outer above inner,
  // length within the domain.
  static CurlParams Stored() {
    CurlParams p;
    p.InnerRadius = 1.23456;
    p.OuterRadius = 3;
    p.Length = 4;
    p.DomainLength = 10;
    return p;
  }
  CurlParams Read(const ON_UUID& id) {
    CurlParams p;
    EXPECT_TRUE(ReadCurlParamsFromObject(doc->LookupObject(id), p));
    return p;
  }
  int Pos(int id) { return static_cast<int>(::SendMessageW(Item(id), TBM_GETPOS, 0, 0)); }
  curl1page::SliderRange Range(int id) {
    return {static_cast<int>(::SendMessageW(Item(id), TBM_GETRANGEMIN, 0, 0)),
            static_cast<int>(::SendMessageW(Item(id), TBM_GETRANGEMAX, 0, 0))};
  }
  // The top byte is masked off so that only the colour is compared; Argb leaves that byte zero as
  // well.
  std::uint32_t Pixel(int id, POINT p) { return vorlane::win::WindowPixel(Item(id), p) & 0xFFFFFF; }

  std::unique_ptr<AnimationManager> manager;
  CHostWindow host;
  Page page;
};

// Red sits in bits 16 to 23, the reverse of a COLORREF, so RGB() can't be used for these
// comparisons. Argb(40, 120, 230) is 0x2878E6.
constexpr std::uint32_t Argb(int r, int g, int b) { return (static_cast<std::uint32_t>(r) << 16) | (g << 8) | b; }

TEST_F(Curl1PageTest, BindingShowsTheStoredValuesAndAClipWithoutMembersShowsNothing) {
  Bind(Stored());
  EXPECT_EQ(Text(Page::kNameLabel), L"Curl");
  EXPECT_EQ(Text(Page::kInnerEdit), L"1.23");
  EXPECT_EQ(Text(Page::kOuterEdit), L"3.00");
  EXPECT_EQ(Text(Page::kLengthEdit), L"4.00");
  // Slider units are hundredths: 1 to 1000 means 0.01 to 10. The length slider ends at the domain,
  // 10 here.
  EXPECT_EQ(Range(Page::kInnerSlider), (curl1page::SliderRange{1, 1000}));
  EXPECT_EQ(Range(Page::kLengthSlider), (curl1page::SliderRange{0, 1000}));
  EXPECT_EQ(Pos(Page::kInnerSlider), 123);
  EXPECT_EQ(Pos(Page::kOuterSlider), 300);
  EXPECT_EQ(Pos(Page::kLengthSlider), 400);
  EXPECT_FALSE(::IsWindowVisible(Item(Page::kStraightTailCheck)));
  EXPECT_FALSE(::IsWindowVisible(Item(Page::kApplyButton)));
  EXPECT_TRUE(::IsWindowVisible(Item(Page::kReverseCheck)));
  EXPECT_EQ(Text(Page::kReverseCheck), L"Reverse curl");

  // A clip without members: no controller, the ranges of an unbound page, nothing applies.
  AnimationTrack* track = manager->GetOrCreateTrack(AddController(Stored()), TrackType::Curl);
  AnimationClip* empty = manager->FindClip(EnsureCurlClip(*manager, track->GetTrackId(), track->GetObjectId()));
  ASSERT_NE(empty, nullptr);
  // The clip stays in the manager under its id and loses only its link to the controller, so the
  // page finds the clip but nothing to edit.
  empty->members.clear();
  page.SetTarget(manager.get(), empty->clipId);
  EXPECT_EQ(Text(Page::kNameLabel), L"");
  EXPECT_EQ(Range(Page::kInnerSlider), (curl1page::SliderRange{1, 1000}));
  // With no domain to end at, the length range is five times the radius range: 5 x 10 = 50, or
  // 5000 hundredths.
  EXPECT_EQ(Range(Page::kLengthSlider), (curl1page::SliderRange{0, 5000}));
  EXPECT_FALSE(page.ApplyToController());
  EXPECT_FALSE(page.AddKeyframe());
}

TEST_F(Curl1PageTest, AnApplyStoresWhatWasTypedAndKeepsTheRestUnrounded) {
  const ON_UUID controller = Bind(Stored());
  TypeAndLeave(Page::kLengthEdit, L"12");  // past the domain
  CurlParams p = Read(controller);
  // 12 is cut to the domain of 10, and the reload below replaces the typed text with the stored
  // value.
  EXPECT_DOUBLE_EQ(p.Length, 10);
  EXPECT_DOUBLE_EQ(p.InnerRadius, 1.23456);  // shown as 1.23, not read back
  EXPECT_EQ(Text(Page::kLengthEdit), L"10.00");  // reloaded

  // Reverse: the radii keep every digit, and the length stays where it is.
  ::SendMessageW(Item(Page::kReverseCheck), BM_CLICK, 0, 0);
  p = Read(controller);
  EXPECT_TRUE(p.Reverse);
  EXPECT_DOUBLE_EQ(p.InnerRadius, 1.23456);
  EXPECT_DOUBLE_EQ(p.Length, 10);

  // An inner radius past the outer one carries the outer along; text that is no number changes nothing.
  TypeAndLeave(Page::kInnerEdit, L"5");
  // The outer radius was 3; storing an inner radius of 5 raises it to 5 so that inner never
  // exceeds outer.
  p = Read(controller);
  EXPECT_DOUBLE_EQ(p.InnerRadius, 5);
  EXPECT_DOUBLE_EQ(p.OuterRadius, 5);
  TypeAndLeave(Page::kOuterEdit, L"wide");
  EXPECT_DOUBLE_EQ(Read(controller).OuterRadius, 5);
  EXPECT_EQ(Text(Page::kOuterEdit), L"5.00");
}

TEST_F(Curl1PageTest, TheIdleRefreshWritesNoControlAndAChangeOnlyItsOwn) {
  const ON_UUID controller = Bind(Stored());
  // Paints still waiting from the binding are delivered first; otherwise they would be counted
  // against the refresh.
  vorlane::win::PumpMessages();
  // Only the direct children are subclassed, which are the page's controls.
  for (HWND child = ::GetWindow(page.m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    ASSERT_TRUE(SetWindowSubclass(child, CountWrites, 7, 0));
  g_writes.clear();
  page.RefreshTick();
  // WM_PAINT arrives only through the message loop, so a control that the tick merely invalidated
  // shows up in the counts after this call.
  vorlane::win::PumpMessages();
  EXPECT_TRUE(g_writes.empty());
  RECT dirty;
  // The page window itself is not subclassed, so its update region is asked instead.
  EXPECT_FALSE(::GetUpdateRect(page.m_hWnd, &dirty, FALSE));

  // Elsewhere the length changed (a widget drag, a command, an undo): only its row follows.
  CurlParams p = Stored();
  p.Length = 6;
  // Written straight to the document, past the page, so the page can learn of it only through the
  // next tick.
  ASSERT_TRUE(WriteCurlParams(*doc, controller, p));
  page.RefreshTick();
  vorlane::win::PumpMessages();
  EXPECT_EQ(Text(Page::kLengthEdit), L"6.00");
  for (const auto& [id, count] : g_writes)
    EXPECT_TRUE(id == Page::kLengthEdit || id == Page::kLengthSlider) << id << " written " << count << " times";
  // The loop above also passes on an empty map; this line proves that the slider really was
  // written.
  EXPECT_GT(g_writes[Page::kLengthSlider], 0);

  // While an edit box has the focus the page leaves it alone.
  ::SetFocus(Item(Page::kOuterEdit));
  ::SetWindowTextW(Item(Page::kOuterEdit), L"4.5");
  // The stored outer radius is still 3, so a tick that reloaded this box would wipe out the
  // half-typed 4.5.
  page.RefreshTick();
  EXPECT_EQ(Text(Page::kOuterEdit), L"4.5");
}

TEST_F(Curl1PageTest, DraggingTheInnerSliderPastTheOuterCarriesItAlong) {
  const ON_UUID controller = Bind(Stored());
  RECT thumb;
  ::SendMessageW(Item(Page::kInnerSlider), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  // The thumb rectangle is in the slider's client coordinates, hence the conversion of both points
  // to the screen before the drag.
  POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  RECT bar;
  ::GetClientRect(Item(Page::kInnerSlider), &bar);
  // The right edge of a client rectangle lies just outside it, so the last pixel is one less.
  POINT to{bar.right - 1, from.y};
  ::ClientToScreen(Item(Page::kInnerSlider), &from);
  ::ClientToScreen(Item(Page::kInnerSlider), &to);
  vorlane::win::MouseDrag(from, to);
  vorlane::win::PumpMessages();
  const CurlParams p = Read(controller);
  EXPECT_DOUBLE_EQ(p.InnerRadius, 10);  // the end of the 1..1000 range
  EXPECT_DOUBLE_EQ(p.OuterRadius, 10);
  EXPECT_FALSE(manager->IsCurlEditActive());  // the release ended the edit
  // Reloaded for the new radii: R = 20.
  EXPECT_EQ(Range(Page::kOuterSlider), (curl1page::SliderRange{1, 2000}));
  // The outer radius of 10 is position 1000, now halfway along its range instead of at the end.
  EXPECT_EQ(Pos(Page::kOuterSlider), 1000);
  EXPECT_EQ(Text(Page::kOuterEdit), L"10.00");
}

TEST_F(Curl1PageTest, AddKeyframeTwiceOnOneFrameLeavesOneKeyWithTheLatestValues) {
  const ON_UUID controller = AddController(Stored());
  // A controller whose clip is gone from a track: the page keys into a new track and clip.
  AnimationTrack* first = manager->GetOrCreateTrack(controller, TrackType::Curl);
  const ON_UUID clip = EnsureCurlClip(*manager, first->GetTrackId(), controller);
  page.SetTarget(manager.get(), clip);
  ASSERT_TRUE(page.AddKeyframe());
  // Only the length changes between the two keys, from 4 to 2, and the current frame is not moved,
  // so the second key has to replace the first.
  TypeAndLeave(Page::kLengthEdit, L"2");
  ASSERT_TRUE(page.AddKeyframe());
  AnimationTrack* track = manager->GetOrCreateTrack(controller, TrackType::Curl);
  ASSERT_EQ(track->Keyframes().size(), 1u);
  const auto& channels = track->Keyframes()[0].ChannelValues();
  // Checked before at(), which throws for a missing channel.
  ASSERT_EQ(channels.count(CurlChannel::Length), 1u);
  EXPECT_DOUBLE_EQ(channels.at(CurlChannel::Length), 2);
  const AnimationClip* shown = manager->FindClip(clip);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->name, ON_wString(L"Curl"));
  EXPECT_EQ(shown->colour, ON_Color(0, 180, 0));
}

TEST_F(Curl1PageTest, SlidersAndTheKeyButtonPaintInTheTheme) {
  Bind(Stored());
  struct Row {
    ThemeMode mode;
    std::uint32_t back, thumb, channel;
  };
  for (const Row& row : {Row{kThemeModeLight, Argb(237, 237, 237), Argb(150, 150, 150), Argb(180, 180, 180)},
                         Row{kThemeModeDark, Argb(45, 45, 45), Argb(130, 130, 130), Argb(90, 90, 90)}}) {
    SCOPED_TRACE(row.mode);
    SetThemeMode(row.mode);
    page.RefreshTick();  // notices the new mode and repaints
    RECT thumb;
    ::SendMessageW(Item(Page::kOuterSlider), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    const POINT centre{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    EXPECT_EQ(Pixel(Page::kOuterSlider, centre), row.thumb);
    EXPECT_EQ(Pixel(Page::kOuterSlider, POINT{2, 2}), row.back);
    // An outer radius of 3 in a range up to 10 puts the thumb about a third of the way along, so
    // six pixels to its left still lie on the channel.
    EXPECT_EQ(Pixel(Page::kOuterSlider, POINT{thumb.left - 6, centre.y}), row.channel);
    // Hot: a blue thumb and a blue channel up to it.
    page.SetHotSlider(Page::kOuterSlider);
    // The hot colours are the same in both themes, which is why Row holds none for them.
    EXPECT_EQ(Pixel(Page::kOuterSlider, centre), Argb(40, 120, 230));
    EXPECT_EQ(Pixel(Page::kOuterSlider, POINT{thumb.left - 6, centre.y}), Argb(40, 120, 230));
    // Zero means that no slider is hot; the thumb must return to its theme colour without another
    // tick.
    page.SetHotSlider(0);
    EXPECT_EQ(Pixel(Page::kOuterSlider, centre), row.thumb);
    // The key button: green with a dark green border in both themes.
    RECT button;
    ::GetClientRect(Item(Page::kAddKeyButton), &button);
    EXPECT_EQ(Pixel(Page::kAddKeyButton, POINT{3, 3}), Argb(50, 200, 50));
    // Column 0 at half height hits the left border, while the point at 3, 3 is already inside it.
    EXPECT_EQ(Pixel(Page::kAddKeyButton, POINT{0, button.bottom / 2}), Argb(20, 120, 20));
  }
}

TEST_F(Curl1PageTest, EnterAppliesTheFocusedBoxAndEscapeClosesTheInspector) {
  // Stands in for the inspector and only counts the requests to close, so the page's window
  // survives Escape and can still be queried.
  struct CountingHost : InspectorPageHost {
    void CloseInspector() override { ++closes; }
    int closes = 0;
  } pageHost;
  // Declared after pageHost and therefore destroyed before it, so the scope never outlives the
  // host it refers to.
  ScopedService<InspectorPageHost> scope(pageHost);
  const ON_UUID controller = Bind(Stored());
  ASSERT_TRUE(page.IsRefreshTimerRunning());
  ::SetFocus(Item(Page::kOuterEdit));
  ::SetWindowTextW(Item(Page::kOuterEdit), L"4.25");
  // The box still has the focus, so the value is stored by the key itself and not by leaving the
  // box.
  vorlane::win::KeyPress(VK_RETURN);
  EXPECT_DOUBLE_EQ(Read(controller).OuterRadius, 4.25);
  EXPECT_TRUE(::IsWindow(page.m_hWnd));  // Enter never closes the page
  vorlane::win::KeyPress(VK_ESCAPE);
  EXPECT_EQ(pageHost.closes, 1);
  // The counting host closes nothing, so the timer must have been stopped by the page's own
  // handling of Escape.
  EXPECT_FALSE(page.IsRefreshTimerRunning());
}

TEST_F(Curl1PageTest, TheHoverFollowsTheMouseOverASlider) {
  Bind(Stored());
  RECT r;
  ::GetWindowRect(Item(Page::kLengthSlider), &r);
  // GetWindowRect returns screen coordinates, so these points need no conversion.
  vorlane::win::MouseMoveTo(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  EXPECT_EQ(page.HotSlider(), Page::kLengthSlider);
  vorlane::win::MouseMoveTo(POINT{r.left + 2, r.bottom + 40});  // off it
  // Lets messages queued by leaving the slider arrive before the hover is checked.
  vorlane::win::PumpMessages();
  EXPECT_EQ(page.HotSlider(), 0);
}

}  // namespace
