/*
 * Routes a parsed request. An upgrade request goes to the upgrade hook; otherwise the first
 * pattern resource matching both method and whole path answers it; failing that, the default
 * resource for the method does.
 */
#include "web/http_server/connection.hpp"
#include "web/http_server/request.hpp"

namespace web {

void ServerBase::find_resource(const std::shared_ptr<Session>& session) {
  auto& request = session->request;
  // The connection leaves the registry before the hook takes its socket, so a later `stop` no
  // longer closes a socket the hook now owns.
  if (on_upgrade && request->header.find("Upgrade") != request->header.end()) {
    {
      LockGuard lock(connections->mutex);
      connections->set.erase(session->connection.get());
    }
    on_upgrade(session->connection->socket, request);
    return;
  }
  for (const auto& [pattern, methods] : resource) {
    const auto handler = methods.find(request->method);
    if (handler != methods.end() && std::regex_match(request->path, request->path_match, pattern)) {
      write(session, handler->second);
      return;
    }
  }
  if (const auto handler = default_resource.find(request->method);
      handler != default_resource.end())
    write(session, handler->second);
}

} // namespace web
