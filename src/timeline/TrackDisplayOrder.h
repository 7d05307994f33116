#pragma once
// The stable order of the timeline's rows: one display key per animated
// object (its first member, else the owner track, else the clip), kept per
// document in the user string "Tamsorin.TrackDisplayOrder" and brought up to
// date at every sort (new keys appended, vanished keys dropped).

#include <functional>
#include <utility>
#include <vector>

#include "on_string.h"
#include "on_uuid.h"

class AnimationClip;
class AnimationManager;
class CRhinoDoc;

namespace timeline {

// The lenient list reader: tokens separated by runs of ';', ',' or white
// space, leading '{'/'(' and trailing '}'/')' stripped; tokens that are not
// GUIDs, or nil, are skipped.
void ForEachGuidInText(const wchar_t* text, const std::function<void(const ON_UUID&)>& callback);

ON_UUID DisplayKeyOfClip(const AnimationClip& clip);

class TrackDisplayOrder {
 public:
  // Reads the document's order unless it is already loaded for that
  // document (by runtime serial number).
  void Load(const CRhinoDoc* document);
  // Writes the order (an empty order removes the string). Never an undo step:
  // the order is upkeep of the panel, not a user's edit.
  void Save(CRhinoDoc* document);
  // The sorted copy of the clips; updates the stored order first and writes
  // it when it changed, or when the document has none yet.
  std::vector<AnimationClip> Sort(CRhinoDoc* document, const AnimationManager* manager,
                                  const std::vector<AnimationClip>& clips);

  const std::vector<ON_UUID>& Keys() const { return m_order; }
  bool IsStored() const { return m_stored; }
  bool IsLoaded() const { return m_loaded; }
  unsigned int DocSerial() const { return m_docSerial; }
  // Takes over a state kept elsewhere between sorts (the panel's members).
  void Restore(std::vector<ON_UUID> order, bool loaded, unsigned int docSerial, bool stored) {
    m_order = std::move(order);
    m_loaded = loaded;
    m_docSerial = docSerial;
    m_stored = stored;
  }
  // Forgets what was loaded, so the next sort reads the document again.
  void Reset();

 private:
  std::vector<ON_UUID> m_order;
  bool m_loaded = false;
  unsigned int m_docSerial = 0;
  bool m_stored = false;
};

}  // namespace timeline
