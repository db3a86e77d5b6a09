/*
 * Checks HttpUtils::StatusCodeString against the StatusCode enumeration. Known codes give their
 * reason phrases, and any other value, even one cast from a negative or huge int, gives an empty
 * string. An empty string is the only sign of an unknown code. A scan of -1000 through 2000 must
 * find exactly 61 codes with text, so adding or removing an entry makes that test fail until the
 * count is updated.
 */
#include <mivra/framework/http/StatusCode.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mivra/framework/http/HttpUtils.hpp>

using Orvane::Framework::Http::HttpUtils;
using Orvane::Framework::Http::StatusCode;

TEST(StatusCodeTest, KnownCodesHaveTheirReasonTexts) {
    struct Row {
        StatusCode code;
        const char* text;
    };
    const std::vector<Row> rows = {
        {StatusCode::Continue, "Continue"},
        {StatusCode::EarlyHints, "Early Hints"},
        {StatusCode::OK, "OK"},
        {StatusCode::NonAuthoritativeInformation, "Non-Authoritative Information"},
        {StatusCode::IMUsed, "IM Used"},
        {StatusCode::PermanentRedirect, "Permanent Redirect"},
        {StatusCode::NotFound, "Not Found"},
        {StatusCode::PayloadTooLarge, "Payload Too Large"},
        {StatusCode::URITooLong, "URI Too Long"},
        {StatusCode::ImATeapot, "I'm a teapot"},
        {StatusCode::UnprocessableContent, "Unprocessable Content"},
        {StatusCode::UnavailableForLegalReasons, "Unavailable For Legal Reasons"},
        {StatusCode::HTTPVersionNotSupported, "HTTP Version Not Supported"},
        {StatusCode::NetworkAuthenticationRequired, "Network Authentication Required"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(HttpUtils::StatusCodeString(row.code), row.text);
    }
    // The enumerators carry the numeric code values, which is why casting ints to StatusCode in
    // the other tests reaches the same entries.
    EXPECT_EQ(static_cast<int>(StatusCode::NotFound), 404);
    EXPECT_EQ(static_cast<int>(StatusCode::ImATeapot), 418);
}

TEST(StatusCodeTest, CodesWithoutARowHaveNoText) {
    // These values include gaps inside the 1xx-5xx ranges as well as values far outside them; none
    // may produce text.
    for (int code : {502, 306, 419, 420, 427, 430, 0, -404, 99, 512, 600, 100000}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(HttpUtils::StatusCodeString(static_cast<StatusCode>(code)), "");
    }
}

TEST(StatusCodeTest, ExactlySixtyOneCodesHaveTexts) {
    int withText = 0;
    // The scan covers far more than 100-599, so an entry with an out-of-range value would also be
    // counted.
    for (int code = -1000; code <= 2000; ++code) {
        if (!HttpUtils::StatusCodeString(static_cast<StatusCode>(code)).empty()) ++withText;
    }
    EXPECT_EQ(withText, 61);
}
