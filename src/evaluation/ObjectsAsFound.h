#pragma once
// The document's objects as a reading found them, given back exactly. The
// plug-in poses the live document for readings of its own (an export's
// samples, an Open's pass at the saved time); posing back gives an object
// back only to the rounding of the poses it inverts, and a pass changes more
// than shapes (a proxy's or its source's visibility, user strings, the copy
// counts of user data, which a Save writes; the manager's stored rest shapes
// of the deformed objects, which a Save writes with the animation). So the
// keeper watches the document from its start and keeps each object it sees
// changed as it stood before its first change, and the stored rest shapes
// as they were; `GiveBack` puts every one back as it was.
#include <memory>
#include <vector>

#include "animation/UuidMaps.h"
#include "on_uuid.h"

class AnimationManager;
class CRhinoDoc;
class ON_Geometry;

// How far (relative to an object's size and place) a pass that puts an
// object back where it stood, or where the file holds it, may leave it by
// rounding: the tolerance `MovedApart` is asked with.
constexpr double kPassRounding = 1e-9;

class ObjectsAsFound {
 public:
  ObjectsAsFound(AnimationManager& manager, CRhinoDoc& document);
  ~ObjectsAsFound();
  ObjectsAsFound(const ObjectsAsFound&) = delete;
  ObjectsAsFound& operator=(const ObjectsAsFound&) = delete;

  // The objects it kept that stand elsewhere now than at the start by more
  // than the rounding of a pass that put them back (`tolerance` times the
  // size of the box and of its place, at least 1), in id order.
  std::vector<ON_UUID> MovedApart(double tolerance) const;
  // The shape of a kept object as the start found it; null for an object
  // not kept (nothing changed its shape) or once given back.
  const ON_Geometry* FoundShape(const ON_UUID& id) const;
  // The objects added since the start: the command's own, neither kept nor
  // given back.
  const UuidSet& Added() const;

  // Stops watching and puts every object it kept back as it stood at the
  // start (shape with the base point it carries, attributes, each user
  // data's copy count), as the plug-in's own change: a cage's control before
  // its captives, which the host deforms to follow it; and the stored rest
  // shapes as they were; the constraint passes' cache, which held where the
  // reading's last pass left them, is emptied. Once only.
  void GiveBack();
  // The same, but for the objects in `leave`, which stay as the command made
  // them, with the stored rest shapes it left them.
  void GiveBackAllBut(const UuidSet& leave);

 private:
  class Watcher;
  std::unique_ptr<Watcher> watcher;
};
