#include "web/http_server/connection.hpp"
#include "web/http_server/request.hpp"
#include "web/http_server/response.hpp"

#include <exception>

namespace web {

namespace {
// The request's "Connection" fields decide first, then the protocol version.
bool keeps_connection_alive(const ServerBase::Request& request) {
  const auto fields = request.header.equal_range("Connection");
  for (auto field = fields.first; field != fields.second; ++field) {
    if (case_insensitive_equal(field->second, "close"))
      return false;
    if (case_insensitive_equal(field->second, "keep-alive"))
      return true;
  }
  return request.http_version >= "1.1";
}
} // namespace

void ServerBase::write(const std::shared_ptr<Session>& session,
                       const ResourceHandler& resource_function) {
  // Releasing the last owner sends the response instead of destroying it; the send handlers
  // then own it through an ordinary owner until the write is over.
  std::shared_ptr<Response> response(new Response(session), [this](Response* released) {
    std::shared_ptr<Response> response(released);
    response->send_on_delete(
        [this, response](const error_code& ec) { on_response_sent(response, ec); });
  });
  try {
    resource_function(response, session->request);
  } catch (const std::exception&) {
    report_error(session->request, make_error_code(errc::operation_canceled));
  }
}

void ServerBase::on_response_sent(const std::shared_ptr<Response>& response, const error_code& ec) {
  const auto& session = response->session;
  session->connection->cancel_timeout();
  if (ec) {
    report_error(session->request, ec);
    return;
  }
  if (response->close_connection_after_response || !keeps_connection_alive(*session->request))
    return;
  read(std::make_shared<Session>(config.max_request_streambuf_size, session->connection,
                                 std::move(session->request->streambuf)));
}

} // namespace web
