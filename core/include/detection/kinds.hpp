#pragma once
// The 27 kinds of sensitive value and the three severity classes, with the
// per-kind vocabulary shown to the user and stored in the session mapping.
// One row per kind holds everything known of it; every lookup reads the rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/word_table.hpp"

namespace murkline {

enum class Severity : std::uint8_t { Contextual = 0, Identifier = 1, Secret = 2 };

enum class DetectorKind : std::uint8_t {
    PrivateKey = 0, Jwt, AwsAccessKey, AwsSecretKey, GithubToken, StripeKey, ApiKey,
    SlackToken, GoogleApiKey, AuthHeader, HashBlob, WindowsSid, PasswordInContext,
    ConnectionString, Ipv4, Ipv6, MacAddress, Hostname, Email, UncPath,
    SensitiveUrlParam, Uuid, Iban, CreditCard, PhoneE164, MacHomePath, WindowsProfilePath,
};

inline constexpr std::size_t kKindCount = 27;

struct KindRow {
    DetectorKind kind;
    std::string_view name;          // the serialised form, camelCase
    std::string_view label_code;    // the stem of the kind's pseudonyms
    std::string_view display_name;  // what the page shows
    std::size_t registry_position;  // of the kind's detector in the registry's list, from 1
    Severity severity;              // of the kind's built-in detector
};

// In kind order. The registry's list differs from it in two places: uncPath
// before email, uuid before sensitiveURLParam.
inline constexpr std::array<KindRow, kKindCount> KIND_TABLE = {{
    {DetectorKind::PrivateKey, "privateKey", "KEY", "Private key block", 1, Severity::Secret},
    {DetectorKind::Jwt, "jwt", "JWT", "JWT", 2, Severity::Secret},
    {DetectorKind::AwsAccessKey, "awsAccessKey", "AWSKEY", "AWS access key", 3, Severity::Secret},
    {DetectorKind::AwsSecretKey, "awsSecretKey", "AWSSECRET", "AWS secret key", 4, Severity::Secret},
    {DetectorKind::GithubToken, "githubToken", "GHTOKEN", "GitHub token", 5, Severity::Secret},
    {DetectorKind::StripeKey, "stripeKey", "STRIPE", "Stripe key", 6, Severity::Secret},
    {DetectorKind::ApiKey, "apiKey", "APIKEY", "API key", 7, Severity::Secret},
    {DetectorKind::SlackToken, "slackToken", "SLACK", "Slack token", 8, Severity::Secret},
    {DetectorKind::GoogleApiKey, "googleAPIKey", "GKEY", "Google API key", 9, Severity::Secret},
    {DetectorKind::AuthHeader, "authHeader", "AUTH", "Auth header", 10, Severity::Secret},
    {DetectorKind::HashBlob, "hashBlob", "HASH", "Hash / NTLM", 11, Severity::Secret},
    {DetectorKind::WindowsSid, "windowsSID", "SID", "Windows SID", 12, Severity::Secret},
    {DetectorKind::PasswordInContext, "passwordInContext", "PW", "Password", 13, Severity::Secret},
    {DetectorKind::ConnectionString, "connectionString", "CONN", "Connection string", 14, Severity::Secret},
    {DetectorKind::Ipv4, "ipv4", "IP", "IPv4 address", 15, Severity::Identifier},
    {DetectorKind::Ipv6, "ipv6", "IP6", "IPv6 address", 16, Severity::Identifier},
    {DetectorKind::MacAddress, "macAddress", "MAC", "MAC address", 17, Severity::Identifier},
    {DetectorKind::Hostname, "hostname", "HOST", "Hostname / FQDN", 18, Severity::Identifier},
    {DetectorKind::Email, "email", "EMAIL", "Email address", 20, Severity::Identifier},
    {DetectorKind::UncPath, "uncPath", "UNC", "UNC path", 19, Severity::Identifier},
    {DetectorKind::SensitiveUrlParam, "sensitiveURLParam", "PARAM", "Sensitive URL parameter", 22,
     Severity::Identifier},
    {DetectorKind::Uuid, "uuid", "UUID", "UUID", 21, Severity::Identifier},
    {DetectorKind::Iban, "iban", "IBAN", "IBAN", 23, Severity::Identifier},
    {DetectorKind::CreditCard, "creditCard", "CARD", "Credit card", 24, Severity::Identifier},
    {DetectorKind::PhoneE164, "phoneE164", "PHONE", "Phone number", 25, Severity::Identifier},
    {DetectorKind::MacHomePath, "macHomePath", "USER", "macOS home path (username)", 26, Severity::Contextual},
    {DetectorKind::WindowsProfilePath, "windowsProfilePath", "USER", "Windows profile path (username)", 27,
     Severity::Contextual},
}};

namespace kinds_detail {

constexpr bool rows_in_kind_order() {
    for (std::size_t i = 0; i < KIND_TABLE.size(); ++i) {
        if (static_cast<std::size_t>(KIND_TABLE[i].kind) != i) return false;
    }
    return true;
}

// Every position from 1 to 27 taken by exactly one kind.
constexpr bool positions_form_a_list() {
    std::array<bool, kKindCount + 1> taken{};
    for (const KindRow& row : KIND_TABLE) {
        if (row.registry_position < 1 || row.registry_position > kKindCount || taken[row.registry_position]) {
            return false;
        }
        taken[row.registry_position] = true;
    }
    return true;
}

template <std::string_view KindRow::*Field>
constexpr std::array<std::string_view, kKindCount> column() {
    std::array<std::string_view, kKindCount> out{};
    for (std::size_t i = 0; i < kKindCount; ++i) out[i] = KIND_TABLE[i].*Field;
    return out;
}

}  // namespace kinds_detail

static_assert(kinds_detail::rows_in_kind_order(), "the kind table's row i is kind i");
static_assert(kinds_detail::positions_form_a_list(), "each registry position belongs to one kind");

// The three word columns of the table, indexed by kind id.
inline constexpr std::array<std::string_view, kKindCount> KIND_NAMES = kinds_detail::column<&KindRow::name>();
inline constexpr std::array<std::string_view, kKindCount> LABEL_CODES = kinds_detail::column<&KindRow::label_code>();
inline constexpr std::array<std::string_view, kKindCount> DISPLAY_NAMES =
    kinds_detail::column<&KindRow::display_name>();

constexpr const KindRow& kind_row(DetectorKind kind) { return KIND_TABLE[static_cast<std::size_t>(kind)]; }
constexpr std::string_view kind_name(DetectorKind kind) { return kind_row(kind).name; }
constexpr std::string_view label_code(DetectorKind kind) { return kind_row(kind).label_code; }
constexpr std::string_view display_name(DetectorKind kind) { return kind_row(kind).display_name; }
constexpr std::size_t registry_position(DetectorKind kind) { return kind_row(kind).registry_position; }
// The severity of the built-in detector of a kind.
constexpr Severity builtin_severity(DetectorKind kind) { return kind_row(kind).severity; }

// Exact, case-sensitive lookup of a kind name.
constexpr std::optional<DetectorKind> kind_from_name(std::string_view name) {
    return value_of_word<DetectorKind>(KIND_NAMES, name);
}

// The words of the severities toward the page, by value.
inline constexpr std::array<std::string_view, 3> SEVERITY_WORDS = {"contextual", "identifier", "secret"};

constexpr std::string_view severity_word(Severity severity) { return word_of(SEVERITY_WORDS, severity); }
// Exact, lower case; anything else gives none.
constexpr std::optional<Severity> severity_from_word(std::string_view word) {
    return value_of_word<Severity>(SEVERITY_WORDS, word);
}

}  // namespace murkline
