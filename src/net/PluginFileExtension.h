#pragma once
// The extension of the plug-in's own file: ".rhp" on the modelling host,
// ".so" where the plug-in is a shared library of this system. The update
// download checks the installed file with it, and the installer (the script
// and its stand-in program, which include this header and nothing else of
// the plug-in) uses it for DestPath's check and for the package's Vorlane*
// plug-in file. Lower case, with its dot.
#if defined(_WIN32)
#define VORLANE_PLUGIN_FILE_EXTENSION ".rhp"
#else
#define VORLANE_PLUGIN_FILE_EXTENSION ".so"
#endif

inline constexpr char kPluginFileExtension[] = VORLANE_PLUGIN_FILE_EXTENSION;
inline constexpr wchar_t kPluginFileExtensionW[] = L"" VORLANE_PLUGIN_FILE_EXTENSION;
