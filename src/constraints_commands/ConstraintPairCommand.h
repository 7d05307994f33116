#pragma once
// The recipe the commands share that bind one constraint between two picked
// objects: pick the driver, then the follower; map proxies to the objects
// they stand for; check base points; ask the command's option; hand both
// ids to the engine; on success apply at time 0, refresh the Constraints
// panel and redraw. Each command supplies its texts, its option and its Add.
#include "on_string.h"
#include "rhinoSdk.h"

// A text the command shows: looked up by key with its English default, or
// fixed English when the key is null.
struct ConstraintCommandText {
  const char* key = nullptr;
  const wchar_t* english = nullptr;
  ON_wString Text() const;
};

struct ConstraintPairTexts {
  ConstraintCommandText firstPrompt, secondPrompt;
  ConstraintCommandText driverLabel, followerLabel;
  ConstraintCommandText defaultBasePointNote;  // english null: a default base point is used silently
  ConstraintCommandText basePointFailed;       // one %ls: the label
  ConstraintCommandText added;                 // fixed English takes the option's value as %d
  ConstraintCommandText addFailed;             // one %ls: the engine's error
  bool checkBasePoints = true;
  // After the success line when the follower has keys of its own: the pass
  // takes its track pose as a lead, so the new record never moves it.
  ConstraintCommandText followerKeyed = {
      "cmd.constraint.note.follower_keyed",
      L"[TMNConstraints] Note: the follower has keys of its own; its keys hold it and the constraint will not move "
      L"it.\n"};
};

// What the option prompts gathered; each command reads what it asked.
struct ConstraintPairOptions {
  bool followRotation = false;
  double pitch = 1.0;
};

class CConstraintPairCommand : public CRhinoCommand {
 public:
  explicit CConstraintPairCommand(const ConstraintPairTexts& texts) : m_texts(texts) {}
  result RunCommand(const CRhinoCommandContext& context) override;

 protected:
  // The command's one option prompt, if it has one: success to go on.
  virtual result AskOption(ConstraintPairOptions&) { return success; }
  virtual bool Add(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId,
                   const ConstraintPairOptions& options, ON_wString& error) = 0;
  // After a successful Add, before the success line.
  virtual void AfterAdd(CRhinoDoc&, const ON_UUID&, const ON_UUID&, const ConstraintPairOptions&) {}
  // The value the fixed success text shows.
  virtual int AddedValue(const ConstraintPairOptions&) const { return 0; }

 private:
  ConstraintPairTexts m_texts;
};

// The id under which a picked object takes part in constraints: the live
// object its proxy string names (one step), else its own.
ON_UUID ResolveConstraintObjectId(const CRhinoDoc& doc, const CRhinoObject& object);

// One pick of one object, the first of a command possibly from the
// selection. Optional: Enter ends it with success and no object.
CRhinoCommand::result PickConstraintObject(const ON_wString& prompt, bool preselect, const CRhinoObject*& picked,
                                           bool optional = false);
// Prints the format (a looked-up text checked against its English default)
// with one wide-string argument.
void PrintConstraintText(const ConstraintCommandText& text, const wchar_t* argument);
// Notes a default base point (texts' note) or its failure for the picked
// object and, when it stands in for a source, for the source too.
void CheckConstraintBasePoints(CRhinoDoc& doc, const CRhinoObject& picked, const ON_UUID& resolvedId,
                               const ConstraintPairTexts& texts, const ON_wString& label);
