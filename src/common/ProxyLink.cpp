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
  return !ON_UuidIsNil(source) && ON_UuidCompare(source, objectId) != 0;
}
