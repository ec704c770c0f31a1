#include "web/ws_server/out_message.hpp"

namespace web::websocket {

// The stream is attached to the buffer only once the buffer member exists.
OutMessage::OutMessage() : std::ostream(nullptr) {
  rdbuf(&streambuf);
}

OutMessage::OutMessage(std::size_t capacity) : OutMessage() {
  streambuf.prepare(capacity);
}

} // namespace web::websocket
