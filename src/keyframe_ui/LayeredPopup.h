#pragma once
// What the two viewport popups share: GDI+ start-up, their font, and the
// layered rendering that gives a popup its per-pixel-alpha picture.
#include <functional>
#include <memory>

#include "win_gdiplus.h"
#include "win_ui.h"

namespace vorlane::commands::ui {

// Starts GDI+ once per process; whether it started.
bool EnsureGdiplus();
// The first of "Microsoft YaHei UI", "Microsoft YaHei", "Arial" that GDI+ can
// make, regular, `pixels` high; null when none can be made.
std::unique_ptr<Gdiplus::Font> PopupFont(float pixels);
// Draws `draw` on a zeroed top-down 32-bit premultiplied section of the
// window's client size (compositing `mode`, quality HighQuality) and hands
// it to UpdateLayeredWindow at the window's current top-left, with per-pixel
// alpha and constant alpha 255. False when no DC or section could be had or
// the update failed.
bool RenderLayeredPicture(HWND hwnd, Gdiplus::CompositingMode mode,
                          const std::function<void(Gdiplus::Graphics&, const Gdiplus::RectF&)>& draw);
// The view window's client rectangle; empty without a window.
RECT ViewClientRect(HWND view);
// The popups' owner: the view's root window when that is another window, else the view.
HWND PopupOwner(HWND view);

}  // namespace vorlane::commands::ui
