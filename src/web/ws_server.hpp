#pragma once

// The WebSocket server: endpoints, connections, received and outgoing messages.
#include "web/ws_server/socket_server.hpp"
