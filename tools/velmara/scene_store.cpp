/*
 * Loads, changes and saves scene files around a single map, and lists a map's gradient keys by
 * letting it save itself to memory and parsing the chunks. A change to a file runs in a fixed
 * order: check that the scene exists and the target is writable, take the lock, load, change,
 * save. ChangeSceneMap does all of this itself, while OpenMap only loads and edits, leaving lock
 * and save to its caller. Failed checks end in Fail, which does not return, so the code after a
 * check relies on it having passed.
 */
#include "tools/velmara/scene_store.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#endif

#include "engine/gradient_key_codec.h"
#include "host/module_ids.h"
#include "platform/sdk/chunk_io.h"
#include "platform/sdk/scene_file.h"
#include "tools/velmara/gradient_words.h"
#include "tools/velmara/params.h"
#include "tools/velmara/rollup.h"
#include "tools/velmara/tool_error.h"
#include "platform/replace_file.h"

namespace {

// "a.vms" gives ".", "/a.vms" gives "/" and "x/y/a.vms" gives "x/y". The root needs its own case,
// as cutting at the slash would leave an empty name.
std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Waits without a time limit until the current holder lets go. The lock sits on a companion file
// because saving puts a new file in the scene's place, and a lock on the scene itself would stay
// with the old one.
SceneLock::SceneLock(const std::string& scene) {
  std::string path = scene + ".lock";
#ifdef _WIN32
  // The sharing flags let other processes open the file while it is locked, so they wait in
  // LockFileEx instead of failing here.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) Fail(path + ": cannot open the scene's lock file (error " + std::to_string(GetLastError()) + ")");
  OVERLAPPED at = {};
  // Every holder locks the same single byte at offset 0; the range may lie past the end of the
  // empty file.
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
    // Read before CloseHandle, which may overwrite it. The handle is closed by hand because the
    // destructor does not run for an object whose constructor failed.
    DWORD e = GetLastError();
    CloseHandle(h);
    Fail(path + ": cannot lock the scene (error " + std::to_string(e) + ")");
  }
  handle_ = h;
#else
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile, which would otherwise go on
  // holding the lock after this object is gone. O_NOFOLLOW refuses a symbolic link in the lock
  // file's place.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd_ < 0) Fail(path + ": cannot open the scene's lock file: " + std::strerror(errno));
  while (flock(fd_, LOCK_EX) != 0) {
    // A signal can interrupt the wait; that is no failure, so the lock is asked for again.
    if (errno == EINTR) continue;
    int e = errno;
    close(fd_);
    Fail(path + ": cannot lock the scene: " + std::strerror(e));
  }
#endif
}

SceneLock::~SceneLock() {
#ifdef _WIN32
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));  // closing releases the lock
#else
  if (fd_ >= 0) close(fd_);
#endif
}

// Tests existence alone; whether it is a regular, readable scene is left to LoadSceneMap.
void RequireScene(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) Fail(path + ": " + std::strerror(errno));
}

std::vector<uint8_t> ReadSceneBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

void CheckWritable(const std::string& path) {
  if (path.empty()) UsageFail("no output file named");
  if (path == "-") return;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail(path + ": is a folder");
    if (!S_ISREG(st.st_mode)) {  // a device or FIFO, written straight into
      if (access(path.c_str(), W_OK) != 0) Fail("cannot write " + path + ": " + std::strerror(errno));
      return;
    }
  }
  // A target that does not exist yet also arrives here, since only its folder has to be there.
  std::string folder = Folder(path);
  if (stat(folder.c_str(), &st) != 0) Fail(path + ": folder " + folder + " does not exist");
  if (!S_ISDIR(st.st_mode)) Fail(path + ": " + folder + " is not a folder");
  // A trial of the replacer itself, so that long work is not wasted on a target it refuses.
  FileReplacer trial;
  std::string error;
  if (!trial.Begin(path, &error)) Fail(error);
}

MapHolder LoadSceneMap(VelmaraModule& m, const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) Fail(path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) Fail(path + ": not a scene file");
  if (access(path.c_str(), R_OK) != 0) Fail(path + ": " + std::strerror(errno));
  std::vector<ReferenceTarget*> roots;
  if (LoadScene(path.c_str(), roots) != IO_OK) Fail(path + ": not a readable scene (truncated or damaged)");
  Texmap* map = nullptr;
  // Each loaded root is either kept or deleted here, so none leaks. Both IDs must match before the
  // cast, and once a map is found the remaining roots are deleted, further maps of the class
  // included.
  for (ReferenceTarget* r : roots) {
    if (!map && r->SuperClassID() == TEXMAP_CLASS_ID && r->ClassID() == m.classDesc->ClassID())
      map = static_cast<Texmap*>(r);
    else
      r->DeleteThis();
  }
  if (!map) Fail(path + ": the scene holds no Velmara map");
  return MapHolder(map);
}

void SaveSceneMap(Texmap* map, const std::string& path) {
  CheckWritable(path);
  std::string error;
  if (SaveScene(path.c_str(), {map}, &error) != IO_OK) Fail(error.empty() ? path + ": the scene could not be written" : error);
}

// A key's number is its chunk ID less KEY_CHUNK_BASE. Chunks that are unknown or too short for
// their value are passed over.
std::vector<SavedKey> MapKeys(Texmap* map) {
  ChunkWriter w;
  if (map->Save(&w) != IO_OK) Fail("the map could not save its gradient");
  ChunkReader r(w.Bytes().data(), w.Bytes().size());
  int count = 0;
  std::vector<SavedKey> keys;
  // Keys 1 and 2 may come before the count in a stream, but the map writes the count first.
  while (r.OpenChunk() == IO_OK) {
    unsigned short id = r.CurChunkID();
    uint8_t body[kStoredKeyBytes];
    ULONG n = 0;
    if (id == KEY_COUNT_CHUNK && r.CurChunkLength() >= kStoredIntBytes && r.Read(body, kStoredIntBytes, &n) == IO_OK) {
      count = DecodeStoredInt(body);
    } else if (id > KEY_CHUNK_BASE && id <= KEY_CHUNK_BASE + kMaxKeys && r.CurChunkLength() >= kStoredKeyBytes &&
               r.Read(body, kStoredKeyBytes, &n) == IO_OK) {
      GradientKey k = DecodeStoredKey(body);
      keys.push_back({id - KEY_CHUNK_BASE, k.position, k.red, k.green, k.blue});
    }
    r.CloseChunk();
  }
  // Filtered only after the loop, when the count is surely known: with a count of 3, keys 4 and 5
  // are dropped. Without a count chunk the result is empty.
  std::vector<SavedKey> inCount;
  for (const SavedKey& k : keys)
    if (k.number <= count) inCount.push_back(k);
  return inCount;
}

MapHolder OpenMap(VelmaraModule& m, const std::string& scene, const std::vector<std::string>& sets,
                  const std::string& gradient, TimeValue t, const std::vector<std::string>& keys) {
  MapHolder map = scene.empty() ? CreateMap(m) : LoadSceneMap(m, scene);
  if (!sets.empty()) {
    MapSettings settings(m, map.get());
    for (const std::string& s : sets) settings.Assign(t, s);
  }
  std::vector<ggr::Key> table;
  if (!keys.empty()) table = ParseKeyWords(keys);  // checked before any work
  if (!gradient.empty()) ApplyGradient(m, map.get(), gradient);
  if (!keys.empty()) LoadKeys(m, map.get(), table);
  return map;
}

// The map is read only under the lock, so it includes what an earlier holder wrote. When change
// fails through Fail, nothing is saved. It must not lock the same scene again, as that would wait
// for this lock forever.
void ChangeSceneMap(VelmaraModule& m, const std::string& path, const std::function<void(Texmap*)>& change) {
  RequireScene(path);
  CheckWritable(path);
  SceneLock lock(path);
  MapHolder map = LoadSceneMap(m, path);
  change(map.get());
  SaveSceneMap(map.get(), path);
}
