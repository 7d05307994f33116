/*
 * Runs the gumball reset command for a single selected object and strips user data that is not
 * archived from objects and their attributes. The reset keeps the time of its last attempt and
 * whether it has warned in two file-wide variables. The attribute purge works on a copy and goes
 * through the document only when something was removed.
 */
#include "animation/GumballWorkarounds.h"

#include <cmath>
#include <limits>
#include <vector>

#include "animation/DebugSwitches.h"
#include "animation/PlaybackScopes.h"
#include "rhinoSdk.h"

namespace {
// The lowest finite value makes the first call pass the interval test, whatever the clock reads.
double g_lastResetScript = std::numeric_limits<double>::lowest();
bool g_warned = false;
}  // namespace

void RunGumballResetScript(const wchar_t* reason) {
  if (RhinoApp().ExeVersion() < 8 || !DiagOn(Diag::GumballAutoReset)) return;
  const double now = PlaybackClockSeconds();
  if (std::isfinite(now)) {
    if (std::isfinite(g_lastResetScript) && now - g_lastResetScript < 0.25) return;
    // Stamped before the selection is looked at, so a call that finds no single object also uses
    // up the interval. A clock value that is not finite skips the throttle.
    g_lastResetScript = now;
  }
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || doc->RuntimeSerialNumber() == 0) return;
  int selected = 0;
  for (const CRhinoObject* o : doc->SelectedObjects()) {
    if (!o || o->IsHidden() || o->IsLocked()) continue;
    // Two are enough to know that the selection is not single.
    if (++selected > 1) break;
  }
  if (selected != 1) return;
  const unsigned int sn = doc->RuntimeSerialNumber();
  // The spellings are tried in turn, and the first one that runs ends the chain.
  const bool ok = RhinoApp().RunScript(sn, L"_-GumballReset _Enter", 0) ||
                  RhinoApp().RunScript(sn, L"_-ResetGumball _Enter", 0) ||
                  RhinoApp().RunScript(sn, L"_-Gumball _Reset _Enter", 0);
  if (!ok && !g_warned) {
    g_warned = true;
    ScopedCommandPrintRelease release;
    RhinoApp().Print(
        L"[TMN][GumballFix] WARNING: Failed to run gumball reset script (tried GumballReset/ResetGumball). Axis drift may persist.\n");
  }
  VORLANE_DIAG_PRINT(Diag::GumballAutoResetLog, L"[TMN][GumballFix] AutoReset ok=%d reason=%ls\n", ok ? 1 : 0,
                     reason ? reason : L"(n/a)");
}

std::size_t PurgeNonArchivedUserData(ON_Object& object) {
  // Collected first and detached afterwards, because detaching inside the index loop would shift
  // the remaining items.
  std::vector<ON_UserData*> doomed;
  for (int i = 0; i < object.UserDataCount(); ++i)
    if (ON_UserData* u = object.UserDataAt(i); u && !u->Archive()) doomed.push_back(u);
  for (ON_UserData* u : doomed)
    if (object.DetachUserData(u)) delete u;
  return doomed.size();
}

void PurgeNonArchivedAttributeUserData(CRhinoDoc& doc, const ON_UUID& objectId) {
  if (!DiagOn(Diag::GumballWorkarounds) || RhinoApp().ExeVersion() <= 7) return;
  const CRhinoObject* object = doc.LookupObject(objectId);
  if (!object || object->IsDeleted()) return;
  ON_3dmObjectAttributes attributes = object->Attributes();
  const std::size_t purged = PurgeNonArchivedUserData(attributes);
  if (purged == 0) return;
  if (doc.ModifyObjectAttributes(CRhinoObjRef(objectId), attributes, true) && DiagOn(Diag::GumballAutoResetLog))
    RhinoApp().Print(L"[TMN][GumballFix] Purged %zu non-archived attribute user-data item(s) obj=%ls\n", purged,
                     ON_UuidToString(objectId).Array());
}
