#include "detection/detector.hpp"
#include "detection/detector_table.hpp"
#include "detection/regex.hpp"
#include "detection/registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detection_test_support.hpp"

namespace murkline {
namespace {

using testing::found_texts;
using K = DetectorKind;
using Texts = std::vector<std::string>;

std::vector<GroupSpan> whole_matches(const Regex& regex, std::string_view text) {
    std::vector<GroupSpan> out;
    regex.for_each_match(text, [&](const MatchGroups& groups) {
        out.push_back(*groups[0]);
        return true;
    });
    return out;
}

std::string repeated(std::string_view unit, std::size_t size) {
    std::string out;
    out.reserve(size + unit.size());
    while (out.size() < size) out += unit;
    out.resize(size);
    return out;
}

// --- the engine wrapper ------------------------------------------------------

TEST(Regex, LookBehindSeesTextBeforeTheResumePoint) {
    // Without the earlier text the second "b" would look like a fresh start.
    Regex regex = compile_pattern("(?<!a)b");
    EXPECT_EQ(whole_matches(regex, "b ab b"),
              (std::vector<GroupSpan>{{0, 1}, {5, 6}}));
}

TEST(Regex, EmptyMatchesAdvanceByOneCharacter) {
    Regex regex = compile_pattern("x*");
    // "é" takes two bytes: the empty match after it must not split it.
    EXPECT_EQ(whole_matches(regex, "\xC3\xA9xx"),
              (std::vector<GroupSpan>{{0, 0}, {2, 4}, {4, 4}}));
}

TEST(Regex, DollarMatchesOnlyAtTheVeryEnd) {
    Regex regex = compile_pattern("a$");
    EXPECT_FALSE(regex.search("a\n"));
    EXPECT_TRUE(regex.search("ba"));
}

TEST(Regex, ClassEscapesAreUnicodeAware) {
    EXPECT_TRUE(compile_pattern("^\\d$").search("\xD9\xA3"));  // ARABIC-INDIC DIGIT THREE
    EXPECT_TRUE(compile_pattern("^\\w$").search("\xC3\xA9"));
    EXPECT_TRUE(compile_pattern("^\\s$").search("\xE2\x80\x83"));  // EM SPACE
}

TEST(Regex, MatchLimitEndsTheScanSilentlyKeepingEarlierMatches) {
    Regex regex = compile_pattern("x|(?:a+)+b");
    std::string text = "x x " + std::string(40, 'a') + " x";
    EXPECT_EQ(whole_matches(regex, text), (std::vector<GroupSpan>{{0, 1}, {2, 3}}));
    EXPECT_FALSE(compile_pattern("(?:a+)+b").search(std::string(40, 'a')));
}

TEST(Regex, InvalidUtf8YieldsNothing) {
    Regex regex = compile_pattern("a");
    for (std::string text : {std::string("a\xFF" "a"), std::string("a\xC3"), std::string("\xED\xA0\x80 a")}) {
        EXPECT_TRUE(whole_matches(regex, text).empty());
        EXPECT_FALSE(regex.search(text));
    }
}

TEST(Regex, CompileReportsTheEngineMessage) {
    Result<Regex> bad = Regex::compile("(unclosed");
    ASSERT_FALSE(bad.ok());
    EXPECT_FALSE(bad.error().empty());
}

TEST(RegexDeathTest, InvalidBuiltInPatternEndsTheProgram) {
    EXPECT_DEATH(compile_pattern("(unclosed"), "invalid detector pattern \\(unclosed: ");
}

TEST(Regex, CapturesThatTookNoPartAreReportedAsAbsent) {
    Regex regex = compile_pattern("a(b)?");
    std::vector<MatchGroups> all;
    regex.for_each_match("a ab", [&](const MatchGroups& groups) {
        all.push_back(groups);
        return true;
    });
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[0][1].has_value());
    EXPECT_EQ(all[1][1], (GroupSpan{3, 4}));
}

// --- detect(): ordering and nesting -------------------------------------------

RegexDetector detector_of_patterns(std::vector<std::string_view> patterns, unsigned group = 0,
                                   Validator validator = nullptr) {
    std::vector<DetectorPattern> compiled;
    for (std::string_view p : patterns) {
        compiled.push_back(DetectorPattern{compile_pattern(p), group, validator, nullptr});
    }
    return RegexDetector(K::Hostname, Severity::Identifier, std::move(compiled));
}

TEST(Detect, EmptyTextRunsNoPattern) {
    EXPECT_TRUE(detector_of_patterns({"x*"}).detect("").empty());
}

TEST(Detect, SortsByStartLongerFirstAndDropsNestedSpans) {
    const std::string text = "0123456789abcdefghij";
    struct Case {
        std::vector<std::string_view> patterns;
        std::vector<MatchSpan> expected;
    } cases[] = {
        {{"abc", "abc"}, {{10, 13}}},                          // identical spans collapse
        {{"0123456789", "56789abcde"}, {{0, 10}, {5, 15}}},    // overlapping spans both stay
        {{"56789abcde", "0123456789"}, {{0, 10}, {5, 15}}},    // in start order
        {{"345678", "3456789abcdefghij"}, {{3, 20}}},          // equal start: longer wins
        {{"4567", "0123456789abc", "b"}, {{0, 13}}},           // nested across patterns
        {{"0123", "2345", "3"}, {{0, 4}, {2, 6}}},             // nested in an earlier, not the last
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detector_of_patterns(c.patterns).detect(text), c.expected);
    }
}

TEST(Detect, ReportsByteOffsets) {
    // "é" is two bytes, so the match at the third character starts at byte 3.
    EXPECT_EQ(detector_of_patterns({"b"}).detect("\xC3\xA9" "ab"), (std::vector<MatchSpan>{{3, 4}}));
}

TEST(Detect, GroupSpanIsReportedAndValidated) {
    auto reject_shared = [](std::string_view t) { return t != "Shared"; };
    RegexDetector detector = detector_of_patterns({"/Users/([^/\\s]+)"}, 1, reject_shared);
    EXPECT_EQ(detector.detect("/Users/alice/x"), (std::vector<MatchSpan>{{7, 12}}));
    EXPECT_TRUE(detector.detect("/Users/Shared/Desktop").empty());
}

TEST(Detect, IsSensitiveFollowsSeverity) {
    for (const auto& detector : testing::shared_registry().detectors) {
        EXPECT_EQ(detector->is_sensitive(), detector->severity() != Severity::Contextual)
            << detector->name();
    }
}

// --- the built-in table -------------------------------------------------------

struct TableCase {
    K kind;
    std::string text;
    Texts expected;
};

void expect_cases(const std::vector<TableCase>& cases) {
    for (const TableCase& c : cases) {
        EXPECT_EQ(found_texts(c.kind, c.text), c.expected)
            << kind_name(c.kind) << " in \"" << c.text << "\"";
    }
}

TEST(BuiltinDetectors, SecretsAndTokens) {
    const std::string jwt =
        "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0."
        "dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U";
    const std::string gh = "ghp_" + std::string(36, 'a');
    const std::string hash_line =
        "Administrator:500:aad3b435b51404eeaad3b435b51404ee:31d6cfe0d16ae931b73c59d7e0c089c0:::";
    const std::string hex40 = "0123456789abcdef0123456789abcdef01234567";
    expect_cases({
        {K::PrivateKey, "-----BEGIN RSA PRIVATE KEY-----", {"-----BEGIN RSA PRIVATE KEY-----"}},
        {K::PrivateKey, "x -----BEGIN PRIVATE KEY----- y", {"-----BEGIN PRIVATE KEY-----"}},
        {K::PrivateKey, "-----BEGIN OPENSSH PRIVATE KEY-----", {"-----BEGIN OPENSSH PRIVATE KEY-----"}},
        {K::PrivateKey, "-----BEGIN PUBLIC KEY-----", {}},
        {K::PrivateKey, "-----BEGIN rsa PRIVATE KEY-----", {}},
        {K::Jwt, "token=" + jwt + ";", {jwt}},
        {K::Jwt, "x" + jwt, {}},
        {K::Jwt, "eyJhbGciOi.short.parts", {}},
        {K::AwsAccessKey, "key AKIAIOSFODNN7EXAMPLE", {"AKIAIOSFODNN7EXAMPLE"}},
        {K::AwsAccessKey, "ASIAIOSFODNN7EXAMPLE1", {}},
        {K::AwsAccessKey, "AKIAiosfodnn7EXAMPLE", {}},
        {K::AwsSecretKey, "aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
         {"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"}},
        {K::AwsSecretKey, "SECRET: \"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\"",
         {"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"}},
        {K::AwsSecretKey, "secret=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEYX", {}},
        {K::GithubToken, "GITHUB_TOKEN " + gh, {gh}},
        {K::GithubToken, gh + "a", {}},
        {K::GithubToken, "ghx_" + std::string(36, 'a'), {}},
        {K::GithubToken, "github_pat_" + std::string(60, 'B'), {"github_pat_" + std::string(60, 'B')}},
        {K::StripeKey, "sk_test_4eC39HqLyjWDarjtT1zdp7dc", {"sk_test_4eC39HqLyjWDarjtT1zdp7dc"}},
        {K::StripeKey, "rk_live_" + std::string(24, '9'), {"rk_live_" + std::string(24, '9')}},
        {K::StripeKey, "sk_prod_" + std::string(24, '9'), {}},
        {K::ApiKey, "OPENAI_KEY=sk-" + std::string(24, 'x'), {"sk-" + std::string(24, 'x')}},
        {K::ApiKey, "sk-ant-api03-" + std::string(20, 'Q'), {"sk-ant-api03-" + std::string(20, 'Q')}},
        {K::ApiKey, "task-" + std::string(24, 'x'), {}},
        {K::SlackToken, "xoxb-123456789012-abcdef", {"xoxb-123456789012-abcdef"}},
        {K::SlackToken, "xoxz-123456789012-abcdef", {}},
        {K::GoogleApiKey, "AIza" + std::string(35, 'S'), {"AIza" + std::string(35, 'S')}},
        {K::GoogleApiKey, "AIza" + std::string(36, 'S'), {}},
        {K::AuthHeader, "Authorization: Bearer abcdefghijklmnop1234", {"abcdefghijklmnop1234"}},
        {K::AuthHeader, "Authorization: Basic dXNlcjpwYXNzd29yZA==", {"dXNlcjpwYXNzd29yZA=="}},
        {K::AuthHeader, "authorization: bearer abcdefghijklmnop1234", {}},
        {K::AuthHeader, "Bearer short", {}},
        {K::HashBlob, hash_line, {hash_line}},
        {K::HashBlob, std::string(32, 'a') + ":" + std::string(32, 'b'),
         {std::string(32, 'a') + ":" + std::string(32, 'b')}},
        {K::HashBlob, "sha256 " + std::string(64, 'f'), {std::string(64, 'f')}},
        {K::HashBlob, std::string(33, 'a'), {}},
        {K::HashBlob, "NTLM: " + hex40, {hex40}},
        {K::HashBlob, "digest " + hex40, {}},
        {K::WindowsSid, "S-1-5-21-1-2-3-4", {"S-1-5-21-1-2-3-4"}},
        {K::WindowsSid, "S-1-5-32-544", {}},
        {K::PasswordInContext, "password: hunter2", {"hunter2"}},
        {K::PasswordInContext, "DB_PASS=s3cr3t!", {"s3cr3t!"}},
        {K::PasswordInContext, "mysql -u root -ps3cr3t", {"s3cr3t"}},
        {K::PasswordInContext, "--port 8080", {"ort"}},
        {K::PasswordInContext, "bypass: x", {}},
        {K::PasswordInContext, "(pass: x)", {"x)"}},
        {K::PasswordInContext, "compass:", {}},
        {K::ConnectionString, "DSN postgres://app:s3cret@db.internal:5432/app ok",
         {"postgres://app:s3cret@db.internal:5432/app"}},
        {K::ConnectionString, "MongoDB://:pw@h", {"MongoDB://:pw@h"}},
        {K::ConnectionString, "mysql://host/db", {}},
    });
}

TEST(BuiltinDetectors, NetworkValues) {
    expect_cases({
        {K::Ipv4, "10.0.0.1", {"10.0.0.1"}},
        {K::Ipv4, "999.1.1.1", {}},
        {K::Ipv4, "1.2.3.4.5", {}},
        {K::Ipv4, "v1.2.3.4", {}},
        {K::Ipv4, "from 10.0.0.1:8080 to 10.0.0.2", {"10.0.0.1", "10.0.0.2"}},
        {K::Ipv6, "2001:db8::1", {"2001:db8::1"}},
        {K::Ipv6, "ping fe80::1%eth0", {"fe80::1"}},
        {K::Ipv6, "::ffff:192.168.0.1", {"::ffff:192.168.0.1"}},
        {K::Ipv6, "at 12:30 today", {}},
        {K::MacAddress, "00:1A:2B:3C:4D:5E", {"00:1A:2B:3C:4D:5E"}},
        {K::MacAddress, "00-1A-2B-3C-4D-5E", {"00-1A-2B-3C-4D-5E"}},
        {K::MacAddress, "00:1A-2B:3C-4D:5E", {}},
        {K::Hostname, "report.pdf", {}},
        {K::Hostname, "Report.PDF", {}},
        {K::Hostname, "archive.tar.gz", {}},
        {K::Hostname, "ssh build.local", {"build.local"}},
        {K::Hostname, "api.v2.acme.io", {"api.v2.acme.io"}},
        {K::Hostname, "api.acme.io2", {}},
        {K::UncPath, "\\\\fileserver\\share\\dir\\file.txt", {"\\\\fileserver\\share\\dir\\file.txt"}},
        {K::UncPath, "open \\\\srv\\share", {"\\\\srv\\share"}},
        {K::UncPath, "x\\\\srv\\share", {}},
        {K::Email, "mail bob.smith+tag@mail.acme.io now", {"bob.smith+tag@mail.acme.io"}},
        {K::Email, "bob@localhost", {}},
        {K::SensitiveUrlParam, "https://a.io/cb?Token=abc123&next=1", {"abc123"}},
        {K::SensitiveUrlParam, "/x?a=1&API_KEY=k#frag", {"k"}},
        {K::SensitiveUrlParam, "/x?token=&next=1", {}},
        {K::SensitiveUrlParam, "/x?session='q'", {}},
    });
}

TEST(BuiltinDetectors, IdentifiersAndPaths) {
    expect_cases({
        {K::Uuid, "id 123e4567-e89b-12d3-a456-426614174000", {"123e4567-e89b-12d3-a456-426614174000"}},
        {K::Uuid, "123e4567-e89b-12d3-a456-4266141740001", {}},
        {K::Iban, "GB82WEST12345698765432", {"GB82WEST12345698765432"}},
        {K::Iban, "GB82 WEST 1234 5698 7654 32", {}},
        {K::Iban, "GB82WEST12345698765433", {}},
        {K::CreditCard, "1234 5678 1234 5670", {"1234 5678 1234 5670"}},
        {K::CreditCard, "1234-5678-1234-5670", {"1234-5678-1234-5670"}},
        {K::CreditCard, "12345678123456701234", {}},
        {K::CreditCard, "1234567812345678", {}},
        {K::CreditCard, "v.1234567812345670", {}},
        {K::PhoneE164, "call +15555550123", {"+15555550123"}},
        {K::PhoneE164, "+1234567890123456", {}},
        {K::PhoneE164, "a+15555550123", {}},
        {K::WindowsProfilePath, "C:\\Users\\alice\\Documents", {"alice"}},
        {K::WindowsProfilePath, "C:\\Users\\Public\\Desktop", {}},
        {K::WindowsProfilePath, "c:\\users\\alice", {}},
        {K::WindowsProfilePath, "C:\\Users\\All Users\\Desktop", {"All"}},
        {K::WindowsProfilePath, "C:\\Users\\Default User\\Desktop", {}},
        {K::MacHomePath, "/Users/alice/Library", {"alice"}},
        {K::MacHomePath, "/Users/Shared", {}},
        {K::MacHomePath, "/Users/Shared/Desktop", {}},
        {K::MacHomePath, "x/Users/alice", {}},
    });
}

// A value that ends a sentence is found; a full stop that continues a dotted
// name still blocks it, so the name is never cut shorter.
TEST(BuiltinDetectors, SentenceFinalValuesAreFound) {
    expect_cases({
        {K::Ipv4, "Gateway is 10.20.30.40.", {"10.20.30.40"}},
        {K::Ipv4, "Gateway is 10.20.30.40...", {"10.20.30.40"}},
        {K::Ipv4, "10.20.30.40.50", {}},
        {K::Ipv4, "10.20.30.40.x", {}},
        {K::Ipv6, "Use fe80::1.", {"fe80::1"}},
        {K::Ipv6, "::ffff:1.2.3.4.5", {}},
        {K::Hostname, "Deployed to db1.corp.acme.io.", {"db1.corp.acme.io"}},
        {K::Hostname, "db1.corp.acme.io.x1", {}},
        {K::Hostname, "db1.corp.acme.io.-x", {}},
        {K::Email, "Reach me at bob@acme.io.", {"bob@acme.io"}},
        {K::Email, "bob@acme.io.uk", {"bob@acme.io.uk"}},
        {K::Email, "bob@acme.io.x1", {}},
    });
}

// A card number followed by more digits (an expiry, a trailing group) is found
// by its longest Luhn-valid prefix ending before a separator.
TEST(BuiltinDetectors, CardNumberFollowedByMoreDigitsIsFound) {
    expect_cases({
        {K::CreditCard, "Card 4111 1111 1111 1111 12/26", {"4111 1111 1111 1111"}},
        {K::CreditCard, "4111-1111-1111-1111-12", {"4111-1111-1111-1111"}},
        {K::CreditCard, "4111 1111 1111 1111 1 2", {"4111 1111 1111 1111"}},
        {K::CreditCard, "1234 5678 1234 5678 9", {}},
        {K::CreditCard, "1234567812345670 12", {"1234567812345670"}},
        {K::CreditCard, "4111111111111111 2", {"4111111111111111"}},
        {K::CreditCard, "411111111111 1 1", {}},  // fewer than 13 digits before any separator
        // after a word that ends in digits, the number starts where its word does
        {K::CreditCard, "FR459805542487HIGTWCB7B4D25 4439 3962 2952 2888 c13b", {"4439 3962 2952 2888"}},
        {K::CreditCard, "x25 4111-1111-1111-1111", {"4111-1111-1111-1111"}},
    });
}

TEST(BuiltinDetectors, LongLinesFindTheSameValues) {
    // Past a few kilobytes the guarded search runs; it must agree with the
    // ordinary one.
    const std::string line = repeated("filler words and more filler ", 6000) +
                             " 10.0.0.1 and bob@acme.io." + repeated(" tail", 100);
    EXPECT_EQ(found_texts(K::Ipv4, line), (Texts{"10.0.0.1"}));
    EXPECT_EQ(found_texts(K::Email, line), (Texts{"bob@acme.io"}));
}

TEST(BuiltinDetectors, InvalidUtf8LineYieldsNoSpans) {
    const std::vector<std::string> lines = {
        "10.0.0.1 \xFF bob@acme.io",
        "bob@acme.io \xC3",  // truncated sequence at the very end
        std::string("10.0.0.1\0\xF8", 10),
    };
    for (const std::string& line : lines) {
        for (const auto& detector : testing::shared_registry().detectors) {
            EXPECT_TRUE(detector->detect(line).empty()) << detector->name();
        }
    }
}

TEST(BuiltinDetectors, AdversarialLongLinesReturnInBoundedTime) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::size_t kSize = 128 * 1024;
#else
    constexpr std::size_t kSize = 1024 * 1024;
#endif
    const std::vector<std::string> lines = {
        repeated("0123456789abcdef", kSize),
        repeated("1.", kSize),
        repeated("a@a.a", kSize),
        repeated("%", kSize - 1) + "@",
        repeated("a.", kSize),
        repeated("1 ", kSize),
        repeated("0a:", kSize),
    };
    // A search quadratic in the line runs for hours on these; the test's
    // timeout stops it. Linear ones finish in seconds even on a busy machine.
    for (const std::string& line : lines) {
        for (const auto& detector : testing::shared_registry().detectors) {
            for (const MatchSpan& span : detector->detect(line)) {
                ASSERT_LT(span.start, span.end);
                ASSERT_LE(span.end, line.size());
            }
        }
    }
}

}  // namespace
}  // namespace murkline
