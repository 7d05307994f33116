#pragma once
// Installs, at load, what the timeline's transport, inspector sync, menus and
// side buttons ask of the shell (timeline/TimelineShellLinks.h); unload
// clears it.
void InstallTimelineShellLinks();
void UninstallTimelineShellLinks();
