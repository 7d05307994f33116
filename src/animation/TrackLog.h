#pragma once
// Detailed track logs: printed on the command line only while the track log
// is on. The animation manager linked for the tracks switches it with its
// verbose flag (and off when it goes).

// Switches the track log on or off.
void SetTrackLogEnabled(bool on);
// True while the track log is on.
bool TrackLogEnabled();
// Prints through the command line's formatter when TrackLogEnabled().
void TrackLog(const wchar_t* format, ...);
// Prints through the command line's formatter unconditionally (reports and failures).
void TrackPrint(const wchar_t* format, ...);
