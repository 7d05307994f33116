#pragma once
// What the timeline panel's files share about its own windows: the ids of
// the panel's timers (its timer handler dispatches on them), the id of the
// in-place rename edit, and whether a child window exists. One definition
// each, so the files that start a timer and the handler that ends it agree.
#include "afxwin.h"

// 1 playback step, 2 pending announcement, 3 selection poll, 4 marquee
// auto-scroll, 5 ruler scrub.
inline constexpr UINT_PTR kPlaybackTimer = 1;
inline constexpr UINT_PTR kAnnouncementTimer = 2;
inline constexpr UINT_PTR kSelectionPollTimer = 3;
inline constexpr UINT_PTR kMarqueeScrollTimer = 4;
inline constexpr UINT_PTR kRulerScrubTimer = 5;

// The edit that renames a track in place.
inline constexpr int kRenameEditId = 65000;

// The control has a live window.
inline bool HasWindow(const CWnd& w) { return w.m_hWnd && ::IsWindow(w.m_hWnd); }
inline bool HasWindow(const CWnd* w) { return w && HasWindow(*w); }
