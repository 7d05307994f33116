/*
 * Reads the proxy link, the GD2 mark and the user's visibility choice from an object's user
 * strings; a link counts only once the made mark has ruled out a user's copy, and a visibility
 * choice outranks the proxy switch.
 */
#include "common/ProxyLink.h"

#include "common/MadeObjectMark.h"
#include "on_object.h"
#include "on_string.h"

ON_UUID ReadProxyLink(const ON_3dmObjectAttributes& attributes, const ON_UUID& objectId) {
  ON_wString text;
  if (!attributes.GetUserString(kProxySourceIdKey, text)) return ON_nil_uuid;
  if (ReadMadeMark(attributes, objectId) == MadeMark::UserCopy) return ON_nil_uuid;
  text.TrimLeftAndRight();
  return text.IsEmpty() ? ON_nil_uuid : ON_UuidFromString(text.Array());
}

bool IsLinkedProxy(const ON_3dmObjectAttributes& attributes, const ON_UUID& objectId) {
  const ON_UUID source = ReadProxyLink(attributes, objectId);
  // ReadProxyLink can return the object's own id, so a self-link is ruled out here.
  return !ON_UuidIsNil(source) && ON_UuidCompare(source, objectId) != 0;
}

bool HasGD2ProxyMark(const ON_3dmObjectAttributes& attributes) {
  ON_wString mark;
  if (!attributes.GetUserString(kGD2ProxyKey, mark)) return false;
  mark.TrimLeftAndRight();
  // " 0 " is trimmed and reads as off, but "00" or "false" reads as on.
  return !mark.IsEmpty() && mark != L"0";
}

UserVisibility ReadUserVisibility(const ON_3dmObjectAttributes& attributes) {
  ON_wString text;
  if (!attributes.GetUserString(kUserVisibilityKey, text)) return UserVisibility::None;
  text.TrimLeftAndRight();
  if (text.CompareNoCase(L"hidden") == 0) return UserVisibility::Hidden;
  if (text.CompareNoCase(L"shown") == 0) return UserVisibility::Shown;
  // Unknown text counts as no choice, which leaves the decision to the switch in HiddenAsChosen.
  return UserVisibility::None;
}

void WriteUserVisibility(ON_3dmObjectAttributes& attributes, UserVisibility visibility) {
  // A missing string reads back as None, so None needs no stored word.
  if (visibility == UserVisibility::None)
    attributes.DeleteUserString(kUserVisibilityKey);
  else
    attributes.SetUserString(kUserVisibilityKey, visibility == UserVisibility::Hidden ? L"hidden" : L"shown");
}

bool HiddenAsChosen(const ON_3dmObjectAttributes& attributes, bool switchHides) {
  switch (ReadUserVisibility(attributes)) {
    case UserVisibility::Hidden: return true;
    case UserVisibility::Shown: return false;
    case UserVisibility::None: break;
  }
  return switchHides;
}
