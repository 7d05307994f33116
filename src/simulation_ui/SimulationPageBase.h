#pragma once
// What the gravity and relax pages share: the numeric field parsing, the
// search for an unnamed label by its template place, and the trackbars'
// look (a grey channel, a round thumb, blue while the mouse is over it or
// holds it, tracked by a subclass of each trackbar).
#include <initializer_list>

#include "widgets/InspectorPageStandIn.h"

// The field's number: its trimmed text, when wcstod takes at least one character of it.
bool ParseEditDouble(const CWnd& page, int id, double& value);
// The field's whole number: the leading digits of its trimmed text ("12.7"
// gives 12, beyond the int range saturates, a text that is not a number
// gives 0); false, value untouched, only for an empty text.
bool ParseEditInt(const CWnd& page, int id, int& value);
// The first static child without an id whose top-left corner lies within a
// few pixels of the template point (dialog units).
CWnd* FindStaticLabelNear(CDialog& page, int dialogX, int dialogY);

class AnimationTrack;

class CSimulationPageBase : public CInspectorPageStandIn {
 public:
  CSimulationPageBase(UINT templateId, CWnd* parent) : CInspectorPageStandIn(templateId, parent) {}

  // Enter bakes again, Escape closes the inspector; public, as the dock bar
  // that hosts the page forwards them.
  void OnOK() override { Apply(); }
  void OnCancel() override;
  // Binds the page to the manager and a clip, then reloads it.
  void SetTarget(AnimationManager* manager, const ON_UUID& clipId) override;
  // Unbinds the page and reloads it empty ("<None>", defaults, disabled).
  void ClearTarget() override;
  void ApplyLanguage() override { ApplyLocalizedTexts(); }
  // Re-labels the page in the current language.
  virtual void ApplyLocalizedTexts() = 0;
  // Fills the controls from the bound clip's stored parameters.
  virtual void Reload() = 0;
  // Bakes the bound clip again with the page's values; false when nothing was baked.
  virtual bool Apply() = 0;
  // Places the controls for a client area of that many pixels.
  virtual void LayoutControls(int width, int height) = 0;
  int HotSliderId() const { return m_hotSliderId; }
  // The trackbar under the mouse or held by it (0: none); both redraw.
  void SetHotSlider(int id);

 protected:
  // Hover tracking on the trackbars, subclass ids 1, 2, ... in order.
  void TrackSliderHover(std::initializer_list<int> sliderIds);
  // NM_CUSTOMDRAW of a trackbar: the page's background, the channel and the thumb.
  void OnSliderCustomDraw(NMHDR* header, LRESULT* result);
  // Hides the template's Apply and Close: every committed edit applies at once.
  void HideApplyAndClose(int applyId);
  // The track that owns the bound clip when `accepts` holds for it; null
  // without a manager, a clip or such a track.
  AnimationTrack* BoundClipTrack(bool (*accepts)(const AnimationTrack&)) const;

  afx_msg void OnSize(UINT type, int cx, int cy);
  // A committed value (a field left, a switch turned, Apply) bakes at once.
  afx_msg void OnCommitted() { Apply(); }

  bool m_updating = false;

 private:
  COLORREF ParentBackgroundColour(HDC dc);
  int m_hotSliderId = 0;
};
