#pragma once
// The installer script that the update download writes as "apply_update.ps1"
// into its staging folder and starts with Windows PowerShell. It runs after
// the host process has exited: it unpacks the package (only entries that stay
// inside its "extract" folder, no links, 1 GiB in all), finds the Vorlane
// plug-in file and the RAZaza folder in it before it touches anything
// installed, backs up the plug-in file (+ ".bak") and the speed-curve library
// ("Animation curve B"), installs, logs to LogPath and writes the success
// marker to MarkerPath. Parameters: -RhinoPid (decimal), -SourcePath,
// -DestPath, -LogPath, -MarkerPath, optional -ExpectedVersion.
#include <string>

// The script's text (UTF-8, ASCII only, CRLF line ends, no byte-order mark:
// the writer puts EF BB BF before it). The plug-in file's extension in it is
// kPluginFileExtension.
std::string UpdateInstallerScriptText();
