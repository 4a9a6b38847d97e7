// Test hook: choose how LookupGradient computes a point's channels and GradientLookup::Row
// a short table's rows.
#pragma once

// With true, in AVX2 vectors where the processor has them; with false, in SSE2 (points)
// and the plain loops (rows).
// Returns whether the vectors are in use.
bool SetGradientVectors(bool on);
