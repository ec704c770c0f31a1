/*
 * Serves client files over HTTP GET. The handler cuts off the query, maps "/" to index.html,
 * refuses paths with "..", a NUL or no leading slash, and streams a regular file with a media type
 * chosen by extension. The root is captured by reference and read on each request.
 */
#include "game/static_file_handler.hpp"

#include <filesystem>
#include <fstream>
#include <map>

namespace game {

namespace {

bool isSafeRequestPath(const std::string& path) {
  // A NUL byte would make the file API open a shorter name than the one requested.
  return path.starts_with('/') && path.find("..") == std::string::npos &&
         path.find('\0') == std::string::npos;
}

bool isRegularFile(const std::string& file_name) {
  std::error_code ec;
  // This overload does not throw; a missing or unreadable path simply reads as false.
  return std::filesystem::is_regular_file(file_name, ec);
}

} // namespace

const std::string& mimeTypeFor(const std::string& path) {
  static const std::map<std::string, std::string> mime_types{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "application/javascript"},
      {".mjs", "application/javascript"},
      {".wasm", "application/wasm"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".data", "application/octet-stream"},
  };
  static const std::string octet_stream = "application/octet-stream";
  // The last dot decides, so "app.min.js" maps by ".js". For "/v1.2/file" the tail ".2/file" is
  // not in the table, so the file is served as octet-stream.
  const auto dot = path.rfind('.');
  if (dot == std::string::npos)
    return octet_stream;
  const auto mime_type = mime_types.find(path.substr(dot));
  return mime_type == mime_types.end() ? octet_stream : mime_type->second;
}

web::ServerBase::ResourceHandler makeStaticFileHandler(const std::string& static_file_root) {
  return [&static_file_root](std::shared_ptr<web::ServerBase::Response> response,
                             std::shared_ptr<web::ServerBase::Request> request) {
    // The query is cut off first, so "/game.js?v=3" serves game.js.
    std::string path = request->path.substr(0, request->path.find('?'));
    if (path.empty() || path == "/")
      path = "/index.html";
    if (!isSafeRequestPath(path)) {
      response->write(web::StatusCode::client_error_bad_request, "Bad request");
      return;
    }
    // A directory opens for reading on Linux but yields nothing, so it is answered like a
    // missing file.
    const std::string file_name = static_file_root + path;
    std::ifstream file;
    if (isRegularFile(file_name))
      file.open(file_name, std::ios::binary);
    if (!file.is_open()) {
      response->write(web::StatusCode::client_error_not_found, "Not found: " + path);
      return;
    }
    response->write(web::StatusCode::success_ok, file, {{"Content-Type", mimeTypeFor(path)}});
  };
}

} // namespace game
