/*
 * Parses page input in two passes. First, a SAX pass through DepthCheck only counts nesting and
 * keeps the library's error message. If that pass accepts the text, a full parse then builds the
 * Json value. Writing uses dump with replace error handling, so invalid UTF-8 never throws.
 * describe_json_value and invalid_type_message build the type-mismatch wording that the record
 * readers return.
 */
#include "records/json.hpp"

#include <string>

namespace murkline::app {
namespace {

// A first pass over the text that only checks the nesting depth, so that the
// document is never built when it is too deep.
class DepthCheck : public nlohmann::json_sax<Json> {
public:
    explicit DepthCheck(std::size_t max_depth) : max_depth_(max_depth) {}

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { --depth_; return true; }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { --depth_; return true; }
    // Returning false stops sax_parse at the first syntax error. The library's message is kept so
    // that parse_json can hand it on instead of a generic text.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        message_ = ex.what();
        position_ = position;
        return false;
    }

    bool too_deep() const { return too_deep_; }
    const std::string& message() const { return message_; }
    std::size_t position() const { return position_; }

private:
    // Only objects and arrays count. With max_depth 64, the 64th open passes and the 65th sets
    // too_deep_ and stops the parse, so no deeper level is ever visited.
    bool open() {
        if (++depth_ > max_depth_) {
            too_deep_ = true;
            return false;
        }
        return true;
    }

    std::size_t max_depth_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
    std::string message_;
    std::size_t position_ = 0;
};

std::string short_json_text(const Json& value) {
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The result never exceeds 64 characters: a 100-character dump becomes its first 61 characters
    // plus three dots.
    if (text.size() > 64) text = text.substr(0, 61) + "...";
    return text;
}

}  // namespace

murkline::Result<Json> parse_json(std::string_view text, std::size_t max_depth) {
    DepthCheck check(max_depth);
    // Strict mode also rejects any text left over after the single top-level value.
    const bool well_formed = Json::sax_parse(text.begin(), text.end(), &check, nlohmann::json::input_format_t::json,
                                             /*strict=*/true);
    if (!well_formed) {
        // Both a depth overflow and a syntax error make sax_parse return false, so the flag is
        // needed to tell them apart.
        if (check.too_deep()) {
            return murkline::make_error("JSON nested deeper than " + std::to_string(max_depth) + " levels");
        }
        return murkline::make_error(check.message().empty() ? std::string("invalid JSON") : check.message());
    }
    // The second parse builds the value. Because allow_exceptions is false, a failure comes back
    // as a discarded value instead of throwing.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return murkline::make_error("invalid JSON");
    return value;
}

std::string to_compact_text(const OrderedJson& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string to_compact_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        // There are no backticks around strings, because the dumped text already carries its
        // quotes, as in string "3".
        case Json::value_t::string: return "string " + short_json_text(value);
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + short_json_text(value) + "`";
        case Json::value_t::number_float: return "floating point `" + short_json_text(value) + "`";
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        case Json::value_t::binary: return "byte array";
        case Json::value_t::discarded: return "nothing";
    }
    return "unknown value";
}

std::string invalid_type_message(const Json& value, std::string_view expectation) {
    return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expectation);
}

}  // namespace murkline::app
