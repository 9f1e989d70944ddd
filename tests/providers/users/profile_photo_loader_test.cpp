#include "providers/users/profile_photo_loader.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

// Signed out, and once its window is gone, a loader made earlier loads nothing and asks no one.
TEST(ProfilePhotoLoader, SignedOutOrWindowGoneLoadsNothing)
{
    test::TestProcessContext process;
    auto window = std::make_unique<test::TestWindow>(process);
    const ProfilePhotoLoader load = windowProfilePhotoLoader(window->state());
    const QString url = process.backend().baseUrl().toString() + QStringLiteral("/storage/v1/object/public/avatars/a.png");
    process.backend()->clearRequestLog();
    EXPECT_FALSE(test::waitForTask(load(url)).has_value());
    window.reset();
    EXPECT_FALSE(test::waitForTask(load(url)).has_value());
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

} // namespace
} // namespace tolvik
