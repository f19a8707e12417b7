#pragma once
// The command calls a test's handler saw. The handler runs on the bridge's
// command thread while the test reads the log on the main thread.

#include <mutex>
#include <string>
#include <vector>

namespace murkline::app {

class CallLog {
public:
    void add(std::string call) {
        std::lock_guard<std::mutex> hold(mutex_);
        calls_.push_back(std::move(call));
    }
    std::vector<std::string> all() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return calls_;
    }
    void clear() {
        std::lock_guard<std::mutex> hold(mutex_);
        calls_.clear();
    }
    bool any_starting_with(const std::string& prefix) const {
        std::lock_guard<std::mutex> hold(mutex_);
        for (const std::string& call : calls_) {
            if (call.starts_with(prefix)) return true;
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace murkline::app
