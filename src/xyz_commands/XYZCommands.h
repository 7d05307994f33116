#pragma once
// The XYZ commands are static objects that register themselves by name when
// the library is loaded; these accessors name the objects, so a program that
// links the library statically keeps them.
#include "rhinoSdk.h"

CRhinoCommand& XYZSetBasePointCommand();
CRhinoCommand& XYZResetBasePointCommand();
CRhinoCommand& XYZAICommand();
CRhinoCommand& XZYAICommand();
CRhinoCommand& XYZDeleteCommand();
