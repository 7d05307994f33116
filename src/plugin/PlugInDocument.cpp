// The plug-in's document chunk: one anonymous chunk (version 3.0) holding the
// animation block, the kinematic constraint part and the JX mechanism part.
// The major version says which parts follow: 1 animation only, 2 animation
// and constraints, 3 or more all three.
#include "animation/AnimationManager.h"
#include "constraints/KinematicConstraints.h"
#include "mechanisms/JXConstraints.h"
#include "on_archive.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"

namespace {

constexpr int kChunkMajorVersion = 3;
constexpr int kChunkMinorVersion = 0;

int TrackCount(const AnimationManager& manager) {
  std::vector<AnimationManager::TrackListEntry> list;
  manager.GetTrackList(list);
  return static_cast<int>(list.size());
}

const wchar_t* OkText(bool ok) { return ok ? L"ok" : L"failed"; }

}  // namespace

bool CTamsorinPlugIn::CallWriteDocument(const CRhinoFileWriteOptions&) {
  if (!m_animationManager) return false;
  if (IsPluginLogEnabled())
    RhinoApp().Print(L"CallWriteDocument: tracks=%d, will %s chunk.\n", TrackCount(*m_animationManager), L"write");
  return true;
}

bool CTamsorinPlugIn::WriteDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileWriteOptions&) {
  AnimationManager* manager = m_animationManager.get();
  if (!manager) return true;
  const bool log = IsPluginLogEnabled();
  if (log) RhinoApp().Print(L"WriteDocument: preparing to write %d track(s)\n", TrackCount(*manager));
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, kChunkMajorVersion, kChunkMinorVersion)) {
    RhinoApp().Print(L"WriteDocument: failed to open archive chunk\n");
    return false;
  }
  // Every part is attempted, also after an earlier one failed.
  const bool animationOk = manager->WriteAnimationBlock(archive, true);
  const bool constraintsOk = KinematicConstraints::Write(doc, archive);
  const bool jxOk = JXConstraints::Write(doc, archive);
  archive.EndWrite3dmChunk();
  const bool ok = animationOk && constraintsOk && jxOk;
  if (!ok || log) RhinoApp().Print(L"WriteDocument: write %s\n", ok ? L"succeeded" : L"failed");
  return ok;
}

bool CTamsorinPlugIn::ReadDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileReadOptions&) {
  AnimationManager* manager = m_animationManager.get();
  if (!manager) return true;
  const bool log = IsPluginLogEnabled();
  if (log) RhinoApp().Print(L"ReadDocument: looking for animation chunk\n");

  int major = 0, minor = 0;
  const bool chunkOpen = archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor);
  // Bytes that hold no whole chunk are a damaged chunk (read as version 0.0),
  // not a model without one.
  if (!chunkOpen && archive.IsOk() && archive.BytesLeftInChunk() == 0) {
    if (log) RhinoApp().Print(L"ReadDocument: no chunk found, clearing tracks\n");
    manager->ClearAllTracks();
    KinematicConstraints::ClearDocument(doc);
    JXConstraints::ClearDocument(doc);
    RefreshTimeline();
    return true;
  }

  if (!chunkOpen) major = minor = 0;
  bool animationOk = false, constraintsOk = true, jxOk = true;
  if (major >= 1) {
    animationOk = manager->ReadAnimationBlock(archive, false);
    if (!animationOk) {
      KinematicConstraints::ClearDocument(doc);
      JXConstraints::ClearDocument(doc);
    } else if (major == 1) {
      KinematicConstraints::ClearDocument(doc);
      JXConstraints::ClearDocument(doc);
    } else {
      constraintsOk = KinematicConstraints::Read(doc, archive);
      if (!constraintsOk) KinematicConstraints::ClearDocument(doc);
      if (major == 2) {
        JXConstraints::ClearDocument(doc);
      } else {
        jxOk = JXConstraints::Read(doc, archive);
        if (!jxOk) JXConstraints::ClearDocument(doc);
      }
    }
  }

  if (log) {
    RhinoApp().Print(L"ReadDocument: chunk version %d.%d, animation=%s, constraints=%s, jx=%s\n", major, minor,
                     OkText(animationOk), OkText(constraintsOk), OkText(jxOk));
  } else if (!animationOk) {
    RhinoApp().Print(L"ReadDocument: failed to load animation data (version %d.%d). Tracks cleared.\n", major, minor);
  } else if (!constraintsOk) {
    RhinoApp().Print(L"ReadDocument: constraints data invalid (version %d.%d). Tracks kept, constraints cleared.\n",
                     major, minor);
  } else if (!jxOk) {
    RhinoApp().Print(L"ReadDocument: JX constraints data invalid (version %d.%d). Tracks kept, JX constraints cleared.\n",
                     major, minor);
  }

  // Skips whatever a failed part left unread.
  if (chunkOpen) archive.EndRead3dmChunk();

  if (animationOk) {
    if (log) RhinoApp().Print(L"ReadDocument: loaded %d track(s)\n", TrackCount(*manager));
  } else {
    manager->ClearAllTracks();
    KinematicConstraints::ClearDocument(doc);
    JXConstraints::ClearDocument(doc);
  }
  RefreshTimeline();
  return animationOk;
}
