#pragma once
// Prompts. In vorlane-host every prompt takes its answer from the running
// macro, one word at a time; a prompt that finds no word left cancels.
//
// Answers: "_Enter" (or "Enter") is an empty answer (result nothing, or the
// default where one is set); "_Cancel"/"Escape" cancels; an option's name
// (with or without "_", case-insensitive) picks it, "Name=Value" sets a
// number, toggle or list option's value and picks it; a number "1.5"; a
// point "x,y,z" (or "x,y" with z = 0); an object id; any word for a string.
// A word a prompt cannot take prints "Line N: ... " naming the word (and the
// prompt's options, when it has any) and cancels; a macro that runs out of
// words prints "Line N: command NAME needs more input at: PROMPT".
#include <memory>
#include <vector>
#include "opennurbs.h"
#include "rh_command.h"
#include "rh_object.h"

class CRhinoCommandOptionName {
 public:
  CRhinoCommandOptionName(const wchar_t* english, const wchar_t* local = nullptr)
      : m_english(english), m_local(local ? local : english) {}
  ON_wString m_english, m_local;
};
using CRhinoCommandOptionValue = CRhinoCommandOptionName;
#define RHCMDOPTNAME(s) CRhinoCommandOptionName(s, s)
#define RHCMDOPTVALUE(s) CRhinoCommandOptionValue(s, s)

class CRhinoCommandOption {
 public:
  enum option_type { simple_option = 0, number_option, toggle_option, list_option };
  int m_option_index = 0;  // 1-based, as returned by AddCommandOption*
  option_type m_type = simple_option;
  ON_wString m_english_name;
  double* m_number_value = nullptr;
  bool* m_toggle_value = nullptr;
  int m_list_current_index = -1;
  bool m_number_is_integer = false;
  double m_lower = ON_UNSET_VALUE, m_upper = ON_UNSET_VALUE;
  std::vector<ON_wString> m_toggle_names;  // off, on
  std::vector<ON_wString> m_list_values;
  // The value when the option was added without a variable to update.
  double m_number_current = 0;
  bool m_toggle_current = false;
  const wchar_t* EnglishOptionName() const { return m_english_name; }
};

class CRhinoGet {
 public:
  enum result { no_result = 0, cancel, nothing, option, number, color, undo, miscellaneous, string, point, point2d, line2d,
                rect2d, object, angle, distance, direction, frame, user1, user2, user3, user4, user5, exit_rhino = 0x0FFFFFFF };
  CRhinoGet();
  virtual ~CRhinoGet();
  void SetCommandPrompt(const wchar_t* prompt);
  void SetCommandPromptDefault(const wchar_t* default_value);
  const ON_wString& CommandPrompt() const { return m_prompt; }
  void AcceptNothing(bool b = true) { m_accept_nothing = b; }
  void AcceptNumber(bool b = true, bool bAcceptZero = true) { m_accept_number = b; }
  void AcceptString(bool b = true) { m_accept_string = b; }
  void AcceptUndo(bool b = true) {}
  void AcceptEnterWhenDone(bool b = true) { m_accept_nothing = b; }

  // Options return their 1-based index.
  int AddCommandOption(const CRhinoCommandOptionName& name, const CRhinoCommandOptionValue* value = nullptr);
  int AddCommandOptionNumber(const CRhinoCommandOptionName& name, double* number_value, const wchar_t* prompt = nullptr,
                             bool bIntegerValue = false, double lower_limit = ON_UNSET_VALUE, double upper_limit = ON_UNSET_VALUE);
  int AddCommandOptionToggle(const CRhinoCommandOptionName& name, const CRhinoCommandOptionValue& off,
                             const CRhinoCommandOptionValue& on, bool bValue, bool* value);
  int AddCommandOptionList(const CRhinoCommandOptionName& name, const std::vector<CRhinoCommandOptionValue>& list_values, int list_current_index);
  void ClearCommandOptions();
  // The option picked by the last answer (null unless Result() == option).
  const CRhinoCommandOption* Option() const;
  int OptionIndex() const;

  result Result() const { return m_result; }
  // success for an answer, cancel for cancel, nothing for an accepted empty answer.
  CRhinoCommand::result CommandResult() const;
  double Number() const { return m_number; }
  ON_3dPoint Point() const { return m_point; }
  const wchar_t* String() const { return m_string; }

 protected:
  // Reads the next macro word and classifies it; derived gets call it.
  // Returns false (with Result() == cancel) when no word is left or it was refused.
  enum class WordKind { none, enter, cancel, option, number, point, id, grip, word };
  WordKind ReadAnswer(bool allowNumber, bool allowPoint, bool allowId, bool allowWord);
  // Refuses the word last read: prints "Line N: "WORD" is not <expected>.", cancels.
  void Refuse(const wchar_t* expected);
  // "; the options are A, B and C" (empty without options), to end a refusal
  // that names options, so the user sees the words the prompt takes.
  std::wstring OptionsSentence() const;
  // The prompt's answer to "_Enter" when it has no default: nothing when
  // accepted, else the word is refused as not being `expected`.
  result EnterAnswer(const wchar_t* expected);
  void SetResult(result r) { m_result = r; }
  ON_wString m_prompt, m_prompt_default;
  bool m_accept_nothing = false, m_accept_number = false, m_accept_string = false;
  std::vector<CRhinoCommandOption> m_options;
  int m_option_picked = 0;
  result m_result = no_result;
  double m_number = 0;
  ON_3dPoint m_point;
  ON_UUID m_id = ON_nil_uuid;
  // Set by a get that takes grips: "ID:INDEX" and "@Name:INDEX" answer
  // WordKind::grip with m_id and m_grip_index.
  bool m_allow_grip_words = false;
  int m_grip_index = -1;
  ON_wString m_string, m_word;
  int m_word_line = 0;  // macro line of m_word
};

struct ON_COMPONENT_INDEX { int m_type = 0; int m_index = -1; };

class CRhinoGetObject : public CRhinoGet {
 public:
  enum geometry_attribute_filter { any_object = 0 };
  void SetGeometryFilter(unsigned int filter) { m_filter = filter; }  // ON::object_type bits; 0 = any
  unsigned int GeometryFilter() const { return m_filter; }
  void EnablePreSelect(bool bEnable = true, bool bIgnoreUnacceptablePreselectedObjects = true) { m_pre = bEnable; m_ignore_bad_pre = bIgnoreUnacceptablePreselectedObjects; }
  void EnablePostSelect(bool bEnable = true) { m_post = bEnable; }
  void EnableGroupSelect(bool bEnable = true) { m_group_select = bEnable; }
  void EnableSubObjectSelect(bool = true) {}
  void EnableDeselectAllBeforePostSelect(bool b = true) { m_deselect_all = b; }
  void EnableUnselectObjectsOnExit(bool b = true) {}
  void EnableHighlight(bool = true) {}
  void EnableReferenceObjectSelect(bool = true) {}
  // Pre-selected objects that pass the filter are taken first (up to the
  // maximum); otherwise ids are read from the macro until "_Enter" or the
  // maximum. maximum 0 means no limit. With ON::grip_object in the filter a
  // grip is answered as "ID:INDEX" or "@Name:INDEX" (grip INDEX of an object
  // whose points are on); its reference is a grip reference (CRhinoObjRef).
  CRhinoGet::result GetObjects(int minimum_number = 1, int maximum_number = 1);
  int ObjectCount() const { return (int)m_objects.size(); }
  const CRhinoObjRef& Object(int i) const { return m_objects.at((size_t)i); }
  bool ObjectsWerePreselected() const { return m_were_preselected; }
  // Derived prompts may refuse objects.
  virtual bool CustomGeometryFilter(const CRhinoObject* object, const ON_Geometry* geometry, ON_COMPONENT_INDEX) const { return true; }
  virtual bool PassesGeometryFilter(const CRhinoObject* object) const;

 private:
  unsigned int m_filter = 0;
  bool m_pre = true, m_ignore_bad_pre = true, m_post = true, m_group_select = false, m_deselect_all = true;
  bool m_were_preselected = false;
  std::vector<CRhinoObjRef> m_objects;
};

class CRhinoGetPoint : public CRhinoGet {
 public:
  CRhinoGet::result GetPoint(class CRhinoHistory* history = nullptr, bool bOnMouseUp = false);
  void SetBasePoint(ON_3dPoint base_point, bool bShowDistanceInStatusBar = false) { m_base = base_point; m_has_base = true; }
  bool BasePoint(ON_3dPoint& base_point) const {
    if (m_has_base) base_point = m_base;
    return m_has_base;
  }
  // While the point is picked, a line from the base point to the cursor.
  void DrawLineFromPoint(ON_3dPoint start_point, bool bShowDistanceInStatusBar) {
    SetBasePoint(start_point, bShowDistanceInStatusBar);
    m_draw_line = true;
  }
  void EnableDrawLineFromPoint(bool bEnable) { m_draw_line = bEnable; }
  bool DrawLineFromPointEnabled() const { return m_draw_line; }
  // A line constraint moves every picked point to its closest point on the
  // infinite line; false (no constraint) for a line of zero length. A plane
  // constraint projects it onto the plane; false for an invalid plane. The
  // last constraint set holds.
  void ClearConstraints() { m_has_line = m_has_plane = false; }
  bool Constrain(const ON_Line& line, bool = false) {
    ClearConstraints();
    m_has_line = line.IsValid();
    if (m_has_line) m_line = line;
    return m_has_line;
  }
  bool Constrain(const ON_Plane& plane, bool = false) {
    ClearConstraints();
    m_has_plane = plane.IsValid();
    if (m_has_plane) m_plane = plane;
    return m_has_plane;
  }
  bool ConstrainedToLine(ON_Line& line) const {
    if (m_has_line) line = m_line;
    return m_has_line;
  }
  // The pipeline form of the dynamic draw: the line from the base point
  // when enabled. Derived getters call it first.
  virtual void DynamicDraw(class CRhinoDisplayPipeline& dp, const ON_3dPoint& point);
  virtual void OnMouseMove(class CRhinoViewport&, unsigned int, const ON_3dPoint&, const void*) {}

 private:
  ON_3dPoint m_base;
  bool m_has_base = false;
  bool m_draw_line = false;
  ON_Line m_line;
  bool m_has_line = false;
  ON_Plane m_plane;
  bool m_has_plane = false;
};

// An angle about the normal of a frame through a base point. A point answer
// gives the angle, measured in the frame from the reference point (the
// frame's X axis without one) to the point's projection; a number answer is
// left to the caller (result number; commands read it as degrees).
class CRhinoGetAngle : public CRhinoGet {
 public:
  CRhinoGet::result GetAngle();
  void SetBase(const ON_3dPoint& base) { m_base = base; }
  void SetFrame(const ON_Plane& frame) { m_frame = frame; }
  void SetReferencePoint(const ON_3dPoint& point) { m_reference = point; m_has_reference = true; }
  double Angle() const { return m_angle; }  // radians, in (-pi, pi]

 private:
  ON_3dPoint m_base;
  ON_Plane m_frame;
  ON_3dPoint m_reference;
  bool m_has_reference = false;
  double m_angle = 0;
};

class CRhinoGetNumber : public CRhinoGet {
 public:
  CRhinoGet::result GetNumber();
  void SetDefaultNumber(double d) { m_default = d; m_has_default = true; }
  void SetLowerLimit(double d, bool bStrictlyGreater = false) { m_lower = d; m_lower_strict = bStrictlyGreater; }
  void SetUpperLimit(double d, bool bStrictlyLess = false) { m_upper = d; m_upper_strict = bStrictlyLess; }

 private:
  double m_default = 0;
  bool m_has_default = false;
  double m_lower = ON_UNSET_VALUE, m_upper = ON_UNSET_VALUE;
  bool m_lower_strict = false, m_upper_strict = false;
};

class CRhinoGetInteger : public CRhinoGet {
 public:
  CRhinoGet::result GetInteger();
  void SetDefaultInteger(int i) { m_default = i; m_has_default = true; }
  void SetLowerLimit(int i, bool bStrictlyGreater = false) { m_lower = i; m_has_lower = true; m_lower_strict = bStrictlyGreater; }
  void SetUpperLimit(int i, bool bStrictlyLess = false) { m_upper = i; m_has_upper = true; m_upper_strict = bStrictlyLess; }
  int Integer() const { return (int)m_number; }

 private:
  int m_default = 0;
  bool m_has_default = false;
  int m_lower = 0, m_upper = 0;
  bool m_has_lower = false, m_has_upper = false, m_lower_strict = false, m_upper_strict = false;
};

class CRhinoGetOption : public CRhinoGet {
 public:
  CRhinoGet::result GetOption();
};

class CRhinoGetString : public CRhinoGet {
 public:
  CRhinoGet::result GetString();
  // Takes the rest of the macro line as one string.
  CRhinoGet::result GetLiteralString();
  void SetDefaultString(const wchar_t* s) { m_default = s; m_has_default = true; }

 private:
  ON_wString m_default;
  bool m_has_default = false;
};
