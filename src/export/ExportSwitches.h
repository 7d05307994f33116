#pragma once
// The export's environment switches. Each is read the first time it is asked
// for and kept for the life of the process, so changing the environment
// while the host runs has no effect. A value counts only with 1 to 15
// characters, and only its first character decides. The archive writer reads
// TMN_ABC_EXPORT_DEBUG by a rule of its own (see abc/AbcArchiveWriter.h):
// the two readings are kept apart on purpose, since scripts rely on each.

// What an environment value says: unset (missing, empty or 16 characters or
// more), or its first character.
enum class ExportSwitchValue { Unset, On, Off, Other };

// How one value reads: 1/y/Y/t/T is On, 0/n/N/f/F is Off, anything else
// Other; a null, empty or over-long value is Unset.
ExportSwitchValue ClassifyExportSwitchValue(const wchar_t* value);

// Export detail lines, phase timer lines (off unless 1/y/Y/t/T).
bool IsAbcExportDebugEnabled();
// GD1 pre-export snapshot and the restore check (follows the export debug
// switch unless set; 0/n/N/f/F off, anything else on).
bool IsGD1RestoreDebugEnabled();
// Path-follow flip diagnostics of the sampling (same rule as above).
bool IsGD1FlipDebugEnabled();
// "[ABC Export][Group]" lines (off unless 1/y/Y/t/T).
bool IsGroupDebugEnabled();
// Viewport refresh while sampling (on unless 0/n/N/f/F).
bool IsExportViewPreviewEnabled();
// Allows the keyframe-only sample timeline (on unless 0/n/N/f/F).
bool IsKeyframeOnlyExportEnabled();

// Drops the cached readings so that the next query reads the environment
// again. For tests only: the host never calls it.
void ForgetExportSwitches();
