#pragma once
// Control ids of the track rows' widgets. Each widget family has its own
// range (keyframe strips 60000..60999, clip bars 62000..62999, name labels
// 63000..63999, check boxes 64000..64999, link badges 67000..67999) and a
// counter that walks it. An id is never handed out while another row's widget
// of any family uses it: two windows with one id would route one's
// notifications to the other's handler.

#include <functional>

namespace timeline {

struct RowIdRange {
  int first;
  int last;
};

inline constexpr RowIdRange kStripIds{60000, 60999};
inline constexpr RowIdRange kClipBarIds{62000, 62999};
inline constexpr RowIdRange kNameIds{63000, 63999};
inline constexpr RowIdRange kCheckBoxIds{64000, 64999};
inline constexpr RowIdRange kBadgeIds{67000, 67999};

// A current id inside the range is kept. Otherwise the candidates from the
// counter on (restarted at first when it lies outside the range, wrapping
// after last) are tried once each; the first not in use is returned and the
// counter moves past it. 0 when every id of the range is in use (the caller
// then creates no widget).
int AllocateRowControlId(const RowIdRange& range, int& counter, int currentId, const std::function<bool(int)>& inUse);

}  // namespace timeline
