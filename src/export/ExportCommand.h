#pragma once
// The Alembic export from the chosen file to the written archive: the
// preparation, the collection, the sample timeline, the start pose, the
// reference meshes and the sampling on the calling (UI) thread, phase by
// phase, then the archive written on one worker thread while the caller's
// messages keep flowing, and the result on the command line. Everything the
// export changes in the manager, the previews and the history updates is
// put back by scoped objects on every way out.
#include <functional>
#include <memory>

#include "on_string.h"

class AnimationManager;
class CRhinoDoc;
class ExportProgressSink;

enum class AbcExportOutcome {
  Completed,        // the archive is written
  Failed,           // the writer refused or failed; the destination is as it was
  NothingToExport,  // no candidate or no object with a mesh
  Refused,          // the bake would exceed its bounds
  Busy,             // another export is running
};

struct AbcExportRequest {
  AnimationManager* manager = nullptr;
  CRhinoDoc* document = nullptr;
  ON_wString path;  // as chosen (SanitizeExportFileName already applied)
  // Opens the progress display at its place among the phases, after the
  // preview scopes; it ends before them. Empty: no display.
  std::function<std::unique_ptr<ExportProgressSink>()> openProgress;
};

// Runs one export. A second call while one runs (from a message pumped
// during the first) returns Busy and does nothing.
AbcExportOutcome RunAbcExport(const AbcExportRequest& request);

// True while an export runs.
bool IsAbcExportRunning();

// The chosen path with its file name made safe: the characters \ / : * ? " < > |
// of the stem become '_', trailing blanks and dots go, an empty stem reads
// "Vorlane"; the folder part and the extension stay as they are.
ON_wString SanitizeExportFileName(const ON_wString& path);
