/*
 * Thin calls on a list control owned by the caller; nothing is stored here.
 */
#include "timeline/TimelineListMirror.h"

namespace timeline {

void ClearListItems(CListCtrl& list) { list.DeleteAllItems(); }

int AppendListItem(CListCtrl& list, const wchar_t* text, bool checked) {
  const int index = list.InsertItem(list.GetItemCount(), text);
  if (index >= 0) list.SetCheck(index, checked ? TRUE : FALSE);
  return index;
}

int ListItemCount(const CListCtrl& list) { return list.GetItemCount(); }

void SetListItemSelected(CListCtrl& list, int index, bool selected) {
  const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
  // The mask names both states, so 0 clears both and leaves the item's other state bits alone.
  list.SetItemState(index, selected ? both : 0, both);
}

}  // namespace timeline
