#pragma once
// Images too large to hand the page as data URLs: each waits, under a name of
// its own, until the page fetches it once through the page's scheme. One may
// wait per kind, so at most three PNG files are held.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murkline::app {

// How images reach the page: as data URLs of at most `max_data_url` bytes,
// and larger ones as "{origin}/shown/{random id}.png" addresses.
struct PageImageRoute {
    std::string origin;
    std::size_t max_data_url = 0;
};

// What an image shown to the page is: the one each intake answers with, a
// burned preview, the prepared export. A newer one of a kind replaces the
// one still waiting.
enum class PageImageKind : std::uint8_t { Intake, Preview, Export };
inline constexpr std::size_t kPageImageKinds = 3;

using PngBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct WaitingPageImage {
    std::string address;  // the full URI the page was given
    PngBytes png;
};

struct PageImages {
    std::array<std::optional<WaitingPageImage>, kPageImageKinds> waiting;
};

}  // namespace murkline::app
