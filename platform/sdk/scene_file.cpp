#include "platform/sdk/scene_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/replace_file.h"
#include "platform/sdk/class_desc.h"

namespace {


constexpr unsigned short kSceneHeaderChunk = 0x0001;
constexpr unsigned short kObjectChunk = 0x0010;
constexpr unsigned short kClassChunk = 0x0011;
constexpr unsigned short kDataChunk = 0x0012;
constexpr unsigned short kRefsChunk = 0x0013;
constexpr unsigned short kRootsChunk = 0x0020;
const char kMagic[8] = {'V', 'E', 'L', 'S', 'C', 'E', 'N', 'E'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxRefs = 4096;
constexpr size_t kHeaderBytes = 6 + 12;  // the header chunk: its head, magic and version

void WriteChunk(ChunkWriter& w, unsigned short id, const std::vector<uint8_t>& body) {
  ULONG n;
  w.BeginChunk(id);
  w.Write(body.data(), ULONG(body.size()), &n);
  w.EndChunk();
}

// Every object reachable from the roots, each before the objects it references.
void Collect(ReferenceTarget* t, std::vector<ReferenceTarget*>& order,
             std::unordered_map<ReferenceTarget*, int>& index) {
  if (!t || index.count(t)) return;
  index[t] = int(order.size());
  order.push_back(t);
  for (int i = 0; i < t->NumRefs(); i++) Collect(t->GetReference(i), order, index);
}

// Reads the whole body of the chunk open now.
bool ReadBody(ChunkReader& r, std::vector<uint8_t>& body) {
  body.resize(r.CurChunkLength());
  ULONG n = 0;
  return body.empty() || r.Read(body.data(), ULONG(body.size()), &n) == IO_OK;
}

struct Loaded {
  ReferenceTarget* object = nullptr;
  std::vector<int32_t> refs;
};

void DeleteUnlinked(std::vector<Loaded>& objects) {
  for (Loaded& o : objects)
    if (o.object) o.object->DeleteThis();
  objects.clear();
}

}  // namespace

IOResult SaveSceneBytes(const std::vector<ReferenceTarget*>& roots, std::vector<uint8_t>& out) {
  std::vector<ReferenceTarget*> order;
  std::unordered_map<ReferenceTarget*, int> index;
  for (ReferenceTarget* t : roots) {
    // Each root once, and none that another saved object references: loading hands the
    // roots to the caller to own.
    if (!t || index.count(t)) return IO_ERROR;
    Collect(t, order, index);
  }
  std::unordered_map<ReferenceTarget*, int> rootSet;
  for (ReferenceTarget* t : roots) rootSet[t] = 1;
  for (ReferenceTarget* t : order)
    for (int i = 0; i < t->NumRefs(); i++)
      if (rootSet.count(t->GetReference(i))) return IO_ERROR;

  ChunkWriter w;
  std::vector<uint8_t> b(kMagic, kMagic + 8);
  PutU32(b, kVersion);
  WriteChunk(w, kSceneHeaderChunk, b);
  for (ReferenceTarget* t : order) {
    w.BeginChunk(kObjectChunk);
    b.clear();
    PutU32(b, t->SuperClassID());
    PutU32(b, t->ClassID().PartA());
    PutU32(b, t->ClassID().PartB());
    WriteChunk(w, kClassChunk, b);
    int depth = w.OpenDepth();
    w.BeginChunk(kDataChunk);
    if (t->Save(&w) != IO_OK) return IO_ERROR;
    // An object must close what it opened.
    if (w.OpenDepth() != depth + 1) return IO_ERROR;
    w.EndChunk();
    b.clear();
    PutU32(b, uint32_t(t->NumRefs()));
    for (int i = 0; i < t->NumRefs(); i++) {
      ReferenceTarget* r = t->GetReference(i);
      PutU32(b, uint32_t(r ? index[r] : -1));
    }
    WriteChunk(w, kRefsChunk, b);
    w.EndChunk();
  }
  b.clear();
  PutU32(b, uint32_t(roots.size()));
  for (ReferenceTarget* t : roots) PutU32(b, uint32_t(t ? index[t] : -1));
  WriteChunk(w, kRootsChunk, b);
  out = w.Bytes();
  return IO_OK;
}

IOResult SaveScene(const char* path, const std::vector<ReferenceTarget*>& roots, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!path || SaveSceneBytes(roots, bytes) != IO_OK) {
    if (error) *error = "the scene could not be made";
    return IO_ERROR;
  }
  FileReplacer out;
  if (!out.Begin(path, error)) return IO_ERROR;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size()) {
    // Commit reports the stream's error with its reason.
  }
  return out.Commit(error) ? IO_OK : IO_ERROR;
}

namespace {

// The header chunk: magic and version.
bool ReadHeader(ChunkReader& r) {
  std::vector<uint8_t> body;
  if (r.OpenChunk() != IO_OK || r.CurChunkID() != kSceneHeaderChunk || !ReadBody(r, body) ||
      body.size() != 12 || std::memcmp(body.data(), kMagic, 8) != 0 || GetU32(&body[8]) != kVersion)
    return false;
  r.CloseChunk();
  return true;
}

// One object chunk: its class (which makes the object), its data and its references, each
// once. The object, once made, is in o even when a later part fails, for the caller to delete.
bool ReadObject(ChunkReader& r, Loaded& o) {
  std::vector<uint8_t> body;
  bool haveData = false, haveRefs = false, ok = true;
  IOResult sub = IO_ERROR;
  while (ok && (sub = r.OpenChunk()) == IO_OK) {
    unsigned short sid = r.CurChunkID();
    ok = ReadBody(r, body);
    if (!ok) break;
    if (sid == kClassChunk && !o.object) {
      ClassDesc* cd = body.size() == 12
                          ? FindClassDesc(GetU32(&body[0]), Class_ID(GetU32(&body[4]), GetU32(&body[8])))
                          : nullptr;
      o.object = cd ? static_cast<ReferenceTarget*>(cd->Create(TRUE)) : nullptr;
      ok = o.object != nullptr;
    } else if (sid == kDataChunk && o.object && !haveData) {
      // The object reads its own stream over a copy of its data, so it cannot wander
      // outside it.
      ChunkReader own(body.data(), body.size());
      ok = o.object->Load(&own) == IO_OK && !own.Broken();
      haveData = true;
    } else if (sid == kRefsChunk && o.object && !haveRefs) {
      uint32_t n = body.size() >= 4 ? GetU32(&body[0]) : UINT32_MAX;
      ok = n <= kMaxRefs && body.size() == 4 + size_t(n) * 4;
      for (uint32_t i = 0; ok && i < n; i++) o.refs.push_back(int32_t(GetU32(&body[4 + 4 * i])));
      haveRefs = true;
    } else {
      ok = false;
    }
    r.CloseChunk();
  }
  return ok && sub == IO_END && o.object && haveData && haveRefs;
}

// The roots chunk: a count, then each root's object index.
bool ReadRoots(ChunkReader& r, std::vector<int32_t>& rootIndex) {
  std::vector<uint8_t> body;
  bool ok = ReadBody(r, body) && body.size() >= 4;
  uint32_t n = ok ? GetU32(&body[0]) : 0;
  ok = ok && body.size() == 4 + size_t(n) * 4;
  for (uint32_t i = 0; ok && i < n; i++) rootIndex.push_back(int32_t(GetU32(&body[4 + 4 * i])));
  return ok;
}

// Everything after the header: objects, then one roots chunk, then the end.
bool ReadChunks(ChunkReader& r, std::vector<Loaded>& objects, std::vector<int32_t>& rootIndex) {
  bool haveRoots = false, ok = true;
  IOResult res = IO_ERROR;
  while (ok && (res = r.OpenChunk()) == IO_OK) {
    unsigned short id = r.CurChunkID();
    if (id == kObjectChunk && !haveRoots) {
      Loaded o;
      ok = ReadObject(r, o);
      objects.push_back(std::move(o));
    } else if (id == kRootsChunk && !haveRoots) {
      ok = ReadRoots(r, rootIndex);
      haveRoots = true;
    } else {
      ok = false;
    }
    r.CloseChunk();
  }
  return ok && res == IO_END && haveRoots && !r.Broken();
}

// References may only point forward, so the loaded graph has no cycles; roots appear once,
// and no loaded object may hold one, as the caller owns them. isRoot comes back by index.
bool CheckGraph(const std::vector<Loaded>& objects, const std::vector<int32_t>& rootIndex,
                std::vector<bool>& isRoot) {
  int count = int(objects.size());
  for (int k = 0; k < count; k++)
    for (int32_t idx : objects[size_t(k)].refs)
      if (idx != -1 && (idx <= k || idx >= count)) return false;
  isRoot.assign(size_t(count), false);
  for (int32_t idx : rootIndex) {
    if (idx < 0 || idx >= count || isRoot[size_t(idx)]) return false;
    isRoot[size_t(idx)] = true;
  }
  for (const Loaded& o : objects)
    for (int32_t idx : o.refs)
      if (idx >= 0 && isRoot[size_t(idx)]) return false;
  return true;
}

// Objects that no root reaches are not part of the scene: they go before anything links.
void DeleteUnreached(std::vector<Loaded>& objects, const std::vector<bool>& isRoot) {
  std::vector<bool> reached(isRoot);
  for (size_t k = 0; k < objects.size(); k++)
    if (reached[k])
      for (int32_t idx : objects[k].refs)
        if (idx >= 0) reached[size_t(idx)] = true;
  for (size_t k = 0; k < objects.size(); k++) {
    if (reached[k]) continue;
    objects[k].object->DeleteThis();
    objects[k].object = nullptr;
  }
}

void LinkReferences(std::vector<Loaded>& objects) {
  for (Loaded& o : objects) {
    if (!o.object) continue;
    int n = int(o.refs.size());
    if (n > o.object->NumRefs()) n = o.object->NumRefs();
    for (int i = 0; i < n; i++)
      if (o.refs[size_t(i)] >= 0) o.object->ReplaceReference(i, objects[size_t(o.refs[size_t(i)])].object, TRUE);
  }
}

// A target its maker refused is left without dependents. Going downwards is safe: a
// deletion only releases objects further up, which were already seen.
void DeleteRefused(std::vector<Loaded>& objects, const std::vector<bool>& isRoot) {
  for (size_t k = objects.size(); k-- > 0;) {
    ReferenceTarget* t = objects[k].object;
    if (t && !isRoot[k] && t->NumDependents() == 0) t->DeleteThis();
  }
}

}  // namespace

IOResult LoadSceneBytes(const uint8_t* data, size_t size, std::vector<ReferenceTarget*>& roots) {
  roots.clear();
  ChunkReader r(data, size);
  if (!ReadHeader(r)) return IO_ERROR;
  std::vector<Loaded> objects;
  std::vector<int32_t> rootIndex;
  std::vector<bool> isRoot;
  if (!ReadChunks(r, objects, rootIndex) || !CheckGraph(objects, rootIndex, isRoot)) {
    DeleteUnlinked(objects);
    return IO_ERROR;
  }
  DeleteUnreached(objects, isRoot);
  LinkReferences(objects);
  DeleteRefused(objects, isRoot);
  for (int32_t idx : rootIndex) roots.push_back(objects[size_t(idx)].object);
  return IO_OK;
}

IOResult ReadSceneFile(const char* path, std::vector<uint8_t>& bytes, std::string* why) {
  bytes.clear();
  auto refuse = [&](const std::string& reason) {
    if (why) *why = reason;
    bytes.clear();
    bytes.shrink_to_fit();
    return IO_ERROR;
  };
  if (!path) return refuse("no file named");
#ifdef _WIN32
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return refuse(std::strerror(errno));
#else
  // Without waiting for a writer: a FIFO is refused below, not waited on.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(std::strerror(errno));
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    int e = errno;
    close(fd);
    return refuse(std::strerror(e));
  }
#endif
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse("not a scene file");
  if (uint64_t(st.st_size) > kMaxSceneFileBytes) return refuse("not a readable scene (larger than any scene)");
  // The header first: anything else is refused before more of it is read.
  bytes.resize(kHeaderBytes);
  if (std::fread(bytes.data(), 1, kHeaderBytes, f) != kHeaderBytes) return refuse("not a readable scene (truncated or damaged)");
  ChunkReader head(bytes.data(), bytes.size());
  if (!ReadHeader(head)) return refuse("not a readable scene (no scene header)");
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (bytes.size() + n > kMaxSceneFileBytes) return refuse("not a readable scene (larger than any scene)");
    bytes.insert(bytes.end(), buf, buf + n);
  }
  if (std::ferror(f)) return refuse(std::strerror(errno ? errno : EIO));
  return IO_OK;
}

IOResult LoadScene(const char* path, std::vector<ReferenceTarget*>& roots) {
  roots.clear();
  std::vector<uint8_t> bytes;
  if (ReadSceneFile(path, bytes) != IO_OK) return IO_ERROR;
  return LoadSceneBytes(bytes.data(), bytes.size(), roots);
}
