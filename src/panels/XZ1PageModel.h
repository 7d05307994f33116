#pragma once
// What the rotation (XZ1) inspector page reads from and writes to the manager
// and the document, apart from its window: the bound clip and its track, the
// texts and trackbar a refresh shows, the commit of the signed angle (with the
// default clip and the frame binding), and the Custom Z axis flow that resets
// the object's base point and lets the user pick a new Z axis.
#include <initializer_list>

#include "on_string.h"
#include "on_uuid.h"

class AnimationClip;
class AnimationManager;
class AnimationTrack;
class CRhinoDoc;

namespace inspectors {

struct XZ1Target {
  AnimationClip* clip = nullptr;
  AnimationTrack* track = nullptr;
  explicit operator bool() const { return clip && track; }
};
// The clip with that id whose owner track is a rotation clip track.
XZ1Target ResolveXZ1Target(AnimationManager* manager, const ON_UUID& clipId);

// Everything a refresh writes into the page's controls.
struct XZ1PageTexts {
  bool valid = false;
  ON_wString name, angle, cycles;
  bool reverse = false;
  int trackbarMaximum = 10;
  int trackbarPosition = 1;
};
XZ1PageTexts ReadXZ1PageTexts(AnimationManager* manager, const ON_UUID& clipId, const CRhinoDoc* doc);

// Runs the first script of the list that the host accepts. A script whose
// command exists and ran (cancelled or failed) ends the list: the other
// spellings name the same command, which must not run again.
bool RunFirstAcceptedScript(unsigned int docSerial, std::initializer_list<const wchar_t*> scripts);

// The page's edit state: whether a Custom Z axis click waits for a commit to
// bind the new axis, and whether a commit runs (commits never nest: the
// base-point command a commit may script can move the focus, which would
// commit again).
class XZ1PageEditor {
 public:
  // angleRead: the angle field held a number (angleValue); else the stored
  // magnitude stays. reverse: the Reverse box's state. False without effect
  // without a target, while a commit runs, or when the object's base point
  // cannot be established (reported on the command line; pending stays).
  bool Commit(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc, bool angleRead, double angleValue,
              bool reverse);
  // The Custom Z axis click: sets pending, then (for a bound page with a live
  // object) resets the object's base point, marks it for the base-point
  // display and starts the two-point Z axis command.
  void CustomZAxis(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc);

  bool CustomAxisPending() const { return m_customAxisPending; }
  bool Committing() const { return m_committing; }

 private:
  bool m_customAxisPending = false;
  bool m_committing = false;
};

}  // namespace inspectors
