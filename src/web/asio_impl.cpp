// The one translation unit that holds Asio's separately compiled implementation.
#include <asio/impl/src.hpp>
