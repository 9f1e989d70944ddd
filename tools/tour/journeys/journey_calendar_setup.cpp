// The calendar connection page as a user meets it: the demo user's Google account connected on the
// stand-in with three upcoming Google Calendar events, "/more-apps/calendar" opened, "Sync events to
// tasks" pressed with the mouse, the snack bar's count read, the new tasks found on "/tasks", then
// the upcoming sidebar over the account and an entry's panel opened from it with the mouse.
// Each run syncs events of its own, so a second run in a row adds its own three.
#include "../tour_kit.h"

#include "api_context.h"
#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/calendar/calendar_event_panel.h"
#include "screens/calendar/calendar_sidebar.h"
#include "store.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/calendar/calendar_upcoming_list.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/tasks/row/task_row.h"
#include "screens/tasks/task_lens_header.h"
#include "widgets/routing/router_view.h"

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QTest>
#include <QUuid>

#include <memory>

namespace {

const QString kJourneyCalendarSetup = QStringLiteral("calendar-setup");

QWidget* journeyCalendarSetupShown(QWidget* window, const QString& name)
{
    return window ? tourVisibleChild(window, name) : nullptr;
}

} // namespace

QCoro::Task<bool> journeyCalendarSetup(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state ? state->read(tolvik::authProvider).state().user : std::nullopt;
    if (!root || !window || !user || !context.backend)
        co_return tourFail(context, kJourneyCalendarSetup, QStringLiteral("calendar-setup"),
                           QStringLiteral("no window, stand-in or signed-in user"));

    // The Google side: the account as a finished connect leaves it, and three events to come.
    tolvik::devbackend::Store& store = context.backend->store();
    tolvik::devbackend::standInConnectGoogle(store, user->id, QStringLiteral("demo.tolvik@gmail.com"));
    const QString run = QUuid::createUuid().toString(QUuid::Id128).left(6);
    QStringList titles;
    const tolvik::Instant now = tolvik::Clock::instance().now();
    for (int n = 0; n < 3; ++n) {
        const QString title = QStringLiteral("Calendar sync %1 · %2").arg(run).arg(n + 1);
        const tolvik::Instant start = now.plusMicros(qint64(n + 1) * 5 * 3'600'000'000LL);
        tolvik::devbackend::standInPutCalendarEntry(
            store, user->id,
            nlohmann::ordered_json{{"kind", "meeting"}, {"id", QString(QStringLiteral("sync-") + run + QString::number(n)).toStdString()},
                                   {"title", title.toStdString()}, {"source", "google"},
                                   {"start_at", tolvik::formatWireTime(start).toStdString()},
                                   {"end_at", tolvik::formatWireTime(start.plusMicros(1'800'000'000LL)).toStdString()}});
        titles << title;
    }

    tourPrint(QStringLiteral("   opened /more-apps/calendar ") + tourOpen(*root, QStringLiteral("/more-apps/calendar")));
    tourRestPointer();
    auto page = tourCaptureWhen(
        context, kJourneyCalendarSetup, QStringLiteral("calendar-setup"),
        [window] { return journeyCalendarSetupShown(window, QStringLiteral("calendarSetupSync")) != nullptr; },
        QStringLiteral("the page never showed the connected account with \"Sync events to tasks\""));
    if (!co_await std::move(page))
        co_return false;

    tolvik::SnackBarHost* host = tolvik::SnackBarHost::forWidget(window);
    if (!host)
        co_return tourFail(context, kJourneyCalendarSetup, QStringLiteral("calendar-setup-sync"),
                           QStringLiteral("the window has no snack bars"));
    auto said = std::make_shared<QStringList>();
    QObject::connect(host, &tolvik::SnackBarHost::snackBarShown, host,
                     [host, said](quint64) { said->append(host->currentText()); });
    QWidget* sync = journeyCalendarSetupShown(window, QStringLiteral("calendarSetupSync"));
    QTest::mouseClick(sync, Qt::LeftButton, {}, QPoint(sync->width() / 2, sync->height() / 2));
    // The demo seed's own Google meetings of the week come along on the first run.
    const auto added = [said] {
        for (const QString& text : *said)
            if (text.startsWith(QLatin1String("Added ")) && text.endsWith(QLatin1String(" event(s) to your Personal tasks.")))
                return true;
        return false;
    };
    auto told = tourCaptureWhen(context, kJourneyCalendarSetup, QStringLiteral("calendar-setup-synced"), added,
                                QStringLiteral("the sync never said \"Added N event(s) to your Personal tasks.\""));
    if (!co_await std::move(told))
        co_return false;

    tourPrint(QStringLiteral("   opened /tasks ") + tourOpen(*root, QStringLiteral("/tasks")));
    tourRestPointer();
    auto listed = tourCaptureWhen(
        context, kJourneyCalendarSetup, QStringLiteral("calendar-setup-tasks"),
        [state, titles] {
            // Personal tasks: the window's task store holds them once "/tasks" read the list again
            // (the workspace lens on show lists the workspace's own tasks).
            QStringList missing = titles;
            for (const tolvik::Task& task : state->read(tolvik::taskProvider).state().tasks)
                missing.removeAll(task->title);
            return missing.isEmpty();
        },
        QStringLiteral("the synced events never reached the task list on /tasks"));
    if (!co_await std::move(listed))
        co_return false;
    // They are the user's own and nobody's assignment: "All" lists them.
    for (tolvik::TaskLensPills* pills : window->findChildren<tolvik::TaskLensPills*>())
        if (pills->isVisible() && pills->activePill() != tolvik::TaskLensPill::all) {
            tourPrint(QStringLiteral("   chose the All pill"));
            pills->choose(tolvik::TaskLensPill::all);
            break;
        }
    auto rows = tourCaptureWhen(
        context, kJourneyCalendarSetup, QStringLiteral("calendar-setup-task-rows"),
        [window, titles] {
            QStringList missing = titles;
            if (window)
                for (tolvik::TaskRow* row : window->findChildren<tolvik::TaskRow*>())
                    if (row->isVisible())
                        missing.removeAll(row->task()->title);
            return missing.isEmpty();
        },
        QStringLiteral("the synced tasks never showed as rows on /tasks"));
    if (!co_await std::move(rows))
        co_return false;

    // The upcoming sidebar over the same account, at the window's right edge as Explore will place
    // it: the seeded week grouped by day; a tap on an entry opens its panel.
    QPointer<tolvik::CalendarSidebar> sidebar = new tolvik::CalendarSidebar(
        *state, [](const QString& location) {
            if (tolvik::RouterView* router = tolvik::TolvikApp::routerHandle())
                router->go(location);
        },
        window);
    sidebar->setGeometry(window->width() - 280, 0, 280, window->height());
    sidebar->setAutoFillBackground(true);
    sidebar->show();
    sidebar->raise();
    auto grouped = tourCaptureWhen(
        context, kJourneyCalendarSetup, QStringLiteral("calendar-sidebar"),
        [sidebar] { return sidebar && sidebar->list()->shownPart() == QLatin1String("list"); },
        QStringLiteral("the sidebar never listed the upcoming week"));
    if (!co_await std::move(grouped)) {
        delete sidebar.data();
        co_return false;
    }
    QWidget* row = nullptr;
    for (const QString& key : sidebar->list()->rowKeys())
        if (key.startsWith(QLatin1String("entry:")))
            if ((row = sidebar->list()->list()->rowForKey(key)))
                break;
    if (!row) {
        delete sidebar.data();
        co_return tourFail(context, kJourneyCalendarSetup, QStringLiteral("calendar-sidebar"), QStringLiteral("no entry row on show"));
    }
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 12, 10));
    auto panel = tourCaptureWhen(
        context, kJourneyCalendarSetup, QStringLiteral("calendar-event-panel"),
        [window] {
            for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
                if (route->findChild<tolvik::CalendarEventPanel*>())
                    return true;
            return false;
        },
        QStringLiteral("the entry's panel never opened"));
    const bool opened = co_await std::move(panel);
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
        route->dismiss();
    delete sidebar.data();
    co_return opened;
}
