#pragma once
// A COLORREF-compatible colour: 0x00BBGGRR, with alpha stored in the high byte
// as transparency (0 opaque), as the geometry library does.
#include "on_defines.h"

class ON_Color {
 public:
  ON_Color() = default;
  constexpr ON_Color(unsigned int colorref) : m_color(colorref) {}
  ON_Color(int red, int green, int blue, int alpha = 0);
  static const ON_Color UnsetColor;  // 0xFFFFFFFF
  static const ON_Color Black, White, Gray126;

  operator unsigned int() const { return m_color; }
  int Red() const { return (int)(m_color & 0xFF); }
  int Green() const { return (int)((m_color >> 8) & 0xFF); }
  int Blue() const { return (int)((m_color >> 16) & 0xFF); }
  int Alpha() const { return (int)((m_color >> 24) & 0xFF); }
  double FractionRed() const { return Red() / 255.0; }
  double FractionGreen() const { return Green() / 255.0; }
  double FractionBlue() const { return Blue() / 255.0; }
  // Channels are clamped to 0..255; SetRGB and SetFractionalRGB reset alpha to 0 (opaque).
  void SetRGB(int red, int green, int blue);
  void SetFractionalRGB(double red, double green, double blue);
  void SetAlpha(int alpha);
  friend bool operator==(const ON_Color& a, const ON_Color& b) { return a.m_color == b.m_color; }
  friend bool operator!=(const ON_Color& a, const ON_Color& b) { return a.m_color != b.m_color; }

 private:
  unsigned int m_color = 0;
};
