#pragma once
// The display switches, the xyz_ui.ini file that keeps three of them, the
// toggle commands XYZK, XYZYC, XYZMK and XYZRK, and the installation of the
// conduit and the mouse callback at plug-in load.
//
// The file is "<application data>\Tamsorin\xyz_ui.ini", section [ui], keys
// axes_visible, unselected_z_quick_visible, unselected_move_quick_visible
// ("1" or "0"). Without an application-data folder nothing is read or written.
#include "rhinoSdk.h"

bool AreXYZAxesVisible();
bool IsUnselectedZQuickVisible();
bool IsUnselectedMoveQuickVisible();
bool AreSelectedXYZAxesVisible();
// Each changes the switch, clears the hover when it turns off, stores the
// stored ones and redraws the active document; an unchanged value does nothing.
void SetXYZAxesVisible(bool visible);
void SetUnselectedZQuickVisible(bool visible);
void SetUnselectedMoveQuickVisible(bool visible);
void SetSelectedXYZAxesVisible(bool visible);  // off also closes the quick menu; never stored

// The settings file's path; empty when there is no application-data folder.
ON_wString XYZUiSettingsPath();
// Reads the three stored switches (a missing key or file keeps the current value).
void LoadXYZDisplaySettings();
bool ReadXYZUiBool(const wchar_t* section, const wchar_t* key, bool defaultValue);
void WriteXYZUiBool(const wchar_t* section, const wchar_t* key, bool value);

// Load the settings, create and enable the conduit and the mouse callback (idempotent).
void InstallXYZBasePointDisplay();
void UninstallXYZBasePointDisplay();
bool IsXYZBasePointDisplayInstalled();
class CXYZBasePointConduit* XYZBasePointConduit();
class CXYZBasePointMouseCallback* XYZBasePointMouseCallback();

// The toggle commands (static objects; naming them keeps them in a static link).
CRhinoCommand& XYZToggleAxesCommand();
CRhinoCommand& XYZToggleSelectedAxesCommand();
CRhinoCommand& XYZToggleUnselectedMoveQuickButtonCommand();
CRhinoCommand& XYZToggleUnselectedZQuickButtonCommand();
