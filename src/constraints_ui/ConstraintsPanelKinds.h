#pragma once
// The kinds the Constraints panel lists, one row each in the type list's
// order: the list entry, how the panel adds a record of the kind, what it
// carries over a re-target, what it shows and which parameter fields it
// edits. The panel walks these rows; a kind without a row is not listed.
#include "constraints_ui/ConstraintsPanelRules.h"
#include "on_string.h"

class CRhinoDoc;

namespace cpanel {

// A localized text: its key and its English default.
struct PanelText {
  const wchar_t* key = nullptr;
  const wchar_t* english = nullptr;
};

// One of the two number fields of the parameter area (the first is the
// "Angle" field, the second the "Offset" field). A kind that does not
// edit the field has no format.
struct PanelField {
  PanelText caption;  // no key: the field's own caption
  // The field's text for the values shown; null: the field stays off.
  ON_wString (*format)(const KeptValues& values) = nullptr;
  // Reads the field's text into the values.
  void (*parse)(const wchar_t* text, KeptValues& values) = nullptr;
};

struct PanelKind {
  TypeEntry entry;  // the type list's entry
  // Adds a record from owner to target with the kept values; null: the
  // panel adds none of the kind (wizardLine says which command does).
  bool (*add)(CRhinoDoc& doc, const ON_UUID& owner, const ON_UUID& target, const KeptValues& kept,
              ON_wString& error) = nullptr;
  PanelText wizardLine;     // printed for a pick, a complete line
  PanelText wizardDetails;  // the details text instead of the parameters
  // What a re-target carries over from the record; null: only its enabled flag.
  void (*keep)(CRhinoDoc& doc, const ON_UUID& id, KeptValues& kept) = nullptr;
  // What the parameter area shows of the record; null: its list entry's
  // enabled flag and second object.
  void (*show)(CRhinoDoc& doc, const ON_UUID& id, KeptValues& values, ON_UUID& follower) = nullptr;
  // Writes the kind's own parameters; null: it has none besides the enabled flag.
  void (*write)(CRhinoDoc& doc, const ON_UUID& id, const KeptValues& values) = nullptr;
  bool invert = false;  // the invert box is the kind's
  PanelField first, second;
};

// The listed kinds, indexes 1..TypeCount()-1 of the type list; null for the
// placeholder (0) and outside.
const PanelKind* PanelKindAt(int index);
// The kind a type index stands for: Follow's for 0, 1 and anything outside.
const PanelKind& PanelKindOfIndex(int index);

}  // namespace cpanel
