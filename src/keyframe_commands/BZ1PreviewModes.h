#pragma once
// The exploded-view preview modes the manager holds: 0 Document, 1 Object, 2 BoundingBox.

// "Document", "Object", "BoundingBox", else "Unknown".
const wchar_t* BZ1PreviewModeName(int mode);
// Document -> Object -> BoundingBox -> Document; any other value -> Object.
int NextBZ1PreviewMode(int mode);
