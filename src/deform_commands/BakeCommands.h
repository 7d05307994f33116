#pragma once
// The animated-copy bakes and the history-bake maintenance commands; a
// caller that runs them outside the plug-in (a benchmark) names them here so
// that they are linked in.
#include "rhinoSdk.h"

CRhinoCommand& MorphBakeCommand();
CRhinoCommand& BakeHistoryTransformCommand();
CRhinoCommand& RefreshHistoryTransformCommand();
CRhinoCommand& ValidateHistoryBakeCommand();
