#pragma once
// GTK and its objects belong to the process's first thread, which runs the
// main loop. Commands run on a thread of their own; the GTK work they need
// (clipboard, window) is handed to the main loop here and waited for, so the
// main loop itself never waits and never runs a loop inside a loop.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace murkline::app {

// Whether the caller is the process's first thread, where GTK runs.
bool on_main_thread();

// Queues `work` on the default main context and returns at once.
void post_to_main_loop(std::function<void()> work);

namespace main_loop_detail {
// Whether the caller runs inside a main-loop callback.
bool in_callback();
// Turns the default main context until `done` holds.
void turn_until(const std::function<bool()>& done);
}  // namespace main_loop_detail

// Runs `start` on the main loop's thread and waits for the value it hands to
// the completion it is given, at once or from a later GTK callback. Off the
// main thread the caller sleeps until then. On the main thread (tests and
// tools that have no command thread) `start` runs at once; when it does not
// complete at once the main context is turned until it does, unless the
// caller is itself a main-loop callback: then the answer is none.
template <class T>
std::optional<T> await_on_main_loop(std::function<void(std::function<void(T)>)> start) {
    struct Pending {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<T> value;
    };
    auto pending = std::make_shared<Pending>();
    // Called once; a late second call changes nothing.
    std::function<void(T)> complete = [pending](T value) {
        {
            std::lock_guard<std::mutex> hold(pending->mutex);
            if (pending->value) return;
            pending->value.emplace(std::move(value));
        }
        pending->ready.notify_all();
    };
    auto has_value = [&pending] {
        std::lock_guard<std::mutex> hold(pending->mutex);
        return pending->value.has_value();
    };
    if (on_main_thread()) {
        start(complete);
        if (!has_value()) {
            if (main_loop_detail::in_callback()) return std::nullopt;
            main_loop_detail::turn_until(has_value);
        }
    } else {
        post_to_main_loop([start = std::move(start), complete]() { start(complete); });
        std::unique_lock<std::mutex> hold(pending->mutex);
        pending->ready.wait(hold, [&pending] { return pending->value.has_value(); });
    }
    std::lock_guard<std::mutex> hold(pending->mutex);
    return std::move(pending->value);
}

// Runs `work` on the main loop's thread and hands back its value (always
// there: the work completes as it returns).
template <class F>
auto run_on_main_loop(F work) -> std::optional<decltype(work())> {
    using T = decltype(work());
    return await_on_main_loop<T>([work = std::move(work)](std::function<void(T)> complete) mutable { complete(work()); });
}

}  // namespace murkline::app
