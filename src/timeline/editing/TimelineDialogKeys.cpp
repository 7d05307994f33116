// Key selection across strips, key editing and the row marquee.
#include "timeline/AnimationTimelineDialog.h"

// Gives the dialog's key selection, key editing and row marquee methods bodies that do no work.
// The queries report that nothing is selected: CollectTrackStrips empties the caller's list, so
// entries from an earlier call do not survive, CollectSelectedKeyFrames returns an empty list and
// CountSelectedKeys returns zero. HasSelectedKeys, BeginKeyDrag and NudgeSelectedKeys return false
// whatever they are given. The void methods after CollectTrackStrips ignore their arguments and
// leave the dialog, its strips and its tracks as they were.
void CAnimationTimelineDialog::CollectTrackStrips(std::vector<TrackStripRef>& out, bool) const { out.clear(); }
std::vector<SelectedTrackKeys> CAnimationTimelineDialog::CollectSelectedKeyFrames(double) const { return {}; }
int CAnimationTimelineDialog::CountSelectedKeys() const { return 0; }
bool CAnimationTimelineDialog::HasSelectedKeys() const { return false; }
void CAnimationTimelineDialog::ClearAllKeySelections() {}
void CAnimationTimelineDialog::ClearKeySelectionsExcept(CKeyframeRangeBar*) {}
void CAnimationTimelineDialog::SelectKeyFrames(const std::vector<SelectedTrackKeys>&, double) {}
void CAnimationTimelineDialog::SyncFrameRangeFields() {}
void CAnimationTimelineDialog::ApplyFrameRange(int, int, bool) {}
bool CAnimationTimelineDialog::BeginKeyDrag(CKeyframeRangeBar*, int, bool) { return false; }
void CAnimationTimelineDialog::UpdateKeyDrag(double) {}
void CAnimationTimelineDialog::FinishKeyDrag(bool) {}
bool CAnimationTimelineDialog::NudgeSelectedKeys(int64_t) { return false; }
void CAnimationTimelineDialog::ShowKeyframeMenu(CKeyframeRangeBar*, POINT) {}
void CAnimationTimelineDialog::CopySelectedKeyframes() {}
void CAnimationTimelineDialog::PasteKeyframes() {}
void CAnimationTimelineDialog::DeleteSelectedKeyframes() {}
void CAnimationTimelineDialog::AlignSelectedKeysToPlayhead() {}
void CAnimationTimelineDialog::BeginMarqueeSelection(POINT, bool) {}
void CAnimationTimelineDialog::UpdateMarqueeSelection(POINT) {}
void CAnimationTimelineDialog::EndMarqueeSelection(bool) {}
void CAnimationTimelineDialog::SelectTrackRow(int, bool) {}
void CAnimationTimelineDialog::BeginRowMarquee(POINT, bool) {}
void CAnimationTimelineDialog::UpdateRowMarquee(POINT) {}
void CAnimationTimelineDialog::EndRowMarquee() {}
