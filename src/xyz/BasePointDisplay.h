#pragma once
// The base-point display (conduit and mouse callback). For now a switch: the
// display itself comes with the XYZ tools.

// Created once and enabled; later calls do nothing.
void InstallBasePointDisplay();
// Disables and frees it when it exists.
void UninstallBasePointDisplay();
bool IsBasePointDisplayInstalled();
