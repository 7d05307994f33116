#pragma once
// A proxy names the object it stands in for in "Tamsorin.ProxySourceId".
// The proxies the plug-in makes (a GD2 preview proxy, a captive proxy) also
// carry their own mark (common/MadeObjectMark.h). A user's copy of a proxy
// inherits both strings, its mark naming the proxy it was copied from: it
// is the user's object, stands in for nothing and takes part under its own
// id. A proxy of a document written before proxies carried the mark has
// none and is told by its link alone, as such documents always were.
#include "on_uuid.h"

class ON_3dmObjectAttributes;

inline constexpr wchar_t kProxySourceIdKey[] = L"Tamsorin.ProxySourceId";
// On ("1") on the preview proxy GD2 makes for a source that is no mesh.
inline constexpr wchar_t kGD2ProxyKey[] = L"Tamsorin.GD2.AutoProxy";
// On a source or a proxy the user hid ("hidden") or showed ("shown") apart
// from what the proxy switch leaves it at (animation/ProxyRegistry.h): the
// switch leaves it so whichever way it stands. Written in the user's Hide's
// or Show's own undo step, so its Undo takes it back with the visibility,
// and stored with the object, so a Save keeps it.
inline constexpr wchar_t kUserVisibilityKey[] = L"Tamsorin.UserVisibility";

enum class UserVisibility { None, Hidden, Shown };
UserVisibility ReadUserVisibility(const ON_3dmObjectAttributes& attributes);
// None takes the string away.
void WriteUserVisibility(ON_3dmObjectAttributes& attributes, UserVisibility visibility);
// Whether the object is hidden as the user chose it, else as the proxy switch
// (or whatever else sets a source or proxy shown or hidden of its own: a
// proxy's track going) would leave it.
bool HiddenAsChosen(const ON_3dmObjectAttributes& attributes, bool switchHides);

// The id the link names (trimmed, parsed; it may be the object's own), nil
// when there is no link, it does not parse or names nil, or the object is a
// user's copy of a proxy.
ON_UUID ReadProxyLink(const ON_3dmObjectAttributes& attributes, const ON_UUID& objectId);
// The object is a proxy the plug-in made (or one of a document written before
// proxies carried the mark): its link names another object. What the proxy
// registry takes: a user's copy of a proxy, an object left on the proxies'
// layer or named like a proxy are the user's.
bool IsLinkedProxy(const ON_3dmObjectAttributes& attributes, const ON_UUID& objectId);
// The GD2 mark is on: anything but empty or "0", spaces trimmed.
bool HasGD2ProxyMark(const ON_3dmObjectAttributes& attributes);
