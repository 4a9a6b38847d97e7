// Test hook: choose how GradientLookup::Row computes a short table's rows.
#pragma once

// With true, in AVX2 vectors where the processor has them; with false, the plain loops.
// Returns whether the vectors are in use.
bool SetGradientRowVectors(bool on);
