/*
 * Packs clamped colour channels into one 32-bit value, red in the lowest byte and alpha in the
 * highest.
 */
#include "on_color.h"

#include <cmath>

constinit const ON_Color ON_Color::UnsetColor(0xFFFFFFFFu);
constinit const ON_Color ON_Color::Black(0x00000000u);
constinit const ON_Color ON_Color::White(0x00FFFFFFu);
constinit const ON_Color ON_Color::Gray126(0x007E7E7Eu);

namespace {

// Clamping before the shifts keeps a channel out of its neighbour's bits: 300 becomes 255, -5
// becomes 0.
unsigned int Channel(int v) { return (unsigned int)(v < 0 ? 0 : (v > 255 ? 255 : v)); }

int FractionChannel(double f) {
  if (!(f > 0.0)) return 0;  // NaN too
  if (f >= 1.0) return 255;
  // Rounds to nearest: 0.5 gives 127.5, hence 128.
  return (int)std::lround(f * 255.0);
}

}  // namespace

ON_Color::ON_Color(int red, int green, int blue, int alpha)
    : m_color(Channel(red) | (Channel(green) << 8) | (Channel(blue) << 16) | (Channel(alpha) << 24)) {}

void ON_Color::SetRGB(int red, int green, int blue) { *this = ON_Color(red, green, blue, 0); }

void ON_Color::SetFractionalRGB(double red, double green, double blue) {
  SetRGB(FractionChannel(red), FractionChannel(green), FractionChannel(blue));
}

// The mask clears the old alpha first.
void ON_Color::SetAlpha(int alpha) { m_color = (m_color & 0x00FFFFFFu) | (Channel(alpha) << 24); }
