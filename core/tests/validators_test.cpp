#include "detection/validators.hpp"
#include "detection/allowlist.hpp"
#include "common/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murkline {
namespace {

struct Verdict {
    std::string text;
    bool expected;
};

void expect_verdicts(bool (*validator)(std::string_view), const std::vector<Verdict>& cases) {
    for (const Verdict& c : cases) {
        EXPECT_EQ(validator(c.text), c.expected) << "\"" << c.text << "\"";
    }
}

TEST(Validators, Ipv4) {
    expect_verdicts(is_valid_ipv4, {
        {"0.0.0.0", true}, {"255.255.255.255", true}, {"001.002.003.004", true},
        {"256.0.0.1", false}, {"1.2.3", false}, {"1.2.3.4.5", false}, {"1..2.3", false},
        {"1.2.3.4.", false}, {"1.2.3.0001", false}, {"1.2.3.x", false}, {"", false},
        {"1.2.3.\xD9\xA3", false},  // a non-ASCII digit
    });
}

TEST(Validators, ParseIpv4) {
    EXPECT_EQ(parse_ipv4("192.168.1.10"), 3232235786u);
    EXPECT_EQ(parse_ipv4("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_EQ(parse_ipv4("010.0.0.1"), 0x0A000001u);
    EXPECT_EQ(parse_ipv4("1.2.3.256"), std::nullopt);
}

TEST(Validators, Ipv6) {
    expect_verdicts(is_valid_ipv6, {
        {"2001:db8::1", true}, {"::1", true}, {"::", true}, {"1::", true}, {"fe80::1", true},
        {"1:2:3:4:5:6:7:8", true}, {"::ffff:192.168.0.1", true}, {"1:2:3:4:5:6:192.168.0.1", true},
        {"1:2:3:4:5:6:7", false}, {"1:2:3:4:5:6:7:8:9", false}, {"1::2::3", false},
        {":::", false}, {"12:30", false}, {"12:30:45", false}, {"12345::1", false},
        {"g::1", false}, {"1:2:3:4:5:6:7:192.168.0.1", false}, {"::ffff:300.1.1.1", false},
        {"fe80::1%eth0", false}, {"1:2:3:4:5:6:7::", true}, {"1:2:3:4:5:6:7:8::", false},
        {"abcd", false},
    });
}

TEST(Validators, CountIpv6Groups) {
    EXPECT_EQ(count_ipv6_groups("").count, 0u);
    EXPECT_TRUE(count_ipv6_groups("").ok);
    EXPECT_EQ(count_ipv6_groups("ffff:1.2.3.4").count, 3u);
    EXPECT_FALSE(count_ipv6_groups("1.2.3.4:ffff").ok);  // an address only as the last group
    EXPECT_FALSE(count_ipv6_groups("1:").ok);
}

TEST(Validators, Iban) {
    expect_verdicts(is_valid_iban, {
        {"GB82WEST12345698765432", true},
        {"gb82 west 1234 5698 7654 32", true},
        {"GB82WEST12345698765433", false},
        {"GB82-WEST-1234-5698-7654-32", false},
        {"GB82WEST12345", false},  // 13 characters
        {"GB82WEST123456", false},  // 14 characters
        {"1B82WEST12345698765432", false},
        {"GB8AWEST12345698765432", false},
        {"GB82WEST1234569876543\xC3\xA9", false},
        {"GB82\tWEST12345698765432", false},  // only spaces are removed
    });
}

TEST(Validators, Luhn) {
    expect_verdicts(luhn_valid, {
        {"1234567812345670", true}, {"1234 5678 1234 5670", true}, {"1234-5678-1234-5670", true},
        {"4111111111111111", true}, {"1234567812345678", false},
        {"000000000000", false},         // twelve digits, sum a multiple of ten
        {"00000000000000000000", false},  // twenty digits
        {"0000000000000", true},         // thirteen
        {"1234567812345670\xD9\xA3", true},  // non-ASCII digits are skipped
    });
}

TEST(Validators, LuhnValidPrefixLength) {
    EXPECT_EQ(luhn_valid_prefix_length("4111 1111 1111 1111 12"), 19u);
    EXPECT_EQ(luhn_valid_prefix_length("4111111111111111 1 2"), 16u);
    EXPECT_EQ(luhn_valid_prefix_length("4111111111111111"), 0u);  // no separator to cut at
    EXPECT_EQ(luhn_valid_prefix_length("1234 5678 1234 5678 9"), 0u);
    EXPECT_EQ(luhn_valid_prefix_length(""), 0u);
}

TEST(Validators, PlausibleHostname) {
    expect_verdicts(is_plausible_hostname, {
        {"report.pdf", false}, {"notes.TXT", false}, {"archive.tar.gz", false}, {"pdf", false},
        {"build.local", true}, {"acme.io", true}, {"font.woff2", false}, {"x.WOFF2", false},
        {"a.7z", false},
    });
}

TEST(Validators, RealUsers) {
    expect_verdicts(is_real_mac_user, {{"Shared", false}, {"shared", true}, {"alice", true}});
    expect_verdicts(is_real_windows_user, {
        {"Public", false}, {"Default", false}, {"All Users", false}, {"Default User", false},
        {"default", true}, {"All", true}, {"alice", true},
    });
}

TEST(FileExtensions, HoldsTheFullList) {
    EXPECT_EQ(FILE_EXTENSIONS->size(), 104u);
}

TEST(HostAllowlist, ReservedNamesAndTheirSubdomains) {
    expect_verdicts(is_allowlisted_host, {
        {"example.com", true}, {"example.net", true}, {"example.org", true},
        {"localhost", true}, {"test", true}, {"invalid", true},
        {"a.b.c.example.com", true}, {"www.example.org", true},
        {"myexample.com", false}, {"notexample.net", false},
        {"build.test", true}, {"x.invalid", true},
        {"api.localhost", false}, {"example", false}, {"docs.example", false},
        {"EXAMPLE.COM", false}, {"example.com.", false}, {"contest", false}, {"", false},
    });
}

TEST(VersionRules, VersionPrefix) {
    expect_verdicts([](std::string_view t) { return VERSION_PREFIX_RE->search(t); }, {
        {"version ", true}, {"Release v", true}, {"V", true}, {"build-v  ", true},
        {"VERSION", true}, {"rev ", false}, {"version: ", false}, {"v1", false},
        {"versions ", false}, {"", false},
    });
}

TEST(VersionRules, PrereleaseSuffix) {
    expect_verdicts([](std::string_view t) { return PRERELEASE_SUFFIX_RE->search(t); }, {
        {"-rc1", true}, {"-RC", true}, {"-beta.2", true}, {"-alpha", true}, {"-alphabet", true},
        {"rc1", false}, {" -rc", false}, {"_rc", false}, {"-r c", false}, {"", false},
    });
}

TEST(UnicodeText, FullCaseMappings) {
    EXPECT_EQ(to_lower_full("HeLLo"), "hello");
    EXPECT_EQ(to_upper_full("stra\xC3\x9F" "e"), "STRASSE");           // ß -> SS
    EXPECT_EQ(to_lower_full("\xC4\xB0"), "i\xCC\x87");                  // İ -> i + combining dot
    EXPECT_EQ(to_lower_full("\xCE\xA3\xCE\x91"), "\xCF\x83\xCE\xB1");   // no locale-specific rules
    EXPECT_EQ(to_lower_full("a\xFF" "B"), "a\xEF\xBF\xBD" "b");         // malformed byte -> U+FFFD
    EXPECT_EQ(to_lower_full(""), "");
}

TEST(UnicodeText, TrimsWhiteSpaceOnly) {
    EXPECT_EQ(trim_white_space(" \t\xE2\x80\x83 abc \xC2\xA0\n"), "abc");  // EM SPACE, NBSP
    EXPECT_EQ(trim_white_space("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");   // ZWSP is not White_Space
    EXPECT_EQ(trim_white_space("   "), "");
    EXPECT_EQ(trim_white_space("\xFF "), "\xFF");
    EXPECT_EQ(trim_white_space(" a b "), "a b");
}

}  // namespace
}  // namespace murkline
