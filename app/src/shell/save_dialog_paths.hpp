#pragma once
// The paths the shell's save dialog returned to the page. The page may write
// only there, once for each answer of the dialog: every flow of the page
// writes exactly one file per dialog, and a path kept for the rest of the
// session would let a later script of the page overwrite that file at will.

#include <mutex>
#include <set>
#include <string>

namespace murkline::app {

class SaveDialogPaths {
public:
    // Called on the main loop when the dialog answers a path.
    void grant(std::string path) {
        std::lock_guard<std::mutex> hold(mutex_);
        granted_.insert(std::move(path));
    }
    // Called on the command thread: true once per grant of exactly this path.
    bool take(const std::string& path) {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = granted_.find(path);
        if (it == granted_.end()) return false;
        granted_.erase(it);
        return true;
    }

private:
    std::mutex mutex_;
    std::multiset<std::string> granted_;
};

}  // namespace murkline::app
