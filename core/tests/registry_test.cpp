#include "detection/registry.hpp"
#include "detection/detector_table.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace murkline {
namespace {

TEST(Kinds, NamesAndSeverityWordsAreExact) {
    EXPECT_EQ(kind_from_name("ipv4"), DetectorKind::Ipv4);
    EXPECT_EQ(kind_from_name("googleAPIKey"), DetectorKind::GoogleApiKey);
    EXPECT_EQ(kind_from_name("windowsProfilePath"), DetectorKind::WindowsProfilePath);
    for (const char* name : {"IPv4", "Ipv4", "googleApiKey", "", "ipv4 "}) {
        EXPECT_EQ(kind_from_name(name), std::nullopt) << name;
    }
    EXPECT_EQ(severity_from_word("secret"), Severity::Secret);
    EXPECT_EQ(severity_from_word("contextual"), Severity::Contextual);
    EXPECT_EQ(severity_from_word("Secret"), std::nullopt);
    EXPECT_EQ(severity_from_word(""), std::nullopt);
    EXPECT_EQ(severity_word(Severity::Identifier), "identifier");
    // Two kinds share the USER code; a few display names equal their codes.
    EXPECT_EQ(label_code(DetectorKind::MacHomePath), label_code(DetectorKind::WindowsProfilePath));
    for (std::size_t i = 0; i < kKindCount; ++i) {
        auto kind = static_cast<DetectorKind>(i);
        bool same = display_name(kind) == label_code(kind);
        EXPECT_EQ(same, kind == DetectorKind::Jwt || kind == DetectorKind::Uuid ||
                            kind == DetectorKind::Iban)
            << kind_name(kind);
    }
}

TEST(Registry, HoldsThe27DetectorsInListOrder) {
    for (bool skip : {false, true}) {
        DetectorRegistry registry = build_registry({"x"}, skip);
        ASSERT_EQ(registry.detectors.size(), kKindCount);
        std::set<std::string> names;
        for (std::size_t i = 0; i < registry.detectors.size(); ++i) {
            const Detector& detector = *registry.detectors[i];
            EXPECT_EQ(detector.kind(), registry_order()[i]);
            EXPECT_EQ(detector.name(), kind_name(detector.kind()));
            EXPECT_EQ(detector.severity(), builtin_severity(detector.kind()));
            names.emplace(detector.name());
        }
        EXPECT_EQ(names.size(), kKindCount);
        // Positions counted from 1.
        EXPECT_EQ(registry.detectors[18]->name(), "uncPath");
        EXPECT_EQ(registry.detectors[19]->name(), "email");
        EXPECT_EQ(registry.detectors[20]->name(), "uuid");
        EXPECT_EQ(registry.detectors[21]->name(), "sensitiveURLParam");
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
