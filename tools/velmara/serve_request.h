// velmara serve's requests and answers: refusals, query and body values, replies, and whether
// a request comes from our own page.
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <nlohmann/json.hpp>
#include <string>

using ServeRequest = boost::beast::http::request<boost::beast::http::string_body>;
using ServeResponse = boost::beast::http::response<boost::beast::http::string_body>;

// A refusal of the request: its status and the reason the page shows.
struct Refusal {
  boost::beast::http::status status;
  std::string reason;
};
[[noreturn]] void Refuse(boost::beast::http::status status, const std::string& reason);

// Query values of the target; only plain letters, digits, '-' and '_' are taken, which is
// all the page sends.
std::string QueryValue(const std::string& query, const std::string& key);
int QueryInt(const std::string& query, const std::string& key, int low, int high);

nlohmann::json ParseBody(const ServeRequest& req);
int JsonInt(const nlohmann::json& j, const char* key, int low, int high);
std::string JsonText(const nlohmann::json& j, const char* key);
// Absent means false.
bool JsonFlag(const nlohmann::json& j, const char* key);

ServeResponse Reply(const ServeRequest& req, boost::beast::http::status status, std::string body, const char* type);
ServeResponse ReplyJson(const ServeRequest& req, const nlohmann::json& j,
                        boost::beast::http::status status = boost::beast::http::status::ok);
// A file to keep, under name (letters, digits, '_', '-' and '.' only).
ServeResponse ReplyDownload(const ServeRequest& req, std::string body, const char* type, const std::string& name);

// The one value of a header given once; false when it is missing or given twice.
bool OnlyValue(const ServeRequest& req, const std::string& name, std::string& value);
// Whether the request names our own address: other names would let a foreign site's name
// point at us. A header given twice is one that another reader might take differently.
bool NamesUs(const ServeRequest& req, int port);
// Compares in time that does not depend on where the two differ.
bool SameSecret(const std::string& a, const std::string& b);
