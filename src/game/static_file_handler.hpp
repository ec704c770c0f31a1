#pragma once

#include "web/http_server.hpp"

#include <string>

namespace game {

/// The media type of the file `path` names, by the text from its last dot (case-sensitive);
/// "application/octet-stream" for anything not in the table.
const std::string& mimeTypeFor(const std::string& path);

/// The "GET" handler that answers with the file under `static_file_root` that the request path
/// names; the root is kept by reference and must outlive the handler.
web::ServerBase::ResourceHandler makeStaticFileHandler(const std::string& static_file_root);

} // namespace game
