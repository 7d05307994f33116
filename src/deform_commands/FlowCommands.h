#pragma once
// The inverse-flow commands' instances (FL1 flows copies back along a curve,
// FL2 carries them back rigidly); a caller that replays their history
// directly reaches them here.
#include "rhinoSdk.h"

CRhinoCommand& FL1Command();
CRhinoCommand& FL2Command();
