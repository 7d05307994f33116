// Prompts: each answer is the next word of the running macro.
#include "rh_get.h"
#include "rh_view.h"

#include <climits>
#include <cmath>
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_internal.h"

using vorlane::host::detail::EqualNoCase;
using vorlane::host::detail::MacroToken;
using vorlane::host::detail::ParseNumber;

namespace {

std::wstring WithoutUnderscores(const std::wstring& word) {
  // Strips every leading underscore, so "_Enter" and "__Enter" both become "Enter"; underscores
  // further inside the word stay. A word made only of underscores gives an empty string, because
  // substr at the full length is allowed.
  size_t i = 0;
  while (i < word.size() && word[i] == L'_') ++i;
  return word.substr(i);
}

bool ParsePoint(const std::wstring& text, ON_3dPoint& point) {
  // Splits at each comma, keeping empty parts, so "1,2" gives two parts and "1,2,3,4" gives four
  // and is refused by the count check below.
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(L',', start);
    parts.push_back(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  if (parts.size() != 2 && parts.size() != 3) return false;
  // The third value starts at zero, so "1,2" becomes (1, 2, 0). The caller's point is written only
  // after all parts have parsed; a failure leaves it as it was.
  double v[3] = {0, 0, 0};
  for (size_t i = 0; i < parts.size(); ++i)
    if (!ParseNumber(parts[i], v[i])) return false;
  point = ON_3dPoint(v[0], v[1], v[2]);
  return true;
}

// "a", "a or b", "a, b or c" (or "a, b and c").
std::wstring JoinAlternatives(const std::vector<std::wstring>& items, const wchar_t* last = L" or ") {
  std::wstring out;
  for (size_t i = 0; i < items.size(); ++i) {
    // The `last` separator goes only before the final item: with three items, i = 1 gets ", " and
    // i = 2 gets " or ". A single item gets no separator, and an empty list gives an empty string.
    if (i > 0) out += (i + 1 == items.size()) ? last : L", ";
    out += items[i];
  }
  return out;
}

// For messages only: %g shows six significant digits, so a limit of 1234567 reads as 1.23457e+06,
// while the comparison itself uses the full value.
std::wstring Limit(double v) { return ON_wString::FormatToString(L"%g", v).str(); }

// A limit that is unset, infinite or not a number counts as no limit, so the range checks skip it.
bool IsSet(double v) { return v != ON_UNSET_VALUE && ON_IsValid(v); }

// The kinds of objects a geometry filter lets through, for refusal messages.
std::wstring FilterText(unsigned int filter) {
  static const struct {
    unsigned int bit;
    const wchar_t* text;
  } kinds[] = {{ON::point_object, L"a point"},
               {ON::pointset_object, L"a point cloud"},
               {ON::curve_object, L"a curve"},
               {ON::surface_object, L"a surface"},
               {ON::brep_object, L"a polysurface"},
               {ON::mesh_object, L"a mesh"},
               {ON::subd_object, L"a SubD"},
               {ON::extrusion_object, L"an extrusion"},
               {ON::instance_reference, L"a block instance"},
               {ON::grip_object, L"a grip (ID:INDEX)"}};
  // Both zero and any_object mean no type restriction, so there is no list of kinds to print.
  if (filter == 0 || filter == ON::any_object) return L"an acceptable object";
  std::vector<std::wstring> items;
  unsigned int known = 0;
  for (const auto& k : kinds)
    if (filter & k.bit) {
      items.push_back(k.text);
      known |= k.bit;
    }
  // A filter with even one bit outside the table gets the general phrase, because a list of the
  // known kinds alone would leave out something the prompt takes. Curve and surface bits together
  // give "a curve or a surface".
  if (items.empty() || (filter & ~known) != 0) return L"an acceptable object";
  return JoinAlternatives(items);
}

}  // namespace

// ---- CRhinoGet ----

CRhinoGet::CRhinoGet() = default;
CRhinoGet::~CRhinoGet() = default;

void CRhinoGet::SetCommandPrompt(const wchar_t* prompt) { m_prompt = prompt ? prompt : L""; }
void CRhinoGet::SetCommandPromptDefault(const wchar_t* default_value) {
  m_prompt_default = default_value ? default_value : L"";
}

int CRhinoGet::AddCommandOption(const CRhinoCommandOptionName& name, const CRhinoCommandOptionValue*) {
  CRhinoCommandOption o;
  // The index is taken before the push, so the first option gets 1 and the option with index n
  // sits at m_options[n - 1]. Option() relies on this, which holds because options are only
  // appended or all cleared together.
  o.m_option_index = (int)m_options.size() + 1;
  o.m_type = CRhinoCommandOption::simple_option;
  o.m_english_name = name.m_english;
  m_options.push_back(o);
  return o.m_option_index;
}

int CRhinoGet::AddCommandOptionNumber(const CRhinoCommandOptionName& name, double* number_value, const wchar_t*,
                                      bool bIntegerValue, double lower_limit, double upper_limit) {
  CRhinoCommandOption o;
  o.m_option_index = (int)m_options.size() + 1;
  o.m_type = CRhinoCommandOption::number_option;
  o.m_english_name = name.m_english;
  // The pointer is kept and ReadAnswer writes through it later, so the caller's variable must
  // outlive the prompt. With a null pointer the value lives only in m_number_current, which then
  // starts at 0.
  o.m_number_value = number_value;
  o.m_number_current = number_value ? *number_value : 0.0;
  o.m_number_is_integer = bIntegerValue;
  o.m_lower = lower_limit;
  o.m_upper = upper_limit;
  m_options.push_back(o);
  return o.m_option_index;
}

int CRhinoGet::AddCommandOptionToggle(const CRhinoCommandOptionName& name, const CRhinoCommandOptionValue& off,
                                      const CRhinoCommandOptionValue& on, bool bValue, bool* value) {
  CRhinoCommandOption o;
  o.m_option_index = (int)m_options.size() + 1;
  o.m_type = CRhinoCommandOption::toggle_option;
  o.m_english_name = name.m_english;
  o.m_toggle_value = value;
  // The starting state comes from bValue, not from *value, and a bare option name flips this
  // stored state. The caller's variable is written when an answer picks the option, so the two
  // should agree when the option is added.
  o.m_toggle_current = bValue;
  // The order matters: ReadAnswer reads element 0 as the off name and element 1 as the on name.
  o.m_toggle_names = {off.m_english, on.m_english};
  m_options.push_back(o);
  return o.m_option_index;
}

int CRhinoGet::AddCommandOptionList(const CRhinoCommandOptionName& name,
                                    const std::vector<CRhinoCommandOptionValue>& list_values, int list_current_index) {
  CRhinoCommandOption o;
  o.m_option_index = (int)m_options.size() + 1;
  o.m_type = CRhinoCommandOption::list_option;
  o.m_english_name = name.m_english;
  for (const auto& v : list_values) o.m_list_values.push_back(v.m_english);
  // Stored as given, with no range check; a picked answer later replaces it with a zero-based
  // position in m_list_values.
  o.m_list_current_index = list_current_index;
  m_options.push_back(o);
  return o.m_option_index;
}

void CRhinoGet::ClearCommandOptions() {
  m_options.clear();
  // Without this reset a pick from the old list could be looked up in a new one. Until the next
  // answer Option() returns null, even if m_result still says option.
  m_option_picked = 0;
}

const CRhinoCommandOption* CRhinoGet::Option() const {
  if (m_result != option || m_option_picked < 1 || m_option_picked > (int)m_options.size()) return nullptr;
  // This points into m_options, so adding or clearing options afterwards can leave the pointer
  // dangling. Read what is needed from it before changing the option list.
  return &m_options[(size_t)m_option_picked - 1];
}

int CRhinoGet::OptionIndex() const { return m_result == option ? m_option_picked : 0; }

CRhinoCommand::result CRhinoGet::CommandResult() const {
  switch (m_result) {
    case cancel:
    // A prompt that has not been asked yet counts as cancelled. Every result not named in this
    // switch, option included, maps to success, so callers that offer options must look at
    // Result() as well.
    case no_result: return CRhinoCommand::cancel;
    case nothing: return CRhinoCommand::nothing;
    case exit_rhino: return CRhinoCommand::exit_rhino;
    default: return CRhinoCommand::success;
  }
}

std::wstring CRhinoGet::OptionsSentence() const {
  if (m_options.empty()) return std::wstring();
  std::vector<std::wstring> names;
  for (const CRhinoCommandOption& o : m_options) names.push_back(o.m_english_name.str());
  return (names.size() == 1 ? L"; the option is " : L"; the options are ") + JoinAlternatives(names, L" and ");
}

void CRhinoGet::Refuse(const wchar_t* expected) {
  // The message is built from m_word and m_word_line, so both must hold the offending word before
  // this is called. Refusing only sets the result to cancel; the caller still has to return.
  vorlane::host::detail::RefusePromptWord(m_word_line,
                                          L"\"" + m_word.str() + L"\" is not " + (expected ? expected : L"") + L".");
  m_result = cancel;
}

CRhinoGet::result CRhinoGet::EnterAnswer(const wchar_t* expected) {
  // Gets with a default handle it before calling this, so m_accept_nothing matters only when no
  // default is set.
  if (m_accept_nothing) {
    m_result = nothing;
  } else {
    Refuse(expected);
  }
  return m_result;
}

CRhinoGet::WordKind CRhinoGet::ReadAnswer(bool allowNumber, bool allowPoint, bool allowId, bool allowWord) {
  // The last answer's result and pick are cleared first, so that nothing stale is reported if this
  // read fails. The tests then run in a fixed order: Enter and Cancel, options, number, point,
  // grip, object name, id, and last a free word. The first that fits wins.
  m_result = no_result;
  m_option_picked = 0;
  MacroToken token;
  if (!vorlane::host::detail::TakePromptWord(token, m_prompt.str())) {
    m_result = cancel;
    return WordKind::none;
  }
  m_word = token.text;
  m_word_line = token.line;
  // Only the command words and option names are matched without underscores. Numbers, points, ids
  // and strings are read from token.text, so a string answer "_abc" keeps its underscore.
  const std::wstring name = WithoutUnderscores(token.text);
  if (EqualNoCase(name, L"Enter")) return WordKind::enter;
  if (EqualNoCase(name, L"Cancel") || EqualNoCase(name, L"Escape")) {
    m_result = cancel;
    return WordKind::cancel;
  }

  // ---- options: "Name" or "Name=Value" ----
  const size_t eq = name.find(L'=');
  // Without "=", eq is npos and the key is the whole name. With "Name=Value" the key is "Name".
  // Options are tested before values, so at a string prompt a word equal to an option's name picks
  // the option and is not returned as text.
  const std::wstring key = name.substr(0, eq);
  for (CRhinoCommandOption& o : m_options) {
    if (!EqualNoCase(o.m_english_name.str(), key)) continue;
    const bool hasValue = eq != std::wstring::npos;
    std::wstring value = hasValue ? name.substr(eq + 1) : std::wstring();
    const std::wstring optionName = o.m_english_name.str();
    if (o.m_type == CRhinoCommandOption::simple_option) {
      if (hasValue) {
        Refuse((L"an option (" + optionName + L" takes no value)").c_str());
        return WordKind::none;
      }
    } else if (o.m_type == CRhinoCommandOption::toggle_option) {
      // A bare name flips the current state, so naming the toggle twice in a row brings it back.
      // With "=Value" the state is set outright, whatever it was before.
      bool v = !o.m_toggle_current;
      if (hasValue) {
        const std::wstring& off = o.m_toggle_names.size() > 0 ? o.m_toggle_names[0].str() : std::wstring();
        const std::wstring& on = o.m_toggle_names.size() > 1 ? o.m_toggle_names[1].str() : std::wstring();
        if (EqualNoCase(value, on) || EqualNoCase(value, L"true") || EqualNoCase(value, L"yes") ||
            EqualNoCase(value, L"on"))
          v = true;
        else if (EqualNoCase(value, off) || EqualNoCase(value, L"false") || EqualNoCase(value, L"no") ||
                 EqualNoCase(value, L"off"))
          v = false;
        else {
          Refuse((off + L" or " + on + L" for " + optionName).c_str());
          return WordKind::none;
        }
      }
      o.m_toggle_current = v;
      if (o.m_toggle_value) *o.m_toggle_value = v;
    } else {
      // A number or list option without "=Value" takes the value from the next word.
      if (!hasValue) {
        MacroToken valueToken;
        if (!vorlane::host::detail::TakePromptWord(valueToken, m_prompt.str() + L" (" + optionName + L"=)")) {
          m_result = cancel;
          return WordKind::none;
        }
        // The value word replaces the option's name as the last word read, so a refusal names the
        // bad value and its line. It is taken literally: "Enter" or "Cancel" here is tried as a
        // value.
        m_word = valueToken.text;
        m_word_line = valueToken.line;
        value = valueToken.text;
      }
      if (o.m_type == CRhinoCommandOption::number_option) {
        double v = 0;
        // Every check comes before the store, so a refused value leaves both m_number_current and
        // the caller's variable unchanged. For an integer option "3" passes and "2.5" is refused;
        // both limits are inclusive.
        if (!ParseNumber(value, v)) {
          Refuse((L"a number for " + optionName).c_str());
          return WordKind::none;
        }
        if (o.m_number_is_integer && v != std::floor(v)) {
          Refuse((L"an integer for " + optionName).c_str());
          return WordKind::none;
        }
        if (IsSet(o.m_lower) && v < o.m_lower) {
          Refuse((L"a number >= " + Limit(o.m_lower) + L" for " + optionName).c_str());
          return WordKind::none;
        }
        if (IsSet(o.m_upper) && v > o.m_upper) {
          Refuse((L"a number <= " + Limit(o.m_upper) + L" for " + optionName).c_str());
          return WordKind::none;
        }
        o.m_number_current = v;
        if (o.m_number_value) *o.m_number_value = v;
      } else {
        int picked = -1;
        // The scan does not stop at a match, so if two entries have the same name, ignoring case,
        // the later one is picked.
        for (size_t i = 0; i < o.m_list_values.size(); ++i)
          if (EqualNoCase(o.m_list_values[i].str(), value)) picked = (int)i;
        if (picked < 0) {
          std::vector<std::wstring> names;
          for (const auto& v : o.m_list_values) names.push_back(v.str());
          Refuse((JoinAlternatives(names) + L" for " + optionName).c_str());
          return WordKind::none;
        }
        o.m_list_current_index = picked;
      }
    }
    // The result is set here, which is why the gets simply break on WordKind::option.
    m_result = option;
    m_option_picked = o.m_option_index;
    return WordKind::option;
  }

  // ---- values ----
  if (allowNumber && ParseNumber(token.text, m_number)) return WordKind::number;
  if (allowPoint && ParsePoint(token.text, m_point)) return WordKind::point;
  if (allowId && m_allow_grip_words) {
    // "ID:INDEX" or "@Name:INDEX": the owner before the last colon, the grip index after it.
    const size_t colon = token.text.rfind(L':');
    double index = -1;
    // Splitting at the last colon lets a name contain colons: "@a:b:3" means grip 3 of the object
    // named "a:b". If the text after that colon is not a number, the word falls through and is
    // tried as a plain "@Name" or id.
    if (colon != std::wstring::npos && colon > 0 && ParseNumber(token.text.substr(colon + 1), index)) {
      const std::wstring owner = token.text.substr(0, colon);
      ON_UUID id = ON_nil_uuid;
      if (owner.size() > 1 && owner[0] == L'@') {
        if (CRhinoDoc* doc = vorlane::host::detail::CommandDoc())
          for (const CRhinoObject* o : doc->Objects())
            if (o->Attributes().m_name.str() == owner.substr(1)) {
              id = o->Id();
              break;
            }
      } else {
        id = ON_UuidFromString(owner.c_str());
      }
      if (ON_UuidIsNil(id)) {
        Refuse(L"a grip of an object in the document");
        return WordKind::none;
      }
      // The range is checked while the index is still a double, because converting a value outside
      // int's range is undefined. Whether the object really has such a grip is left to GetObjects.
      if (index < 0 || index != std::floor(index) || index > INT_MAX) {
        Refuse(L"a grip index (0, 1, 2, ...)");
        return WordKind::none;
      }
      m_id = id;
      m_grip_index = (int)index;
      return WordKind::grip;
    }
  }
  if (allowId && token.text.size() > 1 && token.text[0] == L'@') {
    // "@Name": the first live object of that name, so a macro can pick what
    // it made without knowing its id.
    const std::wstring wanted = token.text.substr(1);
    if (CRhinoDoc* doc = vorlane::host::detail::CommandDoc())
      for (const CRhinoObject* o : doc->Objects())
        if (o->Attributes().m_name.str() == wanted) {
          m_id = o->Id();
          return WordKind::id;
        }
    // A word starting with "@" is never tried as an id or free text once names are allowed; an
    // unknown name cancels the prompt. Names are compared exactly, including case, unlike option
    // names.
    Refuse(L"the name of an object in the document");
    return WordKind::none;
  }
  if (allowId) {
    const ON_UUID id = ON_UuidFromString(token.text.c_str());
    // Text that does not give an id comes back as the nil id, so nil is treated as no match and
    // the word goes on to the next test.
    if (ON_UuidIsNotNil(id)) {
      m_id = id;
      return WordKind::id;
    }
  }
  if (allowWord) {
    m_string = token.text;
    return WordKind::word;
  }
  // No reading fitted, so the refusal lists just the kinds this call allowed. With numbers and
  // points allowed and no options it says "is not a number or a point."
  std::vector<std::wstring> expected;
  if (allowNumber) expected.push_back(L"a number");
  if (allowPoint) expected.push_back(L"a point");
  if (allowId) expected.push_back(L"an object id");
  if (!m_options.empty()) expected.push_back(L"an option");
  if (expected.empty()) expected.push_back(L"an answer");
  Refuse((JoinAlternatives(expected) + OptionsSentence()).c_str());
  return WordKind::none;
}

// ---- CRhinoGetObject ----

bool CRhinoGetObject::PassesGeometryFilter(const CRhinoObject* object) const {
  if (!object) return false;
  // any_object is turned into zero so that it skips the type test instead of being used as a bit
  // mask.
  const unsigned int filter = m_filter == ON::any_object ? 0u : m_filter;
  if (filter != 0 && ((unsigned int)object->ObjectType() & filter) == 0) return false;
  // The overridable filter runs last, so an override sees only non-null objects whose type already
  // passed.
  return CustomGeometryFilter(object, object->Geometry(), ON_COMPONENT_INDEX());
}

CRhinoGet::result CRhinoGetObject::GetObjects(int minimum_number, int maximum_number) {
  // Each call starts with an empty list, including a call made again after an option answer, so
  // references from the earlier call must be copied out before asking again.
  m_objects.clear();
  m_were_preselected = false;
  m_result = no_result;
  m_option_picked = 0;
  CRhinoDoc* doc = vorlane::host::detail::CommandDoc();
  if (!doc) {
    m_result = cancel;
    return m_result;
  }
  // Negative counts are treated as zero: no minimum, or for the maximum no limit.
  const size_t minimum = minimum_number > 0 ? (size_t)minimum_number : 0;
  const size_t maximum = maximum_number > 0 ? (size_t)maximum_number : 0;

  auto listed = [&](const CRhinoObject* o) {
    for (const CRhinoObjRef& r : m_objects)
      if (r.ObjectUuid() == o->Id()) return true;
    return false;
  };
  auto selectable = [&](const CRhinoObject* o) {
    return o && !o->IsDeleted() && !o->IsHidden() && !o->IsLocked() && PassesGeometryFilter(o);
  };
  // Adds the object and, with group select, the other members of its groups.
  auto take = [&](const CRhinoObject* o) {
    // The object itself goes first, so when the maximum is nearly reached it is taken ahead of its
    // group. Its own fitness is not tested here; callers do that before calling take.
    std::vector<const CRhinoObject*> add{o};
    if (m_group_select)
      for (int g : o->Attributes().Groups()) {
        std::vector<const CRhinoObject*> members;
        doc->m_group_table.GroupMembers(g, members);
        for (const CRhinoObject* m : members)
          if (m != o && selectable(m)) add.push_back(m);
      }
    for (const CRhinoObject* a : add) {
      // Tested again for each candidate, since an object sharing two groups with the first appears
      // twice in `add`. With a maximum of 3 and a group of five, three are taken and the rest
      // skipped.
      if (listed(a) || (maximum > 0 && m_objects.size() >= maximum)) continue;
      // An object that cannot be selected is left out quietly; the id case below notices this by
      // comparing the list size before and after.
      if (!a->IsSelected() && a->Select(true) == 0) continue;
      m_objects.emplace_back(a);
    }
  };

  if (m_pre) {
    const std::vector<const CRhinoObject*> selected = doc->SelectedObjects();
    bool unacceptable = false;
    for (const CRhinoObject* o : selected)
      if (!PassesGeometryFilter(o)) unacceptable = true;
    // When unacceptable objects are not to be ignored, a single one among the selection rejects
    // the whole preselection.
    if (!unacceptable || m_ignore_bad_pre) {
      for (const CRhinoObject* o : selected)
        if (PassesGeometryFilter(o)) take(o);
      // Too few preselected objects do not end the prompt, but they stay in the list and count:
      // with a minimum of 2 and one preselected, one more id is enough. An empty preselection
      // always goes on to ask, even with a minimum of zero.
      if (!m_objects.empty() && m_objects.size() >= minimum) {
        m_were_preselected = true;
        vorlane::host::detail::NoteSelectionTaken(static_cast<int>(m_objects.size()));
        m_result = object;
        return m_result;
      }
    }
  }
  if (!m_post) {
    m_result = (!m_objects.empty() && m_objects.size() >= minimum) ? object : cancel;
    return m_result;
  }
  // Skipped when a partial preselection was kept, because clearing the selection would unselect
  // objects already in the list.
  if (m_objects.empty() && m_deselect_all) doc->UnselectAll();

  const unsigned int filter = m_filter == ON::any_object ? 0u : m_filter;
  m_allow_grip_words = (filter & ON::grip_object) != 0;
  for (;;) {
    switch (ReadAnswer(false, false, true, false)) {
      case WordKind::option: return m_result;
      case WordKind::enter:
        if (m_objects.size() >= minimum) {
          // Enter with no objects is reached here only when the minimum is zero, and it gives
          // nothing without consulting m_accept_nothing.
          m_result = m_objects.empty() ? nothing : object;
          return m_result;
        }
        vorlane::host::detail::RefusePromptWord(
            m_word_line, ON_wString::FormatToString(L"\"%ls\" came before %d objects were picked.", m_word.Array(),
                                                    minimum_number)
                             .str());
        m_result = cancel;
        return m_result;
      case WordKind::id: {
        const CRhinoObject* o = doc->LookupObject(m_id);
        if (!o || o->IsDeleted()) {
          Refuse(L"an object in the document");
          return m_result;
        }
        if (o->IsHidden() || o->IsLocked()) {
          Refuse(L"a selectable object");
          return m_result;
        }
        if (!PassesGeometryFilter(o)) {
          Refuse(FilterText(m_filter).c_str());
          return m_result;
        }
        // Naming an object that is already listed is accepted and changes nothing, so a repeated
        // id does not cancel the macro.
        if (!listed(o)) {
          const size_t before = m_objects.size();
          take(o);
          if (m_objects.size() == before) {
            Refuse(L"a selectable object");
            return m_result;
          }
        }
        if (maximum > 0 && m_objects.size() >= maximum) {
          m_result = object;
          return m_result;
        }
        break;
      }
      case WordKind::grip: {
        const CRhinoObject* o = doc->LookupObject(m_id);
        if (!o || o->IsDeleted()) {
          Refuse(L"a grip of an object in the document");
          return m_result;
        }
        const CRhinoObjRef grip(o, m_grip_index);
        // The index was only parsed so far; a null grip means the object has no such grip
        // available, for instance because its points are not on.
        if (!grip.GripObject()) {
          Refuse(L"a grip of an object whose points are on");
          return m_result;
        }
        bool listedGrip = false;
        for (const CRhinoObjRef& r : m_objects)
          if (r.IsGrip() && r.ObjectUuid() == o->Id() && r.GripObject() == grip.GripObject()) listedGrip = true;
        // Grips are added directly, not through take, so group select does not pull in anything
        // else.
        if (!listedGrip) m_objects.push_back(grip);
        if (maximum > 0 && m_objects.size() >= maximum) {
          m_result = object;
          return m_result;
        }
        break;
      }
      default: m_result = cancel; return m_result;
    }
  }
}

// ---- CRhinoGetPoint ----

CRhinoGet::result CRhinoGetPoint::GetPoint(CRhinoHistory*, bool) {
  switch (ReadAnswer(m_accept_number, true, false, m_accept_string)) {
    case WordKind::point: {
      m_result = point;
      double t = 0;
      // PointAt(t) is used without limiting t to 0..1, so the point can land beyond either end of
      // the segment. Constrain clears the other constraint first, so at most one of these two
      // steps applies.
      if (m_has_line && m_line.ClosestPointTo(m_point, &t)) m_point = m_line.PointAt(t);
      // Removes the signed distance along the unit normal. With the plane's origin at (0,0,5) and
      // normal Z, (1,2,9) has distance 4 and becomes (1,2,5).
      if (m_has_plane) m_point = m_point - ((m_point - m_plane.origin) * m_plane.zaxis) * m_plane.zaxis;
      break;
    }
    case WordKind::number: m_result = number; break;
    case WordKind::word: m_result = string; break;
    case WordKind::option: break;
    case WordKind::enter: EnterAnswer(L"a point"); break;
    default: m_result = cancel; break;
  }
  return m_result;
}

void CRhinoGetPoint::DynamicDraw(CRhinoDisplayPipeline& dp, const ON_3dPoint& point) {
  // Both flags are needed: enabling the line without ever setting a base point draws nothing.
  if (m_draw_line && m_has_base) dp.DrawLine(m_base, point, ON_Color(0, 0, 0), 1);
}

// ---- CRhinoGetAngle ----

CRhinoGet::result CRhinoGetAngle::GetAngle() {
  switch (ReadAnswer(true, true, false, false)) {
    case WordKind::number: m_result = number; break;
    case WordKind::point: {
      auto planar = [&](const ON_3dPoint& p) {
        const ON_3dVector v = p - m_base;
        // The dot products with the two axes drop any offset along the normal, so the point need
        // not lie in the frame's plane. A point at the base gives 0, as atan2(0, 0) does.
        return std::atan2(v * m_frame.yaxis, v * m_frame.xaxis);
      };
      const double start = m_has_reference ? planar(m_reference) : 0.0;
      // The difference of two angles can leave the half-open range, so it is wrapped: 170 degrees
      // from a reference at -170 is 340, which becomes -20. Exactly -180 becomes +180.
      double a = planar(m_point) - start;
      while (a > ON_PI) a -= 2 * ON_PI;
      while (a <= -ON_PI) a += 2 * ON_PI;
      m_angle = a;
      m_result = angle;
      break;
    }
    case WordKind::option: break;
    case WordKind::enter: EnterAnswer(L"an angle"); break;
    default: m_result = cancel; break;
  }
  return m_result;
}

// ---- CRhinoGetNumber ----

CRhinoGet::result CRhinoGetNumber::GetNumber() {
  switch (ReadAnswer(true, false, false, false)) {
    case WordKind::number:
      // A strict limit refuses the limit itself: with a strict lower limit of 0, "0" is refused,
      // and without strictness it passes.
      if (IsSet(m_lower) && (m_lower_strict ? m_number <= m_lower : m_number < m_lower)) {
        Refuse((std::wstring(m_lower_strict ? L"a number > " : L"a number >= ") + Limit(m_lower)).c_str());
      } else if (IsSet(m_upper) && (m_upper_strict ? m_number >= m_upper : m_number > m_upper)) {
        Refuse((std::wstring(m_upper_strict ? L"a number < " : L"a number <= ") + Limit(m_upper)).c_str());
      } else {
        m_result = number;
      }
      break;
    case WordKind::option: break;
    case WordKind::enter:
      if (m_has_default) {
        // The default is taken as it is, without the limit checks above, so it is up to the caller
        // to set one within range.
        m_number = m_default;
        m_result = number;
      } else {
        EnterAnswer(L"a number");
      }
      break;
    default: m_result = cancel; break;
  }
  return m_result;
}

// ---- CRhinoGetInteger ----

CRhinoGet::result CRhinoGetInteger::GetInteger() {
  switch (ReadAnswer(true, false, false, false)) {
    case WordKind::number:
      // The range test keeps the cast in Integer() valid, and it comes before the limits so that
      // they compare only whole values. "3.0" passes as 3.
      if (m_number != std::floor(m_number) || m_number < (double)INT_MIN || m_number > (double)INT_MAX) {
        Refuse(L"an integer");
      } else if (m_has_lower && (m_lower_strict ? m_number <= m_lower : m_number < m_lower)) {
        Refuse(ON_wString::FormatToString(m_lower_strict ? L"an integer > %d" : L"an integer >= %d", m_lower));
      } else if (m_has_upper && (m_upper_strict ? m_number >= m_upper : m_number > m_upper)) {
        Refuse(ON_wString::FormatToString(m_upper_strict ? L"an integer < %d" : L"an integer <= %d", m_upper));
      } else {
        m_result = number;
      }
      break;
    case WordKind::option: break;
    case WordKind::enter:
      if (m_has_default) {
        m_number = m_default;
        m_result = number;
      } else {
        EnterAnswer(L"an integer");
      }
      break;
    default: m_result = cancel; break;
  }
  return m_result;
}

// ---- CRhinoGetOption ----

CRhinoGet::result CRhinoGetOption::GetOption() {
  switch (ReadAnswer(m_accept_number, false, false, false)) {
    case WordKind::option: break;
    case WordKind::number: m_result = number; break;
    // The refusal names the options, so a macro that sends Enter too early shows which words would
    // have worked.
    case WordKind::enter: EnterAnswer((L"an option" + OptionsSentence()).c_str()); break;
    default: m_result = cancel; break;
  }
  return m_result;
}

// ---- CRhinoGetString ----

CRhinoGet::result CRhinoGetString::GetString() {
  // Free text is tried last, so Enter, Cancel and option names keep their meaning here. Use
  // GetLiteralString for text that may match one of them.
  switch (ReadAnswer(false, false, false, true)) {
    case WordKind::word: m_result = string; break;
    case WordKind::option: break;
    case WordKind::enter:
      if (m_has_default) {
        m_string = m_default;
        m_result = string;
      } else {
        EnterAnswer(L"a string");
      }
      break;
    default: m_result = cancel; break;
  }
  return m_result;
}

CRhinoGet::result CRhinoGetString::GetLiteralString() {
  // This does not go through ReadAnswer, so it resets the state itself. Options and "Cancel" are
  // not recognized; only a line that is just Enter, with or without underscores, is special.
  m_result = no_result;
  m_option_picked = 0;
  MacroToken token;
  if (!vorlane::host::detail::TakePromptLine(token, m_prompt.str())) {
    m_result = cancel;
    return m_result;
  }
  // Stored before the Enter test because EnterAnswer may refuse the word and needs its text and
  // line.
  m_word = token.text;
  m_word_line = token.line;
  if (EqualNoCase(WithoutUnderscores(token.text), L"Enter")) {
    if (m_has_default) {
      m_string = m_default;
      m_result = string;
    } else {
      EnterAnswer(L"a string");
    }
    return m_result;
  }
  m_string = token.text;
  m_result = string;
  return m_result;
}
