#pragma once
// Bounds of one bake: a frame rate without limit or a long deforming mesh
// must not exhaust memory. Both checks run before anything is baked.
#include <cstddef>
#include <cstdint>

#include "on_string.h"

constexpr std::size_t kMaxExportSampleTimes = 100000;
constexpr std::uint64_t kMaxExportSampleVertices = 256ull * 1024 * 1024;

// How many frame-grid sample times [start, end] at `fps` gives, at most (the
// grid plus the end plus `keyCount` keys), without building them. A rate not
// above 1e-6 (or not a number) counts as 30, as the timeline builder does;
// a range that is not finite gives SIZE_MAX.
std::size_t EstimateFrameSampleCount(double start, double end, double fps, std::size_t keyCount);

// True when `sampleCount` times fit; else false with the message to print.
bool CheckExportSampleCount(std::size_t sampleCount, ON_wString& message);

// True when `sampleCount` samples of meshes holding `verticesPerSample`
// vertices in all fit; else false with the message to print.
bool CheckExportSampleVertices(std::size_t sampleCount, std::uint64_t verticesPerSample, ON_wString& message);
