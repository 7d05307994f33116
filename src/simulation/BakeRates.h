#pragma once
// The frame rates the simulation bakes run at. The commands, the inspector
// pages and the timeline's re-bake of a moved clip all take them from here,
// so a clip baked again bakes the same keys its command baked.

// Gravity drops and impact piles: 30 frames per second, whatever the document's rate.
double GravityBakeRate();
// Chains, elastic curves, relaxed meshes and rigid pushes: the document's
// rate, but no fewer than 24 frames per second (a rate that is not finite or
// not above 0 counts as 30).
double MotionBakeRate(double documentRate);

// The largest bake a command, page or re-bake runs: over kMaxBakeFrames
// frames, or over kMaxBakeKeyValues keys x values per key (a mesh bake stores
// one offset per vertex on every key; a body bake one value), it is refused
// before any track is touched. Counts are doubles, so an absurd rate or
// duration is compared, never converted to an int first.
inline constexpr double kMaxBakeFrames = 100000.0;
inline constexpr double kMaxBakeKeyValues = 64.0 * 1024.0 * 1024.0;
bool BakeWithinCaps(double frameCount, double valuesPerFrame);
// What the user is told when a bake is over the caps (no line end).
const wchar_t* BakeTooLargeMessage();
