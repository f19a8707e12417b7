#include <gtest/gtest.h>

#include "commands/region_conversion.hpp"

namespace murkline::app {
namespace {

RegionDto region_with(std::string id, StyleDto style = {"solid", "black"}) {
    RegionDto region;
    region.id = std::move(id);
    region.style = std::move(style);
    return region;
}

TEST(RegionConversion, UuidTextForms) {
    const Uuid expected = *Uuid::parse("6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab");
    for (const char* text : {"6f1c2d3e4a5b4c6d8e7f0123456789ab", "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab",
                             "6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB", "{6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab}",
                             "urn:uuid:6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"}) {
        EXPECT_EQ(parse_uuid_text(text), expected) << text;
    }
    for (const char* text : {"URN:UUID:6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab", "a", "",
                             "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ag", "6f1c2d3e44a5b-4c6d-8e7f-0123456789ab",
                             "(6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab)", "6f1c2d3e-4a5b-4c6d-8e7f-0123456789a"}) {
        EXPECT_FALSE(parse_uuid_text(text)) << text;
    }
}

TEST(RegionConversion, UnparsableIdsGetFreshUuids) {
    const auto redactions = regions_to_redactions(std::vector<RegionDto>{region_with("a"), region_with("a")});
    ASSERT_EQ(redactions.size(), 2u);
    EXPECT_NE(redactions[0].id, redactions[1].id);
    EXPECT_EQ(redactions[0].id.bytes[6] >> 4, 4);  // version 4
    EXPECT_TRUE(regions_to_redactions({}).empty());
}

TEST(RegionConversion, WordsMapExactlyWithDefaults) {
    struct Case {
        std::string kind, fill;
        StyleKind style;
        Fill expected_fill;
    };
    const Case cases[] = {
        {"labeled", "white", StyleKind::Labeled, Fill::White},
        {"blur", "grey", StyleKind::Blur, Fill::Grey},
        {"pixelate", "white", StyleKind::Pixelate, Fill::White},
        {"solid", "black", StyleKind::Solid, Fill::Black},
        {"Blur", "GREY", StyleKind::Solid, Fill::Black},
        {"bar", "gray", StyleKind::Solid, Fill::Black},
    };
    for (const Case& c : cases) {
        const Redaction redaction = region_to_redaction(region_with("x", {c.kind, c.fill}));
        EXPECT_EQ(redaction.style, c.style) << c.kind;
        EXPECT_EQ(redaction.fill, c.expected_fill) << c.fill;
    }
}

TEST(RegionConversion, FieldsAreCopiedAndKindsLookedUpExactly) {
    RegionDto region = region_with("6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab");
    region.x = -5.5;
    region.y = 2;
    region.w = 0;
    region.h = -3;
    region.label = "[IP-1]";
    region.value = "10.0.0.1";
    region.category = "ipv4";
    region.category_display = "anything";
    region.severity = "secret";
    region.is_protected = true;
    Redaction redaction = region_to_redaction(region);
    EXPECT_EQ(redaction.x, -5.5);
    EXPECT_EQ(redaction.w, 0);
    EXPECT_EQ(redaction.h, -3);
    EXPECT_EQ(redaction.label, "[IP-1]");
    EXPECT_EQ(redaction.value, "10.0.0.1");
    EXPECT_EQ(redaction.kind, DetectorKind::Ipv4);
    EXPECT_EQ(redaction.severity, Severity::Secret);
    EXPECT_TRUE(redaction.is_protected);
    EXPECT_EQ(redaction.id.to_string(), "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab");

    for (const char* category : {"IPv4", "ipv4 ", "IPv4 address"}) {
        region.category = category;
        EXPECT_FALSE(region_to_redaction(region).kind) << category;
    }
    region.severity = "Secret";
    EXPECT_FALSE(region_to_redaction(region).severity);
}

}  // namespace
}  // namespace murkline::app
