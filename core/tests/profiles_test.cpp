#include "detection/profiles.hpp"
#include "detection/registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murkline {
namespace {

std::set<std::string> names_of_kinds(std::initializer_list<int> ids) {
    std::set<std::string> names;
    for (int id : ids) names.emplace(KIND_NAMES[static_cast<std::size_t>(id)]);
    return names;
}

TEST(Profiles, BuiltInTable) {
    std::vector<Profile> profiles = builtin_profiles();
    ASSERT_EQ(profiles.size(), 3u);
    struct Row {
        std::string id, name;
        std::size_t detector_count;
        StyleKind style;
        bool redact_private_ipv4, suggest_chrome_scrub;
    } rows[] = {
        {"pentest-report", "Pentest Report", 25, StyleKind::Labeled, true, false},
        {"client-demo", "Client Demo", 17, StyleKind::Solid, false, false},
        {"public-blog", "Public / Blog", 27, StyleKind::Solid, true, true},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(profiles[i].id, rows[i].id);
        EXPECT_EQ(profiles[i].name, rows[i].name);
        EXPECT_EQ(profiles[i].detectors.size(), rows[i].detector_count);
        EXPECT_EQ(profiles[i].style, rows[i].style);
        EXPECT_EQ(profiles[i].fill, Fill::Black);
        EXPECT_EQ(profiles[i].redact_private_ipv4, rows[i].redact_private_ipv4);
        EXPECT_EQ(profiles[i].suggest_chrome_scrub, rows[i].suggest_chrome_scrub);
    }
}

TEST(Profiles, DetectorSetsFollowTheSeverities) {
    std::vector<Profile> profiles = builtin_profiles();
    std::set<std::string> secret = names_of_kinds({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    EXPECT_EQ(detector_names_in_severity(Severity::Secret), secret);
    EXPECT_EQ(detector_names_in_severity(Severity::Contextual),
              (std::set<std::string>{"macHomePath", "windowsProfilePath"}));
    EXPECT_EQ(detector_names_in_severity(Severity::Identifier).size(), 11u);

    std::set<std::string> pentest = secret;
    pentest.merge(names_of_kinds({14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}));
    EXPECT_EQ(profiles[0].detectors, pentest);

    std::set<std::string> demo = secret;
    demo.merge(names_of_kinds({14, 17, 18}));
    EXPECT_EQ(profiles[1].detectors, demo);
    for (const char* off : {"ipv6", "macAddress", "uncPath", "uuid", "sensitiveURLParam", "iban",
                            "creditCard", "phoneE164", "macHomePath", "windowsProfilePath"}) {
        EXPECT_FALSE(profiles[1].detectors.contains(off)) << off;
    }
    EXPECT_EQ(profiles[2].detectors.size(), 27u);
}

TEST(Profiles, LookupFallsBackToTheDefault) {
    EXPECT_EQ(default_profile().id, "pentest-report");
    EXPECT_EQ(profile_by_id("client-demo").id, "client-demo");
    EXPECT_EQ(profile_by_id("public-blog").id, "public-blog");
    for (const char* id : {"Client-Demo", "", "nope", "public-blog "}) {
        EXPECT_EQ(profile_by_id(id).id, "pentest-report") << id;
    }
}

// The registry, run with each profile's detectors, finds what the profile
// covers and nothing it leaves out.
TEST(Profiles, RegistryFindsWhatEachProfileEnables) {
    const std::vector<std::string> lines = {
        "ssh admin@db1.corp.acme.io -p hunter2",
        "from 10.1.2.3 via fe80::1 card 4111 1111 1111 1111",
        "open C:\\Users\\alice\\Desktop and /Users/bob/Library",
    };
    DetectorRegistry registry = build_registry({}, false);
    auto kinds_found = [&](const Profile& profile) {
        std::set<std::string> found;
        for (const std::string& line : lines) {
            for (const auto& detector : registry.detectors) {
                if (!profile.detectors.contains(std::string(detector->name()))) continue;
                if (!detector->detect(line).empty()) found.emplace(detector->name());
            }
        }
        return found;
    };
    std::vector<Profile> profiles = builtin_profiles();
    EXPECT_EQ(kinds_found(profiles[0]),
              (std::set<std::string>{"email", "hostname", "passwordInContext", "ipv4", "ipv6",
                                     "creditCard"}));
    EXPECT_EQ(kinds_found(profiles[1]),
              (std::set<std::string>{"email", "hostname", "passwordInContext", "ipv4"}));
    EXPECT_EQ(kinds_found(profiles[2]),
              (std::set<std::string>{"email", "hostname", "passwordInContext", "ipv4", "ipv6",
                                     "creditCard", "windowsProfilePath", "macHomePath"}));
}

}  // namespace
}  // namespace murkline
