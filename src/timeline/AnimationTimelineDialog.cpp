#include "timeline/AnimationTimelineDialog.h"

BEGIN_MESSAGE_MAP(CAnimationTimelineDialog, CRhinoUiDialog)
ON_MESSAGE(WM_TMN_LANGUAGE_CHANGED, &CAnimationTimelineDialog::OnLanguageChanged)
END_MESSAGE_MAP()

void CAnimationTimelineDialog::SetAnimationManager(AnimationManager* manager) {
  m_manager = manager;
  RefreshTrackList();
}

void CAnimationTimelineDialog::RefreshAndLayout() {
  RefreshTrackList();
  ++m_layoutCount;
}

void CAnimationTimelineDialog::SelectTrack(const ON_UUID& clipId, bool asAnchor) {
  (void)asAnchor;
  m_selectedClip = clipId;
}

LRESULT CAnimationTimelineDialog::OnLanguageChanged(WPARAM, LPARAM) {
  UpdateUiTexts();
  return 0;
}
