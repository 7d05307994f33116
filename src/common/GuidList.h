#pragma once
// Lists of object ids stored in user strings (a target's control stack, a
// controller's targets, the objects a clip or simulation names). Written
// joined by one separator character; read back tolerant of hand edits.
#include <vector>

#include "on_string.h"
#include "on_uuid.h"

// Clears `ids`, then reads the entries of `text`: runs of blanks, tabs, ';',
// ',', CR and LF separate entries; an entry runs to the next ';', ',', CR or
// LF (a blank inside it does not end it) and is read as its leading id (an
// optional '{' and 36 characters). Nil ids, entries that do not parse and
// repeats are dropped; the order is kept. False only for a null text.
bool ParseGuidList(const wchar_t* text, std::vector<ON_UUID>& ids);
// The non-nil ids joined by `separator`, nothing before or after; "" for none.
ON_wString FormatGuidList(const std::vector<ON_UUID>& ids, wchar_t separator);
