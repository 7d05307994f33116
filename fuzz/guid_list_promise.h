#pragma once
// The promise of the id-list reader, shared by the fuzz targets that feed it:
// the ids it yields are non-nil and distinct, and formatted with ";" they
// read back as the same list.
#include <cstddef>
#include <vector>

#include "common/GuidList.h"

inline void CheckGuidListPromise(const ON_wString& text) {
  std::vector<ON_UUID> ids;
  if (!ParseGuidList(text.Array(), ids)) __builtin_trap();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ON_UuidIsNil(ids[i])) __builtin_trap();
    for (std::size_t j = 0; j < i; ++j)
      if (ids[i] == ids[j]) __builtin_trap();
  }
  std::vector<ON_UUID> back;
  if (!ParseGuidList(FormatGuidList(ids, L';').Array(), back) || back != ids) __builtin_trap();
}
