// The network side of velmara serve: HTTP on the loopback address through Boost.Beast, every
// request answered by the session on the one thread that also pumps the rollup's messages.
// Idle connections cost nothing but a descriptor, and only those of the page are kept.
#pragma once

#include <memory>

#include "tools/velmara/serve_session.h"

class ServeServer {
 public:
  // Listens on 127.0.0.1:port (a free port when 0); fails with a ToolError.
  explicit ServeServer(int port);
  ~ServeServer();
  ServeServer(const ServeServer&) = delete;
  ServeServer& operator=(const ServeServer&) = delete;

  int Port() const;
  // Serves until SIGINT, SIGTERM or SIGHUP (Ctrl-C), which it takes only between requests,
  // so that a save in progress finishes; saves still waiting for their lock are answered,
  // then every connection is closed.
  void Run(ServeSession& session);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
