#include "detection/second_reading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "detection/reading_checks.hpp"
#include "detection_test_support.hpp"

namespace murkline {
namespace {

using K = DetectorKind;
using testing::detector_of;

// A doubt of the recogniser: byte `at` of the text might read `runner_up`,
// `gap` below the character read.
struct Doubt {
    std::size_t at;
    char runner_up;
    float gap = 1.0f;
};

OcrLine line_of(std::string text, std::vector<Doubt> doubts) {
    OcrLine line;
    line.text = std::move(text);
    for (const Doubt& d : doubts) line.alternatives.push_back({d.at, d.at + 1, std::string(1, d.runner_up), d.gap});
    return line;
}

// The second-reading findings of the kinds' detectors as "value@start",
// with the kind's name when there are several.
std::vector<std::string> second_findings(std::vector<K> kinds, const OcrLine& line) {
    std::vector<const Detector*> detectors;
    std::vector<std::vector<MatchSpan>> primary;
    for (K kind : kinds) {
        detectors.push_back(&detector_of(kind));
        primary.push_back(detectors.back()->detect(line.text));
    }
    std::vector<std::string> out;
    for (const SecondReadingMatch& m : second_reading_matches(detectors, line, primary)) {
        EXPECT_EQ(m.reading.size(), line.text.size());
        const std::string kind = kinds.size() > 1 ? std::string(kind_name(kinds[m.detector])) + " " : "";
        out.push_back(kind + m.reading.substr(m.span.start, m.span.end - m.span.start) + "@" +
                      std::to_string(m.span.start));
    }
    return out;
}

std::vector<std::string> second_findings(K kind, const OcrLine& line) {
    return second_findings(std::vector<K>{kind}, line);
}

// {"alg":"HS256"} . {"sub":"1"} . a signature.
constexpr std::string_view kJwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJlX3g";

std::string with(std::string_view text, std::size_t at, char c) {
    std::string out(text);
    out[at] = c;
    return out;
}

TEST(SecondReading, TakesARunnerUpOnlyWhereTheTableVouchesForIt) {
    const std::string jwt(kJwt);
    const struct Case {
        const char* name;
        K kind;
        std::string text;
        std::vector<Doubt> doubts;
        std::vector<std::string> expected;
    } cases[] = {
        {"a fixed start mended", K::AwsAccessKey, "key AR0AJ7K2WN4T8PQ3M6DX", {{6, 'O'}},
         {"AROAJ7K2WN4T8PQ3M6DX@4"}},
        {"a fixed start's other case", K::AwsAccessKey, "AKlA8307X60WM92NQ05L", {{2, 'I'}}, {"AKIA8307X60WM92NQ05L@0"}},
        {"a doubt the recogniser hardly had", K::AwsAccessKey, "AR0AJ7K2WN4T8PQ3M6DX", {{2, 'O', 2 * max_swap_gap}},
         {}},
        {"a fixed start vouches only for itself", K::AwsAccessKey, "AROAJ7K2WN4T8PQ3M6Dx", {{19, 'B'}}, {}},
        {"a small l for a capital I", K::AwsAccessKey, "AK1A8307X60WM92NQ05L", {{2, 'l'}}, {"AKIA8307X60WM92NQ05L@0"}},
        {"a letter of either case", K::Iban, "NL96ABN00417164300", {{7, 'o'}}, {"NL96ABNO0417164300@0"}},
        {"a host name is not made of a file name", K::Hostname, "backup-3.2.1.tar.gz", {{18, 's'}}, {}},
        {"a check digit mended", K::Iban, "iban GB82WE$T12345698765432", {{11, 'S'}}, {"GB82WEST12345698765432@5"}},
        {"a wrong check digit stays so", K::Iban, "GB82WEST12345698765433", {{21, '2'}}, {}},
        {"a card number", K::CreditCard, "card 4111 1111 1111 111l", {{23, '1'}}, {"4111 1111 1111 1111@5"}},
        {"an encoded JSON header", K::Jwt, with(jwt, 10, ']'), {{10, 'J'}}, {jwt + "@0"}},
        {"an encoded JSON payload", K::Jwt, with(jwt, 24, '|'), {{24, 'z'}}, {jwt + "@0"}},
        {"a signature vouches for nothing", K::Jwt, with(jwt, 40, ']'), {{40, 'b'}}, {}},
        {"two doubts in one token", K::Uuid, "7flabb1d-d0e6-4l90-a8f3-0c1d2e3f4a5b", {{2, '1'}, {15, '1', 2.0f}},
         {"7f1abb1d-d0e6-4190-a8f3-0c1d2e3f4a5b@0"}},
        {"a hexadecimal digit for a letter", K::MacAddress, "ether 00:1a:2b:3c:4d:Sf", {{21, '5'}},
         {"00:1a:2b:3c:4d:5f@6"}},
        {"a value found as read is left alone", K::AwsAccessKey, "AKIAJ7K2WN4T8PQ3M6DX", {{1, 'S'}}, {}},
        {"no space comes or goes", K::AwsAccessKey, "AROA J7K2WN4T8PQ3M6DX12", {{4, 'Y'}}, {}},
        {"a validated host name", K::Hostname, "mail.northpeak.i0", {{16, 'o'}}, {"mail.northpeak.io@0"}},
        {"a number out of range stays so", K::Ipv4, "10.0.0.356", {{7, '2'}}, {}},
        {"kinds the table cannot vouch for", K::Email, "kim@northpeak.i0", {{15, 'o'}}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(second_findings(c.kind, line_of(c.text, c.doubts)), c.expected) << c.name;
    }
}

TEST(SecondReading, AFindingHoldingAVouchedOneOnTheSameReadingIsKept) {
    const OcrLine line = line_of("mail kim@northpeak.i0 or northpeak.i0", {{20, 'o'}, {36, 'o'}});
    EXPECT_EQ(second_findings({K::Email, K::Hostname}, line),
              (std::vector<std::string>{"hostname northpeak.io@9", "hostname northpeak.io@25",
                                        "email kim@northpeak.io@5"}));
    // Alone, an e-mail address has nothing to vouch for it.
    EXPECT_TRUE(second_findings(K::Email, line).empty());
}

TEST(SecondReading, TheWorkIsBoundedByTheLine) {
    // Every token but the key has a doubt; the key is reached only while
    // the tokens before it stay within the budget.
    for (const std::size_t before : {max_tokens_per_line - 1, max_tokens_per_line}) {
        std::string text;
        std::vector<Doubt> doubts;
        for (std::size_t i = 0; i < before; ++i) {
            doubts.push_back({text.size(), 'x'});
            text += "ab ";
        }
        doubts.push_back({text.size() + 2, 'O'});
        text += "AR0AJ7K2WN4T8PQ3M6DX";
        EXPECT_EQ(second_findings(K::AwsAccessKey, line_of(text, doubts)).size(), before < max_tokens_per_line ? 1u : 0u)
            << before;
    }
    // Doubts beyond the few closest of a token are not tried.
    std::vector<Doubt> doubts;
    for (std::size_t i = 0; i < max_doubts_per_token; ++i) doubts.push_back({4 + i, 'Z', 0.5f});
    doubts.push_back({2, 'O', 1.0f});
    EXPECT_TRUE(second_findings(K::AwsAccessKey, line_of("AR0AJ7K2WN4T8PQ3M6DX", doubts)).empty());
}

TEST(SecondReading, OddAlternativesAreIgnoredAndTheSwitchTurnsItOff) {
    OcrLine line = line_of("AR0AJ7K2WN4T8PQ3M6DX", {});
    line.alternatives.push_back({2, 3, "OO", 1.0f});    // not one character for one
    line.alternatives.push_back({18, 25, "O", 1.0f});   // past the text
    EXPECT_TRUE(second_findings(K::AwsAccessKey, line).empty());

    line = line_of("AR0AJ7K2WN4T8PQ3M6DX", {{2, 'O'}});
    set_second_readings(false);
    EXPECT_TRUE(second_findings(K::AwsAccessKey, line).empty());
    set_second_readings(true);
    EXPECT_EQ(second_findings(K::AwsAccessKey, line).size(), 1u);
}

TEST(ReadingChecks, FixedStartsComeFromThePatterns) {
    const struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    } cases[] = {
        {R"((?<![\w])(?:AB|CD)x[yz]_[A-Z]{4})", {"ABxy_", "ABxz_", "CDxy_", "CDxz_"}},
        {R"((?:gh[pq]_[a-z]{3}|git_pat_\w+)(?!\w))", {"ghp_", "ghq_", "git_pat_"}},
        {R"(abc\-d+)", {"abc-"}},
        {R"(sk-(?:ant-)?x)", {"sk-"}},
        {R"(ab[a-c]def)", {}},         // a range is no fixed character
        {R"((?i)secret=\w+)", {}},     // any case
        {R"(abc|abd)", {}},            // alternatives at the top
        {R"(\+\d{7})", {}},            // too short to vouch
    };
    for (const Case& c : cases) EXPECT_EQ(literal_prefixes(c.pattern), c.expected) << c.pattern;

    // The kinds of the built-in table.
    EXPECT_EQ(checks_of(K::Jwt).prefixes, std::vector<std::string>{"eyJ"});
    EXPECT_EQ(checks_of(K::AwsAccessKey).prefixes.size(), 7u);
    EXPECT_EQ(checks_of(K::StripeKey).prefixes.size(), 6u);
    for (K kind : {K::Iban, K::CreditCard, K::Ipv4, K::Hostname}) EXPECT_TRUE(checks_of(kind).validated);
    for (K kind : {K::Uuid, K::MacAddress, K::Ipv6, K::HashBlob}) EXPECT_TRUE(checks_of(kind).hex_digits);
    for (K kind : {K::Email, K::PasswordInContext, K::AuthHeader, K::SensitiveUrlParam}) {
        EXPECT_FALSE(checks_of(kind).any()) << kind_name(kind);
    }
}

TEST(ReadingChecks, Base64urlDecodesWholeBytes) {
    EXPECT_EQ(decode_base64url("eyJ"), std::optional<std::string>("{\""));
    EXPECT_EQ(decode_base64url("eyJhbGciOiJIUzI1NiJ9"), std::optional<std::string>(R"({"alg":"HS256"})"));
    EXPECT_EQ(decode_base64url(""), std::optional<std::string>(""));
    EXPECT_EQ(decode_base64url("ey+J"), std::nullopt);
}

}  // namespace
}  // namespace murkline
