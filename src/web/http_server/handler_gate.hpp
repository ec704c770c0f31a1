#pragma once

#include "web/scope_runner.hpp"

#include <concepts>
#include <memory>
#include <utility>

namespace web::http_detail {

/// Wraps a completion handler so that it runs only while `runner` admits it, and inside the gate;
/// once the server is stopping, the wrapped handler returns without touching anything.
template <class Handler> auto gated(std::shared_ptr<ScopeRunner> runner, Handler handler) {
  // Constrained, so that Asio's overloads that would pass other arguments do not match.
  return [ runner = std::move(runner), handler = std::move(handler) ](
      auto&&... args) mutable requires std::invocable<Handler&, decltype(args)...> {
    const auto lock = runner->continue_lock();
    if (!lock)
      return;
    handler(std::forward<decltype(args)>(args)...);
  };
}

} // namespace web::http_detail
