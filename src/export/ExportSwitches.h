#pragma once
// The export's environment switches, channels of the switchboard
// (common/DiagnosticChannels.h). Each is read the first time it is asked for
// and kept for the life of the process, so changing the environment while the
// host runs has no effect. A value counts only with 1 to 15 characters, and
// only its first character decides. The archive writer reads
// TMN_ABC_EXPORT_DEBUG by a rule of its own (see export/AbcArchiveWriter.h):
// the two readings are kept apart on purpose, since scripts rely on each.
#include "common/DiagnosticChannels.h"

// Export detail lines, phase timer lines (off unless 1/y/Y/t/T).
inline bool IsAbcExportDebugEnabled() { return DiagOn(Diag::AbcExport); }
// GD1 pre-export snapshot and the restore check (follows the export debug
// switch unless set; 0/n/N/f/F off, anything else on).
inline bool IsGD1RestoreDebugEnabled() { return DiagOn(Diag::AbcGD1Restore); }
// Path-follow flip diagnostics of the sampling (same rule as above).
inline bool IsGD1FlipDebugEnabled() { return DiagOn(Diag::AbcGD1Flip); }
// "[ABC Export][Group]" lines (off unless 1/y/Y/t/T).
inline bool IsGroupDebugEnabled() { return DiagOn(Diag::AbcGroup); }
// Viewport refresh while sampling (on unless 0/n/N/f/F).
inline bool IsExportViewPreviewEnabled() { return DiagOn(Diag::AbcViewPreview); }
// Allows the keyframe-only sample timeline (on unless 0/n/N/f/F).
inline bool IsKeyframeOnlyExportEnabled() { return DiagOn(Diag::AbcKeyframeOnly); }
