/*
 * Keeps one process-wide flag that installing sets and uninstalling clears.
 */
#include "xyz/BasePointDisplay.h"

namespace {
bool g_installed = false;
}

void InstallBasePointDisplay() { g_installed = true; }
void UninstallBasePointDisplay() { g_installed = false; }
bool IsBasePointDisplayInstalled() { return g_installed; }
