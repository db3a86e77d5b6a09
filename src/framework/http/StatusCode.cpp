/*
 * Turns a status code into its reason phrase by a linear search of a fixed table of code and text
 * pairs. Every row's text is a string literal seen through a view, and each call copies the
 * matching text into a fresh std::string. A code without a row yields an empty string, so a status
 * line built from it has nothing after the number.
 */
#include <mivra/framework/http/StatusCode.hpp>

#include <array>
#include <string_view>

#include <mivra/framework/http/HttpUtils.hpp>

namespace Orvane::Framework::Http {

namespace {

// One row of the table; the view points at a literal, so it stays valid for the whole program.
struct StatusText {
    StatusCode code;
    std::string_view text;
};

// The declared count has to equal the number of rows listed, and the assertion below catches a
// count set too high.
constexpr std::array<StatusText, 61> StatusTexts = {{
    {StatusCode::Continue, "Continue"},
    {StatusCode::SwitchingProtocols, "Switching Protocols"},
    {StatusCode::Processing, "Processing"},
    {StatusCode::EarlyHints, "Early Hints"},
    {StatusCode::OK, "OK"},
    {StatusCode::Created, "Created"},
    {StatusCode::Accepted, "Accepted"},
    {StatusCode::NonAuthoritativeInformation, "Non-Authoritative Information"},
    {StatusCode::NoContent, "No Content"},
    {StatusCode::ResetContent, "Reset Content"},
    {StatusCode::PartialContent, "Partial Content"},
    {StatusCode::MultiStatus, "Multi-Status"},
    {StatusCode::AlreadyReported, "Already Reported"},
    {StatusCode::IMUsed, "IM Used"},
    {StatusCode::MultipleChoices, "Multiple Choices"},
    {StatusCode::MovedPermanently, "Moved Permanently"},
    {StatusCode::Found, "Found"},
    {StatusCode::SeeOther, "See Other"},
    {StatusCode::NotModified, "Not Modified"},
    {StatusCode::UseProxy, "Use Proxy"},
    {StatusCode::TemporaryRedirect, "Temporary Redirect"},
    {StatusCode::PermanentRedirect, "Permanent Redirect"},
    {StatusCode::BadRequest, "Bad Request"},
    {StatusCode::Unauthorized, "Unauthorized"},
    {StatusCode::PaymentRequired, "Payment Required"},
    {StatusCode::Forbidden, "Forbidden"},
    {StatusCode::NotFound, "Not Found"},
    {StatusCode::MethodNotAllowed, "Method Not Allowed"},
    {StatusCode::NotAcceptable, "Not Acceptable"},
    {StatusCode::ProxyAuthenticationRequired, "Proxy Authentication Required"},
    {StatusCode::RequestTimeout, "Request Timeout"},
    {StatusCode::Conflict, "Conflict"},
    {StatusCode::Gone, "Gone"},
    {StatusCode::LengthRequired, "Length Required"},
    {StatusCode::PreconditionFailed, "Precondition Failed"},
    {StatusCode::PayloadTooLarge, "Payload Too Large"},
    {StatusCode::URITooLong, "URI Too Long"},
    {StatusCode::UnsupportedMediaType, "Unsupported Media Type"},
    {StatusCode::RangeNotSatisfiable, "Range Not Satisfiable"},
    {StatusCode::ExpectationFailed, "Expectation Failed"},
    {StatusCode::ImATeapot, "I'm a teapot"},
    {StatusCode::MisdirectedRequest, "Misdirected Request"},
    {StatusCode::UnprocessableContent, "Unprocessable Content"},
    {StatusCode::Locked, "Locked"},
    {StatusCode::FailedDependency, "Failed Dependency"},
    {StatusCode::TooEarly, "Too Early"},
    {StatusCode::UpgradeRequired, "Upgrade Required"},
    {StatusCode::PreconditionRequired, "Precondition Required"},
    {StatusCode::TooManyRequests, "Too Many Requests"},
    {StatusCode::RequestHeaderFieldsTooLarge, "Request Header Fields Too Large"},
    {StatusCode::UnavailableForLegalReasons, "Unavailable For Legal Reasons"},
    {StatusCode::InternalServerError, "Internal Server Error"},
    {StatusCode::NotImplemented, "Not Implemented"},
    {StatusCode::ServiceUnavailable, "Service Unavailable"},
    {StatusCode::GatewayTimeout, "Gateway Timeout"},
    {StatusCode::HTTPVersionNotSupported, "HTTP Version Not Supported"},
    {StatusCode::VariantAlsoNegotiates, "Variant Also Negotiates"},
    {StatusCode::InsufficientStorage, "Insufficient Storage"},
    {StatusCode::LoopDetected, "Loop Detected"},
    {StatusCode::NotExtended, "Not Extended"},
    {StatusCode::NetworkAuthenticationRequired, "Network Authentication Required"},
}};
// Only the last row is checked. If the array were declared with more rows than are given, the
// surplus rows would be value-initialized with an empty text, and the last of them would fail this
// test at compile time.
static_assert(!StatusTexts.back().text.empty(), "every row of the table is filled in");

} // namespace

std::string HttpUtils::StatusCodeString(StatusCode code) {
    // A plain scan of all 61 rows, where the first row with an equal code wins.
    for (const StatusText& row : StatusTexts) {
        if (row.code == code) return std::string(row.text);
    }
    // A code with no row in the table returns an empty string rather than failing.
    return {};
}

} // namespace Orvane::Framework::Http
