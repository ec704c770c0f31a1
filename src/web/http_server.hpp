#pragma once

// The HTTP server: include this one header to run a server and write resource handlers.
#include "web/http_server/request.hpp"
#include "web/http_server/response.hpp"
#include "web/http_server/server.hpp"
#include "web/http_server/server_base.hpp"
#include "web/status_code.hpp"
