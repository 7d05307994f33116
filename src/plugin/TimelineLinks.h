#pragma once
// Installs, at load, what the timeline's transport and inspector sync ask of
// the shell (timeline/TimelineShellLinks.h); unload clears it.
void InstallTimelineShellLinks();
void UninstallTimelineShellLinks();
// The menus' and side buttons' links (timeline/TimelineMenuLinks.h).
void InstallTimelineMenuLinks();
void UninstallTimelineMenuLinks();
