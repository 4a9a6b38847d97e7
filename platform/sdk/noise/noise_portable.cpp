// The stand-in host's noise for any processor: the kernels in eight (and four) lanes of
// plain vectors, which the compiler builds from the instructions every processor of the
// target has.
#include "platform/sdk/noise/kernels.h"

extern const NoiseKernels kNoiseKernelsPortable =
    MakeNoiseKernels<VectorLanes<8>, VectorLanes<8>, VectorLanes<8>, VectorLanes<4>>();
