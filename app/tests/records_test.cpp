#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "records/answers.hpp"
#include "records/region_dto.hpp"
#include "test_support.hpp"

namespace murkline::app {
namespace {

using testing::parse_args;

RegionDto sample_region() {
    RegionDto region;
    region.id = "r1";
    region.x = 10;
    region.y = 20.5;
    region.w = 30;
    region.h = 40;
    region.style = StyleDto{"blur", "grey"};
    region.is_protected = true;
    return region;
}

TEST(RegionDto, WritesAllTwelveKeysInOrderWithNullForAbsentTexts) {
    EXPECT_EQ(to_compact_text(OrderedJson(sample_region())),
              R"({"id":"r1","x":10.0,"y":20.5,"w":30.0,"h":40.0,"style":{"kind":"blur","fill":"grey"},)"
              R"("label":null,"category":null,"category_display":null,"severity":null,"value":null,)"
              R"("is_protected":true})");
}

TEST(RegionDto, NonFiniteNumbersAreWrittenAsNullAndFloatsReadBack) {
    RegionDto region = sample_region();
    region.w = std::numeric_limits<double>::infinity();
    region.h = std::nan("");
    region.x = 0.1 + 0.2;
    const std::string text = to_compact_text(OrderedJson(region));
    EXPECT_NE(text.find(R"("w":null,"h":null)"), std::string::npos) << text;
    auto back = parse_args(text);
    EXPECT_EQ(back["x"].get<double>(), 0.1 + 0.2);
}

TEST(RegionDto, ObjectAndArrayFormsDecodeAlike) {
    const auto from_object = decode_region(parse_args(
        R"({"is_protected":false,"style":{"kind":"blur","fill":"grey","extra":1},"h":4,"w":3,"y":-2,"x":1.5,)"
        R"("id":"a","label":"[IP-1]","chrome_title":"ignored","category_display":null})"));
    const auto from_array = decode_region(
        parse_args(R"(["a",1.5,-2,3,4,["blur","grey"],"[IP-1]",null,null,null,null,false])"));
    ASSERT_TRUE(from_object.ok()) << from_object.error();
    ASSERT_TRUE(from_array.ok()) << from_array.error();
    EXPECT_EQ(*from_object, *from_array);
    EXPECT_EQ(from_object->x, 1.5);
    EXPECT_EQ(from_object->label, "[IP-1]");
    EXPECT_FALSE(from_object->category);
    EXPECT_EQ(from_object->style, (StyleDto{"blur", "grey"}));
}

TEST(RegionDto, RefusalsNameWhatIsWrong) {
    const std::string good_style = R"("style":{"kind":"solid","fill":"black"})";
    struct Case {
        std::string json;
        std::string message;
    };
    const Case cases[] = {
        {R"({"x":1,"y":1,"w":1,"h":1,"is_protected":false})", "missing field `id`"},
        {R"({"id":"a","x":1,"y":1,"w":1,"h":1,)" + good_style + "}", "missing field `is_protected`"},
        {R"({"id":"a","x":1,"y":1,"w":1,"h":1,"is_protected":false})", "missing field `style`"},
        {R"({"id":"a","x":"10","y":1,"w":1,"h":1,)" + good_style + R"(,"is_protected":false})",
         "invalid type: string \"10\", expected a number"},
        {R"({"id":"a","x":1,"y":1,"w":null,"h":1,)" + good_style + R"(,"is_protected":false})",
         "invalid type: null, expected a number"},
        {R"({"id":"a","x":1,"y":1,"w":1,"h":1,)" + good_style + R"(,"is_protected":0})",
         "invalid type: integer `0`, expected a boolean"},
        {R"({"id":7,"x":1,"y":1,"w":1,"h":1,)" + good_style + R"(,"is_protected":false})",
         "invalid type: integer `7`, expected a string"},
        {R"({"id":"a","x":1,"y":1,"w":1,"h":1,)" + good_style + R"(,"label":5,"is_protected":false})",
         "invalid type: integer `5`, expected a string"},
        {R"(["a",1,1,1,1,["solid","black"],null,null,null,null,null])",
         "invalid length 11, expected struct RegionDto with 12 elements"},
        {R"(["a",1,1,1,1,["solid","black"],null,null,null,null,null,false,1])",
         "invalid length 13, expected fewer elements in array"},
        {R"("a region")", "invalid type: string \"a region\", expected struct RegionDto"},
        {R"({"id":"a","x":1,"y":1,"w":1,"h":1,"style":["solid"],"is_protected":false})",
         "invalid length 1, expected struct StyleDto with 2 elements"},
        {R"({"id":"a","x":1,"y":1,"w":1,"h":1,"style":["solid","black","x"],"is_protected":false})",
         "invalid length 3, expected fewer elements in array"},
        {R"({"id":"a","x":1,"y":1,"w":1,"h":1,"style":{"kind":"solid"},"is_protected":false})",
         "missing field `fill`"},
        {R"({"id":"a","x":1,"y":1,"w":1,"h":1,"style":"solid","is_protected":false})",
         "invalid type: string \"solid\", expected struct StyleDto"},
        {R"({"id":"a","x":1,"y":1,"w":1,"h":1,"style":["solid",1],"is_protected":false})",
         "invalid type: integer `1`, expected a string"},
    };
    for (const Case& c : cases) {
        auto decoded = decode_region(parse_args(c.json));
        ASSERT_FALSE(decoded.ok()) << c.json;
        EXPECT_EQ(decoded.error(), c.message) << c.json;
    }
}

TEST(Answers, KeysInRecordOrder) {
    EXPECT_EQ(to_compact_text(OrderedJson(ImageInfoDto{1, 3, 2, "data:x", "(clipboard)"})),
              R"j({"revision":1,"width":3,"height":2,"data_url":"data:x","path":"(clipboard)"})j");
    EXPECT_EQ(to_compact_text(OrderedJson(PreparedExportDto{"id", "data:y"})), R"({"id":"id","data_url":"data:y"})");
    EXPECT_EQ(to_compact_text(OrderedJson(ProfileDto{"public-blog", "Public / Blog", true})),
              R"({"id":"public-blog","name":"Public / Blog","suggest_chrome_scrub":true})");
    EXPECT_EQ(to_compact_text(OrderedJson(ScrubPresetDto{"taskbar", "Taskbar / Dock", 0, 1000, 1920, 80})),
              R"({"id":"taskbar","title":"Taskbar / Dock","x":0.0,"y":1000.0,"w":1920.0,"h":80.0})");
}

TEST(JsonReader, RefusesDeepNestingAndInvalidText) {
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    auto too_deep = parse_json(deep);
    ASSERT_FALSE(too_deep.ok());
    EXPECT_NE(too_deep.error().find("nested deeper"), std::string::npos);

    const std::string bounded = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_TRUE(parse_json(bounded).ok());

    EXPECT_FALSE(parse_json("{\"a\":\"\xff\xfe\"}").ok());
    EXPECT_FALSE(parse_json("{\"a\":").ok());
    EXPECT_FALSE(parse_json("{} extra").ok());
}

TEST(JsonReader, KeepsHowIntegersWereWritten) {
    EXPECT_TRUE(parse_args("18446744073709551615").is_number_unsigned());
    EXPECT_TRUE(parse_args("18446744073709551616").is_number_float());
    EXPECT_TRUE(parse_args("3.0").is_number_float());
    EXPECT_TRUE(parse_args("3e0").is_number_float());
    EXPECT_FALSE(parse_args("-0").is_number_unsigned());
}

}  // namespace
}  // namespace murkline::app
