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
