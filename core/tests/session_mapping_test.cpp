#include "redaction/session_mapping.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "redaction/csv.hpp"

namespace murkline {
namespace {

using K = DetectorKind;

TEST(LabelFor, NumbersPerCodeAndReusesLabelsOfEqualValues) {
    // Each step: value, kind, expected label. Steps run in order on one mapping.
    struct Step {
        std::string value;
        K kind;
        std::string label;
    };
    const std::vector<Step> steps = {
        {"alice@corp.io", K::Email, "[EMAIL-1]"},
        {"ALICE@Corp.IO", K::Email, "[EMAIL-1]"},     // e-mail addresses fold case
        {"  alice@corp.io\t", K::Email, "[EMAIL-1]"},  // and are trimmed
        {"bob@corp.io", K::Email, "[EMAIL-2]"},
        {"Hunter2", K::PasswordInContext, "[PW-1]"},
        {"hunter2", K::PasswordInContext, "[PW-2]"},  // passwords keep their case
        {" Hunter2 ", K::PasswordInContext, "[PW-1]"},
        {"DB01.Corp.IO", K::Hostname, "[HOST-1]"},
        {"db01.corp.io", K::Hostname, "[HOST-1]"},
        {"alice@corp.io", K::Hostname, "[HOST-2]"},  // same text, other code: its own key
        {"Alice", K::MacHomePath, "[USER-1]"},
        {"alice", K::WindowsProfilePath, "[USER-1]"},  // the two user kinds share code and keys
        {"bob", K::WindowsProfilePath, "[USER-2]"},
        {"carol", K::MacHomePath, "[USER-3]"},
        {"10.0.0.1", K::Ipv4, "[IP-1]"},
        {"fe80::1", K::Ipv6, "[IP6-1]"},
        {"\xC3\x89MILE@CORP.IO", K::Email, "[EMAIL-3]"},  // full Unicode lower-casing
        {"\xC3\xA9mile@corp.io", K::Email, "[EMAIL-3]"},
    };
    SessionMapping mapping;
    for (const Step& s : steps) EXPECT_EQ(label_for(mapping, s.value, s.kind), s.label) << s.value;
}

TEST(LabelFor, EntryKeepsTheFirstValueAndCategory) {
    SessionMapping mapping;
    EXPECT_EQ(label_for(mapping, "  sk-live-0123456789abcdefghij ", K::ApiKey), "[APIKEY-1]");
    EXPECT_EQ(label_for(mapping, "sk-live-0123456789abcdefghij", K::ApiKey), "[APIKEY-1]");
    EXPECT_EQ(label_for(mapping, "Dana", K::WindowsProfilePath), "[USER-1]");
    EXPECT_EQ(label_for(mapping, "dana", K::MacHomePath), "[USER-1]");

    const std::vector<MappingEntry> expected = {
        {"[APIKEY-1]", "APIKEY", "sk-live-0123456789abcdefghij", "  sk-live-0123456789abcdefghij ",
         "apiKey"},
        {"[USER-1]", "USER", "dana", "Dana", "windowsProfilePath"},
    };
    EXPECT_EQ(mapping.entries(), expected);
}

TEST(LabelFor, NumbersHaveNoLeadingZerosOrGaps) {
    SessionMapping mapping;
    std::vector<std::string> labels;
    for (int i = 1; i <= 11; ++i) {
        std::string value = "h";
        value += std::to_string(i);
        labels.push_back(label_for(mapping, value, K::HashBlob));
    }
    EXPECT_EQ(labels[0], "[HASH-1]");
    EXPECT_EQ(labels[8], "[HASH-9]");
    EXPECT_EQ(labels[9], "[HASH-10]");
    EXPECT_EQ(labels[10], "[HASH-11]");
    // entries() is in label byte order: '0' and '1' sort before ']', so -10 and
    // -11 come before -1, and all of them before -2.
    const auto entries = mapping.entries();
    ASSERT_EQ(entries.size(), 11u);
    EXPECT_EQ(entries[0].label, "[HASH-10]");
    EXPECT_EQ(entries[1].label, "[HASH-11]");
    EXPECT_EQ(entries[2].label, "[HASH-1]");
    EXPECT_EQ(entries[3].label, "[HASH-2]");
}

TEST(LabelFor, MultiLineBlockIsOneValue) {
    SessionMapping mapping;
    const std::string block = "-----BEGIN PRIVATE KEY-----\nMIIBVQ==\n-----END PRIVATE KEY-----";
    EXPECT_EQ(label_for(mapping, block, K::PrivateKey), "[KEY-1]");
    EXPECT_EQ(label_for(mapping, block, K::PrivateKey), "[KEY-1]");
    ASSERT_EQ(mapping.entries().size(), 1u);
    EXPECT_EQ(mapping.entries()[0].value, block);
    EXPECT_EQ(session_csv_text(mapping.entries()),
              "label,category,value\n[KEY-1],privateKey,\"" + block + "\"\n");
}

TEST(SessionMapping, ClearRestartsNumbering) {
    SessionMapping mapping;
    label_for(mapping, "a@corp.io", K::Email);
    label_for(mapping, "b@corp.io", K::Email);
    label_for(mapping, "10.0.0.1", K::Ipv4);
    mapping.clear();
    EXPECT_TRUE(mapping.empty());
    EXPECT_EQ(session_csv_text(mapping.entries()), "label,category,value\n");
    EXPECT_EQ(label_for(mapping, "b@corp.io", K::Email), "[EMAIL-1]");
    EXPECT_EQ(label_for(mapping, "10.9.9.9", K::Ipv4), "[IP-1]");
}

}  // namespace
}  // namespace murkline
