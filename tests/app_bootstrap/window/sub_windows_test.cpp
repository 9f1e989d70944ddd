#include "app_bootstrap/window/sub_windows.h"

#include "providers/state/state_container.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class SubWindowManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager.registerApp(QStringLiteral("echo"), [this](SubWindowContext& context) {
            started.append(context.windowId);
            containers.append(&context.state);
            context.window.setWindowTitle(QStringLiteral("Echo"));
            context.channel.setWindowHandler(context.windowId, [](QString method, Json args) -> QCoro::Task<Json> {
                if (method == u"fail")
                    throw std::runtime_error("refused");
                co_return Json{{"method", method}, {"args", args}};
            });
        });
    }

    static HostChannelError failureOf(QCoro::Task<Json> call)
    {
        try {
            test::waitForTask(std::move(call));
        } catch (const HostChannelError& failure) {
            return failure;
        }
        return HostChannelError(QStringLiteral("NONE"), QString());
    }

    SubWindowManager manager;
    QList<qint64> started;
    QList<StateContainer*> containers;
};

TEST_F(SubWindowManagerTest, WindowsAreMadeHiddenForTheirRoleEachWithItsOwnState)
{
    const qint64 first = test::waitForTask(manager.createWindow(QStringLiteral("echo"), true));
    const qint64 second = test::waitForTask(manager.createWindow(QStringLiteral("echo"), false));
    EXPECT_TRUE(started.isEmpty()) << "the apps start on a later turn";
    QCoreApplication::processEvents();
    EXPECT_NE(first, second);
    EXPECT_EQ(started, (QList<qint64>{first, second}));
    ASSERT_EQ(containers.size(), 2);
    EXPECT_NE(containers[0], containers[1]);
    EXPECT_EQ(manager.stateOf(first), containers[0]);
    EXPECT_FALSE(manager.windowOf(first)->isVisible());
    EXPECT_TRUE(manager.windowOf(second)->isVisible());
    EXPECT_EQ(test::waitForTask(manager.windowIds()), (QList<qint64>{first, second}));
    EXPECT_THROW(test::waitForTask(manager.createWindow(QStringLiteral("nobody"), true)), HostChannelError);

    // A window closed for good is no longer listed and its channel answers nothing.
    delete manager.windowOf(first);
    EXPECT_EQ(test::waitForTask(manager.windowIds()), QList<qint64>{second});
    EXPECT_EQ(failureOf(manager.invokeWindow(first, QStringLiteral("view"), Json())).code(), QStringLiteral("CHANNEL_UNREGISTERED"));
    EXPECT_EQ(manager.stateOf(first), nullptr);
}

TEST_F(SubWindowManagerTest, CallsCrossAsTextAndUnregisteredOnesFailWithTheirCode)
{
    const qint64 id = test::waitForTask(manager.createWindow(QStringLiteral("echo"), true));
    QCoreApplication::processEvents();
    const Json answer = test::waitForTask(manager.invokeWindow(id, QStringLiteral("view"), Json{{"n", 1.5}, {"list", {1, "a"}}}));
    EXPECT_EQ(answer, (Json{{"method", "view"}, {"args", {{"n", 1.5}, {"list", {1, "a"}}}}}));
    EXPECT_EQ(failureOf(manager.invokeWindow(id, QStringLiteral("fail"), Json())).code(), QStringLiteral("ERROR"));
    EXPECT_EQ(failureOf(manager.invokeWindow(999, QStringLiteral("view"), Json())).code(), QStringLiteral("CHANNEL_UNREGISTERED"));

    EXPECT_EQ(failureOf(manager.invoke(QStringLiteral("tolvik/x"), QStringLiteral("ready"), Json())).code(),
              QStringLiteral("CHANNEL_UNREGISTERED"));
    manager.setHandler(QStringLiteral("tolvik/x"), [](QString method, Json) -> QCoro::Task<Json> { co_return Json(method); });
    EXPECT_EQ(test::waitForTask(manager.invoke(QStringLiteral("tolvik/x"), QStringLiteral("ready"), Json())), Json("ready"));
    manager.removeHandler(QStringLiteral("tolvik/x"));
    EXPECT_TRUE(isChannelUnregistered(failureOf(manager.invoke(QStringLiteral("tolvik/x"), QStringLiteral("ready"), Json()))));

    test::waitForTask(manager.hideWindow(id));
    EXPECT_FALSE(manager.windowOf(id)->isVisible());
}

// A window whose native window another client destroyed is dropped when it is next listed or
// called, and its role's host is told it went.
TEST_F(SubWindowManagerTest, AWindowWhoseNativeWindowWentIsDroppedAtTheNextCall)
{
    QSet<QWidget*> lost;
    manager.setLostCheck([&lost](QWidget& window) { return lost.contains(&window); });
    const qint64 first = test::waitForTask(manager.createWindow(QStringLiteral("echo"), false));
    const qint64 second = test::waitForTask(manager.createWindow(QStringLiteral("echo"), false));
    QCoreApplication::processEvents();
    QList<qint64> gone;
    QObject::connect(&manager, &SubWindowManager::windowGone, &manager, [&gone](qint64 id) { gone.append(id); });
    lost.insert(manager.windowOf(first));
    EXPECT_EQ(failureOf(manager.invokeWindow(first, QStringLiteral("open"), Json())).code(), QStringLiteral("CHANNEL_UNREGISTERED"));
    EXPECT_EQ(gone, QList<qint64>{first});
    EXPECT_EQ(test::waitForTask(manager.windowIds()), QList<qint64>{second});
    EXPECT_EQ(test::waitForTask(manager.invokeWindow(second, QStringLiteral("open"), Json()))["method"], "open");
}

} // namespace
} // namespace tolvik
