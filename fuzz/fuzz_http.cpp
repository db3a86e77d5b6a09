// HTTP texts from arbitrary bytes. No exception may escape a Try... function, and a decoded
// query string encodes and decodes back to the same dictionary.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <mivra/framework/date/DateTime.hpp>
#include <mivra/framework/http/HttpDictionary.hpp>
#include <mivra/framework/http/HttpUtils.hpp>
#include <mivra/framework/http/Uri.hpp>

using namespace Orvane::Framework::Date;
using namespace Orvane::Framework::Http;

namespace {

// Aborting turns a broken invariant into a crash, which is how the fuzzer records a finding.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void FuzzUri(const std::string& text) {
    Uri uri;
    if (Uri::TryParse(text, uri)) {
        (void)uri.ToString();
        (void)uri.GetPathAndQuery();
        Uri resolved;
        (void)uri.Relative(text, resolved);
    }
    Uri base;
    if (Uri::TryParse("http://example.com/a/b?q=1", base)) {
        Uri resolved;
        // Resolves the input against a fixed base, so relative references are tried with a scheme,
        // host, path and query present.
        if (base.Relative(text, resolved)) (void)resolved.ToString();
    }
}

void FuzzHttpDate(const std::string& text) {
    DateTime date;
    if (DateTime::TryParseHttpDate(text, date)) {
        DateTime again;
        // Only the epochs are compared, so a date may print differently from its input and still
        // pass, as long as it names the same instant.
        Require(DateTime::TryParseHttpDate(date.ToHttpDate(), again), "a printed HTTP date parses");
        Require(again.ToEpoch() == date.ToEpoch(), "an HTTP date round-trips");
    }
}

void FuzzQuery(const std::string& text) {
    HttpDictionary decoded;
    HttpUtils::QueryParamsDecode(decoded, text);
    HttpDictionary again;
    HttpUtils::QueryParamsDecode(again, HttpUtils::QueryParamsEncode(decoded));
    // The check starts from the decoded dictionary, not the raw text, so any input text is allowed
    // to decode lossily.
    Require(again.entries == decoded.entries, "encode then decode gives the dictionary back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no mode byte, so it is skipped.
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The first byte chooses the target modulo 3, for example 4 gives 1 (HTTP date) and 5 gives
    // the query string; the text is everything after that byte.
    switch (data[0] % 3) {
    case 0: FuzzUri(text); break;
    case 1: FuzzHttpDate(text); break;
    default: FuzzQuery(text); break;
    }
    return 0;
}
