/*
 * Takes one macro word through a token and copies out its text; on cancel the caller's word stays
 * untouched.
 */
#include "rh_get_word.h"

#include "rh_internal.h"

namespace vorlane::host {

CRhinoCommand::result AskRawWord(const wchar_t* prompt, ON_wString& word) {
  detail::MacroToken token;
  if (!detail::TakePromptWord(token, prompt ? prompt : L"")) return CRhinoCommand::cancel;
  word = token.text.c_str();
  return CRhinoCommand::success;
}

}  // namespace vorlane::host
