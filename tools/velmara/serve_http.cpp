#include "tools/velmara/serve_http.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <optional>

#ifndef _WIN32
#include <pthread.h>
#include <sys/resource.h>
#endif

#include "platform/headless_user.h"
#include "platform/replace_file.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tool_error.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Connections whose requests carry the token are kept open for more, at most this many (a
// browser opens six); others are answered and closed, and never counted against the page.
constexpr int kMaxAdmitted = 32;
// A connection whose request is not complete by then is closed: an idle or slow one holds
// nothing for long.
constexpr auto kRequestTime = std::chrono::seconds(2);
constexpr auto kWriteTime = std::chrono::seconds(60);
// How often a Save Scene asks again for a lock that another process holds.
constexpr auto kLockRetry = std::chrono::milliseconds(25);
// How long a stop waits for saves that still wait for their lock to be answered.
constexpr auto kStopGrace = std::chrono::seconds(1);

// The signals that stop the server wait while a request is handled, so that a write in
// progress (Save Scene) is finished before the loop sees them.
class HoldSignals {
 public:
  HoldSignals() {
#ifndef _WIN32
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
#endif
  }
  ~HoldSignals() {
#ifndef _WIN32
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
#endif
  }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
#ifndef _WIN32
  sigset_t saved_;
#endif
};

class Connection;

// What the connections share: the counts, and the connections not yet admitted, oldest first.
struct Pool {
  explicit Pool(ServeSession& s) : session(s) {}
  ServeSession& session;
  int admitted = 0;
  int unadmitted = 0;
  int maxUnadmitted = 1000;
  int lockWaits = 0;  // saves waiting for their lock
  bool stopping = false;
  std::deque<std::weak_ptr<Connection>> waiting;  // in the order they came
  void EvictOldest();
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, Pool& pool) : stream_(std::move(socket)), timer_(stream_.get_executor()), pool_(pool) {
    pool_.unadmitted++;
  }
  ~Connection() {
    if (admitted_) pool_.admitted--;
    else pool_.unadmitted--;
  }

  void Start() {
    pool_.waiting.push_back(weak_from_this());
    Read();
  }

  bool Admitted() const { return admitted_; }

  void Close() {
    beast::error_code ignored;
    timer_.cancel();
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

 private:
  void Read() {
    parser_.emplace();
    parser_->body_limit(kServeBodyLimit);
    parser_->header_limit(16 * 1024);
    stream_.expires_after(kRequestTime);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted)
      return Close();
    if (ec == http::error::body_limit) return Refuse(http::status::payload_too_large, "the body is too large");
    if (ec == http::error::header_limit) return Refuse(http::status::request_header_fields_too_large, "headers too large");
    if (ec) {
      if (ec.category() == beast::error_code(http::error::bad_target).category()) return Refuse(http::status::bad_request, "bad request");
      return Close();
    }
    request_ = parser_->release();
    if (!admitted_ && pool_.admitted < kMaxAdmitted && pool_.session.Admits(request_)) {
      admitted_ = true;
      pool_.unadmitted--;
      pool_.admitted++;
    }
    stream_.expires_never();
    lockDeadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSceneLockWaitMs);
    Answer();
  }

  void Answer() {
    bool again = false;
    ServeResponse res;
    {
      HoldSignals hold;
      bool last = pool_.stopping || std::chrono::steady_clock::now() >= lockDeadline_;
      res = pool_.session.Handle(request_, &again, last);
    }
    if (again) {
      pool_.lockWaits++;
      timer_.expires_after(kLockRetry);
      timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        self->pool_.lockWaits--;
        if (!ec) self->Answer();
      });
      return;
    }
    // Only the page's own connections stay open.
    bool close = !res.keep_alive() || !admitted_ || pool_.stopping;
    res.keep_alive(!close);
    Write(std::move(res), close);
  }

  // Answers a request that could not be read, then hangs up.
  void Refuse(http::status status, const char* reason) {
    // 11 is HTTP/1.1. The reason goes into the JSON unescaped, so it must hold no quotes or
    // backslashes.
    ServeResponse res{status, 11};
    res.set(http::field::content_type, "application/json");
    res.set(http::field::connection, "close");
    res.body() = std::string("{\"error\":\"") + reason + "\"}";
    // Sets the length from the body, so it comes after the body is filled.
    res.prepare_payload();
    Write(std::move(res), true);
  }

  void Write(ServeResponse res, bool close) {
    auto kept = std::make_shared<ServeResponse>(std::move(res));
    stream_.expires_after(kWriteTime);
    http::async_write(stream_, *kept, [self = shared_from_this(), kept, close](beast::error_code ec, size_t) {
      if (ec || close) return self->Close();
      self->Read();
    });
  }

  beast::tcp_stream stream_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  ServeRequest request_;
  std::chrono::steady_clock::time_point lockDeadline_;
  Pool& pool_;
  bool admitted_ = false;
};

// Makes room for a new connection: the oldest that has shown no token goes.
void Pool::EvictOldest() {
  while (!waiting.empty()) {
    std::shared_ptr<Connection> c = waiting.front().lock();
    waiting.pop_front();
    if (c && !c->Admitted()) {
      c->Close();
      return;
    }
  }
}

// As many descriptors as the system lets this process have: idle connections are cheap.
int RaiseDescriptorLimit() {
#ifndef _WIN32
  struct rlimit r;
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024;
  if (r.rlim_cur < r.rlim_max) {
    rlim_t want = r.rlim_max == RLIM_INFINITY ? 65536 : r.rlim_max;
    struct rlimit raised = {want, r.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) r.rlim_cur = want;
  }
  return r.rlim_cur > 1000000 ? 1000000 : int(r.rlim_cur);
#else
  return 16384;
#endif
}

}  // namespace

struct ServeServer::Impl {
  // Before the context: its pending handlers, which hold the connections, go first.
  std::optional<Pool> pool;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer acceptPause{io};
  int descriptors = 1024;

  void Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (pool->stopping || ec == asio::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors: the oldest connection without the token makes room, and the
        // next accept waits a moment rather than spin.
        pool->EvictOldest();
        acceptPause.expires_after(std::chrono::milliseconds(50));
        acceptPause.async_wait([this](beast::error_code e) {
          if (!e) Accept();
        });
        return;
      }
      // Pruned as they come: entries of connections gone or admitted.
      while (!pool->waiting.empty()) {
        std::shared_ptr<Connection> front = pool->waiting.front().lock();
        if (front && !front->Admitted()) break;
        pool->waiting.pop_front();
      }
      if (pool->unadmitted >= pool->maxUnadmitted) pool->EvictOldest();
      std::make_shared<Connection>(std::move(socket), *pool)->Start();
      Accept();
    });
  }
};

ServeServer::ServeServer(int port) : impl_(std::make_unique<Impl>()) {
  impl_->descriptors = RaiseDescriptorLimit();
  beast::error_code ec;
  tcp::endpoint at(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
  impl_->acceptor.open(at.protocol(), ec);
  if (!ec) impl_->acceptor.bind(at, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) Fail("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
}

// Defined here because Impl is complete only in this file.
ServeServer::~ServeServer() = default;

int ServeServer::Port() const { return impl_->acceptor.local_endpoint().port(); }

void ServeServer::Run(ServeSession& session) {
  Impl& s = *impl_;
  s.pool.emplace(session);
  // A few descriptors stay for the scene, the module and the pictures.
  s.pool->maxUnadmitted = std::max(16, s.descriptors - 64 - kMaxAdmitted);
  // The server ends on these only between requests, so that a save in progress finishes.
  FileReplacer::LetWritesFinishOnSignals();
#ifdef SIGHUP
  asio::signal_set signals(s.io, SIGINT, SIGTERM, SIGHUP);
#else
  asio::signal_set signals(s.io, SIGINT, SIGTERM);
#endif
  signals.async_wait([&s](beast::error_code ec, int) {
    if (!ec) s.pool->stopping = true;
  });
  s.Accept();
  // One thread for the sockets and the windows: the rollup's messages are pumped between
  // network events, as a program's message loop does.
  while (!s.pool->stopping) {
    s.io.run_for(std::chrono::milliseconds(20));
    if (s.io.stopped()) s.io.restart();
    headless_user::PumpMessages();
  }
  beast::error_code ignored;
  s.acceptor.close(ignored);
  s.acceptPause.cancel();
  signals.cancel(ignored);
  // Saves still waiting for their lock are answered (not saved) before the end.
  auto grace = std::chrono::steady_clock::now() + kStopGrace;
  while (s.pool->lockWaits > 0 && std::chrono::steady_clock::now() < grace) {
    s.io.run_for(std::chrono::milliseconds(20));
    if (s.io.stopped()) s.io.restart();
  }
  s.io.run_for(std::chrono::milliseconds(50));  // their answers on their way
  // Connections end with their pending operations once the context is gone.
  s.io.stop();
}
