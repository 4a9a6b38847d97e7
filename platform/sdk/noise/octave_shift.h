// The stand-in host's noise: where each octave of turbulence and fBm1 is moved before the
// lattice. Octave k evaluates the lattice at p * 2^k (or p times lacunarity k times); the
// lattice's points, where gradient noise is zero, would then fall on every coarser octave's
// points too, and the creases of |noise| would line up over all octaves. Each octave past
// the first is moved by its own offset instead (octave k by row k mod 32), so no two share
// a lattice. The first octave is noise3 at p itself. Every offset lies within (-1, 1): a
// point within kOctaveFar of the origin stays within the period once moved.
#pragma once

constexpr int kOctaveShifts = 32;
constexpr float kOctaveFar = 9470.0f;  // the period, 9472, less twice the largest offset
constexpr float kOctaveShift[kOctaveShifts][3] = {
    {0.0f, 0.0f, 0.0f},
    {0.874511719f, -0.892089844f, -0.810546875f},
    {0.549072266f, 0.315673828f, 0.178955078f},
    {0.223632812f, -0.276367188f, -0.631591797f},
    {-0.102050781f, -0.868408203f, 0.357910156f},
    {-0.427490234f, 0.339355469f, -0.452636719f},
    {-0.752929688f, -0.252685547f, 0.536865234f},
    {0.721679688f, -0.844970703f, -0.273681641f},
    {0.395996094f, 0.363037109f, 0.715576172f},
    {0.0705566406f, -0.229003906f, -0.0949707031f},
    {-0.254882812f, -0.821289062f, 0.89453125f},
    {-0.580322266f, 0.38671875f, 0.083984375f},
    {0.894042969f, -0.205566406f, -0.7265625f},
    {0.568603516f, -0.797607422f, 0.262939453f},
    {0.243164062f, 0.410400391f, -0.547607422f},
    {-0.0822753906f, -0.181884766f, 0.441894531f},
    {-0.407714844f, -0.773925781f, -0.368652344f},
    {-0.733398438f, 0.433837891f, 0.620849609f},
    {0.741210938f, -0.158203125f, -0.189697266f},
    {0.415771484f, -0.750244141f, 0.799804688f},
    {0.0903320312f, 0.457519531f, -0.0107421875f},
    {-0.235351562f, -0.134521484f, -0.821289062f},
    {-0.560791016f, -0.7265625f, 0.168212891f},
    {-0.886230469f, 0.481201172f, -0.642333984f},
    {0.588134766f, -0.110839844f, 0.347167969f},
    {0.262695312f, -0.703125f, -0.463378906f},
    {-0.0627441406f, 0.504882812f, 0.525878906f},
    {-0.388183594f, -0.0874023438f, -0.284667969f},
    {-0.713623047f, -0.679443359f, 0.704833984f},
    {0.760742188f, 0.528564453f, -0.105712891f},
    {0.435302734f, -0.0637207031f, 0.883789062f},
    {0.109863281f, -0.655761719f, 0.0732421875f},
};
