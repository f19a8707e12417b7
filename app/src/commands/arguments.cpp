/*
 * Reads one command's typed arguments out of a call. Every typed getter goes through find, which
 * requires the call to carry a JSON object holding the key. Every failure is built by refuse, so
 * messages share the form "invalid argument `key` for command `name`: reason". The sequence and
 * map getters check each element in order and refuse the whole key at the first bad one. state and
 * window check pointers carried by the call rather than JSON arguments.
 */
#include "commands/arguments.hpp"

namespace murkline::app {

murkline::Error ArgumentReader::refuse(std::string_view key, std::string_view reason) const {
    return murkline::make_error("invalid argument `" + std::string(key) + "` for command `" + std::string(command_) +
                                "`: " + std::string(reason));
}

murkline::Result<const Json*> ArgumentReader::find(std::string_view key) const {
    const std::string missing =
        "command " + std::string(command_) + " needs the argument " + std::string(key) + " in a JSON object";
    // call_.arguments is a variant; get_if yields null when it holds something other than Json,
    // and that case is refused with the same message as an absent key.
    const Json* arguments = std::get_if<Json>(&call_.arguments);
    if (arguments == nullptr || !arguments->is_object()) return refuse(key, missing);
    auto it = arguments->find(key);
    if (it == arguments->end()) return refuse(key, missing);
    return &*it;
}

murkline::Result<std::string> ArgumentReader::text(std::string_view key) const {
    auto value = find(key);
    // find's error is already a full refusal, so it is passed on as is rather than wrapped by
    // refuse a second time.
    if (!value) return murkline::make_error(value.error());
    if (!(*value)->is_string()) return refuse(key, invalid_type_message(**value, "a string"));
    return (*value)->get<std::string>();
}

murkline::Result<std::uint64_t> ArgumentReader::integer(std::string_view key) const {
    auto value = find(key);
    if (!value) return murkline::make_error(value.error());
    // The reader keeps how the number was written: digits alone give an
    // unsigned integer; a sign, fraction, exponent or a value past 2^64-1
    // gives another kind of number, all refused.
    if (!(*value)->is_number_unsigned()) {
        return refuse(key, invalid_type_message(**value, "an unsigned 64-bit integer"));
    }
    return (*value)->get<std::uint64_t>();
}

murkline::Result<double> ArgumentReader::number(std::string_view key) const {
    auto value = find(key);
    if (!value) return murkline::make_error(value.error());
    if (!(*value)->is_number()) return refuse(key, invalid_type_message(**value, "a number"));
    // Integers are accepted too and converted to double, so one above 2^53 may lose its low
    // digits.
    return (*value)->get<double>();
}

murkline::Result<std::vector<std::string>> ArgumentReader::texts(std::string_view key) const {
    auto value = find(key);
    if (!value) return murkline::make_error(value.error());
    const Json& array = **value;
    if (!array.is_array()) return refuse(key, invalid_type_message(array, "a sequence of strings"));
    // An empty array gives an empty vector; for ["a", 1] the second element refuses the key.
    std::vector<std::string> out;
    out.reserve(array.size());
    for (const Json& element : array) {
        if (!element.is_string()) return refuse(key, invalid_type_message(element, "a string"));
        out.push_back(element.get<std::string>());
    }
    return out;
}

murkline::Result<std::vector<RegionDto>> ArgumentReader::regions(std::string_view key) const {
    auto value = find(key);
    if (!value) return murkline::make_error(value.error());
    const Json& array = **value;
    if (!array.is_array()) return refuse(key, invalid_type_message(array, "a sequence"));
    std::vector<RegionDto> out;
    out.reserve(array.size());
    for (const Json& element : array) {
        auto region = decode_region(element);
        // The decoder's message becomes the reason, prefixed with this key and command.
        if (!region) return refuse(key, region.error());
        out.push_back(std::move(region.value()));
    }
    return out;
}

murkline::Result<std::map<std::string, std::string>> ArgumentReader::text_map(std::string_view key) const {
    auto value = find(key);
    if (!value) return murkline::make_error(value.error());
    const Json& object = **value;
    if (!object.is_object()) return refuse(key, invalid_type_message(object, "a map of strings"));
    // A std::map, so the result is ordered by key, not by the object's order.
    std::map<std::string, std::string> out;
    for (const auto& [name, text] : object.items()) {
        if (!text.is_string()) return refuse(key, invalid_type_message(text, "a string"));
        out.emplace(name, text.get<std::string>());
    }
    return out;
}

murkline::Result<AppState*> ArgumentReader::state() const {
    // Refused under the pseudo-key state, as if it were a missing argument.
    if (call_.state == nullptr) return refuse("state", "no application state is registered");
    return call_.state;
}

murkline::Result<CallingWindow*> ArgumentReader::window() const {
    if (call_.window == nullptr) return refuse("window", "the calling web view is not a window's own web view");
    return call_.window;
}

}  // namespace murkline::app
