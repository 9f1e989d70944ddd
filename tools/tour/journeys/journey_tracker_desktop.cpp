// The tracker on a real desktop: an X display with openbox managing its windows (scripts/x-desktop),
// the app on xcb. Tracking goes on from Settings; the pill floats above other windows without
// taking the focus; with no tray on this desktop the tracker window opens from Settings. A
// terminal, a browser and an editor (X windows this journey makes, brought to the front by the
// window manager through EWMH's _NET_ACTIVE_WINDOW) each get their span as they come to the
// front, read by the tracker's own X connection. The tracker window, its X window destroyed by
// another client, is made again by Open; and the window manager's close of the main window ends
// the app within 3 s, the stand-in holding the three apps' spans in their order.
#include "tracker_journey_kit.h"

#include "app_bootstrap/window/tracker_windows.h"
#include "providers/time_tracking/tracker_window_host.h"

#include <QApplication>
#include <QDateTime>
#include <QSystemTrayIcon>
#include <QWindow>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#if TOLVIK_TOUR_HAS_XCB
#include "x_desktop_kit.h"

namespace {

struct TourDeskApp
{
    const char* appId;
    QByteArray wmClass;
    QByteArray title;
};

QWidget* tourDeskTrackerWindow(bool shownOnly)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->property("subWindowId").isValid() && top->findChild<QObject*>(QStringLiteral("tracker-window-app"))
            && (!shownOnly || top->isVisible()))
            return top;
    return nullptr;
}

QWidget* tourDeskPill()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("tracker-pill-window") && top->isVisible())
            return top;
    return nullptr;
}

// The app of the block's latest span: the one in front while the block is open.
QString tourDeskLatestApp(const tolvik::TrackerBlock& block)
{
    QString latest;
    std::optional<tolvik::Instant> from;
    for (const tolvik::TrackerAppSpans& app : block.apps)
        for (const tolvik::TrackerSpan& span : app.spans)
            if (!from || *from < span.first) {
                from = span.first;
                latest = app.appId;
            }
    return latest;
}

// Each app's span starts over every block the stand-in was sent, earliest first.
QHash<QString, QList<QDateTime>> tourDeskPostedStarts(TourContext& context)
{
    QHash<QString, QList<QDateTime>> starts;
    if (!context.backend)
        return starts;
    for (const tolvik::devbackend::HttpRequest& post :
         context.backend->requestsTo(QStringLiteral("/api/v1/time-entries/activity"), "POST")) {
        const tolvik::Json body = tolvik::Json::parse(post.body.toStdString(), nullptr, false);
        if (!body.is_object())
            continue;
        for (const tolvik::Json& block : body.value("blocks", tolvik::Json::array()))
            for (const tolvik::Json& app : block.is_object() ? block.value("apps", tolvik::Json::array()) : tolvik::Json::array())
                for (const tolvik::Json& span : app.is_object() ? app.value("spans", tolvik::Json::array()) : tolvik::Json::array()) {
                    if (!span.is_array() || span.size() != 2 || !span[0].is_string() || !app.value("app_id", tolvik::Json()).is_string())
                        continue;
                    const QDateTime start =
                        QDateTime::fromString(QString::fromStdString(span[0].get<std::string>()), Qt::ISODateWithMs);
                    QList<QDateTime>& list = starts[QString::fromStdString(app["app_id"].get<std::string>())];
                    if (start.isValid() && !list.contains(start))
                        list.append(start);
                }
    }
    for (QList<QDateTime>& list : starts)
        std::sort(list.begin(), list.end());
    return starts;
}

// Why the posted spans do not follow the order the windows came to the front (terminal,
// browser, editor, terminal again); empty when they do.
QString tourDeskOrderProblem(const QHash<QString, QList<QDateTime>>& starts)
{
    const QList<QDateTime> terminal = starts.value(QStringLiteral("org.gnome.Terminal"));
    const QList<QDateTime> browser = starts.value(QStringLiteral("org.mozilla.firefox"));
    const QList<QDateTime> editor = starts.value(QStringLiteral("com.microsoft.VSCode"));
    if (terminal.size() < 2 || browser.isEmpty() || editor.isEmpty())
        return QStringLiteral("the stand-in got %1 terminal, %2 browser and %3 editor spans (2, 1 and 1 at least)")
            .arg(terminal.size())
            .arg(browser.size())
            .arg(editor.size());
    if (!(terminal.first() < browser.first() && browser.first() < editor.first() && editor.first() < terminal.last()))
        return QStringLiteral("the posted spans do not start in the order the windows came to the front");
    return {};
}

} // namespace

QCoro::Task<bool> journeyTrackerDesktop(TourContext& context)
{
    const QString journey = QStringLiteral("tracker-desktop");
    auto desk = std::make_shared<TourXDesk>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !desk->ok())
        co_return tourFail(context, journey, journey,
                           QStringLiteral("not on an X display (platform %1): run through scripts/x-desktop")
                               .arg(QGuiApplication::platformName()));
    const QString manager = desk->managerName();
    if (manager.isEmpty())
        co_return tourFail(context, journey, journey, QStringLiteral("no window manager runs on this display (scripts/x-desktop starts openbox)"));
    tourPrint(QStringLiteral("   on %1 under %2").arg(qEnvironmentVariable("DISPLAY"), manager));
    QPointer<QWidget> window = context.application->mainWindow();
    if (!window || !desk->viewable(window->winId()))
        co_return tourFail(context, journey, journey, QStringLiteral("the main window is not shown on the display"));

    auto on = trackerJourneyTrackingOn(context, journey);
    if (!co_await std::move(on))
        co_return false;

    // No tray on this desktop: nothing claims one, and the tracker is reached from the window.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        co_return tourFail(context, journey, journey, QStringLiteral("this desktop unexpectedly has a tray"));

    // The pill floats above the other windows and leaves the focus where it was.
    auto pill = tourCaptureWhen(
        context, journey, journey + QStringLiteral("-pill"),
        [desk] {
            QWidget* shown = tourDeskPill();
            return shown && desk->viewable(shown->winId()) && desk->hasState(shown->winId(), "_NET_WM_STATE_ABOVE");
        },
        QStringLiteral("the pill did not float above the other windows"));
    if (!co_await std::move(pill))
        co_return false;
    if (QWidget* shown = tourDeskPill(); desk->activeWindow() == shown->winId())
        co_return tourFail(context, journey, journey + QStringLiteral("-pill"), QStringLiteral("the pill took the focus"));

    // A terminal, a browser and an editor come to the front in turn, as the manager switches them.
    const std::array<TourDeskApp, 3> apps{{
        {"org.gnome.Terminal", QByteArray("gnome-terminal-server\0Gnome-terminal\0", 37), "me@desk: ~/src/app"},
        {"org.mozilla.firefox", QByteArray("Navigator\0firefox\0", 18), "Qt docs — Mozilla Firefox"},
        {"com.microsoft.VSCode", QByteArray("code\0Code\0", 10), "notes.md — Ship the release - Visual Studio Code"},
    }};
    // Each opens (the manager maps it), then comes to the front; at the end the terminal again.
    std::vector<xcb_window_t> made;
    const size_t order[] = {0, 1, 2, 0};
    for (size_t step = 0; step < std::size(order); ++step) {
        const TourDeskApp& app = apps[order[step]];
        const QString appId = QString::fromLatin1(app.appId);
        if (made.size() <= order[step])
            made.push_back(desk->makeWindow(app.wmClass, app.title, std::int16_t(40 + 400 * int(order[step]))));
        const xcb_window_t front = made[order[step]];
        desk->activate(front);
        auto raised = [desk, front] { return desk->activeWindow() == front; };
        if (!co_await tourWaitUntil(std::move(raised), 10000))
            co_return tourFail(context, journey, journey + QStringLiteral("-switch"),
                               QStringLiteral("the window manager did not bring %1 to the front").arg(appId));
        // The front app's span is the open block's latest.
        const auto inFront = [&context, appId] {
            tolvik::DesktopTrackerNotifier* tracker = trackerJourneyTracker(context);
            if (!tracker || !tracker->state().running || !tracker->state().now.block)
                return false;
            return tourDeskLatestApp(*tracker->state().now.block) == appId;
        };
        if (!co_await tourWaitUntil(inFront, 15000)) {
            tolvik::DesktopTrackerNotifier* tracker = trackerJourneyTracker(context);
            QStringList held;
            if (tracker && tracker->state().now.block)
                for (const tolvik::TrackerAppSpans& spans : tracker->state().now.block->apps)
                    held << QStringLiteral("%1 (%2 spans)").arg(spans.appId).arg(spans.spans.size());
            co_return tourFail(context, journey, journey + QStringLiteral("-front-") + QString::number(step + 1),
                               QStringLiteral("the tracker did not record %1 in front (%2 in its open block, the latest %3)")
                                   .arg(appId, held.isEmpty() ? QStringLiteral("nothing") : held.join(QStringLiteral(", ")),
                                        tracker && tracker->state().now.block ? tourDeskLatestApp(*tracker->state().now.block)
                                                                              : QStringLiteral("none")));
        }
        tourCapture(context, journey + QStringLiteral("-front-") + QString::number(step + 1), QString());
        tourPrint(QStringLiteral("   %1 in front, its span the tracker's latest").arg(appId));
        co_await tourWaitUntil([] { return false; }, 3000);
    }

    // The tracker window, from Settings (no tray here), a real window the manager shows.
    tolvik::AppButton* open = trackerJourneyPanel(window) ? trackerJourneyPanel(window)->openButton() : nullptr;
    if (!open)
        co_return tourFail(context, journey, journey, QStringLiteral("the Time Tracker section went away"));
    QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
    auto opened = tourCaptureWhen(
        context, journey, journey + QStringLiteral("-tracker-window"),
        [desk] {
            QWidget* tracker = tourDeskTrackerWindow(true);
            return tracker && desk->viewable(tracker->winId());
        },
        QStringLiteral("Open brought up no tracker window"));
    if (!co_await std::move(opened))
        co_return false;
    // Another client destroys its X window; Open makes it again.
    const WId lost = tourDeskTrackerWindow(true)->winId();
    desk->destroy(xcb_window_t(lost));
    co_await tourWaitUntil([] { return false; }, 1000);
    QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
    auto remade = tourCaptureWhen(
        context, journey, journey + QStringLiteral("-tracker-window-again"),
        [desk, lost] {
            QWidget* tracker = tourDeskTrackerWindow(true);
            return tracker && tracker->winId() != lost && desk->viewable(tracker->winId());
        },
        QStringLiteral("the tracker window did not come back after its X window was destroyed"));
    if (!co_await std::move(remade))
        co_return false;

    // The manager's close of the main window ends the app (no tray keeps it): the stopped post,
    // with every app's span in the order they came to the front.
    auto asked = std::make_shared<QElapsedTimer>();
    auto* shutdown = context.application->findChild<tolvik::AppShutdown*>();
    if (shutdown) {
        QObject::connect(shutdown, &tolvik::AppShutdown::finished, shutdown, [&context, journey] {
            const QString why = tourDeskOrderProblem(tourDeskPostedStarts(context));
            if (why.isEmpty()) {
                tourPrint(QStringLiteral("   the stand-in holds the terminal's, the browser's, the editor's and the terminal's spans, in order"));
                return;
            }
            tourPrintError(journey + QStringLiteral(": ") + why);
            context.failed = true;
        });
    }
    quitJourneyExpectEnd(context, journey, asked);
    asked->start();
    desk->closeWindow(xcb_window_t(window->winId()));
    co_return co_await quitJourneyAwaitEnd(context, journey);
}

#else

QCoro::Task<bool> journeyTrackerDesktop(TourContext& context)
{
    co_return tourFail(context, QStringLiteral("tracker-desktop"), QStringLiteral("tracker-desktop"),
                       QStringLiteral("this tour was built without xcb (libxcb1-dev), so it cannot make X windows"));
}

#endif
