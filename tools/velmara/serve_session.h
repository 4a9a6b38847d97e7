// velmara serve: one map, its open rollup and its preview behind a small web interface.
// The request handler knows nothing of sockets, so it can be driven directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Boost's socket headers before windows.h.
#include "tools/velmara/serve_request.h"
#include "tools/velmara/module_host.h"

// Largest request body taken (a gradient file is at most 7988 bytes, a .ggr a few kB).
constexpr uint64_t kServeBodyLimit = 256 * 1024;
// Undo steps kept; the oldest go first.
constexpr size_t kServeUndoSteps = 200;
// Largest picture edge the preview and the download render.
constexpr int kServePreviewMax = 2048;
constexpr int kServeExportMax = 4096;

struct ServeConfig {
  std::string scene;    // the scene file; a new map when it does not exist yet
  std::string token;    // the access token, hex
  std::string tempDir;  // the server's private folder
  int port = 0;         // the port the Host header must name
};

class ServeSession {
 public:
  // Loads the scene (or makes a new map when the file is absent) and opens its rollup.
  ServeSession(VelmaraModule& module, const ServeConfig& config);
  ~ServeSession();
  ServeSession(const ServeSession&) = delete;
  ServeSession& operator=(const ServeSession&) = delete;

  // Answers one request; never throws. Save Scene waits up to kSceneLockWaitMs for a lock
  // that another process holds; given again, it waits not at all: unless lastTry, it then
  // comes back with *again set and no answer, to be asked again a little later (the server
  // meanwhile answers other requests), and on the last try fails naming the lock's holder.
  ServeResponse Handle(const ServeRequest& request, bool* again = nullptr, bool lastTry = true);
  // Whether the request names our address and carries the token, as every request of the
  // page does (only the page itself is served without it).
  bool Admits(const ServeRequest& request) const;
  void SetPort(int port);

  // Whether SCENE is on disk as far as the session knows: a new map until Save Scene writes it.
  bool SceneExisted() const;
  // Bumped by every change that a page shows.
  uint64_t Version() const;

  struct State;

 private:
  std::unique_ptr<State> s_;
};

// 128 bits from the system's entropy source, as 32 hex digits.
std::string NewAccessToken();
