#pragma once
// The 27 kinds of sensitive value and the three severity classes, with the
// per-kind vocabulary shown to the user and stored in the session mapping.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace murkline {

enum class Severity : std::uint8_t { Contextual = 0, Identifier = 1, Secret = 2 };

enum class DetectorKind : std::uint8_t {
    PrivateKey = 0, Jwt, AwsAccessKey, AwsSecretKey, GithubToken, StripeKey, ApiKey,
    SlackToken, GoogleApiKey, AuthHeader, HashBlob, WindowsSid, PasswordInContext,
    ConnectionString, Ipv4, Ipv6, MacAddress, Hostname, Email, UncPath,
    SensitiveUrlParam, Uuid, Iban, CreditCard, PhoneE164, MacHomePath, WindowsProfilePath,
};

inline constexpr std::size_t kKindCount = 27;

inline constexpr std::array<std::string_view, kKindCount> KIND_NAMES = {
    "privateKey", "jwt", "awsAccessKey", "awsSecretKey", "githubToken", "stripeKey",
    "apiKey", "slackToken", "googleAPIKey", "authHeader", "hashBlob", "windowsSID",
    "passwordInContext", "connectionString", "ipv4", "ipv6", "macAddress", "hostname",
    "email", "uncPath", "sensitiveURLParam", "uuid", "iban", "creditCard", "phoneE164",
    "macHomePath", "windowsProfilePath",
};

inline constexpr std::array<std::string_view, kKindCount> LABEL_CODES = {
    "KEY", "JWT", "AWSKEY", "AWSSECRET", "GHTOKEN", "STRIPE", "APIKEY", "SLACK", "GKEY",
    "AUTH", "HASH", "SID", "PW", "CONN", "IP", "IP6", "MAC", "HOST", "EMAIL", "UNC",
    "PARAM", "UUID", "IBAN", "CARD", "PHONE", "USER", "USER",
};

inline constexpr std::array<std::string_view, kKindCount> DISPLAY_NAMES = {
    "Private key block", "JWT", "AWS access key", "AWS secret key", "GitHub token",
    "Stripe key", "API key", "Slack token", "Google API key", "Auth header", "Hash / NTLM",
    "Windows SID", "Password", "Connection string", "IPv4 address", "IPv6 address",
    "MAC address", "Hostname / FQDN", "Email address", "UNC path",
    "Sensitive URL parameter", "UUID", "IBAN", "Credit card", "Phone number",
    "macOS home path (username)", "Windows profile path (username)",
};

constexpr std::size_t kind_index(DetectorKind kind) { return static_cast<std::size_t>(kind); }
constexpr std::string_view kind_name(DetectorKind kind) { return KIND_NAMES[kind_index(kind)]; }
constexpr std::string_view label_code(DetectorKind kind) { return LABEL_CODES[kind_index(kind)]; }
constexpr std::string_view display_name(DetectorKind kind) { return DISPLAY_NAMES[kind_index(kind)]; }

// Exact, case-sensitive lookup of a kind name.
std::optional<DetectorKind> kind_from_name(std::string_view name);

// "contextual", "identifier", "secret" (lower case, exact); anything else gives none.
std::optional<Severity> severity_from_word(std::string_view word);
std::string_view severity_word(Severity severity);

}  // namespace murkline
