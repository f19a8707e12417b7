#pragma once
// Screenshot-like test images: a title bar, a sidebar of short items and a
// main panel of body text, a heading and a code block, drawn with the DejaVu
// fonts, with every line's ink recorded.

#include <cstdint>
#include <string>
#include <vector>

#include "text_render.hpp"

namespace inkscan::testing {

struct Screenshot {
    murkline::RgbPixmap image;
    std::vector<DrawnLine> lines;
};

inline const std::vector<std::string>& body_sentences() {
    static const std::vector<std::string> s{
        "Deployment finished for the staging cluster at 14:32 UTC",
        "Contact the owner at alice.smith@example.com before merging",
        "Database host 192.168.10.24 answered on port 5432",
        "export API_TOKEN=ghp_7Qx2LmN9pR4sT8vW1yZ3bC6dF0hJ5kM",
        "The nightly backup completed with 3 warnings and no errors",
        "Ticket OPS-2291 was reassigned to the platform team",
        "Connection from 10.0.4.17 was refused by the firewall",
        "Send the weekly report to reports@murkline.test on Friday",
        "Build 4812 passed all 1,204 tests in 6 minutes",
        "Please rotate the key before the end of the quarter",
        "Memory usage peaked at 71 percent during the import",
        "Reviewer notes: rename the helper and add a test",
    };
    return s;
}

// A light-theme screen of `width` x `height` filled with text lines.
inline Screenshot make_screenshot(std::uint32_t width, std::uint32_t height, TextRenderer& fonts) {
    Screenshot shot;
    shot.image = filled(width, height, {250, 250, 250});
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    // Title bar.
    fill_rect(shot.image, 0, 0, w, 36, {45, 48, 56});
    shot.lines.push_back(fonts.draw(shot.image, "Murkline Console - production overview", 16, 9, 15, {230, 230, 230}));
    // Sidebar.
    const int sidebar = std::max(180, w / 8);
    fill_rect(shot.image, 0, 36, sidebar, h, {236, 238, 242});
    const char* items[] = {"Dashboard", "Deployments", "Servers", "Databases", "Secrets", "Audit log",
                           "Alerts", "Users", "Billing", "Settings", "Help", "Sign out"};
    int y = 56;
    for (const char* item : items) {
        if (y + 20 > h) break;
        shot.lines.push_back(fonts.draw(shot.image, item, 20, y, 14, {40, 40, 48}));
        y += 30;
    }
    // Main panel: a heading, body lines, and a code block in the middle.
    const int left = sidebar + 32;
    y = 52;
    shot.lines.push_back(fonts.draw(shot.image, "Incident summary", left, y, 28, {20, 20, 28}, dejavu_sans_bold));
    y += 48;
    const auto& sentences = body_sentences();
    std::size_t k = 0;
    int column_right = w - 40;
    while (y + 24 < h) {
        const bool code = (k % 12) >= 8;
        if (code) {
            fill_rect(shot.image, left - 8, y - 3, std::min(column_right, left + 760), y + 19, {40, 42, 54});
            shot.lines.push_back(fonts.draw(shot.image, "$ ssh deploy@203.0.113.5 -i ~/.ssh/id_ed25519", left, y, 13,
                                            {220, 220, 200}, dejavu_mono));
        } else {
            std::string text = sentences[k % sentences.size()];
            // Long enough to reach across a wide panel.
            if (fonts.measure(text + ". " + text, 15) < column_right - left) text += ". " + sentences[(k + 5) % sentences.size()];
            shot.lines.push_back(fonts.draw(shot.image, text, left, y, 15, {30, 30, 30}));
        }
        y += 24;
        ++k;
    }
    return shot;
}

}  // namespace inkscan::testing
