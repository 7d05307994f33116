#pragma once
// The viewport side of playback: the display quality chosen for it, the
// shading of each view saved while the quality is applied, and the count of
// passes that halves the redraws at AGGRESSIVE. Nothing here is written.
#include <map>

enum PlaybackDisplayQuality : int { PlaybackQualityOff = 0, PlaybackQualityGentle = 1, PlaybackQualityAggressive = 2 };
// "OFF", "GENTLE", "AGGRESSIVE", else "UNKNOWN".
const wchar_t* PlaybackDisplayQualityName(int quality);

class CRhinoDoc;

class PlaybackDisplay {
 public:
  int Quality() const { return m_quality; }
  // The quality is stored as given (the manager refuses values outside
  // 0..2); AGGRESSIVE starts its count of passes again.
  void SetQuality(int quality) {
    m_quality = quality;
    if (quality == PlaybackQualityAggressive) m_passCount = 0;
  }
  // Every shaded viewport of the document switched to flat shading, each
  // view's shading saved first; nothing at OFF, when already applied or for
  // a document without a serial number.
  void Apply(CRhinoDoc& doc);
  // Puts back what each view had; nothing when not applied.
  void Restore();
  bool IsStateSaved() const { return m_applied; }
  // Playback starts or resumes: the first pass redraws.
  void RestartPassCount() { m_passCount = 0; }
  // The redraw decision of one pass: false when redraw is suppressed; at
  // AGGRESSIVE while playing only every other pass redraws.
  bool TakePassRedrawDecision(bool redrawSuppressed, bool playing) {
    if (redrawSuppressed) return false;
    if (playing && m_quality == PlaybackQualityAggressive) return (m_passCount++ % 2) == 0;
    return true;
  }

 private:
  struct ViewportShadeState {
    bool flatShade = false;
    bool selectedShade = false;
  };
  int m_quality = PlaybackQualityOff;
  unsigned int m_passCount = 0;
  bool m_applied = false;
  unsigned int m_docSerial = 0;
  // By view runtime serial number: the shading Apply changed.
  std::map<unsigned int, ViewportShadeState> m_savedShading;
};
