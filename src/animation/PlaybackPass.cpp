#include "animation/PlaybackPass.h"

#include "animation/TrackKinds.h"

// The pose record stays: it says how far the passes moved the object from
// rest, which the next pass continues from and the reset undoes. The user's
// change does not: an edit of the object's tracks (a key, a bake taking its
// rest where it stands) answers it.
void PlaybackPass::EraseObject(const ON_UUID& objectId, bool keepLastFrames) {
  m_standing.TakeUserChange(objectId);
  m_bz1Poses.erase(objectId);
  m_bz1Pivots.erase(objectId);
  m_bz1Meshes.erase(objectId);
  m_yd1Poses.erase(objectId);
  m_yd1StartPoints.erase(objectId);
  m_syncedFrames.erase(objectId);
  if (!keepLastFrames) {
    m_attributeFrames.erase(objectId);
    m_userDataFrames.erase(objectId);
  }
  m_deformed.erase(objectId);
  m_appliedFrames.erase(objectId);
  m_restRestored.erase(objectId);
}

void PlaybackPass::ForgetTrackPreviews(const ON_UUID& objectId, int kind) {
  if (kind == TrackType::BZ1Position) {
    m_bz1Poses.erase(objectId);
    m_bz1Pivots.erase(objectId);
    m_bz1Meshes.erase(objectId);
  } else if (kind == TrackType::YD1Position) {
    m_yd1Poses.erase(objectId);
    m_yd1StartPoints.erase(objectId);
  }
}

void PlaybackPass::Clear() {
  ++m_previewGeneration;  // what the preview's drawing cached belongs to the passes just forgotten
  m_standing.Clear();
  m_bz1Poses.clear();
  m_bz1Pivots.clear();
  m_yd1Poses.clear();
  m_yd1StartPoints.clear();
  m_syncedFrames.clear();
  m_attributeFrames.clear();
  m_userDataFrames.clear();
  m_deformed.clear();
  m_appliedFrames.clear();
  m_restRestored.clear();
  m_bz1Meshes.clear();
  m_publishedPoses.clear();
  m_bz1PublishedPoses.clear();
  m_yd1PublishedPoses.clear();
  m_memberOffsets.clear();
  m_lastAppliedTime = -1.0;
  m_standsAtRest = false;
}
