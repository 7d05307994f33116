#pragma once
// The common controls of the MFC stand-in live with the others.
#include "afxwin.h"
