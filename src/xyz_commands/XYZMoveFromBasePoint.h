#pragma once
// XYZMoveFromBasePoint (a static command object; naming it keeps it in a static link).
#include "rhinoSdk.h"

CRhinoCommand& XYZMoveFromBasePointCommand();
