#pragma once
// The Alembic archive writer: one bake record (and the scene record copied
// beside it) becomes one archive file. It runs on the export's worker
// thread, or on the caller's thread of the exported entry.
#include "common/DiagnosticChannels.h"
#include "export/AbcSampleRecords.h"

struct AbcSceneRecord;

// True when the archive was written with at least one exported object and
// moved over the destination. False after any failure, each printing its
// own message first; the destination then keeps what it held. Exceptions of
// the archive library pass on to the caller.
bool WriteAlembicArchive(const ON_wString& path, const AbcExportBake& bake, const AbcSceneRecord& scene);

// TMN_ABC_EXPORT_DEBUG is "1", "true", "yes" or "on" in any letter case;
// read once per process (the switchboard's writer channel).
inline bool IsArchiveWriterDebugEnabled() { return DiagOn(Diag::AbcWriter); }

// An object has at least one sample and a reference mesh with a vertex and a face.
bool IsExportableObject(const AbcAnimatedObject& object);
