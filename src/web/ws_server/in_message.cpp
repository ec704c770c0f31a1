#include "web/ws_server/in_message.hpp"

namespace web::websocket {

// The stream is attached to the buffer only once the buffer member exists.
InMessage::InMessage(unsigned char fin_rsv_opcode, std::size_t length)
    : std::istream(nullptr), fin_rsv_opcode(fin_rsv_opcode), length(length) {
  rdbuf(&streambuf);
}

std::string InMessage::string() const {
  const auto unread = streambuf.data();
  return std::string(static_cast<const char*>(unread.data()), unread.size());
}

} // namespace web::websocket
