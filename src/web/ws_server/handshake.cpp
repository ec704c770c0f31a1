/*
 * Answers a connection's WebSocket upgrade request. The first endpoint whose pattern matches the
 * whole path gets a 101 response carrying the accept key, or an error status, written
 * asynchronously. Only a 101 that was written opens the connection and starts the frame reader. A
 * path that matches no pattern gets no response.
 */
#include "web/crypto.hpp"
#include "web/ws_server/socket_server_base.hpp"

#include <ostream>

namespace web {

namespace {

const std::string ws_magic_string = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string accept_key(const std::string& key) {
  // Appends the fixed GUID to the client key, hashes it with one SHA-1 pass and Base64-encodes the
  // 20-byte digest.
  return Crypto::Base64::encode(Crypto::sha1(key + ws_magic_string, 1));
}

void write_response(std::ostream& response, StatusCode status_code,
                    const CaseInsensitiveMultimap& response_header) {
  // Any status other than 101 is written as a bare status line and an empty line, with no headers.
  if (status_code != StatusCode::information_switching_protocols) {
    response << "HTTP/1.1 " << web::status_code(status_code) << "\r\n\r\n";
    return;
  }
  response << "HTTP/1.1 101 Web Socket Protocol Handshake\r\n";
  for (const auto& [name, value] : response_header)
    response << name << ": " << value << "\r\n";
  response << "\r\n";
}

} // namespace

void SocketServerBase::write_handshake(const std::shared_ptr<Connection>& connection) {
  for (auto& [pattern, matched_endpoint] : endpoint) {
    std::smatch path_match;
    if (!std::regex_match(connection->path, path_match, pattern))
      continue;

    auto status_code = StatusCode::information_switching_protocols;
    CaseInsensitiveMultimap response_header;
    // Without Sec-WebSocket-Key the status becomes 426, and no header lines are sent.
    const auto key = connection->header.find("Sec-WebSocket-Key");
    if (key == connection->header.end())
      status_code = StatusCode::client_error_upgrade_required;
    else {
      // The configured extra headers come first. on_handshake may edit the header map, and its
      // return value replaces the status, for example to refuse the upgrade.
      response_header = config.header;
      response_header.emplace("Upgrade", "websocket");
      response_header.emplace("Connection", "Upgrade");
      response_header.emplace("Sec-WebSocket-Accept", accept_key(key->second));
      error_code error;
      // A failed remote_endpoint lookup leaves connection->endpoint unchanged instead of failing
      // the handshake.
      const auto remote_endpoint = connection->socket->remote_endpoint(error);
      if (!error)
        connection->endpoint = remote_endpoint;
      if (matched_endpoint.on_handshake)
        status_code = matched_endpoint.on_handshake(connection, response_header);
    }

    // The handler shares the response buffer, which keeps the buffer alive until the write
    // completes.
    auto response = std::make_shared<asio::streambuf>();
    std::ostream response_stream(response.get());
    write_response(response_stream, status_code, response_header);
    connection->path_match = std::move(path_match);

    connection->set_timeout(config.timeout_request);
    asio::async_write(*connection->socket, *response,
                      [this, connection, response, &endpoint = matched_endpoint,
                       status_code](const error_code& error, std::size_t) {
                        on_handshake_written(connection, endpoint, status_code, error);
                      });
    return;
  }
}

void SocketServerBase::on_handshake_written(const std::shared_ptr<Connection>& connection,
                                            Endpoint& endpoint, StatusCode status_code,
                                            const error_code& error) const {
  connection->cancel_timeout();
  auto lock = connection->handler_runner->continue_lock();
  if (!lock)
    return;
  // After a non-101 response the connection is neither opened nor read, and a write error is not
  // reported.
  if (status_code != StatusCode::information_switching_protocols)
    return;
  if (error) {
    connection_error(connection, endpoint, error);
    return;
  }
  connection_open(connection, endpoint);
  read_message(connection, endpoint);
}

} // namespace web
