/*
 * Checks the HTTP status code table. Each text must begin with its enumerator's own number, and
 * status_code must return the table's own string. Values not in the table give one shared empty
 * string.
 */
#include "web/status_code.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using web::StatusCode;

TEST(StatusCode, EveryEnumeratorHasItsNumberAndText) {
  const auto& table = web::status_code_strings();
  // 62 entries, counting the unknown entry.
  ASSERT_EQ(table.size(), 62u);
  for (const auto& [code, text] : table) {
    if (code == StatusCode::unknown) {
      EXPECT_EQ(text, "");
      continue;
    }
    // Each text begins with the enumerator's own three-digit value and a space.
    ASSERT_GT(text.size(), 4u);
    EXPECT_EQ(text.substr(0, 4), std::to_string(static_cast<int>(code)) + " ");
    // Same address: status_code hands back the table's stored string itself.
    EXPECT_EQ(&web::status_code(code), &text);
  }
}

TEST(StatusCode, GivesTheStatusLineText) {
  EXPECT_EQ(web::status_code(StatusCode::client_error_not_found), "404 Not Found");
  EXPECT_EQ(web::status_code(StatusCode::success_ok), "200 OK");
  EXPECT_EQ(web::status_code(StatusCode::client_error_misdirection_required),
            "421 Misdirected Request");
  EXPECT_EQ(web::status_code(StatusCode::client_error_im_a_teapot), "418 I'm a teapot");
  EXPECT_EQ(web::status_code(StatusCode::server_error_network_authentication_required),
            "511 Network Authentication Required");
  EXPECT_EQ(static_cast<int>(StatusCode::success_im_used), 226);
  EXPECT_EQ(static_cast<int>(StatusCode::client_error_unavailable_for_legal_reasons), 451);
}

TEST(StatusCode, UnknownValuesGiveTheEmptyString) {
  EXPECT_EQ(web::status_code(StatusCode::unknown), "");
  // Values not in the table, such as 299 or -1, give unknown's empty text; the equal addresses
  // show one shared string is returned.
  EXPECT_EQ(web::status_code(static_cast<StatusCode>(299)), "");
  EXPECT_EQ(web::status_code(static_cast<StatusCode>(-1)), "");
  EXPECT_EQ(&web::status_code(static_cast<StatusCode>(299)),
            &web::status_code(static_cast<StatusCode>(999)));
}

} // namespace
