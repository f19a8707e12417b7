// PLACEHOLDER until image intake, screen capture and export land: these five
// commands are in the table and decode their arguments, but their bodies
// answer an error. Replace this file with the real bodies.
#include "commands/image_intake.hpp"

namespace murkline::app {
namespace {

murkline::Error not_built(const char* command) {
    return murkline::make_error(std::string(command) + " is not available in this build yet");
}

}  // namespace

murkline::Result<ImageInfoDto> open_image(AppState&, const std::string&) { return not_built("open_image"); }
murkline::Result<ImageInfoDto> paste_image(AppState&) { return not_built("paste_image"); }
murkline::Result<ImageInfoDto> capture_screenshot(CallingWindow&, AppState&) {
    return not_built("capture_screenshot");
}
murkline::Status export_image(AppState&, const std::string&, const std::string&, double, const std::string&) {
    return not_built("export_image");
}
murkline::Status copy_redacted(AppState&, const std::string&) { return not_built("copy_redacted"); }

}  // namespace murkline::app
