#include "detection/allowlist.hpp"

#include <array>

#include "detection/detector.hpp"

namespace murkline {

namespace {

constexpr std::array<std::string_view, 3> kDocumentationDomains = {
    "example.com", "example.net", "example.org"};
constexpr std::array<std::string_view, 2> kReservedTopLevel = {"test", "invalid"};

std::unordered_set<std::string_view> build_allowlisted_hosts() {
    return {"example.com", "example.net", "example.org", "localhost", "test", "invalid"};
}

Regex build_version_prefix() {
    return compile_pattern(R"((?i)(?:^|[^A-Za-z0-9])(?:v|version)\s*$)");
}

Regex build_prerelease_suffix() { return compile_pattern(R"((?i)^-(?:rc|beta|alpha))"); }

bool ends_with_dot_and(std::string_view host, std::string_view name) {
    return host.size() > name.size() && host.ends_with(name) &&
           host[host.size() - name.size() - 1] == '.';
}

}  // namespace

const BuiltOnce<std::unordered_set<std::string_view>> ALLOWLISTED_HOSTS{build_allowlisted_hosts};
const BuiltOnce<Regex> VERSION_PREFIX_RE{build_version_prefix};
const BuiltOnce<Regex> PRERELEASE_SUFFIX_RE{build_prerelease_suffix};

bool is_allowlisted_host(std::string_view host) {
    if (ALLOWLISTED_HOSTS->contains(host)) return true;
    for (std::string_view domain : kDocumentationDomains) {
        if (ends_with_dot_and(host, domain)) return true;
    }
    for (std::string_view top : kReservedTopLevel) {
        if (ends_with_dot_and(host, top)) return true;
    }
    return false;
}

}  // namespace murkline
