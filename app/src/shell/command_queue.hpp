#pragma once
// The page's command calls, run one at a time in arrival order on a thread of
// the shell's own, so that the main loop stays free while a command runs: the
// page paints (a scan's progress), the tray and second launches answer, and
// the GTK work a command needs is done there for it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace murkline::app {

class CommandQueue {
public:
    CommandQueue();
    // Drops the calls not yet started and waits for the running one, turning
    // the main context meanwhile so that the GTK work it waits for is done.
    ~CommandQueue();
    // Takes no more calls and drops those not yet started, without waiting:
    // several queues can be told at once, then waited for one by one.
    void stop();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // Queues one call; it runs on the command thread after every call queued
    // before it has ended.
    void push(std::function<void()> call);

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> calls_;
    bool stopping_ = false;
    bool finished_ = false;
    std::thread worker_;
};

}  // namespace murkline::app
