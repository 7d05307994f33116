#pragma once
// The host SDK stand-in: one include for all of it.
#include "opennurbs.h"
#include "win_api.h"
#include "rh_app.h"
#include "rh_object.h"
#include "rh_doc.h"
#include "rh_command.h"
#include "rh_get.h"
#include "rh_watcher.h"
#include "rh_plugin.h"
#include "rh_hostapi.h"
#include "rh_view.h"
#include "rh_grips.h"
