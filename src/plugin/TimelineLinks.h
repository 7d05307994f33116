#pragma once
// Installs, at load, what the timeline's transport, inspector sync, menus and
// side buttons ask of the shell (timeline/TimelineShellLinks.h); unload
// clears it.
void InstallTimelineShellLinks();
void UninstallTimelineShellLinks();

// Installs what the Tools panel asks of the shell (panels/MainPanelLinks.h):
// the manager and the timeline's current clip; unload clears it.
void InstallMainPanelLinks();
void UninstallMainPanelLinks();
