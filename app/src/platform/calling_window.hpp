#pragma once
// The window whose page made a command call, as far as commands need it:
// screen capture hides it while the user snips and brings it back afterwards.

namespace murkline::app {

class CallingWindow {
public:
    virtual ~CallingWindow() = default;
    // Each returns false on failure; callers ignore failures.
    virtual bool hide() = 0;
    virtual bool show() = 0;
    virtual bool focus() = 0;
    // True once the program is quitting: a command that waits for the user
    // stops waiting, and nothing brings the window back.
    virtual bool closing() const { return false; }
};

}  // namespace murkline::app
