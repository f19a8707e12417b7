/*
 * Keeps per-thread lock-order bookkeeping for Locked. Each thread has a bitmask of the parts it
 * holds. enter checks the rules and sets the bit before the mutex is taken, and leave clears it.
 * Because the check comes first, taking a part twice ends the program instead of deadlocking on
 * the mutex. Every broken rule goes to state_invariant_broken, with the part's name in the
 * message.
 */
#include "state/guarded.hpp"

#include <string>

#include "common/fatal_error.hpp"

namespace murkline::app {
namespace {

const char* part_name(StatePart part) {
    switch (part) {
        case StatePart::PendingOpen: return "pending_open";
        case StatePart::TrayItems: return "tray_items";
        case StatePart::Session: return "session";
        case StatePart::Ocr: return "ocr";
        case StatePart::ResourceDir: return "resource_dir";
        case StatePart::Clipboard: return "clipboard";
        case StatePart::PageImages: return "page_images";
    }
    // Reached only for a value outside the enum.
    return "?";
}

// The bit index is the enum value: PendingOpen gives 1 and PageImages gives 64, so all seven fit
// in the byte.
constexpr std::uint8_t bit(StatePart part) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(part)); }
// PendingOpen and TrayItems, bits 0 and 1.
constexpr std::uint8_t kAloneParts = bit(StatePart::PendingOpen) | bit(StatePart::TrayItems);

// Parts the current thread holds, one bit each.
thread_local std::uint8_t held_parts = 0;

}  // namespace

void state_invariant_broken(const char* what, StatePart part) {
    // The message names "the <part> lock", which the death tests match on.
    fatal_error(std::string("murkline: broken invariant: ") + what + " the " + part_name(part) + " lock");
}

namespace lock_order {

void enter(StatePart part) {
    const std::uint8_t mine = bit(part);
    if (held_parts & mine) state_invariant_broken("taking twice", part);
    if (held_parts & kAloneParts) state_invariant_broken("taking another part while holding a lone part, at", part);
    if ((mine & kAloneParts) && held_parts != 0) state_invariant_broken("taking a lone part inside another,", part);
    // Session < Ocr < ResourceDir < Clipboard < PageImages: nothing later may be held yet.
    const std::uint8_t later = static_cast<std::uint8_t>(~((mine << 1) - 1));
    // Example for Ocr, value 3: mine is 8, (8<<1)-1 is 15, and ~15 leaves bits 4 to 7
    // (ResourceDir, Clipboard, PageImages). Holding any of those fails here.
    if (held_parts & later) state_invariant_broken("taking against the lock order", part);
    held_parts |= mine;
}

// Clears the bit without checking it was set.
void leave(StatePart part) { held_parts &= static_cast<std::uint8_t>(~bit(part)); }

}  // namespace lock_order
}  // namespace murkline::app
