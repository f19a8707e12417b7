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

// A screen of `width` x `height` filled with text lines: a title bar, a
// sidebar, a main column of sentences, headings and code, and on wide
// screens a details column of short key-value lines.
inline Screenshot make_screenshot(std::uint32_t width, std::uint32_t height, TextRenderer& fonts, bool dark = false,
                                  bool details_column = true) {
    const Rgb page = dark ? Rgb{30, 31, 36} : Rgb{250, 250, 250};
    const Rgb side = dark ? Rgb{40, 42, 48} : Rgb{236, 238, 242};
    const Rgb text = dark ? Rgb{215, 215, 220} : Rgb{30, 30, 30};
    const Rgb muted = dark ? Rgb{160, 165, 175} : Rgb{90, 94, 104};
    Screenshot shot;
    shot.image = filled(width, height, page);
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    fill_rect(shot.image, 0, 0, w, 36, {45, 48, 56});
    shot.lines.push_back(fonts.draw(shot.image, "Murkline Console - production overview", 16, 9, 15, {230, 230, 230}));
    const int sidebar = std::max(180, w / 8);
    fill_rect(shot.image, 0, 36, sidebar, h, side);
    const char* items[] = {"Dashboard", "Deployments", "Servers", "Databases", "Secrets", "Audit log", "Alerts",
                           "Users", "Billing", "Settings", "Help", "Sign out", "Status", "Reports", "Keys"};
    int y = 56;
    for (const char* item : items) {
        if (y + 24 > h) break;
        shot.lines.push_back(fonts.draw(shot.image, item, 20, y, 14, text));
        y += 30;
    }
    const bool details = details_column && w >= 1600;
    const int details_left = details ? w - std::max(360, w / 5) : w;
    if (details) fill_rect(shot.image, details_left - 16, 36, w, h, side);
    const int left = sidebar + 32;
    y = 52;
    shot.lines.push_back(fonts.draw(shot.image, "Incident summary", left, y, 28, text, dejavu_sans_bold));
    y += 46;
    const auto& sentences = body_sentences();
    std::size_t k = 0;
    while (y + 24 < h) {
        if (k % 14 == 6) {
            shot.lines.push_back(fonts.draw(shot.image, "Timeline and affected hosts", left, y + 4, 20, text, dejavu_sans_bold));
            y += 36;
        } else if (k % 14 >= 10) {
            fill_rect(shot.image, left - 8, y - 3, std::min(details_left - 40, left + 560), y + 19, {40, 42, 54});
            const char* code[] = {"$ ssh deploy@203.0.113.5 -i ~/.ssh/id_ed25519", "$ curl -s https://10.20.30.40/health",
                                  "$ kubectl get pods -n payments", "$ tail -f /var/log/app/error.log"};
            shot.lines.push_back(fonts.draw(shot.image, code[k % 4], left, y, 13, {220, 220, 200}, dejavu_mono));
            y += 24;
        } else {
            shot.lines.push_back(fonts.draw(shot.image, sentences[k % sentences.size()], left, y, 15, text));
            y += 24;
        }
        ++k;
    }
    if (details) {
        const char* keys[] = {"Owner", "Region", "Cluster", "Address", "Contact", "Build", "Uptime", "Token", "Plan",
                              "Created", "Updated", "Tags"};
        const char* values[] = {"platform-team", "eu-west-1", "prod-blue", "172.16.8.201", "ops@example.org",
                                "4812", "41 days", "tk_4Rm8Qz2Lw7", "Enterprise", "2024-03-18", "2024-06-02",
                                "payments, api"};
        y = 60;
        for (std::size_t i = 0; y + 24 < h; ++i, y += 28) {
            const int j = static_cast<int>(i % std::size(keys));
            shot.lines.push_back(fonts.draw(shot.image, keys[j], details_left, y, 13, muted));
            shot.lines.push_back(fonts.draw(shot.image, values[j], details_left + 110, y, 14, text));
        }
    }
    return shot;
}

}  // namespace inkscan::testing
