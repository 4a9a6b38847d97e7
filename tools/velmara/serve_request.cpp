/*
 * Turns the raw parts of a request into checked values and builds the answers. The query and body
 * readers report bad input by calling Refuse, which throws a Refusal that ServeSession::Handle
 * turns into a JSON error, so a value that is returned has already passed its checks. Every reply
 * is built by Reply, which gives them all the same headers. The tests of where a request comes
 * from return a bool instead and leave the refusal to their caller.
 */
#include "tools/velmara/serve_request.h"

namespace http = boost::beast::http;
using nlohmann::json;

void Refuse(http::status status, const std::string& reason) { throw Refusal{status, reason}; }

// The first pair with the key wins, and a pair without = is skipped. In "w=256&h=128", asking for
// h passes over "w=256", moves pos to 6 and returns "128". An absent key and an empty value both
// give an empty string. Nothing is percent-decoded; a % is refused.
std::string QueryValue(const std::string& query, const std::string& key) {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    std::string pair = query.substr(pos, amp - pos);
    size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == key) {
      std::string v = pair.substr(eq + 1);
      for (char c : v)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
          Refuse(http::status::bad_request, "bad query value");
      return v;
    }
    pos = amp + 1;
  }
  return {};
}

int QueryInt(const std::string& query, const std::string& key, int low, int high) {
  std::string v = QueryValue(query, key);
  // Nine digits at most keep std::stoi from overflowing, as 999999999 still fits an int. The digit
  // check below also rules out signs.
  if (v.empty() || v.size() > 9) Refuse(http::status::bad_request, "missing or bad " + key);
  for (char c : v)
    if (c < '0' || c > '9') Refuse(http::status::bad_request, "bad " + key);
  int n = std::stoi(v);
  if (n < low || n > high)
    Refuse(http::status::bad_request, key + " must be " + std::to_string(low) + " to " + std::to_string(high));
  return n;
}

json ParseBody(const ServeRequest& req) {
  // Parsing without exceptions yields a discarded value, so malformed text becomes a bad request
  // here and not an internal error in Handle.
  json j = json::parse(req.body(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) Refuse(http::status::bad_request, "the body is not a JSON object");
  return j;
}

int JsonInt(const json& j, const char* key, int low, int high) {
  auto it = j.find(key);
  // A number written as 12.0 is parsed as floating point and refused too.
  if (it == j.end() || !it->is_number_integer()) Refuse(http::status::bad_request, std::string("missing or bad ") + key);
  // The range is tested before narrowing; 4294967297 cast straight to int would come out as 1.
  long long v = it->get<long long>();
  if (v < low || v > high)
    Refuse(http::status::bad_request, std::string(key) + " must be " + std::to_string(low) + " to " + std::to_string(high));
  return int(v);
}

std::string JsonText(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) Refuse(http::status::bad_request, std::string("missing or bad ") + key);
  return it->get<std::string>();
}

bool JsonFlag(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return false;
  // A value such as 1 or "true" is refused, not quietly read as false.
  if (!it->is_boolean()) Refuse(http::status::bad_request, std::string("bad ") + key);
  return it->get<bool>();
}

ServeResponse Reply(const ServeRequest& req, http::status status, std::string body, const char* type) {
  ServeResponse res{status, req.version()};
  res.set(http::field::content_type, type);
  // The same address gives a different picture or state after each edit, so the browser must not
  // keep old answers.
  res.set(http::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
  res.set("X-Frame-Options", "DENY");
  res.set("Referrer-Policy", "no-referrer");
  res.keep_alive(req.keep_alive());
  res.body() = std::move(body);
  // Sets Content-Length from the body, so it has to follow the assignment of the body.
  res.prepare_payload();
  return res;
}

ServeResponse ReplyJson(const ServeRequest& req, const json& j, http::status status) {
  return Reply(req, status, j.dump(), "application/json");
}

ServeResponse ReplyDownload(const ServeRequest& req, std::string body, const char* type, const std::string& name) {
  ServeResponse res = Reply(req, http::status::ok, std::move(body), type);
  // The name goes between the quotes unescaped; a quote inside it would end the file name early.
  res.set(http::field::content_disposition, "attachment; filename=\"" + name + "\"");
  return res;
}

bool OnlyValue(const ServeRequest& req, const std::string& name, std::string& value) {
  if (req.count(name) != 1) return false;
  value = std::string(req[name]);
  return true;
}

bool NamesUs(const ServeRequest& req, int port) {
  const std::string p = std::to_string(port);
  std::string host, origin;
  if (!OnlyValue(req, "Host", host) || (host != "127.0.0.1:" + p && host != "localhost:" + p)) return false;
  // OnlyValue returns false for a doubled header as well as a missing one, so doubling is ruled
  // out first. After that, false below can only mean that there is no Origin, which is accepted
  // because browsers leave it out of many plain GETs.
  if (req.count("Origin") > 1) return false;
  return !OnlyValue(req, "Origin", origin) || origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
}

// Differences are gathered over the full length with no early exit. Two empty strings do not
// match, so an unset token admits nobody.
bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); i++) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}
