#pragma once
// Detailed track logs: printed on the command line only while an animation
// manager exists and its verbose flag is on.

// True when a manager is linked and verbose.
bool TrackLogEnabled();
// Prints through the command line's formatter when TrackLogEnabled().
void TrackLog(const wchar_t* format, ...);
// Prints through the command line's formatter unconditionally (reports and failures).
void TrackPrint(const wchar_t* format, ...);
