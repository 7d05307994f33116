/*
 * Switches a document's views to flat shading for playback and later puts back what was saved,
 * finding document and views again by serial number rather than by kept pointers.
 */
#include "animation/PlaybackDisplay.h"

#include "rh_doc.h"
#include "rh_view.h"

void PlaybackDisplay::Apply(CRhinoDoc& doc) {
  // A second Apply before Restore would save the flat shading itself as the state to return to.
  if (m_quality == PlaybackQualityOff || m_applied || doc.RuntimeSerialNumber() == 0) return;
  m_savedShading.clear();
  m_docSerial = doc.RuntimeSerialNumber();
  CRhinoViewIterator views(m_docSerial);
  for (CRhinoView* view = views.First(); view; view = views.Next()) {
    if (view->RuntimeSerialNumber() == 0) continue;
    CRhinoViewport& vp = view->ActiveViewport();
    m_savedShading[view->RuntimeSerialNumber()] = {vp.FlatShade(), vp.SelectedShade()};
    if (vp.DisplayModeIsShaded()) vp.EnableFlatShade(true);
  }
  m_applied = true;
}

void PlaybackDisplay::Restore() {
  if (!m_applied) return;
  if (m_docSerial != 0 && !m_savedShading.empty()) {
    CRhinoViewIterator views(m_docSerial);
    for (CRhinoView* view = views.First(); view; view = views.Next()) {
      const auto it = m_savedShading.find(view->RuntimeSerialNumber());
      // A view opened since Apply has no entry and keeps its own shading.
      if (view->RuntimeSerialNumber() == 0 || it == m_savedShading.end()) continue;
      view->ActiveViewport().EnableFlatShade(it->second.flatShade);
      view->ActiveViewport().EnableSelectedShade(it->second.selectedShade);
    }
  }
  m_savedShading.clear();
  m_applied = false;
  m_docSerial = 0;
}
