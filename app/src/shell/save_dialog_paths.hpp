#pragma once
// The paths the shell's save dialog returned to the page. The page may write
// only there, once for each answer of the dialog, and only the kind of file
// the dialog was opened for: every flow of the page writes exactly one file
// per dialog, and a path kept for the rest of the session would let a later
// script of the page overwrite that file at will. A write that fails leaves
// the grant, so the user can try again without choosing the file anew.

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace murkline::app {

// What a save dialog was opened for: an exported image, or a text file (the
// session mapping).
enum class SaveKind { image, text };

class SaveDialogPaths {
public:
    // Called on the main loop when the dialog answers a path.
    void grant(std::string path, SaveKind kind) {
        std::lock_guard<std::mutex> hold(mutex_);
        granted_.emplace(std::move(path), kind);
    }
    // Whether a write of `kind` may go to exactly this path.
    bool allows(const std::string& path, SaveKind kind) const {
        std::lock_guard<std::mutex> hold(mutex_);
        return granted_.contains({path, kind});
    }
    // Uses up one grant of the path after a successful write.
    void spend(const std::string& path, SaveKind kind) {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = granted_.find({path, kind});
        if (it != granted_.end()) granted_.erase(it);
    }

private:
    mutable std::mutex mutex_;
    std::multiset<std::pair<std::string, SaveKind>> granted_;
};

}  // namespace murkline::app
