// An independent PNG decoder for the tests: chunks and their CRCs checked, IDAT data inflated
// by zlib, every filter type undone. Samples come out as 16-bit values whatever the depth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedPng {
  bool ok = false;
  std::string error;
  int width = 0, height = 0, channels = 0, depth = 0;
  int idatChunks = 0;
  std::vector<uint16_t> samples;  // width * channels a row, top to bottom
  uint16_t At(int x, int y, int c) const {
    return samples[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)];
  }
};

DecodedPng DecodePng(const std::vector<uint8_t>& file);
