#pragma once
// The hidden list control that mirrors the track list (one report-view item
// with a check box per track, in row order): the few calls the track list
// makes on it, kept in one place.
#include "afxwin.h"

namespace timeline {

void ClearListItems(CListCtrl& list);
// Appends an item with the text and check state; returns its index.
int AppendListItem(CListCtrl& list, const wchar_t* text, bool checked);
int ListItemCount(const CListCtrl& list);
// Gives the item the selected and focused states, or clears both.
void SetListItemSelected(CListCtrl& list, int index, bool selected);

}  // namespace timeline
