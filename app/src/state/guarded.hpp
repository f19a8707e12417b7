#pragma once
// A value behind its own lock, as every part of the application state is.
//
// Two programming errors end the program instead of being reported: taking
// parts against the fixed lock order (session, OCR service, resource
// directory, clipboard, page images; the pending-open path and the tray items
// only ever alone), and an exception leaving a scope that holds a part, which would
// leave the part half-changed (a "poisoned" lock).

#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>

namespace murkline::app {

enum class StatePart : std::uint8_t { PendingOpen, TrayItems, Session, Ocr, ResourceDir, Clipboard, PageImages };

// Ends the program with a message on standard error.
[[noreturn]] void state_invariant_broken(const char* what, StatePart part);

namespace lock_order {
// Records on the calling thread that `part` is taken, after checking the order.
void enter(StatePart part);
void leave(StatePart part);
}  // namespace lock_order

template <class T>
class Guarded;

// Exclusive access to a part's value while it lives.
template <class T>
class Locked {
public:
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    Locked(Locked&&) = delete;
    Locked& operator=(Locked&&) = delete;

    ~Locked() {
        if (std::uncaught_exceptions() > exceptions_at_entry_) {
            state_invariant_broken("an exception left a scope holding", part_);
        }
        lock_.unlock();
        lock_order::leave(part_);
    }

    T& operator*() { return *value_; }
    T* operator->() { return value_; }

private:
    friend class Guarded<T>;
    Locked(std::mutex& mutex, T& value, StatePart part)
        : value_(&value), part_(part), exceptions_at_entry_(std::uncaught_exceptions()) {
        lock_order::enter(part);
        try {
            lock_ = std::unique_lock<std::mutex>(mutex);
        } catch (...) {
            state_invariant_broken("the system refused", part);
        }
    }

    std::unique_lock<std::mutex> lock_;
    T* value_;
    StatePart part_;
    int exceptions_at_entry_;
};

template <class T>
class Guarded {
public:
    template <class... Args>
    explicit Guarded(StatePart part, Args&&... args) : value_(std::forward<Args>(args)...), part_(part) {}

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Guaranteed copy elision hands the still-held lock to the caller.
    [[nodiscard]] Locked<T> lock() { return Locked<T>(mutex_, value_, part_); }

private:
    std::mutex mutex_;
    T value_;
    StatePart part_;
};

}  // namespace murkline::app
