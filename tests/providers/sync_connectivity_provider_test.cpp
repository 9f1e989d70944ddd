#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "services/sync/connectivity_monitor.h"
#include "support/fakes/fake_connectivity_source.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tolvik {

TEST(ConnectivityProviderTest, StartsOnlineThenFollowsThePlatform)
{
    auto source = std::make_unique<test::FakeConnectivitySource>();
    source->current = {ConnectivityResult::none};
    test::FakeConnectivitySource* script = source.get();
    ConnectivityNotifier notifier(std::move(source));
    EXPECT_TRUE(notifier.state());
    QCoreApplication::processEvents();
    EXPECT_FALSE(notifier.state());
    EXPECT_FALSE(notifier.monitor().isOnline());
    script->change({ConnectivityResult::mobile});
    EXPECT_TRUE(notifier.state());
}

} // namespace tolvik
