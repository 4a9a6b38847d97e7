// Gradient files (*.OG): the key count, then position, red, green and blue of every key,
// each a 32-bit little-endian signed integer, with nothing else.
#pragma once

#include "engine/gradient.h"

// Writes through a temporary file beside path that replaces path only once complete, so a
// failed save leaves any earlier file intact. False when nothing was written.
bool SaveGradientFile(const GradientTable& g, const char* path);

// Replaces the table only when the file opens, announces 1 to 499 keys and holds all of
// them (bytes after the last key are ignored). False, with the table untouched, otherwise.
bool LoadGradientFile(GradientTable& g, const char* path);
