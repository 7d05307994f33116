#include "plugin/UnreadDocumentParts.h"

#include <map>
#include <memory>
#include <utility>

#include "animation/AnimationBlock.h"
#include "animation/AnimationManager.h"
#include "animation/PlaybackScopes.h"
#include "constraints/KinematicConstraints.h"
#include "mechanisms/JXConstraints.h"
#include "on_archive.h"
#include "plugin/OpenedUserChanges.h"
#include "plugin/TamsorinPlugIn.h"
#include "rhinoSdk.h"

namespace vorlane::plugin {

namespace {

const EnginePart kEngineParts[kEnginePartCount] = {
    {L"kinematic constraints", &KinematicConstraints::Read, &KinematicConstraints::Write,
     &KinematicConstraints::ClearDocument},
    {L"JX mechanisms", &JXConstraints::Read, &JXConstraints::Write, &JXConstraints::ClearDocument},
    {L"unkeyed changes", &ReadUserChanges, &WriteUserChanges, &ForgetUserChanges},
};

// Keyed by the documents' runtime serial numbers.
std::map<unsigned int, UnreadParts>& Store() {
  static std::map<unsigned int, UnreadParts> store;
  return store;
}

}  // namespace

const EnginePart& EnginePartAt(int index) { return kEngineParts[index]; }

std::vector<unsigned char> EngineForm(const CRhinoDoc& doc, int index) {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  if (!kEngineParts[index].write(doc, archive)) return {};
  return archive.ReleaseBuffer();
}

bool UnreadParts::Empty() const {
  if (!chunk.empty() || !extra.empty()) return false;
  for (const auto& part : engine)
    if (!part.empty()) return false;
  return true;
}

bool UnreadParts::KeepsChunk(const CRhinoDoc& doc, const AnimationManager& manager) const {
  if (chunk.empty() || !HoldsNewDocumentAnimation(manager)) return false;
  for (int i = 0; i < kEnginePartCount; ++i)
    if (EngineForm(doc, i) != clearedEngine[i]) return false;
  return true;
}

bool UnreadParts::KeepsEnginePart(const CRhinoDoc& doc, int index) const {
  if (engine[index].empty()) return false;
  const int last = index == runsToEnd ? kEnginePartCount - 1 : index;
  for (int i = index; i <= last; ++i)
    if (EngineForm(doc, i) != clearedEngine[i]) return false;
  return true;
}

bool UnreadParts::InsideKeptPart(const CRhinoDoc& doc, int index) const {
  return runsToEnd >= 0 && index > runsToEnd && KeepsEnginePart(doc, runsToEnd);
}

const UnreadParts* FindUnreadParts(const CRhinoDoc& doc) {
  const auto found = Store().find(doc.RuntimeSerialNumber());
  return found == Store().end() ? nullptr : &found->second;
}

void KeepUnreadParts(const CRhinoDoc& doc, UnreadParts parts) {
  if (parts.Empty()) {
    ForgetUnreadParts(doc);
    return;
  }
  for (int i = 0; i < kEnginePartCount; ++i) parts.clearedEngine[i] = EngineForm(doc, i);
  Store()[doc.RuntimeSerialNumber()] = std::move(parts);
}

void ForgetUnreadParts(const CRhinoDoc& doc) { Store().erase(doc.RuntimeSerialNumber()); }

void TellReplacedUnreadParts(const CRhinoDoc& doc, const AnimationManager& manager) {
  const auto found = Store().find(doc.RuntimeSerialNumber());
  if (found == Store().end()) return;
  UnreadParts& parts = found->second;
  // Said even while playback captures the command line.
  ScopedCommandPrintRelease release;
  if (!parts.chunk.empty() && !parts.toldChunk && !parts.KeepsChunk(doc, manager)) {
    parts.toldChunk = true;
    RhinoApp().Print(
        L"[TMN] This document's animation could not be read; saving the document now replaces it with the animation it "
        L"holds now.\n");
  }
  for (int i = 0; i < kEnginePartCount; ++i) {
    if (parts.engine[i].empty() || parts.toldEngine[i] || parts.KeepsEnginePart(doc, i)) continue;
    parts.toldEngine[i] = true;
    RhinoApp().Print(
        L"[TMN] This document's %ls could not be read; saving the document now replaces them with the ones it holds "
        L"now.\n",
        kEngineParts[i].name);
  }
}

namespace {

class CUnreadPartsWatcher : public CRhinoEventWatcher {
 public:
  // A document opened outside a command (the host's own) gives its changes
  // back before the first command reads or poses anything.
  void OnBeginCommand(const CRhinoCommand&, const CRhinoCommandContext&) override {
    try {
      StandOpenedUserChangesAgain();
    } catch (...) {
    }
  }
  // The manager holds the active document's animation (an Open has made the
  // opened document active by the time it ends).
  void OnEndCommand(const CRhinoCommand&, const CRhinoCommandContext&, CRhinoCommand::result) override {
    try {
      StandOpenedUserChangesAgain();
      const CRhinoDoc* doc = RhinoApp().ActiveDoc();
      const AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
      if (doc && manager) TellReplacedUnreadParts(*doc, *manager);
    } catch (...) {
    }
  }
  // The changes waiting for the document go first, so that nothing the
  // animation's reset runs gives them to it.
  void OnCloseDocument(CRhinoDoc& doc) override {
    ForgetUserChanges(doc);
    try {
      TamsorinPlugIn().ForgetActiveAnimation(doc);
    } catch (...) {
    }
    ForgetUnreadParts(doc);
  }
  // A new document holds no stored parts, and none of the animation of the
  // one it replaced.
  void OnNewDocument(CRhinoDoc& doc) override {
    try {
      TamsorinPlugIn().ForgetActiveAnimation(doc);
    } catch (...) {
    }
  }
};

std::unique_ptr<CUnreadPartsWatcher>& Watcher() {
  static std::unique_ptr<CUnreadPartsWatcher> watcher;
  return watcher;
}

}  // namespace

void InstallUnreadPartsWatcher() {
  if (Watcher()) return;
  Watcher() = std::make_unique<CUnreadPartsWatcher>();
  Watcher()->Register();
  Watcher()->Enable(true);
}

void UninstallUnreadPartsWatcher() {
  if (!Watcher()) return;
  Watcher()->Enable(false);
  Watcher()->UnRegister();
  Watcher().reset();
}

}  // namespace vorlane::plugin
