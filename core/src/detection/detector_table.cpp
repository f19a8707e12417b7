#include "detection/detector_table.hpp"

#include <array>

#include "detection/built_once.hpp"
#include "detection/validators.hpp"

namespace murkline {

namespace {

using K = DetectorKind;

// Token prefixes follow the published formats: the base64url start of an
// encoded JSON header ({" and a letter), AWS's unique-identifier prefixes for
// keys and principals, GitHub's ghp_/gho_/ghu_/ghs_/ghr_ and github_pat_,
// Stripe's sk/pk/rk with live/test, secret keys written sk- with an optional
// vendor infix, Slack's xoxb/xoxp/xoxa/xoxr/xoxs and Google's AIza.
//
// A full stop right after an address, host name or e-mail address ends the
// match when the sentence ends there; it only blocks the match when the dotted
// name goes on after it.
constexpr std::array<BuiltinPattern, 34> kPatterns = {{
    {K::PrivateKey, PRIVATE_KEY_BEGIN_PATTERN},
    {K::Jwt,
     R"((?<![A-Za-z0-9_-])eyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}(?![A-Za-z0-9_-]))"},
    {K::AwsAccessKey, R"((?<![\w])(?:AKIA|ASIA|ABIA|ACCA|AGPA|AIDA|AROA)[A-Z0-9]{16}(?![\w]))"},
    {K::AwsSecretKey,
     R"((?i)(?:aws_secret_access_key|aws[_-]?secret|secret[_-]?access[_-]?key|secret)["']?\s*[:=]\s*["']?([A-Za-z0-9/+]{40})(?![A-Za-z0-9/+=]))",
     1},
    {K::GithubToken,
     R"((?<![A-Za-z0-9_])(?:gh[pousr]_[A-Za-z0-9]{36}|github_pat_[A-Za-z0-9_]{60,})(?![A-Za-z0-9]))"},
    {K::StripeKey, R"((?<![A-Za-z0-9_])(?:sk|pk|rk)_(?:live|test)_[A-Za-z0-9]{20,}(?![A-Za-z0-9]))"},
    {K::ApiKey, R"((?<![A-Za-z0-9_-])sk-(?:ant-)?[A-Za-z0-9_-]{20,}(?![A-Za-z0-9_-]))"},
    {K::SlackToken, R"((?<![A-Za-z0-9-])xox[baprs]-[A-Za-z0-9-]{10,}(?![A-Za-z0-9-]))"},
    {K::GoogleApiKey, R"((?<![A-Za-z0-9_-])AIza[A-Za-z0-9_-]{35}(?![A-Za-z0-9_-]))"},
    {K::AuthHeader, R"((?<![A-Za-z])(?:Bearer|Basic)\s+([A-Za-z0-9+/=._-]{16,})(?![A-Za-z0-9+/=._-]))", 1},
    {K::HashBlob, R"((?<![\w])[A-Za-z0-9._$\\-]+:\d+:[0-9a-fA-F]{32}:[0-9a-fA-F]{32}:::)"},
    {K::HashBlob, R"((?<![0-9a-fA-F])[0-9a-fA-F]{32}:[0-9a-fA-F]{32}(?![0-9a-fA-F]))"},
    {K::HashBlob, R"((?<![0-9a-fA-F])(?:[0-9a-fA-F]{32}|[0-9a-fA-F]{64})(?![0-9a-fA-F]))"},
    {K::HashBlob, R"((?i)(?:ntlm|nthash|nt hash|hash)["']?\s*[:=]?\s*([0-9a-fA-F]{40})(?![0-9a-fA-F]))", 1},
    {K::WindowsSid, R"((?<![\w-])S-1-5-21-\d+-\d+-\d+-\d+(?![\w-]))"},
    {K::PasswordInContext, R"((?i)(?<![A-Za-z])password\s*[:=]\s*(\S+))", 1},
    {K::PasswordInContext, R"((?i)(?<![A-Za-z])pass\s*[:=]\s*(\S+))", 1},
    {K::PasswordInContext, R"((?<![A-Za-z0-9])-p\s*(\S+))", 1},
    {K::ConnectionString, R"((?i)(?:mongodb|postgres(?:ql)?|mysql|redis|amqp)://[^\s:@/]*:[^\s@/]+@[^\s]+)"},
    {K::Ipv4, R"((?<![\w.])(?:\d{1,3}\.){3}\d{1,3}(?!\w|\.\w))", 0, is_valid_ipv4},
    {K::Ipv6, R"((?<![.\w:])[0-9A-Fa-f:]{2,45}(?:\.\d{1,3}){0,3}(?![\w:]|\.[\w:]))", 0, is_valid_ipv6},
    {K::MacAddress, R"((?<![\w:-])(?:[0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}(?![\w:-]))"},
    {K::MacAddress, R"((?<![\w:-])(?:[0-9A-Fa-f]{2}-){5}[0-9A-Fa-f]{2}(?![\w:-]))"},
    {K::Hostname,
     R"((?<![\w.-])(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\.)+[A-Za-z]{2,}(?![\w-]|\.[\w-]))", 0,
     is_plausible_hostname},
    {K::UncPath, R"((?<!\S)\\\\[A-Za-z0-9._$-]+\\[^\s\\]+(?:\\[^\s\\]+)*)"},
    {K::Email, R"((?<![\w.+-])[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}(?![\w-]|\.[\w-]))"},
    {K::Uuid,
     R"((?<![\w-])[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}(?![\w-]))"},
    {K::SensitiveUrlParam,
     R"((?i)[?&](?:token|api_key|apikey|key|session|sid|auth|password|secret)=([^&\s#"']+))", 1},
    {K::Iban, R"((?<![A-Za-z0-9])[A-Z]{2}\d{2}[A-Z0-9]{11,30}(?![A-Za-z0-9]))", 0, is_valid_iban},
    {K::CreditCard, R"((?<![\d.])(?:\d[ -]?){12,18}\d(?![\d]))", 0, luhn_valid,
     luhn_valid_prefix_length},
    // A number written after a word that ends in digits (the IBAN in the cell
    // before it) is taken by the pattern above from inside that word, and
    // fails; this one starts only where a word starts.
    {K::CreditCard, R"((?<![\w.])(?:\d[ -]?){12,18}\d(?![\d]))", 0, luhn_valid, luhn_valid_prefix_length},
    {K::PhoneE164, R"((?<![\w+])\+\d{7,15}(?![\d]))"},
    {K::MacHomePath, R"((?<![\w])/Users/([^/\s]+))", 1, is_real_mac_user},
    {K::WindowsProfilePath, R"((?<![\w])[A-Za-z]:\\Users\\([^\\\s]+))", 1, is_real_windows_user},
}};

// The detectors stand in the registry's list order of the kind table, each
// kind's patterns together.
constexpr bool patterns_follow_registry_order() {
    std::size_t position = 0;
    for (std::size_t i = 0; i < kPatterns.size(); ++i) {
        if (i > 0 && kPatterns[i].kind == kPatterns[i - 1].kind) continue;
        ++position;
        if (registry_position(kPatterns[i].kind) != position) return false;
    }
    return position == kKindCount;
}
static_assert(patterns_follow_registry_order(), "the pattern table is out of the registry's order");

std::vector<Regex> compile_builtin_patterns() {
    std::vector<Regex> compiled;
    compiled.reserve(kPatterns.size());
    for (const BuiltinPattern& p : kPatterns) compiled.push_back(compile_pattern(p.pattern));
    return compiled;
}

const BuiltOnce<std::vector<Regex>> kCompiled{compile_builtin_patterns};

}  // namespace

std::span<const BuiltinPattern> builtin_patterns() { return kPatterns; }

std::vector<std::unique_ptr<Detector>> make_builtin_detectors() {
    const std::vector<Regex>& compiled = *kCompiled;
    std::vector<std::unique_ptr<Detector>> detectors;
    detectors.reserve(kKindCount);
    std::size_t i = 0;
    while (i < kPatterns.size()) {
        const DetectorKind kind = kPatterns[i].kind;
        std::vector<DetectorPattern> patterns;
        for (; i < kPatterns.size() && kPatterns[i].kind == kind; ++i) {
            const BuiltinPattern& p = kPatterns[i];
            patterns.push_back(DetectorPattern{compiled[i], p.group, p.validator, p.fallback});
        }
        detectors.push_back(
            std::make_unique<RegexDetector>(kind, builtin_severity(kind), std::move(patterns)));
    }
    return detectors;
}

}  // namespace murkline
