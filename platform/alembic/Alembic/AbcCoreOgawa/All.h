#pragma once
// The Ogawa back end: passed to the archive's constructor to write an Ogawa file.
namespace Alembic::AbcCoreOgawa {

struct WriteArchive {};

}  // namespace Alembic::AbcCoreOgawa
