/*
 * Computes pattern positions and colours for a whole row by cutting it into blocks on the stack.
 * Each block is shifted, optionally warped, run through the layer formulas shared with the
 * one-point path, and turned into gradient positions. The colour functions then pass those
 * positions, or ones supplied by the caller, to a gradient lookup built once per row. Layer types
 * are checked before any block runs, and a one-point noise table stands in where no batched one
 * exists.
 */
#include "engine/pattern_batch.h"

namespace {

constexpr int kBlock = 64;

// With fewer than kBlock points in use, the tail stays uninitialised, so loops must stop at n.
struct Block {
  float v[kBlock];
};
struct Block3 {
  Block x, y, z;
};

// A block of a row through the host's batched noise. noise3 at a point is the first octave
// of turbulence there: whichever of noise3 and fBm1 ran last at a point hands it on.
struct RowNoise {
  using Point = Block3;
  using Value = Block;
  // firstOctave is written before it is read: left uninitialised, not zero-filled.
  RowNoise(const NoiseBatch& b, int count) : batch(b), n(count) {}
  const NoiseBatch& batch;
  int n;
  // Remembers the point block by address, not by content: refilling a block after noise3 or fBm1
  // has seen it would hand turbulence a stale first octave.
  const Block3* atPoint = nullptr;
  Block firstOctave;

  Block Splat(float f) const {
    Block b;
    for (int i = 0; i < n; i++) b.v[i] = f;
    return b;
  }
  Block Plus(Block a, float c) const {
    for (int i = 0; i < n; i++) a.v[i] = a.v[i] + c;
    return a;
  }
  Block noise3(const Block3& p) {
    batch.noise3(p.x.v, p.y.v, p.z.v, n, firstOctave.v);
    atPoint = &p;
    return firstOctave;
  }
  Block noise4(const Block3& p, const Block& w) {
    Block out;
    batch.noise4(p.x.v, p.y.v, p.z.v, w.v, n, out.v);
    return out;
  }
  Block turbulence(const Block3& p, const Block& freq) {
    Block out;
    // Null tells the table that no first octave is at hand, as when a Blotchy warp layer calls
    // turbulence with no noise before it.
    batch.turbulence(p.x.v, p.y.v, p.z.v, freq.v, atPoint == &p ? firstOctave.v : nullptr, n,
                     out.v);
    return out;
  }
  Block fBm1(const Block3& p, float H, float lacunarity, float octaves) {
    Block out;
    batch.fBm1(p.x.v, p.y.v, p.z.v, H, lacunarity, octaves, n, out.v, firstOctave.v);
    atPoint = &p;
    return out;
  }
};

// One block, n <= kBlock points; the same steps as PatternPosition.
void PositionBlock(const NoiseBatch& batch, const PatternSettings& s, const float* u,
                   const float* v, int n, float* t, bool clamp = true) {
  RowNoise noise(batch, n);
  Block3 P, S;
  for (int i = 0; i < n; i++) {
    P.x.v[i] = u[i] + s.uShift;
    P.y.v[i] = v[i] + s.vShift;
    P.z.v[i] = s.seed1;
  }
  // Only 1 means Double. There a noise value of 0 leaves the coordinate as it was, while c = 0.5,
  // n = 0.25 and scale 10 give 0.5 * 3.5 = 1.75.
  if (s.layerCount == 1) {
    Block w = WarpValue(noise, LayerType(s.layer2Type), s, P);
    for (int i = 0; i < n; i++) {
      S.x.v[i] = Warped(P.x.v[i], w.v[i], s.uScale);
      S.y.v[i] = Warped(P.y.v[i], w.v[i], s.vScale);
      S.z.v[i] = s.seed2;
    }
  } else {
    for (int i = 0; i < n; i++) {
      S.x.v[i] = P.x.v[i] * s.uScale;
      S.y.v[i] = P.y.v[i] * s.vScale;
      S.z.v[i] = s.seed1;
    }
  }
  Block w = LayerValue(noise, LayerType(s.layer1Type), s, S);
  // For w = 0.5 the raw position is 1.5: clamped it gives 1, or 0 when reversed; unclamped it
  // stays 1.5, or -0.5 when reversed.
  if (clamp) for (int i = 0; i < n; i++) t[i] = PositionOf(s, w.v[i]);
  else for (int i = 0; i < n; i++) t[i] = UnclampedPositionOf(s, w.v[i]);
}

// The layer switches treat any unlisted value as Curvy, so unknown types must be stopped here. A
// bad layer2Type is harmless in Single mode, which doesn't read it.
bool TypesKnown(const PatternSettings& s) {
  return KnownLayerType(s.layer1Type) && (s.layerCount != 1 || KnownLayerType(s.layer2Type));
}

// The fallback table: each point through the one-point functions.
void PointNoise3(const float* x, const float* y, const float* z, int n, float* out) {
  for (int i = 0; i < n; i++) out[i] = noise3(Point3(x[i], y[i], z[i]));
}
void PointNoise4(const float* x, const float* y, const float* z, const float* w, int n,
                 float* out) {
  for (int i = 0; i < n; i++) out[i] = noise4(Point3(x[i], y[i], z[i]), w[i]);
}
void PointTurbulence(const float* x, const float* y, const float* z, const float* freq,
                     const float*, int n, float* out) {
  for (int i = 0; i < n; i++) {
    Point3 p(x[i], y[i], z[i]);
    out[i] = turbulence(p, freq[i]);
  }
}
void PointFBm1(const float* x, const float* y, const float* z, float H, float lacunarity,
               float octaves, int n, float* out, float* first) {
  for (int i = 0; i < n; i++) out[i] = fBm1(Point3(x[i], y[i], z[i]), H, lacunarity, octaves);
  // The one-point fBm1 returns only its sum, so the first octave costs a separate noise3 pass.
  if (first) PointNoise3(x, y, z, n, first);
}

const NoiseBatch kOnePointBatch = {PointNoise3, PointNoise4, PointTurbulence, PointFBm1};

}  // namespace

const NoiseBatch& OnePointNoiseBatch() { return kOnePointBatch; }

namespace {

// The type check precedes every write, which keeps t untouched on failure. A row of 150 points
// runs as blocks of 64, 64 and 22.
bool PositionRow(const NoiseBatch& noise, const PatternSettings& s, const float* u, const float* v,
                 int n, float* t, bool clamp) {
  if (!TypesKnown(s)) return false;
  for (int i = 0; i < n; i += kBlock)
    PositionBlock(noise, s, u + i, v + i, n - i < kBlock ? n - i : kBlock, t + i, clamp);
  return true;
}

}  // namespace

bool PatternPositionRow(const NoiseBatch& noise, const PatternSettings& s, const float* u,
                        const float* v, int n, float* t) {
  return PositionRow(noise, s, u, v, n, t, true);
}

bool PatternUnclampedPositionRow(const NoiseBatch& noise, const PatternSettings& s, const float* u,
                                 const float* v, int n, float* t) {
  return PositionRow(noise, s, u, v, n, t, false);
}

void EvalPatternRow(const NoiseBatch& noise, const PatternSettings& s, const GradientTable& g,
                    const float* u, const float* v, int n, AColor* out) {
  if (g.keyCount < 1 || !TypesKnown(s)) {
    for (int i = 0; i < n; i++) out[i] = AColor(0, 0, 0, 0);
    return;
  }
  float t[kBlock];
  GradientLookup lookup(g);
  for (int i = 0; i < n; i += kBlock) {
    int m = n - i < kBlock ? n - i : kBlock;
    PositionBlock(noise, s, u + i, v + i, m, t);
    lookup.Row(t, m, out + i);
  }
}

void PatternColorAtRow(const PatternSettings& s, const GradientTable& g, const float* t, int n, AColor* out) {
  if (g.keyCount < 1 || !TypesKnown(s)) {
    for (int i = 0; i < n; i++) out[i] = AColor(0, 0, 0, 0);
    return;
  }
  float c[kBlock];
  GradientLookup lookup(g);
  for (int i = 0; i < n; i += kBlock) {
    int m = n - i < kBlock ? n - i : kBlock;
    // Clamps into a local block because t is the caller's and const. Reverse isn't applied here,
    // since the positions already include it.
    for (int k = 0; k < m; k++) c[k] = ClampToUnit(t[i + k]);
    lookup.Row(c, m, out + i);
  }
}
