/*
 * Checks how a map is written to chunks and read back, how it is cloned, and how whole scenes
 * travel through a file or a byte buffer. The Persistence tests build streams by hand with Le,
 * Ints, Chunk and Cat, feed them to Load through LoadInto, and take Save's output apart with Saved
 * and Parse. In those streams 0x5001 carries the key count and 0x5012 + i carries key i as
 * position, red, green and blue, for i from 1. The SceneFile tests go one level up, where a map is
 * stored together with its parameter block and UV generator. They also feed in cut, altered and
 * forged data, and expect a failed load to hand back no objects.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/param_block.h"
#include "platform/sdk/scene_file.h"
#include "tests/host/host_test_util.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Writes the lowest byte first, so 300 becomes 2C 01 00 00. The value is made unsigned before
// shifting, which gives negative numbers their two's complement bytes: -4 becomes FC FF FF FF.
void Le(Bytes& b, int32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// One chunk: identifier, length, body.
Bytes Chunk(unsigned short id, const Bytes& body) {
  Bytes b = {uint8_t(id), uint8_t(id >> 8)};
  // The length counts the body without the six bytes in front of it. A key of four integers has
  // length 16 and takes 22 bytes in the stream.
  Le(b, int32_t(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Ints(std::initializer_list<int32_t> v) {
  Bytes b;
  for (int32_t x : v) Le(b, x);
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// The map's own chunks as Save writes them.
Bytes Saved(VelmaraTexmap* m) {
  ChunkWriter w;
  // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(m->Save(&w), IO_OK);
  // Each chunk that Save opened must also be closed again.
  EXPECT_EQ(w.OpenDepth(), 0);
  return w.Bytes();
}

// Returns Load's result without checking it, since several tests expect a failure.
IOResult LoadInto(VelmaraTexmap* m, const Bytes& b) {
  ChunkReader r(b.data(), b.size());
  return m->Load(&r);
}

// The chunks that follow the header chunk.
struct Parsed {
  // The two lists run in parallel and in stream order. For a saved map, index 0 is the header
  // chunk itself, index 1 the count, and the keys follow from index 2.
  std::vector<unsigned short> ids;
  std::vector<Bytes> bodies;
};

Parsed Parse(const Bytes& b) {
  Parsed p;
  ChunkReader r(b.data(), b.size());
  // Ends at the first chunk that cannot be opened, which for well-formed input is the end of the
  // data. Chunks nested in a body are not opened; they stay raw bytes.
  while (r.OpenChunk() == IO_OK) {
    p.ids.push_back(r.CurChunkID());
    Bytes body(r.CurChunkLength());
    ULONG n;
    // An empty vector may have a null data pointer, so nothing is read for an empty body.
    if (!body.empty()) r.Read(body.data(), ULONG(body.size()), &n);
    p.bodies.push_back(body);
    r.CloseChunk();
  }
  return p;
}

// Takes the header body from a map that was really saved and wraps it again. The handmade streams
// thus begin with valid common data, and the tests need not know its layout.
Bytes Header() {
  VelmaraTexmap* m = NewMap();
  Bytes b = Saved(m);
  m->DeleteThis();
  Parsed p = Parse(b);
  return Chunk(HEADER_CHUNK, p.bodies[0]);
}

TEST(Persistence, DefaultMapWritesExactlyItsChunks) {
  VelmaraTexmap* m = NewMap();
  Parsed p = Parse(Saved(m));
  ASSERT_EQ(p.ids.size(), 4u);
  EXPECT_EQ(p.ids[0], 0x4000);
  EXPECT_EQ(p.ids[1], 0x5001);
  EXPECT_EQ(p.ids[2], 0x5013);
  EXPECT_EQ(p.ids[3], 0x5014);
  // A fresh map has two keys, so the two key chunks are 0x5013 and 0x5014.
  EXPECT_EQ(p.bodies[1], (Bytes{0x02, 0, 0, 0}));
  // Key 1: position 0, red 33, green 0, blue 44.
  EXPECT_EQ(p.bodies[2], (Bytes{0, 0, 0, 0, 0x21, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0, 0, 0}));
  // Key 2: position 0x012C = 300, red 161, green 205, blue 255.
  EXPECT_EQ(p.bodies[3], (Bytes{0x2C, 0x01, 0, 0, 0xA1, 0, 0, 0, 0xCD, 0, 0, 0, 0xFF, 0, 0, 0}));
  m->DeleteThis();
}

TEST(Persistence, RoundTripsEveryCount) {
  // 499 is the highest key the table can hold, and 498 sits just below that edge.
  for (int count : {2, 5, 137, 498, 499}) {
    VelmaraTexmap* m = NewMap();
    m->gradient.keyCount = count;
    // Positions stay within 0 to 300 and colours within 0 to 255, but the positions are not
    // sorted: key 42 is at 294 and key 43 at 0. Loading must therefore keep the stored order.
    for (int i = 1; i <= count; i++) m->gradient.keys[i] = {(i * 7) % 301, i % 256, (i * 3) % 256, 255 - i % 256};
    m->gbufID = 9;
    m->SetName("map");
    VelmaraTexmap* back = NewMap();
    ASSERT_EQ(LoadInto(back, Saved(m)), IO_OK);
    ASSERT_EQ(back->gradient.keyCount, count);
    for (int i = 1; i <= count; i++) {
      const GradientKey& a = m->gradient.keys[i];
      const GradientKey& b = back->gradient.keys[i];
      ASSERT_TRUE(a.position == b.position && a.red == b.red && a.green == b.green && a.blue == b.blue)
          << count << " key " << i;
    }
    EXPECT_EQ(back->gbufID, 9u);
    EXPECT_STREQ(back->GetName(), "map");
    m->DeleteThis();
    back->DeleteThis();
  }
}

TEST(Persistence, StreamsThatLeaveTheDefaultGradient) {
  // Neither an empty stream nor one with common data alone is an error.
  for (const Bytes& b : {Bytes{}, Header()}) {
    VelmaraTexmap* m = NewMap();
    m->gradient.keys[1].red = 1;  // Load sets nothing it is not given
    EXPECT_EQ(LoadInto(m, b), IO_OK);
    EXPECT_EQ(m->gradient.keyCount, 2);
    EXPECT_EQ(m->gradient.keys[1].red, 1);
    EXPECT_EQ(m->gradient.keys[2].position, 300);
    m->DeleteThis();
  }
}

TEST(Persistence, UnknownAndSurplusChunksAreSkipped) {
  Bytes key = Ints({10, 20, 30, 40});
  // The chunk for key 2 comes last, so its values arrive only if the chunks before it are passed
  // over by their full length.
  Bytes stream = Cat({Header(), Chunk(0x1234, Ints({5})), Chunk(0x5012, key),
                      Chunk(0x5001, Ints({2})), Chunk(0x5015, key),  // key 3 beyond the count
                      Chunk(0x5014, Ints({250, 1, 2, 3}))});
  VelmaraTexmap* m = NewMap();
  ASSERT_EQ(LoadInto(m, stream), IO_OK);
  EXPECT_EQ(m->gradient.keyCount, 2);
  EXPECT_EQ(m->gradient.keys[2].position, 250);
  EXPECT_EQ(m->gradient.keys[2].blue, 3);
  EXPECT_EQ(m->gradient.keys[1].red, 33);   // 0x5012 is no key
  EXPECT_EQ(m->gradient.keys[3].position, 0);
  m->DeleteThis();
}

TEST(Persistence, CountOfThreeWithTwoKeyChunks) {
  Bytes stream = Cat({Header(), Chunk(0x5001, Ints({3})), Chunk(0x5013, Ints({5, 6, 7, 8})),
                      Chunk(0x5014, Ints({350, 300, -1, 256}))});
  VelmaraTexmap* m = NewMap();
  ASSERT_EQ(LoadInto(m, stream), IO_OK);
  // The count stands as stored and is not lowered to the number of key chunks found.
  EXPECT_EQ(m->gradient.keyCount, 3);
  EXPECT_EQ(m->gradient.keys[1].position, 5);
  // Taken as stored, whatever the range.
  EXPECT_EQ(m->gradient.keys[2].position, 350);
  EXPECT_EQ(m->gradient.keys[2].red, 300);
  EXPECT_EQ(m->gradient.keys[2].green, -1);
  // Key 3 keeps what the fresh map held.
  const GradientKey& k3 = m->gradient.keys[3];
  EXPECT_TRUE(k3.position == 0 && k3.red == 0 && k3.green == 0 && k3.blue == 0);
  m->DeleteThis();
}

// The count in force when a key chunk arrives decides whether it is taken. A fresh map has 2, so
// 0x5014 is stored and 0x5015 dropped, and the later count of 3 does not bring the dropped key
// back.
TEST(Persistence, KeyChunksBeforeTheCountReachOnlyKeysOneAndTwo) {
  Bytes stream = Cat({Chunk(0x5014, Ints({100, 1, 1, 1})), Chunk(0x5015, Ints({200, 2, 2, 2})),
                      Chunk(0x5001, Ints({3}))});
  VelmaraTexmap* m = NewMap();
  ASSERT_EQ(LoadInto(m, stream), IO_OK);
  EXPECT_EQ(m->gradient.keyCount, 3);
  EXPECT_EQ(m->gradient.keys[2].position, 100);
  EXPECT_EQ(m->gradient.keys[3].position, 0);
  m->DeleteThis();
}

TEST(Persistence, CountsBeyondTheTableAreLimitedToIt) {
  // 0x5012 + 499 is 0x5205, the last key of the table. The next identifier and 0xFFFF would index
  // past its end, so they have to be ignored even though the stored count is 100000.
  Bytes stream = Cat({Chunk(0x5001, Ints({100000})), Chunk(0x5012 + 499, Ints({299, 9, 9, 9})),
                      Chunk(0x5012 + 500, Ints({1, 1, 1, 1})), Chunk(0xFFFF, Ints({1, 1, 1, 1}))});
  VelmaraTexmap* m = NewMap();
  ASSERT_EQ(LoadInto(m, stream), IO_OK);
  EXPECT_EQ(m->gradient.keyCount, 499);
  EXPECT_EQ(m->gradient.keys[499].position, 299);
  // Save writes what the table holds, no more.
  Parsed p = Parse(Saved(m));
  // The header and the count, then one chunk for each of the 499 keys.
  EXPECT_EQ(p.ids.size(), 2u + 499u);
  EXPECT_EQ(p.ids.back(), 0x5205);
  m->DeleteThis();
}

TEST(Persistence, NegativeCountIsTakenAsStored) {
  VelmaraTexmap* m = NewMap();
  ASSERT_EQ(LoadInto(m, Cat({Chunk(0x5001, Ints({-4})), Chunk(0x5013, Ints({1, 2, 3, 4}))})), IO_OK);
  EXPECT_EQ(m->gradient.keyCount, -4);
  EXPECT_EQ(m->gradient.keys[1].position, 0);  // not covered by the count
  Parsed p = Parse(Saved(m));
  // With a count of -4 no key is written, which leaves the header and the count.
  EXPECT_EQ(p.ids.size(), 2u);
  m->DeleteThis();
}

TEST(Persistence, ShortChunksLeaveTheirFieldsAlone) {
  // Three bytes where the count needs four, and eight where a key needs sixteen. Neither is
  // applied in part: key 1 keeps position 0 instead of 9. The complete key after them still has to
  // be read correctly.
  Bytes stream = Cat({Chunk(0x5001, Bytes{7, 0, 0}), Chunk(0x5013, Bytes{9, 0, 0, 0, 9, 0, 0, 0}),
                      Chunk(0x5014, Ints({1, 2, 3, 4}))});
  VelmaraTexmap* m = NewMap();
  ASSERT_EQ(LoadInto(m, stream), IO_OK);
  EXPECT_EQ(m->gradient.keyCount, 2);
  EXPECT_EQ(m->gradient.keys[1].position, 0);
  EXPECT_EQ(m->gradient.keys[1].red, 33);
  EXPECT_EQ(m->gradient.keys[2].position, 1);
  m->DeleteThis();
}

TEST(Persistence, FailingCommonDataStopsTheLoad) {
  // The common data's G-buffer chunk must hold 4 bytes.
  Bytes badHeader = Chunk(HEADER_CHUNK, Chunk(0x1020, Bytes{1, 2}));
  Bytes stream = Cat({badHeader, Chunk(0x5001, Ints({3})), Chunk(0x5013, Ints({7, 7, 7, 7}))});
  VelmaraTexmap* m = NewMap();
  EXPECT_EQ(LoadInto(m, stream), IO_ERROR);
  EXPECT_EQ(m->gradient.keyCount, 2);
  EXPECT_EQ(m->gradient.keys[1].position, 0);
  // What came before the failure stays.
  VelmaraTexmap* n = NewMap();
  // The count comes before the bad header here, and the failed load does not undo it.
  EXPECT_EQ(LoadInto(n, Cat({Chunk(0x5001, Ints({1})), badHeader})), IO_ERROR);
  EXPECT_EQ(n->gradient.keyCount, 1);
  m->DeleteThis();
  n->DeleteThis();
}

// Saving fails in the common data: the map stops at once.
class FailingSave : public ChunkWriter {
 public:
  IOResult Write(const void* b, ULONG n, ULONG* w) override {
    // The bytes still go to the base class; only the reported result is a failure.
    ChunkWriter::Write(b, n, w);
    return IO_ERROR;
  }
};

TEST(Persistence, FailingCommonDataSaveIsPassedOn) {
  VelmaraTexmap* m = NewMap();
  FailingSave s;
  EXPECT_EQ(m->Save(&s), IO_ERROR);
  EXPECT_EQ(s.OpenDepth(), 1);  // the header chunk is left open, nothing more written
  m->DeleteThis();
}

// Sets up two kinds of state. The gradient, the G-buffer number, the parameters and the UV
// generator must reach the clone as copies, while cached results and editing state must start
// afresh in it.
TEST(Persistence, CloneIsIndependent) {
  VelmaraTexmap* m = NewMap();
  m->gradient.keyCount = 5;
  for (int i = 1; i <= 5; i++) m->gradient.keys[i] = {i * 60, i, i * 2, i * 3};
  m->gbufID = 3;
  m->pblock->SetValue(pb_uscale, 0, 44.0f);
  static_cast<StdUVGen*>(m->uvGen)->SetUOffs(0.5f, 0);
  Interval v = FOREVER;
  // From here to the texture handle, the original gets state that the clone must not inherit: a
  // valid interval, the preview flag, a selected key and a handle.
  m->Update(0, v);
  m->monoPreview = 1;
  m->editState.selectedKey = 3;
  PixelTexHandleMaker maker(2);
  m->GetActiveTexHandle(0, maker);

  RemapDir* remap = NewRemapDir();
  auto* c = static_cast<VelmaraTexmap*>(remap->CloneRef(m));
  remap->DeleteThis();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->gradient.keyCount, 5);
  for (int i = 1; i <= 5; i++) EXPECT_EQ(c->gradient.keys[i].blue, i * 3);
  EXPECT_EQ(c->gbufID, 3u);
  EXPECT_NE(c->pblock, m->pblock);
  EXPECT_NE(c->uvGen, m->uvGen);
  EXPECT_EQ(c->pblock->GetFloat(pb_uscale), 44.0f);
  EXPECT_EQ(static_cast<StdUVGen*>(c->uvGen)->GetUOffs(0), 0.5f);
  // An empty validity interval makes the clone's first Update compute its settings from its own
  // block.
  EXPECT_EQ(c->ivalid, NEVER);
  EXPECT_EQ(c->texHandle, nullptr);
  EXPECT_EQ(c->monoPreview.load(), 0);
  EXPECT_EQ(c->editState.selectedKey, 0);
  EXPECT_EQ(c->settings.uScale, 10.0f);  // not copied: the first Update fills it
  c->Update(0, v);
  EXPECT_EQ(c->settings.uScale, 44.0f);

  // Changes the clone and looks at the original, which would show the new values if the two shared
  // a gradient or a block.
  c->gradient.keys[2].red = 200;
  c->pblock->SetValue(pb_uscale, 0, 1.0f);
  EXPECT_EQ(m->gradient.keys[2].red, 2);
  EXPECT_EQ(m->pblock->GetFloat(pb_uscale), 44.0f);
  m->DeleteThis();
  c->DeleteThis();
}

// Appends the name directly, relying on TempDir to end with a separator.
std::string TempPath(const char* name) { return std::string(testing::TempDir()) + name; }

TEST(SceneFile, MapsTravelWithTheirReferences) {
  VelmaraTexmap* a = NewMap();
  VelmaraTexmap* b = NewMap();
  a->gradient.keyCount = 3;
  a->gradient.keys[3] = {150, 1, 2, 3};
  a->pblock->SetValue(pb_layercount, 0, 0);
  // While animating is on, a value set at time 100 becomes a key there instead of a constant.
  AnimateOn();
  a->pblock->SetValue(pb_seed1, 100, 40.0f);
  AnimateOff();
  static_cast<StdUVGen*>(b->uvGen)->SetVScl(2.0f, 0);
  std::string path = TempPath("velmara_scene.vsc");
  ASSERT_EQ(SaveScene(path.c_str(), {a, b}), IO_OK);

  std::vector<ReferenceTarget*> roots;
  ASSERT_EQ(LoadScene(path.c_str(), roots), IO_OK);
  ASSERT_EQ(roots.size(), 2u);
  auto* la = static_cast<VelmaraTexmap*>(roots[0]);
  auto* lb = static_cast<VelmaraTexmap*>(roots[1]);
  EXPECT_EQ(la->ClassID(), a->ClassID());
  EXPECT_EQ(la->gradient.keyCount, 3);
  EXPECT_EQ(la->gradient.keys[3].position, 150);
  EXPECT_EQ(la->pblock->GetInt(pb_layercount), 0);
  // Halfway between the default 20 at time 0 and 40 at time 100, so the animation was stored and
  // not just one value.
  EXPECT_EQ(la->pblock->GetFloat(pb_seed1, 50), 30.0f);
  // The loaded block is tied to the one static descriptor, not to a copy of it.
  EXPECT_EQ(la->pblock->GetDesc(), &velmaraParamBlockDesc);
  EXPECT_EQ(static_cast<StdUVGen*>(lb->uvGen)->GetVScl(0), 2.0f);
  EXPECT_EQ(lb->gradient.keyCount, 2);
  // The loaded map's references are its own: a change reaches it.
  Interval v = FOREVER;
  // Update first makes the interval valid; otherwise NEVER below would prove nothing. The change
  // to the block must then notify the map, which works only if loading registered the reference.
  la->Update(0, v);
  la->pblock->SetValue(pb_seed2, 0, 2.0f);
  EXPECT_EQ(la->ivalid, NEVER);
  for (ReferenceTarget* t : roots) t->DeleteThis();
  a->DeleteThis();
  b->DeleteThis();
  std::remove(path.c_str());
}

TEST(SceneFile, TruncatedOrCorruptedFilesFailCleanly) {
  VelmaraTexmap* a = NewMap();
  Bytes good;
  ASSERT_EQ(SaveSceneBytes({a}, good), IO_OK);
  a->DeleteThis();
  std::vector<ReferenceTarget*> roots;
  ASSERT_EQ(LoadSceneBytes(good.data(), good.size(), roots), IO_OK);
  for (ReferenceTarget* t : roots) t->DeleteThis();
  // Every truncation fails, with nothing left allocated (LeakSanitizer checks).
  for (size_t len = 0; len < good.size(); len++) {
    Bytes cut(good.begin(), good.begin() + long(len));
    ASSERT_EQ(LoadSceneBytes(cut.data(), cut.size(), roots), IO_ERROR) << len;
    // On the first pass roots still holds the pointers deleted above, so a failing load has to
    // empty the list as well.
    ASSERT_TRUE(roots.empty());
  }
  // Flipping any one byte never crashes; when it still loads, the result is usable.
  for (size_t i = 0; i < good.size(); i++) {
    Bytes bad = good;
    // XOR with a non-zero value changes the byte whatever it was, so no pass tests the unchanged
    // file.
    bad[i] ^= 0xA5;
    if (LoadSceneBytes(bad.data(), bad.size(), roots) == IO_OK) {
      for (ReferenceTarget* t : roots) {
        // An altered file may yield an object of another class, so the class is checked before the
        // cast.
        if (t->SuperClassID() == TEXMAP_CLASS_ID) {
          Interval v = FOREVER;
          static_cast<Texmap*>(t)->Update(0, v);
        }
        t->DeleteThis();
      }
    }
  }
  EXPECT_EQ(LoadScene(TempPath("no_such_scene.vsc").c_str(), roots), IO_ERROR);
}

TEST(SceneFile, UnknownClassFails) {
  VelmaraTexmap* a = NewMap();
  Bytes good;
  ASSERT_EQ(SaveSceneBytes({a}, good), IO_OK);
  a->DeleteThis();
  UnregisterClassDesc(&velmaraClassDesc);
  std::vector<ReferenceTarget*> roots;
  // EXPECT lets the test continue after a failure, so the class is registered again for the tests
  // that follow.
  EXPECT_EQ(LoadSceneBytes(good.data(), good.size(), roots), IO_ERROR);
  RegisterClassDesc(&velmaraClassDesc);
}

}  // namespace

namespace {

// Found by fuzzing: a root that another object also held was deleted twice by the caller.
TEST(SceneFile, RootsAreTopLevelObjectsOnly) {
  VelmaraTexmap* a = NewMap();
  Bytes bytes;
  EXPECT_EQ(SaveSceneBytes({a, a->pblock}, bytes), IO_ERROR);  // the block is a's
  // Tried in both orders, because the block may be met before or after the map that holds it.
  EXPECT_EQ(SaveSceneBytes({a->pblock, a}, bytes), IO_ERROR);
  EXPECT_EQ(SaveSceneBytes({a, a}, bytes), IO_ERROR);
  EXPECT_EQ(SaveSceneBytes({nullptr}, bytes), IO_ERROR);
  // The same made by hand: the roots chunk names the map and its block.
  ASSERT_EQ(SaveSceneBytes({a}, bytes), IO_OK);
  a->DeleteThis();
  ASSERT_GE(bytes.size(), 12u);
  // The body is the number of roots followed by object indices: this one claims two roots, objects
  // 0 and 1.
  Bytes roots = Chunk(0x0020, Ints({2, 0, 1}));
  // 14 bytes are the six in front of the body plus two integers.
  Bytes tail(bytes.end() - 14, bytes.end());
  ASSERT_EQ(tail, Chunk(0x0020, Ints({1, 0})));  // the file ends with its roots
  Bytes forged(bytes.begin(), bytes.end() - 14);
  forged.insert(forged.end(), roots.begin(), roots.end());
  std::vector<ReferenceTarget*> loaded;
  EXPECT_EQ(LoadSceneBytes(forged.data(), forged.size(), loaded), IO_ERROR);
  EXPECT_TRUE(loaded.empty());
}

}  // namespace

namespace {

// An object whose Save always fails, used to make a scene save break off.
class Unsaveable : public ReferenceTarget {
 public:
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
  IOResult Save(ISave*) override { return IO_ERROR; }
};

TEST(SceneFile, FailedSavesLeaveTheEarlierFile) {
  VelmaraTexmap* a = NewMap();
  std::string path = TempPath("velmara_keep.vsc");
  ASSERT_EQ(SaveScene(path.c_str(), {a}), IO_OK);
  // Marks the later state: if a failed save had replaced the file, the load below would find 4
  // keys instead of 2.
  a->gradient.keyCount = 4;
  Unsaveable* bad = new Unsaveable();
  EXPECT_EQ(SaveScene(path.c_str(), {a, bad}), IO_ERROR);
  EXPECT_EQ(SaveScene((TempPath("no_such_dir/") + "x.vsc").c_str(), {a}), IO_ERROR);
  std::vector<ReferenceTarget*> roots;
  ASSERT_EQ(LoadScene(path.c_str(), roots), IO_OK);
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(static_cast<VelmaraTexmap*>(roots[0])->gradient.keyCount, 2);
  roots[0]->DeleteThis();
  a->DeleteThis();
  bad->DeleteThis();
  std::remove(path.c_str());
}

}  // namespace
