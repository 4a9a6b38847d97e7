#include "tools/png/band_deflate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr size_t kMaxMatch = 258;
constexpr size_t kRunBlockBytes = size_t(1) << 16;  // input of a block of literals and runs
constexpr size_t kMinRun = 16;                       // shorter runs stay literals
// A block's runs, at most: each of kMinRun bytes at least, or a piece of a longer one.
constexpr size_t kMostRuns = kRunBlockBytes / kMinRun + kRunBlockBytes / kMaxMatch + 1;

constexpr uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order the code-length code's lengths are sent in.
constexpr uint8_t kClOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Tables {
  uint8_t lenSym[kMaxMatch + 1];  // match length -> length symbol - 257
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int s = 0; s < 29; s++)
    for (int l = kLenBase[s]; l < (s == 28 ? 259 : kLenBase[s + 1]); l++) t.lenSym[l] = uint8_t(s);
  t.lenSym[258] = 28;
  return t;
}
constexpr Tables kTables = MakeTables();

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
// How far a and b agree, up to most bytes; b is before a, both within the band.
inline size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t most) {
  size_t len = 0;
  while (len + 8 <= most) {
    uint64_t x = Load64(a + len) ^ Load64(b + len);
    if (x) return len + size_t(__builtin_ctzll(x) >> 3);
    len += 8;
  }
  while (len < most && a[len] == b[len]) len++;
  return len;
}

// Bits written low first through a 64-bit buffer; the caller keeps room in the output.
struct BitWriter {
  uint8_t* p;
  uint64_t bits;
  int count;
  // Up to 56 bits at a time: at most 7 are held between calls.
  inline void Put(uint64_t v, int n) {
    bits |= v << count;
    count += n;
    std::memcpy(p, &bits, 8);
    p += count >> 3;
    bits >>= count & ~7;  // count is 63 at most here
    count &= 7;
  }
  void Align() {
    if (count) Put(0, 8 - count);
  }
};

void CanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes) {
  int count[16] = {};
  for (int i = 0; i < n; i++) count[lengths[i]]++;
  count[0] = 0;
  int next[16] = {};
  int code = 0;
  for (int l = 1; l < 16; l++) {
    code = (code + count[l - 1]) << 1;
    next[l] = code;
  }
  for (int i = 0; i < n; i++) {
    const int l = lengths[i];
    if (!l) {
      codes[i] = 0;
      continue;
    }
    uint32_t c = uint32_t(next[l]++), r = 0;  // sent from its top bit: reversed for a low-first writer
    for (int b = 0; b < l; b++) r |= ((c >> b) & 1) << (l - 1 - b);
    codes[i] = uint16_t(r);
  }
}

// Deflate needs two codes of each tree at least (one distance code alone is one bit long).
void AtLeastTwo(uint32_t* freq, int n) {
  int used = 0;
  for (int i = 0; i < n; i++) used += freq[i] != 0;
  for (int i = 0; i < n && used < 2; i++)
    if (!freq[i]) freq[i] = 1, used++;
}

struct Block {
  uint32_t litFreq[286];
  uint32_t distFreq[30];
  uint8_t litLen[286], distLen[30], clLen[19];
  uint16_t litCode[286], distCode[30], clCode[19];
  uint8_t cl[286 + 30];  // the code-length code's symbols, run-length coded
  uint8_t clExtra[286 + 30];
  int clCount, hlit, hdist, hclen;
};

// Plans a dynamic block from the frequencies: its codes and its header. Returns its size in bits.
uint64_t PlanDynamic(Block& b) {
  b.litFreq[256] = 1;
  AtLeastTwo(b.litFreq, 286);
  AtLeastTwo(b.distFreq, 30);
  HuffmanLengths(b.litFreq, 286, 15, b.litLen);
  HuffmanLengths(b.distFreq, 30, 15, b.distLen);
  b.hlit = 286;
  while (b.hlit > 257 && !b.litLen[b.hlit - 1]) b.hlit--;
  b.hdist = 30;
  while (b.hdist > 1 && !b.distLen[b.hdist - 1]) b.hdist--;
  uint8_t all[286 + 30];
  std::memcpy(all, b.litLen, size_t(b.hlit));
  std::memcpy(all + b.hlit, b.distLen, size_t(b.hdist));
  const int total = b.hlit + b.hdist;
  uint32_t clFreq[19] = {};
  b.clCount = 0;
  auto add = [&](int sym, int extra) {
    b.cl[b.clCount] = uint8_t(sym), b.clExtra[b.clCount++] = uint8_t(extra);
    clFreq[sym]++;
  };
  for (int i = 0; i < total;) {
    const uint8_t v = all[i];
    int run = 1;
    while (i + run < total && all[i + run] == v) run++;
    i += run;
    if (v == 0) {
      while (run >= 11) {
        int r = std::min(run, 138);
        add(18, r - 11), run -= r;
      }
      if (run >= 3) add(17, run - 3), run = 0;
    } else {
      add(v, 0), run--;
      while (run >= 3) {
        int r = std::min(run, 6);
        add(16, r - 3), run -= r;
      }
    }
    while (run-- > 0) add(v, 0);
  }
  HuffmanLengths(clFreq, 19, 7, b.clLen);
  b.hclen = 19;
  while (b.hclen > 4 && !b.clLen[kClOrder[b.hclen - 1]]) b.hclen--;
  CanonicalCodes(b.litLen, 286, b.litCode);
  CanonicalCodes(b.distLen, 30, b.distCode);
  CanonicalCodes(b.clLen, 19, b.clCode);

  uint64_t bits = 3 + 5 + 5 + 4 + 3 * uint64_t(b.hclen);
  for (int s = 0; s < 19; s++) bits += uint64_t(clFreq[s]) * b.clLen[s];
  bits += 2 * uint64_t(clFreq[16]) + 3 * uint64_t(clFreq[17]) + 7 * uint64_t(clFreq[18]);
  for (int s = 0; s < 286; s++) bits += uint64_t(b.litFreq[s]) * (b.litLen[s] + (s > 256 ? kLenExtra[s - 257] : 0));
  for (int s = 0; s < 30; s++) bits += uint64_t(b.distFreq[s]) * (b.distLen[s] + kDistExtra[s]);
  return bits;
}

void WriteHeader(BitWriter& w, const Block& b, bool final) {
  w.Put(final ? 5 : 4, 3);  // BFINAL, then BTYPE 10
  w.Put(uint32_t(b.hlit - 257) | uint32_t(b.hdist - 1) << 5 | uint32_t(b.hclen - 4) << 10, 14);
  for (int i = 0; i < b.hclen; i++) w.Put(b.clLen[kClOrder[i]], 3);
  for (int i = 0; i < b.clCount; i++) {
    const int s = b.cl[i];
    w.Put(b.clCode[s], b.clLen[s]);
    if (s >= 16) w.Put(b.clExtra[i], s == 16 ? 2 : s == 17 ? 3 : 7);
  }
}

// A block of literals and runs: runs[k] = (start, length) in in[0, n), in order, each a
// repeat of the byte before it (matches at distance 1, of 3 to 258 bytes); literals four
// to a write, or three where a code is 15 bits long.
void WriteRuns(BitWriter& w, const Block& b, const uint8_t* in, size_t n, const uint32_t* runs, size_t count,
               bool final) {
  WriteHeader(w, b, final);
  uint32_t lit[256];
  for (int s = 0; s < 256; s++) lit[s] = uint32_t(b.litCode[s]) | uint32_t(b.litLen[s]) << 16;
  // Distance 1 is distance code 0, no extra bits.
  const uint32_t d0 = b.distCode[0], d0Bits = b.distLen[0];
  // Four literals to a write where no literal's code is longer than 14 bits (56 bits at most).
  const bool four = *std::max_element(b.litLen, b.litLen + 256) <= 14;
  size_t at = 0;
  auto literals = [&](size_t to) {
    if (four)
      for (; at + 4 <= to; at += 4) {
        const uint32_t a = lit[in[at]], c = lit[in[at + 1]], e = lit[in[at + 2]], g = lit[in[at + 3]];
        const int la = int(a >> 16), lc = int(c >> 16), le = int(e >> 16), lg = int(g >> 16);
        const uint64_t ac = uint64_t(a & 0xffff) | uint64_t(c & 0xffff) << la;
        const uint64_t eg = uint64_t(e & 0xffff) | uint64_t(g & 0xffff) << le;
        w.Put(ac | eg << (la + lc), la + lc + le + lg);
      }
    for (; at + 3 <= to; at += 3) {
      const uint32_t a = lit[in[at]], c = lit[in[at + 1]], e = lit[in[at + 2]];
      const int la = int(a >> 16), lc = int(c >> 16), le = int(e >> 16);
      w.Put(uint64_t(a & 0xffff) | uint64_t(c & 0xffff) << la | uint64_t(e & 0xffff) << (la + lc), la + lc + le);
    }
    for (; at < to; at++) w.Put(lit[in[at]] & 0xffff, int(lit[in[at]] >> 16));
  };
  for (size_t k = 0; k < count; k++) {
    const size_t start = runs[2 * k], len = runs[2 * k + 1];
    literals(start);
    const uint32_t ls = kTables.lenSym[len];
    const int lb = b.litLen[257 + ls], le = kLenExtra[ls];
    const uint64_t length = b.litCode[257 + ls] | uint64_t(len - kLenBase[ls]) << lb;
    w.Put(length | uint64_t(d0) << (lb + le), lb + le + int(d0Bits));
    at = start + len;
  }
  literals(n);
  w.Put(b.litCode[256], b.litLen[256]);
}

void WriteStored(BitWriter& w, const uint8_t* in, size_t n, bool final) {
  do {
    const size_t chunk = std::min<size_t>(n, 65535);
    const bool last = chunk == n;
    w.Put(final && last ? 1 : 0, 3);
    w.Align();
    w.Put(uint32_t(chunk) | uint32_t(chunk ^ 0xffff) << 16, 32);
    std::memcpy(w.p, in, chunk);
    w.p += chunk, in += chunk, n -= chunk;
  } while (n);
}

struct Stream {
  BandDeflater& d;
  void (*emit)(void*, const uint8_t*, size_t);
  void* context;

  // Room for bytes more, and a writer at the start of d.out holding the bits left over.
  BitWriter Open(size_t bytes) {
    if (d.outSize < bytes + 64) {
      d.out.reset(), d.outSize = 0;  // nothing in it is kept: Close handed it all on
      d.out.reset(new uint8_t[bytes + 64]);
      d.outSize = bytes + 64;
    }
    return BitWriter{d.out.get(), d.bits, d.bitCount};
  }
  void Close(const BitWriter& w) {
    d.bits = w.bits, d.bitCount = w.count;
    const size_t made = size_t(w.p - d.out.get());
    if (made) emit(context, d.out.get(), made);
  }

  // One block over in[0, n) with its runs and the counts in b: dynamic, or stored where that
  // is smaller.
  void Write(Block& b, const uint8_t* in, size_t n, const uint32_t* runs, size_t count, bool final) {
    const uint64_t dynamicBits = PlanDynamic(b);
    const uint64_t storedBits = 8 * (uint64_t(n) + 5 * (n / 65535 + 1)) + 7;
    if (storedBits < dynamicBits) {
      BitWriter w = Open(n + 5 * (n / 65535 + 1) + 8);
      WriteStored(w, in, n, final);
      Close(w);
    } else {
      BitWriter w = Open(size_t(dynamicBits / 8) + 16);
      WriteRuns(w, b, in, n, runs, count, final);
      Close(w);
    }
  }

  void End(DeflateEnd end, bool empty) {
    BitWriter w = Open(16);
    if (end == DeflateEnd::piece) {
      w.Put(0, 3);  // an empty stored block: the stream now ends on a byte boundary
      w.Align();
      w.Put(0xffff0000u, 32);
    } else if (end == DeflateEnd::stream) {
      if (empty) w.Put(3, 10);  // a final fixed block holding its end code alone
      w.Align();
    }
    Close(w);
  }
};

}  // namespace

void HuffmanLengths(const uint32_t* freq, int n, int limit, uint8_t* lengths) {
  struct Sym {
    uint32_t key;
    uint16_t sym;
  };
  std::array<Sym, 288> a;
  int used = 0;
  for (int i = 0; i < n; i++) {
    lengths[i] = 0;
    if (freq[i]) a[size_t(used++)] = {freq[i], uint16_t(i)};
  }
  if (used == 0) return;
  if (used == 1) {
    lengths[a[0].sym] = 1;
    return;
  }
  std::sort(a.begin(), a.begin() + used,
            [](const Sym& x, const Sym& y) { return x.key != y.key ? x.key < y.key : x.sym < y.sym; });
  // Moffat and Katajainen's in-place code lengths over the ascending weights.
  std::array<uint32_t, 288> k;
  for (int i = 0; i < used; i++) k[size_t(i)] = a[size_t(i)].key;
  k[0] += k[1];
  int root = 0, leaf = 2;
  for (int next = 1; next < used - 1; next++) {
    if (leaf >= used || k[size_t(root)] < k[size_t(leaf)]) {
      k[size_t(next)] = k[size_t(root)];
      k[size_t(root++)] = uint32_t(next);
    } else {
      k[size_t(next)] = k[size_t(leaf++)];
    }
    if (leaf >= used || (root < next && k[size_t(root)] < k[size_t(leaf)])) {
      k[size_t(next)] += k[size_t(root)];
      k[size_t(root++)] = uint32_t(next);
    } else {
      k[size_t(next)] += k[size_t(leaf++)];
    }
  }
  k[size_t(used - 2)] = 0;
  for (int next = used - 3; next >= 0; next--) k[size_t(next)] = k[k[size_t(next)]] + 1;
  int avail = 1, usedNodes = 0, depth = 0, root2 = used - 2, next = used - 1;
  while (avail > 0) {
    while (root2 >= 0 && int(k[size_t(root2)]) == depth) usedNodes++, root2--;
    while (avail > usedNodes) k[size_t(next--)] = uint32_t(depth), avail--;
    avail = 2 * usedNodes, depth++, usedNodes = 0;
  }
  // Codes of each length; those past the limit are brought in and the rest lengthened
  // until the code is complete again.
  uint32_t counts[33] = {};
  for (int i = 0; i < used; i++) counts[std::min<uint32_t>(k[size_t(i)], 32)]++;
  for (int l = limit + 1; l <= 32; l++) counts[limit] += counts[l], counts[l] = 0;
  uint64_t total = 0;
  for (int l = 1; l <= limit; l++) total += uint64_t(counts[l]) << (limit - l);
  while (total != uint64_t(1) << limit) {
    counts[limit]--;
    for (int l = limit - 1; l > 0; l--)
      if (counts[l]) {
        counts[l]--, counts[l + 1] += 2;
        break;
      }
    total--;
  }
  // The most frequent symbols take the shortest codes.
  int j = used - 1;
  for (int l = 1; l <= limit; l++)
    for (uint32_t c = counts[l]; c > 0; c--) lengths[a[size_t(j--)].sym] = uint8_t(l);
}

void BandDeflateBegin(BandDeflater& d) {
  if (!d.runs) d.runs.reset(new uint32_t[2 * kMostRuns]);
  d.bits = 0, d.bitCount = 0;
}

void BandDeflate(BandDeflater& d, const uint8_t* in, size_t n, DeflateEnd end,
                 void (*emit)(void*, const uint8_t*, size_t), void* context) {
  Stream s{d, emit, context};
  uint32_t* runs = d.runs.get();
  for (size_t begin = 0; begin < n;) {
    const size_t stop = std::min(n, begin + kRunBlockBytes);
    const uint8_t* b = in + begin;
    const size_t m = stop - begin;
    Block plan{};
    uint32_t* litFreq = plan.litFreq;
    size_t count = 0, i = 0, lit = 0;
    // Four counts side by side, so that a byte's count does not wait on the one before.
    uint32_t h[4][256] = {};
    auto countLiterals = [&](size_t to) {
      size_t j = lit;
      for (; j + 4 <= to; j += 4) h[0][b[j]]++, h[1][b[j + 1]]++, h[2][b[j + 2]]++, h[3][b[j + 3]]++;
      for (; j < to; j++) h[0][b[j]]++;
    };
    // Eight equal bytes at a step of eight, then the run around them.
    while (i + 8 <= m && count < kMostRuns) {
      const uint64_t v = Load64(b + i);
      if (v != (v << 8 | v >> 56)) {  // eight equal bytes are their own rotation
        i += 8;
        continue;
      }
      // Too short for a run by the words on either side, where both lie in the block past
      // what is taken: the same bytes before and after, counted at once.
      if (i >= lit + 9 && i + 16 <= m) {
        const uint64_t before = Load64(b + i - 8) ^ v, after = Load64(b + i + 8) ^ v;
        if (before && after && size_t(__builtin_clzll(before) >> 3) + size_t(__builtin_ctzll(after) >> 3) + 8 < kMinRun) {
          i += 8;
          continue;
        }
      }
      // Back over the same byte, not into a run already taken nor to the block's first byte,
      // which has none before it; the run then repeats the byte before its start.
      const uint8_t byte = b[i];
      const size_t floor = std::max<size_t>(lit, 1);
      size_t start = std::max(i, floor);
      while (start > floor && b[start - 1] == byte) start--;
      if (b[start - 1] != byte) start++;
      size_t len = i + 8 - start;
      len += MatchLength(b + i + 8, b + i + 7, m - (i + 8));
      if (len < kMinRun) {
        i += 8;
        continue;
      }
      countLiterals(start);
      for (size_t at = start, left = len; left >= 3 && count < kMostRuns;) {
        const size_t take = left > kMaxMatch ? (left - kMaxMatch >= 3 ? kMaxMatch : left - 3) : left;
        runs[2 * count] = uint32_t(at), runs[2 * count + 1] = uint32_t(take);
        litFreq[257 + kTables.lenSym[take]]++;
        plan.distFreq[0]++;
        count++;
        at += take, left -= take;
        lit = at;
      }
      i = (lit + 7) & ~size_t(7);
    }
    countLiterals(m);
    for (int c = 0; c < 256; c++) litFreq[c] = h[0][c] + h[1][c] + h[2][c] + h[3][c];
    s.Write(plan, b, m, runs, count, stop == n && end == DeflateEnd::stream);
    begin = stop;
  }
  s.End(end, n == 0);
}
