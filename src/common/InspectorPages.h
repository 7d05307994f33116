#pragma once
// The inspector pages, declared once: each page's id and what the layers
// below the shell need to know of it. The shell's page table
// (plugin/InspectorPageTable.cpp) adds the factory that creates each page;
// the hub, the dock bars, the Tools panel and the timeline's sync walk these
// rows instead of listing the pages themselves.

// A page's id: its slot in the hub and its place in every order the pages
// are walked in (the inspector dock bar's and the Tools panel's creation,
// the language refresh). None: no page.
struct InspectorPages {
  enum Id : int { None = -1, GD1 = 0, XZ1, Relax, Gravity, SpeedCurve, Curl1, Count };
};

// How the timeline's sync treats the page that fits the active clip.
enum class TimelineInspectorSync {
  // Not chosen for a clip (the speed-curve page, bound only while open).
  None,
  // Followed while open; opened once per track the user picks.
  FollowWhileOpen,
  // Opened for the track the user picks, else re-bound while open; when
  // neither, the keyframe rule decides.
  OpenOrRebind,
  // Opened for every active clip it fits.
  AlwaysOpen,
};

struct InspectorPageTraits {
  InspectorPages::Id id;
  // The page's name in logs and tests.
  const wchar_t* name;
  // The Tools panel page that shows it: 2 Animation Parameters, 3 Animation Curves.
  int mainPanelPage;
  // Whether serving a pending request on registration also shows the page
  // (false: bound only; the timeline shows it when it synchronises).
  bool showsWhenServed;
  TimelineInspectorSync timelineSync;
};

// In id order.
inline constexpr InspectorPageTraits kInspectorPageTraits[InspectorPages::Count] = {
    {InspectorPages::GD1, L"GD1", 2, false, TimelineInspectorSync::FollowWhileOpen},
    {InspectorPages::XZ1, L"XZ1", 2, false, TimelineInspectorSync::OpenOrRebind},
    {InspectorPages::Relax, L"relax", 2, true, TimelineInspectorSync::AlwaysOpen},
    {InspectorPages::Gravity, L"gravity", 2, true, TimelineInspectorSync::AlwaysOpen},
    {InspectorPages::SpeedCurve, L"speed curve", 3, true, TimelineInspectorSync::None},
    {InspectorPages::Curl1, L"Curl1", 2, true, TimelineInspectorSync::OpenOrRebind},
};

// Where a show request left its page.
struct InspectorPageShown {
  enum Panel { Waiting, Inspector, Tools };
  // Waiting: no panel could take the page now; the request waits for it.
  Panel panel = Waiting;
  // False: the panel holding the page stays behind the panel the user works
  // in, which a command's request does not hide; its tab brings it forward.
  bool inFront = false;
};

constexpr bool IsInspectorPage(int page) { return page >= 0 && page < InspectorPages::Count; }
// The page's row; null for None or an id outside the table.
constexpr const InspectorPageTraits* InspectorPageTraitsOf(int page) {
  return IsInspectorPage(page) ? &kInspectorPageTraits[page] : nullptr;
}

static_assert(
    [] {
      for (int page = 0; page < InspectorPages::Count; ++page)
        if (kInspectorPageTraits[page].id != page) return false;
      return true;
    }(),
    "the rows are in id order");
