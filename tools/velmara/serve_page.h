// The page of velmara serve (web/index.html, embedded at build time), and the script of its
// 3-D view: three.js and its orbit controls, empty when the build had none.
#pragma once

#include <cstddef>

extern const char kServePage[];
extern const unsigned char kServeThree[];
extern const size_t kServeThreeSize;
