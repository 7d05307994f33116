#pragma once
// A Curl controller's parameters on its object: the "Tamsorin.Curl1.*" user
// strings read (with defaults, the legacy strength keys and normalisation)
// and written, and the control stacks ("Tamsorin.Curl1.ControlStack") by
// which targets name the controllers that curl them, in order. Where the
// controller point sits is in deform/CurlFrame.h.
#include <vector>

#include "deform/CurlParams.h"
#include "on_string.h"
#include "on_uuid.h"

class CRhinoDoc;
class CRhinoObject;
class ON_3dmObjectAttributes;

// ---- value texts ----

// Three numbers separated by blanks, else by commas, else by semicolons
// (blanks around either allowed). False for empty text. A number that is not
// finite is read as it is: the record holding it then fails its test.
bool ParseTripleText(const wchar_t* text, double& x, double& y, double& z);
// "%.17g %.17g %.17g": every bit of a double survives the round trip.
ON_wString FormatTripleText(double x, double y, double z);
// Empty text: the default. Of the trimmed text: nothing (blanks only) or
// exactly "1" is true, exactly "0" false; else a first y, Y, t or T true, n,
// N, f or F false, anything else the default.
bool ParseBoolText(const wchar_t* text, bool fallback);
// Sets `value` to 0, then to the one number the user string holds; false for
// a missing key or empty value, unparsable text, or a value that is not
// finite (stored all the same).
bool ReadUserStringNumber(const ON_3dmObjectAttributes& attributes, const wchar_t* key, double& value);
// "%.17g"; nothing for an empty key or a value that is not finite.
void WriteUserStringNumber(ON_3dmObjectAttributes& attributes, const wchar_t* key, double value);
// "1" or "0"; nothing for an empty key.
void WriteUserStringBool(ON_3dmObjectAttributes& attributes, const wchar_t* key, bool value);

// ---- the record ----

// The object carries "Tamsorin.Curl1Controller" whose trimmed value is empty or anything but "0".
bool IsCurlController(const CRhinoObject* object);
bool IsCurlControllerAttributes(const ON_3dmObjectAttributes& attributes);
// The record from the attributes' user strings: missing keys keep their
// defaults (a missing radius or length reads 0 and is then normalised), a
// missing strength falls back to the legacy "Enabled"/"Weight" keys. `params`
// receives the normalised record; the result is its validity.
bool ReadCurlParams(const ON_3dmObjectAttributes& attributes, CurlParams& params);
// ReadCurlParams on the object's attributes; a rolling controller whose box
// centre lies (within a thousandth of the domain) where the domain would
// start gets that centre as its origin. False for no object or an invalid record.
bool ReadCurlParamsFromObject(const CRhinoObject* object, CurlParams& params);
// Writes the marker and the eleven "Tamsorin.Curl1.*" keys onto the
// controller (quietly; a radius, length or strength that is not finite is
// not written, so the stored value stays) and moves the controller point to
// its anchor. False, nothing changed, for a nil id, a missing or deleted
// object, an origin, axis or tangent with a number that is not finite (the
// reader would refuse or replace it), or a refused attribute change.
bool WriteCurlParams(CRhinoDoc& doc, const ON_UUID& objectId, const CurlParams& params);

// ---- control stacks ----

// Appends the controller to the target's stack unless listed (the list is
// written back in either case); the attribute change's result. False for nil
// or equal ids or a missing or deleted target.
bool AddToControlStack(CRhinoDoc& doc, const ON_UUID& targetId, const ON_UUID& controllerId);
// Removes every entry naming the controller; an emptied stack is left as an
// empty value. False, nothing written, when the stack does not name it (or
// for nil or equal ids, a missing target, an empty stack).
bool RemoveFromControlStack(CRhinoDoc& doc, const ON_UUID& targetId, const ON_UUID& controllerId);
// The controller was bound to the object: it lists the object in
// "Tamsorin.Curl1.Targets", or lists no targets at all (a controller written
// before it recorded them). A user's copy of a target inherits the target's
// stack, naming the controller, but is not among its targets: the copy is
// the user's, never curled, keyed or freed as the controller's.
bool CurlControllerRecordsTarget(const CRhinoObject& controller, const ON_UUID& targetId);
// The controllers that curl the object, in stack order: those its stack
// names that are live Curl controllers bound to it. Empty for a user's copy
// of a target, whose inherited stack names controllers bound to another.
std::vector<ON_UUID> BoundCurlControllers(const CRhinoDoc& doc, const CRhinoObject& object);
// The live objects (normal, locked or hidden) whose stack names the
// controller and that the controller was bound to.
void FindControlStackTargets(CRhinoDoc& doc, const ON_UUID& controllerId, std::vector<ON_UUID>& targets);
