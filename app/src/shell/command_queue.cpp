/*
 * One worker thread, started by the constructor, runs the deque's calls in order under one mutex.
 * stop sets stopping_ and drops pending calls. The destructor then turns the default main context
 * until the worker sets finished_, and joins it.
 */
#include "command_queue.hpp"

#include <glib.h>

namespace murkline::app {

CommandQueue::CommandQueue() : worker_([this] { serve(); }) {}

void CommandQueue::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
        // The dropped calls are swapped out under the lock but destroyed only when this function
        // returns, so their destructors run outside the mutex.
        dropped.swap(calls_);
    }
    wake_.notify_all();
}

CommandQueue::~CommandQueue() {
    stop();
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (finished_) break;
        }
        // The worker wakes the context once it has finished.
        g_main_context_iteration(nullptr, TRUE);
    }
    worker_.join();
}

void CommandQueue::push(std::function<void()> call) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (stopping_) return;
        calls_.push_back(std::move(call));
    }
    wake_.notify_one();
}

void CommandQueue::serve() {
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            wake_.wait(hold, [this] { return stopping_ || !calls_.empty(); });
            if (stopping_) break;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        call();
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        finished_ = true;
    }
    // Wakes the destructor's blocking iteration so it rechecks finished_.
    g_main_context_wakeup(nullptr);
}

}  // namespace murkline::app
