// Scene files of one Velmara map, through the host's scene file, and the map's keys as the
// map itself saves them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/velmara/module_host.h"

// The one map of the scene at path; fails naming the file when it cannot be read, is damaged
// or holds no Velmara map. *bytes, when given, gets the file's bytes as they were read.
MapHolder LoadSceneMap(VelmaraModule& m, const std::string& path, std::vector<uint8_t>* bytes = nullptr);
// The map of the scene (a new one when scene is empty) with the command line's changes applied:
// NAME=VALUE assignments at time t, then the gradient (a file or a preset) when one is named,
// then the keys ("POSITION:COLOUR") when any are given.
MapHolder OpenMap(VelmaraModule& m, const std::string& scene, const std::vector<std::string>& sets,
                  const std::string& gradient, TimeValue t, const std::vector<std::string>& keys = {});
// Writes the scene (under the caller's SceneLock); an earlier file at path stays intact unless the whole scene was written.
void SaveSceneMap(Texmap* map, const std::string& path);

struct SavedKey {
  int number, position, red, green, blue;
};
// The map's gradient keys from its own Save.
std::vector<SavedKey> MapKeys(Texmap* map);

// How long a command waits for a scene's lock that another process holds.
constexpr int kSceneLockWaitMs = 5000;

// An exclusive lock on the companion SCENE.lock beside the file that SCENE resolves to
// (through symbolic links), held by a command that changes a scene from before it reads it
// until its replacement is in place, so that concurrent changes through any names of one
// file each take effect in some order. A lock file this lock made is removed again when no
// scene stands beside it at the end. "-" (standard output), devices and FIFOs take none.
class SceneLock {
 public:
  // Waits up to kSceneLockWaitMs; fails naming the holder where the system tells.
  explicit SceneLock(const std::string& scene);
  // Waits up to waitMs (0: tries once); Held() says whether the lock was had, Busy() why not.
  SceneLock(const std::string& scene, int waitMs);
  ~SceneLock();
  SceneLock(const SceneLock&) = delete;
  SceneLock& operator=(const SceneLock&) = delete;

  bool Held() const { return held_; }
  // The refusal when another process holds the lock: its file, and the holder where known.
  const std::string& Busy() const { return busy_; }

 private:
  bool Acquire(const std::string& scene, int waitMs);

  bool held_ = false;
  std::string busy_;
  std::string lockPath_, scenePath_;
  bool created_ = false;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// Fails unless a scene is there to change (before its lock file is made beside it).
void RequireScene(const std::string& path);

// The bytes of the scene file at path (empty when it is no scene file that can be read).
std::vector<uint8_t> ReadSceneBytes(const std::string& path);

// Fails unless a file can be created in path's folder (so long work is not wasted).
void CheckWritable(const std::string& path);

// Changes the map of the existing scene at path: under its SceneLock from before the read
// until the changed scene is in place.
void ChangeSceneMap(VelmaraModule& m, const std::string& path, const std::function<void(Texmap*)>& change);
