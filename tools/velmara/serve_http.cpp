#include "tools/velmara/serve_http.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <csignal>
#include <optional>

#include "platform/headless_user.h"
#include "tools/velmara/tool_error.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr int kMaxConnections = 32;
// Covers one whole read or write, not the gap between bytes; a kept-open connection that sends no
// complete request in this time is closed.
constexpr auto kIdleTimeout = std::chrono::seconds(60);

// Must be created with make_shared, because Read calls shared_from_this.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, ServeSession& session, int& open)
      : stream_(std::move(socket)), session_(session), open_(open) {
    open_++;
  }
  ~Connection() { open_--; }

  void Read() {
    // A parser serves one message only, so each request gets a new one and its limits are set
    // again.
    parser_.emplace();
    parser_->body_limit(kServeBodyLimit);
    parser_->header_limit(16 * 1024);
    stream_.expires_after(kIdleTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

 private:
  void OnRead(beast::error_code ec) {
    // The client hung up between requests, stayed silent too long or the operation was cancelled:
    // nobody is waiting for an answer.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted)
      return Close();
    if (ec == http::error::body_limit) return Refuse(http::status::payload_too_large, "the body is too large");
    if (ec == http::error::header_limit) return Refuse(http::status::request_header_fields_too_large, "headers too large");
    if (ec) {
      // Parse errors share one category, so comparing with any one of them catches every malformed
      // request. Socket errors belong to other categories and just close.
      if (ec.category() == beast::error_code(http::error::bad_target).category()) return Refuse(http::status::bad_request, "bad request");
      return Close();
    }
    ServeRequest req = parser_->release();
    ServeResponse res = session_.Handle(req);
    Write(std::move(res), !res.keep_alive());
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
    // async_write keeps only a reference, so the handler holds the response until it is sent.
    auto kept = std::make_shared<ServeResponse>(std::move(res));
    stream_.expires_after(kIdleTimeout);
    http::async_write(stream_, *kept, [self = shared_from_this(), kept, close](beast::error_code ec, size_t) {
      if (ec || close) return self->Close();
      self->Read();
    });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  // Kept from one request to the next, as a read may already have taken in the start of the
  // following one.
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  ServeSession& session_;
  int& open_;
};

}  // namespace

struct ServeServer::Impl {
  // Before the context: its pending handlers, which hold the connections, go first.
  int open = 0;
  bool stopping = false;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};

  void Accept(ServeSession& session) {
    acceptor.async_accept([this, &session](beast::error_code ec, tcp::socket socket) {
      if (ec) {
        // An error on one accept does not end the service; only stopping or a closed acceptor
        // does.
        if (!stopping && ec != asio::error::operation_aborted) Accept(session);
        return;
      }
      if (open >= kMaxConnections) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<Connection>(std::move(socket), session, open)->Read();
      }
      Accept(session);
    });
  }
};

// The first step that fails skips the others and supplies the message. Listening begins here, so
// Port is valid before Run.
ServeServer::ServeServer(int port) : impl_(std::make_unique<Impl>()) {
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
  // Catching the signals lets Run return normally, so the caller's objects are still destroyed.
  asio::signal_set signals(s.io, SIGINT, SIGTERM);
  signals.async_wait([&s](beast::error_code ec, int) {
    if (!ec) s.stopping = true;
  });
  s.Accept(session);
  // One thread for the sockets and the windows: the rollup's messages are pumped between
  // network events, as a program's message loop does.
  while (!s.stopping) {
    s.io.run_for(std::chrono::milliseconds(20));
    // A context that ran out of work stays stopped, and run_for would then return at once without
    // handling anything.
    if (s.io.stopped()) s.io.restart();
    headless_user::PumpMessages();
  }
  beast::error_code ignored;
  s.acceptor.close(ignored);
  signals.cancel(ignored);
  // Connections end with their pending operations once the context is gone.
  s.io.stop();
}
