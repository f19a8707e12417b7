/*
 * Tests AppState's starting values and the lock rules of Guarded. They cover nesting in the fixed
 * order, taking parts again after release, and death on a reversed order, a part taken twice, a
 * lone part nested, or an exception escaping a held part. A last test checks how store_new_image
 * moves the revision and handles the cache, the source path and the prepared export.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "commands/image_store.hpp"
#include "state/app_state.hpp"
#include "test_support.hpp"

namespace murkline::app {
namespace {

using testing::ScratchDir;
using testing::filled_image;
using testing::test_config;

TEST(AppState, StartsEmptyWithTheLaunchPath) {
    ScratchDir dir;
    AppState state(test_config(dir.path()), "/shots/a.png");
    // The launch path is the only value a new state starts with.
    EXPECT_EQ(*state.pending_open.lock(), "/shots/a.png");
    EXPECT_TRUE(state.tray_items.lock()->empty());
    {
        auto session = state.session.lock();
        EXPECT_EQ(session->revision, 0u);
        EXPECT_FALSE(session->image || session->source_path || session->ocr_cache || session->prepared_export);
        EXPECT_TRUE(session->mapping.empty());
    }
    EXPECT_FALSE(*state.ocr.lock());
    EXPECT_FALSE(state.resource_dir.lock()->has_value());
    EXPECT_FALSE(*state.clipboard.lock());
}

TEST(AppState, NestingInTheFixedOrderIsAllowed) {
    ScratchDir dir;
    AppState state(test_config(dir.path()));
    // Four parts held together in the fixed order; they are released in reverse when the scope
    // ends.
    auto session = state.session.lock();
    auto ocr = state.ocr.lock();
    auto resource_dir = state.resource_dir.lock();
    auto clipboard = state.clipboard.lock();
    SUCCEED();
}

TEST(AppState, PartsCanBeTakenAgainAfterRelease) {
    ScratchDir dir;
    AppState state(test_config(dir.path()));
    for (int i = 0; i < 3; ++i) {
        { auto ocr = state.ocr.lock(); }
        { auto session = state.session.lock(); auto resource_dir = state.resource_dir.lock(); }
        { auto pending = state.pending_open.lock(); }
    }
    SUCCEED();
}

using AppStateDeathTest = ::testing::Test;

TEST_F(AppStateDeathTest, TakingAgainstTheOrderEndsTheProgram) {
    ScratchDir dir;
    AppState state(test_config(dir.path()));
    // Each statement runs in a child process, so the parts held there do not leak into the next
    // one. Taking a part twice dies in the order check before the mutex could deadlock.
    EXPECT_DEATH({ auto ocr = state.ocr.lock(); auto session = state.session.lock(); }, "lock order");
    EXPECT_DEATH({ auto clip = state.clipboard.lock(); auto res = state.resource_dir.lock(); }, "lock order");
    EXPECT_DEATH({ auto session = state.session.lock(); auto again = state.session.lock(); }, "twice");
}

TEST_F(AppStateDeathTest, LonePartsAreNeverNested) {
    ScratchDir dir;
    AppState state(test_config(dir.path()));
    EXPECT_DEATH({ auto session = state.session.lock(); auto tray = state.tray_items.lock(); }, "lone part");
    // The rule holds both ways: a lone part inside another, and another part inside a lone one.
    EXPECT_DEATH({ auto pending = state.pending_open.lock(); auto ocr = state.ocr.lock(); }, "lone part");
}

TEST_F(AppStateDeathTest, AnExceptionLeavingAHeldPartEndsTheProgram) {
    ScratchDir dir;
    AppState state(test_config(dir.path()));
    // Locked's destructor sees more uncaught exceptions than at construction, even though the
    // caller catches the exception outside the scope.
    EXPECT_DEATH(
        {
            try {
                auto session = state.session.lock();
                session->revision = 7;
                throw std::runtime_error("half-way");
            } catch (const std::exception&) {
            }
        },
        "exception left a scope holding the session lock");
}

// Caught before the hold ends, the exception no longer counts at destruction, so the part is
// released normally.
TEST(AppState, AnExceptionCaughtInsideTheHoldIsHarmless) {
    ScratchDir dir;
    AppState state(test_config(dir.path()));
    {
        auto session = state.session.lock();
        try {
            throw std::runtime_error("handled");
        } catch (const std::exception&) {
        }
    }
    auto session = state.session.lock();
    EXPECT_EQ(session->revision, 0u);
}

TEST(StoreNewImage, EachImageRaisesTheRevisionAndDropsTheOcrCache) {
    SessionState session;
    session.prepared_export = PreparedExport{"id-1", filled_image(1, 1, 9, 9, 9), "/a.png"};
    for (std::uint64_t expected = 1; expected <= 3; ++expected) {
        session.ocr_cache = OcrCache{{}, 4, 4};
        // Only the second store passes a source path; the other two must clear it.
        EXPECT_EQ(store_new_image(session, filled_image(4, 4, 1, 2, 3), expected == 2 ? std::optional<std::string>("/b.png") : std::nullopt), expected);
        EXPECT_EQ(session.revision, expected);
        EXPECT_FALSE(session.ocr_cache);
        EXPECT_EQ(session.source_path.has_value(), expected == 2);
    }
    // Intake leaves the prepared export alone.
    ASSERT_TRUE(session.prepared_export);
    EXPECT_EQ(session.prepared_export->id, "id-1");
}

}  // namespace
}  // namespace murkline::app
