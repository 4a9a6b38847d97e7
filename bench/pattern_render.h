// The gradient position t of the pattern at every pixel centre of an n by n picture, row 0 at
// v = 1, on up to five threads: the renders that the measuring programs compare.
#pragma once

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/pattern.h"

inline std::vector<float> RenderPositions(const PatternSettings& s, int n) {
  std::vector<float> img(size_t(n) * n);
  unsigned threads = std::min(5u, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned k = 0; k < threads; k++)
    pool.emplace_back([&, k] {
      for (int y = int(k); y < n; y += int(threads))
        for (int x = 0; x < n; x++) {
          float t = 0.0f;
          PatternPosition(s, (x + 0.5f) / n, 1.0f - (y + 0.5f) / n, t);
          img[size_t(y) * n + x] = t;
        }
    });
  for (auto& t : pool) t.join();
  return img;
}
