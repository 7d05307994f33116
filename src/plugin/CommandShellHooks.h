#pragma once
// Installs, at load, what the keyframe and motion commands ask of the shell
// (commands/CommandShell.h); unload clears it.
void InstallCommandShellHooks();
void UninstallCommandShellHooks();
