#pragma once
// The implementations of the interfaces that the libraries below the shell
// call, which the shell registers when it loads and takes back when it
// unloads: the engines' (constraints, mechanisms, base points, deformation
// tools, rigid push, the XYZ commands' question about suspension) and the
// shell's own (its idle work, the timeline panel, the panels and inspector
// pages, the playback timer, the history hint, the UI language and theme,
// the network services' windows).
void RegisterEngineServices();
void UnregisterEngineServices();
