#pragma once
// One item of the tray icon's menu, as far as commands need it.

#include <string>

namespace murkline::app {

class TrayMenuItem {
public:
    virtual ~TrayMenuItem() = default;
    // Sets the item's visible text; false when the menu refused the change.
    virtual bool set_text(const std::string& text) = 0;
};

}  // namespace murkline::app
