/*
 * Builds the three built-in redaction profiles and looks one up by id. Each profile names its
 * detectors through the severities of the built-in registry, and one of them adds a few names
 * directly.
 */
#include "detection/profiles.hpp"

#include "detection/registry.hpp"

namespace murkline {

std::set<std::string> detector_names_in_severity(Severity severity) {
    std::set<std::string> names;
    // A whole registry is built on every call, so builtin_profiles alone builds six; the set keeps
    // each name once.
    DetectorRegistry registry = build_registry({}, false);
    for (const auto& detector : registry.detectors) {
        if (detector->severity() == severity) names.emplace(detector->name());
    }
    return names;
}

namespace {

void add_all(std::set<std::string>& into, const std::set<std::string>& names) {
    into.insert(names.begin(), names.end());
}

}  // namespace

Profile default_profile() {
    Profile profile;
    profile.id = "pentest-report";
    profile.name = "Pentest Report";
    add_all(profile.detectors, detector_names_in_severity(Severity::Secret));
    add_all(profile.detectors, detector_names_in_severity(Severity::Identifier));
    profile.style = StyleKind::Labeled;
    profile.fill = Fill::Black;
    profile.redact_private_ipv4 = true;
    profile.suggest_chrome_scrub = false;
    return profile;
}

std::vector<Profile> builtin_profiles() {
    std::vector<Profile> profiles;
    profiles.push_back(default_profile());

    Profile demo;
    demo.id = "client-demo";
    demo.name = "Client Demo";
    demo.detectors = detector_names_in_severity(Severity::Secret);
    // These three names are added on top of the secret-severity ones, whatever their own severity.
    demo.detectors.insert({"hostname", "email", "ipv4"});
    demo.style = StyleKind::Solid;
    demo.fill = Fill::Black;
    demo.redact_private_ipv4 = false;
    demo.suggest_chrome_scrub = false;
    profiles.push_back(std::move(demo));

    Profile blog;
    blog.id = "public-blog";
    blog.name = "Public / Blog";
    add_all(blog.detectors, detector_names_in_severity(Severity::Secret));
    add_all(blog.detectors, detector_names_in_severity(Severity::Identifier));
    add_all(blog.detectors, detector_names_in_severity(Severity::Contextual));
    blog.style = StyleKind::Solid;
    blog.fill = Fill::Black;
    blog.redact_private_ipv4 = true;
    blog.suggest_chrome_scrub = true;
    profiles.push_back(std::move(blog));
    return profiles;
}

Profile profile_by_id(std::string_view id) {
    // The returned vector lives until the loop ends, so the matching element can be moved out.
    for (Profile& profile : builtin_profiles()) {
        if (profile.id == id) return std::move(profile);
    }
    // An unknown id falls back to the default profile rather than failing.
    return default_profile();
}

}  // namespace murkline
