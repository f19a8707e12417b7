#pragma once
// Decoding one command's arguments from the call, key by key in the order the
// command table lists them. The first failure refuses the call with a message
// naming the key and the command.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_call.hpp"
#include "common/result.hpp"
#include "records/region_dto.hpp"

namespace murkline::app {

class ArgumentReader {
public:
    ArgumentReader(const CommandCall& call, std::string_view command) : call_(call), command_(command) {}

    // A JSON string (null is refused).
    murkline::Result<std::string> text(std::string_view key) const;
    // A JSON whole number 0..2^64-1 as written: no sign, fraction or exponent.
    murkline::Result<std::uint64_t> integer(std::string_view key) const;
    // Any JSON number, as a 64-bit float.
    murkline::Result<double> number(std::string_view key) const;
    murkline::Result<std::vector<std::string>> texts(std::string_view key) const;
    murkline::Result<std::vector<RegionDto>> regions(std::string_view key) const;
    // A JSON object whose every value is a string.
    murkline::Result<std::map<std::string, std::string>> text_map(std::string_view key) const;
    murkline::Result<AppState*> state() const;
    murkline::Result<CallingWindow*> window() const;
    // Whether the caller may write at the path (asked once per write).
    bool may_write(const std::string& path) const { return !call_.may_write || call_.may_write(path); }

private:
    // The argument value for `key`, or the refusal when it is absent or the
    // call carries no JSON object.
    murkline::Result<const Json*> find(std::string_view key) const;
    murkline::Error refuse(std::string_view key, std::string_view reason) const;

    const CommandCall& call_;
    std::string_view command_;
};

}  // namespace murkline::app
