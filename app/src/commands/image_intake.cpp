// open_image and paste_image: every new image is decoded and converted, the
// form the page is shown it in made, and only then stored under the session
// lock, so a failed intake never touches the session.
#include "commands/image_intake.hpp"

#include "commands/clipboard_handle.hpp"
#include "commands/image_conversion.hpp"
#include "commands/image_store.hpp"
#include "platform/image_file_decoder.hpp"

namespace murkline::app {

murkline::Result<ImageInfoDto> store_intake_image(AppState& state, RgbPixmap image,
                                                  std::optional<std::string> source_path, std::string shown_path) {
    auto url = page_image_url(state, PageImageKind::Intake, image);
    if (!url) return murkline::make_error(url.error());
    const std::uint32_t width = image.width;
    const std::uint32_t height = image.height;
    std::uint64_t revision = 0;
    {
        auto session = state.session.lock();
        revision = store_new_image(*session, std::move(image), std::move(source_path));
    }
    return ImageInfoDto{revision, width, height, std::move(url.value()), std::move(shown_path)};
}

murkline::Result<ImageInfoDto> open_image(AppState& state, const std::string& path) {
    auto image = decode_image_file(path);
    if (!image) return murkline::make_error("Cannot open image: " + image.error());
    return store_intake_image(state, std::move(image.value()), path, path);
}

murkline::Result<ImageInfoDto> paste_image(AppState& state) {
    murkline::Result<ClipboardImage> read = murkline::make_error("no clipboard");
    if (std::shared_ptr<Clipboard> clipboard = clipboard_handle(state)) read = clipboard->read_image();
    if (!read) return murkline::make_error("No image on the clipboard");
    auto rgb = rgb_from_clipboard_image(*read);
    if (!rgb) return murkline::make_error("Malformed clipboard image");
    return store_intake_image(state, std::move(rgb.value()), std::nullopt, "(clipboard)");
}

}  // namespace murkline::app
