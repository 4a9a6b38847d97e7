/*
 * Keeps one Velmara map in a scene file and lets several programs change that file without losing
 * each other's work. A change checks the scene and its target first, then takes the lock, reads
 * the map, alters it and writes it back, so the read and the write fall under one lock. The lock
 * is a companion file that is locked through the system, and the open descriptor or handle, not
 * the file's mere presence, is what holds it. Problems go to Fail, which does not return; only a
 * lock that stays busy can be reported to the caller instead.
 */
#include "tools/velmara/scene_store.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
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

// "a/b.vms" gives "a" and "b.vms" gives ".". "/b.vms" needs its own case, because the text before
// its slash is empty.
std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

#ifndef _WIN32
// Who holds a lock on the file open at fd, as /proc/locks tells: "process 123 (name)", a few
// joined by commas; empty where the system does not say.
std::string LockHolders(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return {};
  std::FILE* f = std::fopen("/proc/locks", "r");
  if (!f) return {};
  char want[64];
  // Built in the form /proc/locks uses, hexadecimal device numbers and a decimal inode, so that a
  // plain string comparison finds the file: major 254, minor 0, inode 5376135 gives
  // "fe:00:5376135".
  std::snprintf(want, sizeof want, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::string holders;
  int named = 0;
  char line[256];
  while (named < 3 && std::fgets(line, sizeof line, f)) {
    // "7: FLOCK  ADVISORY  WRITE 1234 fe:00:5376135 0 EOF"; a waiter's line has "->".
    char kind[16], file[64];
    int pid = 0;
    // Fields marked %* are skipped and not counted, so a full match returns 3. The widths 15 and
    // 63 leave room for the closing null in kind and file.
    if (std::strstr(line, "->") ||
        std::sscanf(line, "%*d: %15s %*s %*s %d %63s", kind, &pid, file) != 3 || std::strcmp(kind, "FLOCK") != 0 ||
        std::strcmp(file, want) != 0 || pid <= 0)
      continue;
    // The name is an extra: the process may end before its comm file is read, and then the number
    // alone is reported.
    std::string name;
    if (std::FILE* comm = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r")) {
      char buf[64] = "";
      if (std::fgets(buf, sizeof buf, comm)) name = buf;
      std::fclose(comm);
      while (!name.empty() && name.back() == '\n') name.pop_back();
    }
    holders += (holders.empty() ? "process " : ", process ") + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
    named++;
  }
  std::fclose(f);
  return holders;
}
#endif

}  // namespace

// Here a busy lock is a failure. The constructor with waitMs leaves Held() false instead, but both
// fail when the lock file cannot be opened or locked for another reason.
SceneLock::SceneLock(const std::string& scene) {
  if (!Acquire(scene, kSceneLockWaitMs)) Fail(busy_);
}

SceneLock::SceneLock(const std::string& scene, int waitMs) { Acquire(scene, waitMs); }

// Returns true also for targets that need no lock; no descriptor or handle is kept then, and the
// destructor has nothing to release. Returns false only when another holder outlasts the deadline,
// with busy_ filled in.
bool SceneLock::Acquire(const std::string& scene, int waitMs) {
  if (scene == "-") return held_ = true;  // standard output is no file that others change
  // With waitMs 0 the deadline is already reached at the first refused attempt, so the lock is
  // tried once. The steady clock keeps a change of the system time from stretching or cutting the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  auto refuse = [&](const std::string& holder) {
    busy_ = lockPath_ + ": another program holds the scene's lock" + (holder.empty() ? "" : " (" + holder + ")") +
            " and did not let go within " + std::to_string(kSceneLockWaitMs / 1000) + " s";
    return false;
  };
#ifdef _WIN32
  lockPath_ = scene + ".lock";
  // Sharing is allowed in full so that other programs can open the same file and compete for the
  // lock, rather than fail at the open.
  HANDLE h = CreateFileA(lockPath_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    Fail(lockPath_ + ": cannot open the scene's lock file (error " + std::to_string(GetLastError()) + ")");
  for (;;) {
    OVERLAPPED at = {};
    // One byte at offset 0 stands for the whole scene. Windows lets a range past the end of a file
    // be locked, so the lock file can stay empty.
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) break;
    DWORD e = GetLastError();
    if (e != ERROR_LOCK_VIOLATION && e != ERROR_IO_PENDING) {
      CloseHandle(h);
      Fail(lockPath_ + ": cannot lock the scene (error " + std::to_string(e) + ")");
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      CloseHandle(h);
      return refuse("");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  handle_ = h;
  return held_ = true;
#else
  int loop = 0;
  if (!replace_file_detail::ResolveLinks(scene, &scenePath_, &loop)) Fail(scene + ": " + std::strerror(loop));
  // A device or FIFO is written straight into: no file that others replace, and no folder of
  // ours to put a lock file in.
  struct stat target;
  if (stat(scenePath_.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) return held_ = true;
  lockPath_ = scenePath_ + ".lock";
  for (;;) {
    // O_EXCL tells whether this call made the file, which decides if the destructor may remove it.
    // O_CLOEXEC matters because a started program that inherited the descriptor would keep the
    // lock after it is closed here.
    fd_ = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    created_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST) {
      fd_ = open(lockPath_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      if (fd_ < 0 && errno == ENOENT) continue;  // removed in between by its last holder
    }
    if (fd_ < 0) Fail(lockPath_ + ": cannot open the scene's lock file: " + std::strerror(errno));
    // LOCK_NB makes flock return at once, so the loop can watch the deadline. The lock belongs to
    // this open of the file, so a second SceneLock in the same process is kept out too.
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      int e = errno;
      if (e == EINTR) continue;
      if (e != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
        // The holders are looked up before the close, as the lookup needs the descriptor to
        // identify the file.
        std::string holder = e == EWOULDBLOCK ? LockHolders(fd_) : std::string();
        close(fd_);
        fd_ = -1;
        created_ = false;
        if (e != EWOULDBLOCK) Fail(lockPath_ + ": cannot lock the scene: " + std::strerror(e));
        return refuse(holder);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Its last holder may have removed the file while this one waited: then the file there
    // now is the lock.
    struct stat locked, there;
    // Say A holds inode 10 while B waits; A removes the file and lets go, and C creates and locks
    // inode 11. B now gets the lock on 10, sees 11 at the path and starts again; otherwise B and C
    // would both believe they hold the scene.
    if (fstat(fd_, &locked) == 0 && stat(lockPath_.c_str(), &there) == 0 && locked.st_dev == there.st_dev &&
        locked.st_ino == there.st_ino)
      return held_ = true;
    close(fd_);
    fd_ = -1;
  }
#endif
}

SceneLock::~SceneLock() {
#ifdef _WIN32
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));  // closing releases the lock
#else
  if (fd_ < 0) return;
  // A lock file beside no scene is litter; it goes while still locked, so that a waiter that
  // then gets the removed file knows to lock the one there afresh.
  struct stat st;
  // Only ENOENT proves that no scene is there; after another stat error the lock file stays.
  if (created_ && stat(scenePath_.c_str(), &st) != 0 && errno == ENOENT) unlink(lockPath_.c_str());
  close(fd_);
#endif
}

void RequireScene(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) Fail(path + ": " + std::strerror(errno));
}

std::vector<uint8_t> ReadSceneBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  ReadSceneFile(path.c_str(), bytes);
  return bytes;
}

// A target that does not exist yet passes as long as its folder does. The checks run from cheap to
// costly, with the trial replacement last.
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
  std::string folder = Folder(path);
  if (stat(folder.c_str(), &st) != 0) Fail(path + ": folder " + folder + " does not exist");
  if (!S_ISDIR(st.st_mode)) Fail(path + ": " + folder + " is not a folder");
  // A trial of the replacer itself, so that long work is not wasted on a target it refuses.
  FileReplacer trial;
  std::string error;
  if (!trial.Begin(path, &error)) Fail(error);
}

MapHolder LoadSceneMap(VelmaraModule& m, const std::string& path, std::vector<uint8_t>* read) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (ReadSceneFile(path.c_str(), bytes, &why) != IO_OK) Fail(path + ": " + why);
  std::vector<ReferenceTarget*> roots;
  if (LoadSceneBytes(bytes.data(), bytes.size(), roots) != IO_OK) Fail(path + ": not a readable scene (truncated or damaged)");
  Texmap* map = nullptr;
  for (ReferenceTarget* r : roots) {
    // Both IDs must match before the cast. The first match is kept and handed to the MapHolder;
    // further roots, even other Velmara maps, are deleted here because nothing else would own
    // them.
    if (!map && r->SuperClassID() == TEXMAP_CLASS_ID && r->ClassID() == m.classDesc->ClassID())
      map = static_cast<Texmap*>(r);
    else
      r->DeleteThis();
  }
  if (!map) Fail(path + ": the scene holds no Velmara map");
  // Moved out only after the load succeeded, so a failure leaves the caller's vector as it was.
  if (read) *read = std::move(bytes);
  return MapHolder(map);
}

void SaveSceneMap(Texmap* map, const std::string& path) {
  CheckWritable(path);
  std::string error;
  if (SaveScene(path.c_str(), {map}, &error) != IO_OK) Fail(error.empty() ? path + ": the scene could not be written" : error);
}

// Saves the map into memory and reads the chunks back, so the keys are the ones a scene file would
// hold.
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
    // The chunk's length is checked before the read, so a short chunk is passed over rather than
    // half decoded. Chunks with other IDs are skipped by CloseChunk.
    if (id == KEY_COUNT_CHUNK && r.CurChunkLength() >= kStoredIntBytes && r.Read(body, kStoredIntBytes, &n) == IO_OK) {
      count = DecodeStoredInt(body);
    } else if (id > KEY_CHUNK_BASE && id <= KEY_CHUNK_BASE + kMaxKeys && r.CurChunkLength() >= kStoredKeyBytes &&
               r.Read(body, kStoredKeyBytes, &n) == IO_OK) {
      GradientKey k = DecodeStoredKey(body);
      keys.push_back({id - KEY_CHUNK_BASE, k.position, k.red, k.green, k.blue});
    }
    r.CloseChunk();
  }
  // Filtered after the loop because the count is final only then. With a count of 5 and seven
  // stored keys, numbers 6 and 7 are dropped; without a count chunk the result is empty.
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

void ChangeSceneMap(VelmaraModule& m, const std::string& path, const std::function<void(Texmap*)>& change) {
  RequireScene(path);
  CheckWritable(path);
  // Declared before the map, so it is released after the map is gone. If change fails, the save is
  // not reached and the file stays as it was.
  SceneLock lock(path);
  MapHolder map = LoadSceneMap(m, path);
  change(map.get());
  SaveSceneMap(map.get(), path);
}
