#include "app_bootstrap/window/window_host_setup.h"
#include "floating_window/floating_window_layer.h"
#include "floating_window/floating_window_log.h"
#include "floating_window/floating_window_plugin.h"
#include "platform/window_host_channels.h"
#include "providers/state/state_container.h"
#include "support/fakes/recording_host_channels.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QWidget>
#include <QWindow>

#include <memory>

namespace tolvik {
namespace {

using test::FloatingWindowLog;
using test::waitForTask;

const QString kFoundPrefix = QStringLiteral("🪟 [BriskoFloatingWindow] Found window for this engine");
const QString kLifted =
    QStringLiteral("✅ [BriskoFloatingWindow] Sub-window set to floating level and brought to front (main window unchanged)");

QString notFoundLine(const QString& id)
{
    return QStringLiteral("⚠️ [BriskoFloatingWindow] configureFloatingWindow: No window found for this engine "
                          "(windowId: %1). Not configuring any window to avoid setting main window to floating.")
        .arg(id);
}

struct FloatingWindowSnapshot
{
    Qt::WindowFlags widgetFlags;
    bool handleOnTop = false;
    FloatingWindowState state;
    bool operator==(const FloatingWindowSnapshot&) const = default;
};

FloatingWindowSnapshot floatingSnapshot(const QWidget& window)
{
    return {window.windowFlags(),
            window.windowHandle() && window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint),
            FloatingWindowLayer::state(window)};
}

// A process with a main window and two sub-windows, each with its endpoint; the main window's
// endpoint is registered first, as the app does.
class FloatingWindowPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FloatingWindowPlugin::resetForTesting();
        main = makeWindow(QStringLiteral("main"));
        first = makeWindow(QStringLiteral("first"));
        second = makeWindow(QStringLiteral("second"));
        mainEnd = &attachWindowHostChannels(*main, process);
        firstEnd = &attachWindowHostChannels(*first, process);
        secondEnd = &attachWindowHostChannels(*second, process);
    }

    void TearDown() override { FloatingWindowPlugin::resetForTesting(); }

    static std::unique_ptr<QWidget> makeWindow(const QString& name)
    {
        auto window = std::make_unique<QWidget>();
        window->setObjectName(name);
        window->resize(200, 120);
        window->show();
        return window;
    }

    static Json call(WindowHostChannels& endpoint, const QString& method, Json args = Json())
    {
        return waitForTask(endpoint.invoke(FloatingWindowPlugin::kChannel, method, std::move(args)));
    }

    FloatingWindowLog log;
    HostChannels process;
    std::unique_ptr<QWidget> main;
    std::unique_ptr<QWidget> first;
    std::unique_ptr<QWidget> second;
    WindowHostChannels* mainEnd = nullptr;
    WindowHostChannels* firstEnd = nullptr;
    WindowHostChannels* secondEnd = nullptr;
};

TEST_F(FloatingWindowPluginTest, RegistrationKeepsTheFirstEndpointAsMainAndInstallsTheChannelOnEach)
{
    EXPECT_EQ(FloatingWindowPlugin::mainEndpoint(), mainEnd);
    for (WindowHostChannels* endpoint : {mainEnd, firstEnd, secondEnd}) {
        EXPECT_TRUE(endpoint->hasHandler(FloatingWindowPlugin::kChannel));
        // The plug-in answers nothing on its own endpoints but its channel.
        EXPECT_FALSE(endpoint->hasHandler(FloatingWindowPlugin::kRestoreChannel));
        EXPECT_FALSE(endpoint->hasAppHandler(FloatingWindowPlugin::kRestoreChannel));
    }
    EXPECT_EQ(log.lines(),
              (QStringList{QStringLiteral("🪟 [BriskoFloatingWindow] Stored main app messenger for restore_call bridge"),
                           QStringLiteral("🪟 [BriskoFloatingWindow] Registered floating_window channel for this engine"),
                           QStringLiteral("🪟 [BriskoFloatingWindow] Registered floating_window channel for this engine"),
                           QStringLiteral("🪟 [BriskoFloatingWindow] Registered floating_window channel for this engine")}));
    // A window set up again keeps its one endpoint and registration.
    log.clear();
    EXPECT_EQ(&attachWindowHostChannels(*first, process), firstEnd);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(first->findChildren<WindowHostChannels*>().size(), 1);
}

TEST_F(FloatingWindowPluginTest, WindowIdIsReadOnlyFromAnObjectHoldingAnInteger)
{
    const struct
    {
        const char* name;
        Json args;
        QString shown;
    } cases[] = {
        {"no arguments", Json(), QStringLiteral("nil")},
        {"a list", Json::array({7}), QStringLiteral("nil")},
        {"a text id", Json{{"windowId", "7"}}, QStringLiteral("nil")},
        {"a fractional id", Json{{"windowId", 7.5}}, QStringLiteral("nil")},
        {"no entry", Json::object(), QStringLiteral("nil")},
        {"an integer id", Json{{"windowId", 7}}, QStringLiteral("7")},
        {"a negative id", Json{{"windowId", -3}}, QStringLiteral("-3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FloatingWindowLayer::release(*first);
        log.clear();
        EXPECT_EQ(call(*firstEnd, QStringLiteral("configureFloatingWindow"), c.args), Json(true));
        // Found first, lifted last (a platform without the hints may say so once in between).
        EXPECT_EQ(log.lines().value(0), kFoundPrefix + QStringLiteral(" (") + c.shown + QStringLiteral(")"));
        EXPECT_EQ(log.lines().value(log.lines().size() - 1), kLifted);
        EXPECT_TRUE(FloatingWindowLayer::state(*first).requested);
    }
}

TEST_F(FloatingWindowPluginTest, EachCallerLiftsOnlyItsOwnWindowWhateverIdItSends)
{
    const FloatingWindowSnapshot mainBefore = floatingSnapshot(*main);
    const FloatingWindowSnapshot secondBefore = floatingSnapshot(*second);
    // Each sends the other's id (its position among the endpoints, as a caller might guess).
    EXPECT_EQ(call(*firstEnd, QStringLiteral("configureFloatingWindow"), Json{{"windowId", 2}}), Json(true));
    EXPECT_TRUE(FloatingWindowLayer::state(*first).requested);
    EXPECT_TRUE(first->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(floatingSnapshot(*second), secondBefore);
    EXPECT_EQ(floatingSnapshot(*main), mainBefore);

    EXPECT_EQ(call(*secondEnd, QStringLiteral("configureFloatingWindow"), Json{{"windowId", 1}}), Json(true));
    EXPECT_TRUE(FloatingWindowLayer::state(*second).requested);
    EXPECT_EQ(floatingSnapshot(*main), mainBefore);

    // The main window's own call lifts the main window.
    EXPECT_EQ(call(*mainEnd, QStringLiteral("configureFloatingWindow"), Json{{"windowId", 1}}), Json(true));
    EXPECT_TRUE(FloatingWindowLayer::state(*main).requested);
}

TEST_F(FloatingWindowPluginTest, HiddenWindowAnswersFalseAndNoWindowChanges)
{
    second->hide();
    const FloatingWindowSnapshot mainBefore = floatingSnapshot(*main);
    const FloatingWindowSnapshot firstBefore = floatingSnapshot(*first);
    const FloatingWindowSnapshot secondBefore = floatingSnapshot(*second);
    log.clear();
    EXPECT_EQ(call(*secondEnd, QStringLiteral("configureFloatingWindow"), Json{{"windowId", 0}}), Json(false));
    EXPECT_EQ(log.lines(), QStringList{notFoundLine(QStringLiteral("0"))});
    EXPECT_EQ(log.types(), QList<QtMsgType>{QtWarningMsg});
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(floatingSnapshot(*second), secondBefore);
    EXPECT_EQ(floatingSnapshot(*first), firstBefore);
    EXPECT_EQ(floatingSnapshot(*main), mainBefore);

}

TEST_F(FloatingWindowPluginTest, ConfigureIsAnsweredOnALaterTurn)
{
    QCoro::Task<Json> answer = firstEnd->invoke(FloatingWindowPlugin::kChannel, QStringLiteral("configureFloatingWindow"), Json());
    EXPECT_FALSE(answer.isReady());
    EXPECT_FALSE(FloatingWindowLayer::state(*first).requested);
    // The window hidden before the queued work runs: what counts is the window then.
    first->hide();
    EXPECT_EQ(waitForTask(std::move(answer)), Json(false));
    EXPECT_EQ(log.lines().last(), notFoundLine(QStringLiteral("nil")));
}

TEST_F(FloatingWindowPluginTest, RestoreCallIsRelayedToTheMainEndpointUntouched)
{
    QList<QPair<QString, Json>> received;
    mainEnd->setAppHandler(FloatingWindowPlugin::kRestoreChannel, [&received](QString method, Json args) -> QCoro::Task<Json> {
        received.append({method, args});
        co_return Json{{"restored", true}};
    });
    EXPECT_EQ(call(*firstEnd, QStringLiteral("requestRestoreCall")), (Json{{"restored", true}}));
    const Json sent = Json{{"callId", "c-1"}, {"nested", Json::array({1, "two", nullptr})}};
    EXPECT_EQ(call(*secondEnd, QStringLiteral("requestRestoreCall"), sent), (Json{{"restored", true}}));
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].first, FloatingWindowPlugin::kRestoreMethod);
    EXPECT_TRUE(received[0].second.is_null());
    EXPECT_EQ(received[1].second, sent);
    // Nothing reached a sub-window's own app side.
    EXPECT_FALSE(firstEnd->hasAppHandler(FloatingWindowPlugin::kRestoreChannel));
}

TEST_F(FloatingWindowPluginTest, TheForwardedLineIsLoggedBeforeTheMainAnswerArrives)
{
    Completer<void> release;
    mainEnd->setAppHandler(FloatingWindowPlugin::kRestoreChannel, [release](QString, Json args) -> QCoro::Task<Json> {
        co_await release.task();
        co_return args;
    });
    log.clear();
    QCoro::Task<Json> answer = firstEnd->invoke(FloatingWindowPlugin::kChannel, QStringLiteral("requestRestoreCall"), Json(5));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("✅ [BriskoFloatingWindow] restore_call forwarded to main app")});
    EXPECT_FALSE(answer.isReady());
    release.complete();
    EXPECT_EQ(waitForTask(std::move(answer)), Json(5));
}

TEST_F(FloatingWindowPluginTest, MainErrorsAndMissingHandlerReachTheCallerUnchanged)
{
    // No "tolvik/restore_call" on the main endpoint: not implemented.
    try {
        call(*firstEnd, QStringLiteral("requestRestoreCall"));
        ADD_FAILURE() << "expected not implemented";
    } catch (const HostChannelNotImplementedError& error) {
        EXPECT_EQ(error.channel(), FloatingWindowPlugin::kRestoreChannel);
        EXPECT_EQ(error.method(), FloatingWindowPlugin::kRestoreMethod);
    }
    mainEnd->setAppHandler(FloatingWindowPlugin::kRestoreChannel, [](QString, Json) -> QCoro::Task<Json> {
        throw HostChannelError(QStringLiteral("busy"), QStringLiteral("call is ending"), Json{{"retry", 2}});
        co_return Json();
    });
    try {
        call(*firstEnd, QStringLiteral("requestRestoreCall"));
        ADD_FAILURE() << "expected the main endpoint's error";
    } catch (const HostChannelError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("busy"));
        EXPECT_EQ(error.message(), QStringLiteral("call is ending"));
        EXPECT_EQ(error.details(), (Json{{"retry", 2}}));
    }
    // Another method of the channel is not implemented.
    EXPECT_THROW(call(*firstEnd, QStringLiteral("setLevel")), HostChannelNotImplementedError);
}

TEST_F(FloatingWindowPluginTest, WithoutAMainEndpointTheRelayFailsWithMinusOne)
{
    const auto expectMinusOne = [this] {
        try {
            call(*firstEnd, QStringLiteral("requestRestoreCall"), Json{{"a", 1}});
            ADD_FAILURE() << "expected the error -1";
        } catch (const HostChannelNotImplementedError&) {
            ADD_FAILURE() << "expected the error -1, not not implemented";
        } catch (const HostChannelError& error) {
            EXPECT_EQ(error.code(), QStringLiteral("-1"));
            EXPECT_EQ(error.message(), QStringLiteral("main app messenger not available"));
            EXPECT_TRUE(error.details().is_null());
        }
        EXPECT_EQ(log.lines().last(), QStringLiteral("⚠️ [BriskoFloatingWindow] restore_call bridge: main messenger not set"));
    };
    // The main window gone: its endpoint went with it and no later endpoint takes its place.
    main.reset();
    EXPECT_EQ(FloatingWindowPlugin::mainEndpoint(), nullptr);
    auto late = makeWindow(QStringLiteral("late"));
    WindowHostChannels& lateEnd = attachWindowHostChannels(*late, process);
    lateEnd.setAppHandler(FloatingWindowPlugin::kRestoreChannel, [](QString, Json) -> QCoro::Task<Json> { co_return Json(1); });
    expectMinusOne();

    // Before any registration, as in a fresh process (the channel is still on the sub-window's endpoint).
    FloatingWindowPlugin::resetForTesting();
    EXPECT_EQ(FloatingWindowPlugin::mainEndpoint(), nullptr);
    expectMinusOne();
}

TEST_F(FloatingWindowPluginTest, EndpointAnswersItsOwnChannelsAndPassesTheRestToTheProcess)
{
    test::RecordingHostChannels recording;
    recording.answer(QStringLiteral("tolvik/updates"), QStringLiteral("check"), Json{{"supported", false}});
    WindowHostChannels endpoint(first.get(), recording);
    endpoint.setHandler(QStringLiteral("tolvik/own"), [](QString method, Json) -> QCoro::Task<Json> {
        co_return Json(method.toStdString());
    });
    EXPECT_EQ(waitForTask(endpoint.invoke(QStringLiteral("tolvik/own"), QStringLiteral("ping"), Json())), Json("ping"));
    EXPECT_EQ(waitForTask(endpoint.invoke(QStringLiteral("tolvik/updates"), QStringLiteral("check"), Json())),
              (Json{{"supported", false}}));
    EXPECT_THROW(waitForTask(endpoint.invoke(QStringLiteral("tolvik/none"), QStringLiteral("x"), Json())),
                 HostChannelNotImplementedError);
    ASSERT_EQ(recording.calls().size(), 2);
    EXPECT_EQ(recording.calls()[0].channel, QStringLiteral("tolvik/updates"));
    EXPECT_EQ(recording.calls()[1].channel, QStringLiteral("tolvik/none"));
    EXPECT_EQ(endpoint.window(), first.get());
}

TEST_F(FloatingWindowPluginTest, WindowSetUpPutsTheEndpointOnTheWindowsStateContainer)
{
    StateContainer state;
    StateContainer scope(state, {});
    auto window = makeWindow(QStringLiteral("withState"));
    WindowHostChannels& endpoint = attachWindowHostChannels(*window, process, &state);
    EXPECT_EQ(state.windowHost(), &endpoint);
    EXPECT_EQ(scope.windowHost(), &endpoint);
    EXPECT_EQ(WindowHostChannels::of(window.get()), &endpoint);
    window.reset();
    EXPECT_EQ(state.windowHost(), nullptr);
}

TEST(FloatingWindowLayerTest, LiftAndReleaseLeaveAShownWindowShownAndTakeTheirChangesBack)
{
    QWidget window;
    window.resize(120, 80);
    window.show();
    const Qt::WindowFlags flags = window.windowFlags();
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    FloatingWindowLayer::lift(window);
    // The same native window: nothing was re-created or hidden on the way.
    EXPECT_EQ(window.windowHandle(), handle);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    const FloatingWindowState lifted = FloatingWindowLayer::state(window);
    EXPECT_TRUE(lifted.requested);
    EXPECT_TRUE(lifted.onTopHint);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        EXPECT_EQ(lifted.onTop, FloatingSupport::NotSupportedHere);
        EXPECT_EQ(lifted.allDesktops, FloatingSupport::NotSupportedHere);
        EXPECT_EQ(lifted.describe(), QStringLiteral("not supported here"));
    }
    FloatingWindowLayer::release(window);
    EXPECT_EQ(window.windowHandle(), handle);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowFlags(), flags);
    EXPECT_FALSE(handle->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(FloatingWindowLayer::state(window), FloatingWindowState());
    EXPECT_EQ(FloatingWindowLayer::state(window).describe(), QStringLiteral("not floating"));

    // A hidden window is shown by a lift (the tracker window pinned before it shows).
    QWidget hidden;
    hidden.resize(60, 40);
    FloatingWindowLayer::lift(hidden);
    EXPECT_TRUE(hidden.isVisible());
    EXPECT_TRUE(FloatingWindowLayer::state(hidden).onTopHint);
}

} // namespace
} // namespace tolvik
