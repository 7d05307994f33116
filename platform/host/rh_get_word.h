#pragma once
// A prompt for one macro word taken as it is.
#include "opennurbs.h"
#include "rh_command.h"

namespace vorlane::host {

// Takes the next word of the running macro as it is, even "Enter", "Escape"
// or "Cancel" (the answer may be one of them, as a key name is): success
// with the word, cancel when no word is left.
CRhinoCommand::result AskRawWord(const wchar_t* prompt, ON_wString& word);

}  // namespace vorlane::host
