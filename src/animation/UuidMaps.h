#pragma once
// Maps and sets keyed by object, track and clip ids, ordered by the 16 id
// bytes: the order the animation block is written in.
#include <map>
#include <set>

#include "on_uuid.h"

template <class T>
using UuidMap = std::map<ON_UUID, T, ON_UuidByteLess>;
using UuidSet = std::set<ON_UUID, ON_UuidByteLess>;
