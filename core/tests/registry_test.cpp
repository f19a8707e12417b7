#include "detection/registry.hpp"
#include "detection/detector_table.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace murkline {
namespace {

// The kind table as the product defines it, in kind order: name, label code,
// display name, severity of the kind's detector.
struct ExpectedKind {
    std::string_view name, code, display;
    Severity severity;
};
constexpr Severity kS = Severity::Secret;
constexpr Severity kI = Severity::Identifier;
constexpr Severity kC = Severity::Contextual;
constexpr ExpectedKind kExpectedKinds[] = {
    {"privateKey", "KEY", "Private key block", kS},
    {"jwt", "JWT", "JWT", kS},
    {"awsAccessKey", "AWSKEY", "AWS access key", kS},
    {"awsSecretKey", "AWSSECRET", "AWS secret key", kS},
    {"githubToken", "GHTOKEN", "GitHub token", kS},
    {"stripeKey", "STRIPE", "Stripe key", kS},
    {"apiKey", "APIKEY", "API key", kS},
    {"slackToken", "SLACK", "Slack token", kS},
    {"googleAPIKey", "GKEY", "Google API key", kS},
    {"authHeader", "AUTH", "Auth header", kS},
    {"hashBlob", "HASH", "Hash / NTLM", kS},
    {"windowsSID", "SID", "Windows SID", kS},
    {"passwordInContext", "PW", "Password", kS},
    {"connectionString", "CONN", "Connection string", kS},
    {"ipv4", "IP", "IPv4 address", kI},
    {"ipv6", "IP6", "IPv6 address", kI},
    {"macAddress", "MAC", "MAC address", kI},
    {"hostname", "HOST", "Hostname / FQDN", kI},
    {"email", "EMAIL", "Email address", kI},
    {"uncPath", "UNC", "UNC path", kI},
    {"sensitiveURLParam", "PARAM", "Sensitive URL parameter", kI},
    {"uuid", "UUID", "UUID", kI},
    {"iban", "IBAN", "IBAN", kI},
    {"creditCard", "CARD", "Credit card", kI},
    {"phoneE164", "PHONE", "Phone number", kI},
    {"macHomePath", "USER", "macOS home path (username)", kC},
    {"windowsProfilePath", "USER", "Windows profile path (username)", kC},
};

// The registry's list: kind ids 0 to 17, 19, 18, 21, 20, 22 to 26.
constexpr std::string_view kExpectedRegistryOrder[] = {
    "privateKey", "jwt", "awsAccessKey", "awsSecretKey", "githubToken", "stripeKey", "apiKey",
    "slackToken", "googleAPIKey", "authHeader", "hashBlob", "windowsSID", "passwordInContext",
    "connectionString", "ipv4", "ipv6", "macAddress", "hostname", "uncPath", "email", "uuid",
    "sensitiveURLParam", "iban", "creditCard", "phoneE164", "macHomePath", "windowsProfilePath",
};

TEST(Kinds, TableHoldsTheDefinedVocabulary) {
    static_assert(std::size(kExpectedKinds) == kKindCount);
    for (std::size_t i = 0; i < kKindCount; ++i) {
        const ExpectedKind& expected = kExpectedKinds[i];
        const auto kind = static_cast<DetectorKind>(i);
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(kind_name(kind), expected.name);
        EXPECT_EQ(label_code(kind), expected.code);
        EXPECT_EQ(display_name(kind), expected.display);
        EXPECT_EQ(builtin_severity(kind), expected.severity);
        EXPECT_EQ(kind_from_name(expected.name), kind);
    }
}

TEST(Kinds, NamesAndSeverityWordsAreExact) {
    for (const char* name : {"IPv4", "Ipv4", "googleApiKey", "", "ipv4 "}) {
        EXPECT_EQ(kind_from_name(name), std::nullopt) << name;
    }
    const std::pair<std::string_view, Severity> words[] = {
        {"contextual", Severity::Contextual}, {"identifier", Severity::Identifier}, {"secret", Severity::Secret}};
    for (const auto& [word, severity] : words) {
        EXPECT_EQ(severity_from_word(word), severity) << word;
        EXPECT_EQ(severity_word(severity), word);
    }
    for (const char* word : {"Secret", "SECRET", "", "secret "}) {
        EXPECT_EQ(severity_from_word(word), std::nullopt) << word;
    }
}

TEST(Registry, HoldsThe27DetectorsInListOrder) {
    for (bool skip : {false, true}) {
        DetectorRegistry registry = build_registry({"x"}, skip);
        ASSERT_EQ(registry.detectors.size(), std::size(kExpectedRegistryOrder));
        for (std::size_t i = 0; i < registry.detectors.size(); ++i) {
            const Detector& detector = *registry.detectors[i];
            const auto expected = kExpectedRegistryOrder[i];
            EXPECT_EQ(detector.name(), expected) << "position " << i + 1;
            const auto kind = kind_from_name(expected);
            ASSERT_TRUE(kind.has_value()) << expected;
            EXPECT_EQ(detector.kind(), *kind) << expected;
            EXPECT_EQ(detector.severity(), kExpectedKinds[static_cast<std::size_t>(*kind)].severity) << expected;
        }
        EXPECT_EQ(registry.skip_private_ipv4, skip);
    }
}

TEST(Registry, TableHas34Patterns) {
    EXPECT_EQ(builtin_patterns().size(), 34u);
    std::size_t hash = 0, password = 0, mac = 0, card = 0;
    for (const BuiltinPattern& p : builtin_patterns()) {
        hash += p.kind == DetectorKind::HashBlob;
        password += p.kind == DetectorKind::PasswordInContext;
        mac += p.kind == DetectorKind::MacAddress;
        card += p.kind == DetectorKind::CreditCard;
    }
    EXPECT_EQ(hash, 4u);
    EXPECT_EQ(password, 3u);
    EXPECT_EQ(mac, 2u);
    EXPECT_EQ(card, 2u);
}

TEST(Registry, KeepsTheAllowlistUnchanged) {
    DetectorRegistry registry = build_registry({"Bob@Acme.io", "10.0.0.1"}, false);
    EXPECT_EQ(registry.allowlist, (std::unordered_set<std::string>{"Bob@Acme.io", "10.0.0.1"}));
    EXPECT_TRUE(build_registry({}, false).allowlist.empty());
}

TEST(Registry, RegistriesAreIndependent) {
    // Shared compiled patterns must not tie one registry's life to another's.
    std::vector<MatchSpan> spans;
    {
        DetectorRegistry first = build_registry({}, false);
        DetectorRegistry second = build_registry({}, true);
        first.detectors.clear();
        spans = second.detectors[14]->detect("host 10.0.0.1");
    }
    EXPECT_EQ(spans, (std::vector<MatchSpan>{{5, 13}}));
    DetectorRegistry third = build_registry({}, false);
    EXPECT_EQ(third.detectors[14]->detect("host 10.0.0.1"), spans);
}

}  // namespace
}  // namespace murkline
