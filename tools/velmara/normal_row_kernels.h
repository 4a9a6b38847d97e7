// The normal row's plain types: its rows and its table of entry points (normal_row.h).
#pragma once

// Three sample rows of the height around the row made, and the same before the pattern's
// clamp; each pointer is at column 0 and columns -1 and count are read too.
struct HeightRows {
  const float *above, *t, *below;     // above is the larger v
  const float *rAbove, *r, *rBelow;
};

struct NormalRowKernels {
  // For x < count, (dx, dy) HeightSlope's: the normal (0 + -scale · (dx / twoDu),
  // 0 + -scale · (dy / twoDv), 1) made unit length as NormaliseNormal does, three floats a
  // pixel into out.
  void (*normals)(const HeightRows& rows, int count, float scale, float twoDu, float twoDv, float* out);
};
