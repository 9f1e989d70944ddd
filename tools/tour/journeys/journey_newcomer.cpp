// A newcomer's first walk through the seeded demo, by clicks alone: the tour signed in as a person
// does; the first screen is the demo workspace with the person's own tasks under "My issues"; the
// rail holds every area the build has (a missing one fails the walk); each area and each page with
// a way in (Pulse, the Groups, the library's meetings and a document, a task with its Time and
// Terminals, the tracker window, the modules, the connectors and a marketplace tool, the wallet's
// week) shows what the demo seeded, not an empty state. Nothing here switches a feature or a module on: the seed does.
// Pages the walk looks for but finds no way into are named at the end. On a phone-wide window
// (--width 400) it reads the phone layout as a person does: the bottom bar's tabs and the go-to
// sheet its More opens stand for the rail, the settings list's rows for their sidebar, and a page
// that stands in its list's place is closed to get back to the list.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "core/layout/navigation_items.h"
#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/time_tracking/tracker_screen.h"
#include "store.h"
#include "widgets/calendar/calendar_time_grid.h"
#include "widgets/tasks/sections/task_terminals_section.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <functional>

namespace {

const QString kJourneyNewcomer = QStringLiteral("newcomer");

// What a reader takes from a widget: a label's or button's text, else its accessible name.
QString journeyNewcomerTextOf(QWidget* widget)
{
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    if (text.trimmed().isEmpty())
        text = widget->accessibleName();
    return text.trimmed();
}

// The visible widgets under root whose name starts with `prefix`.
int journeyNewcomerCount(QWidget* root, const QString& prefix)
{
    int n = 0;
    if (root)
        for (QWidget* widget : root->findChildren<QWidget*>())
            n += widget->isVisible() && widget->objectName().startsWith(prefix) ? 1 : 0;
    return n;
}

// The first visible widget named `name` whose text holds `text` (any text when empty).
QWidget* journeyNewcomerNamed(QWidget* root, const QString& name, const QString& text = {})
{
    if (!root)
        return nullptr;
    for (QWidget* widget : root->findChildren<QWidget*>(name))
        if (widget->isVisible() && (text.isEmpty() || journeyNewcomerTextOf(widget).contains(text)))
            return widget;
    return nullptr;
}

// The first visible widget whose own text is exactly `text`: how a person finds a way in they
// were not told the name of.
QWidget* journeyNewcomerLabelled(QWidget* root, const QString& text)
{
    if (!root)
        return nullptr;
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (widget->isVisible() && journeyNewcomerTextOf(widget) == text)
            return widget;
    return nullptr;
}

// The title of a whole-page empty state on show, empty when there is none.
QString journeyNewcomerEmptyState(QWidget* root)
{
    QWidget* empty = journeyNewcomerNamed(root, QStringLiteral("app-empty-state-title"));
    return empty ? journeyNewcomerTextOf(empty) : QString();
}

void journeyNewcomerClick(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    tourRestPointer();
}

// A task's row as the list shows it: the desktop's list row, or on a phone-wide window the task
// navigator's tree row.
QWidget* journeyNewcomerTaskRow(QWidget* root, const QString& title)
{
    if (QWidget* row = journeyNewcomerNamed(root, QStringLiteral("taskRow"), title))
        return row;
    return journeyNewcomerNamed(root, QStringLiteral("taskNavigator.taskRow"), title);
}

// The feature an area's route opens, as the phone's bottom bar and go-to sheet name it.
QString journeyNewcomerFeatureOf(const QString& route)
{
    if (route == QLatin1String("/settings"))
        return QStringLiteral("settings");
    for (const tolvik::NavigationItem& item : tolvik::railNavigationItems(tolvik::NavLabels{}))
        if (item.route == route)
            return item.feature;
    return {};
}

// Where the window has no rail (the phone layout), an area is the bottom bar's tab, else a row of
// the go-to sheet its More opens.
QWidget* journeyNewcomerBarTab(QWidget* root, const QString& route)
{
    return journeyNewcomerNamed(root, QStringLiteral("glass-bar-tab-") + journeyNewcomerFeatureOf(route));
}

QWidget* journeyNewcomerSheetRow(QWidget* root, const QString& route)
{
    return journeyNewcomerNamed(root, QStringLiteral("go-to-row-") + journeyNewcomerFeatureOf(route));
}

tolvik::TrackerScreen* journeyNewcomerTrackerScreen()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            if (auto* screen = top->findChild<tolvik::TrackerScreen*>(); screen && screen->isVisible())
                return screen;
    return nullptr;
}

// What each rail area shows of the demo once it opened, by the rail item's feature key.
std::function<bool()> journeyNewcomerSeeded(const QString& feature, QPointer<QWidget> window, QString generalRoom)
{
    if (feature == QLatin1String("dashboard"))
        // The list's rows, or on a phone-wide window the feed's cards, one at a time.
        return [window] {
            return journeyNewcomerCount(window, QStringLiteral("needs-you-row:")) > 0
                   || journeyNewcomerCount(window, QStringLiteral("needs-you-feed-card:")) > 0;
        };
    if (feature == QLatin1String("goals"))
        return [window] { return journeyNewcomerCount(window, QStringLiteral("goal-row-demo-goal")) > 0; };
    if (feature == QLatin1String("tasks"))
        return [window] { return journeyNewcomerTaskRow(window, QStringLiteral("Ship the release")); };
    if (feature == QLatin1String("calendar"))
        return [window] {
            if (window)
                for (tolvik::CalendarTimeGrid* grid : window->findChildren<tolvik::CalendarTimeGrid*>())
                    if (grid->isVisible() && !grid->blocks().isEmpty())
                        return true;
            // A phone-wide window lists the days as an agenda instead of the grid.
            return journeyNewcomerCount(window, QStringLiteral("calendarAgenda_entry")) > 0;
        };
    if (feature == QLatin1String("chats"))
        return [window, generalRoom] { return window && tourChatListRowOf(window, generalRoom) != nullptr; };
    if (feature == QLatin1String("documents"))
        return [window] { return journeyNewcomerNamed(window, QStringLiteral("libraryRow"), QStringLiteral("Engineering")); };
    if (feature == QLatin1String("community"))
        return [window] { return journeyNewcomerCount(window, QStringLiteral("access-level-pill")) >= 3; };
    if (feature == QLatin1String("wallet"))
        return [window] { return journeyNewcomerCount(window, QStringLiteral("balanceName")) > 0; };
    if (feature == QLatin1String("settings"))
        return [window] {
            return journeyNewcomerNamed(window, QStringLiteral("settings-nav-customize"))
                   || journeyNewcomerNamed(window, QStringLiteral("settings-row-customize"));
        };
    // An area this walk does not know yet: it opened, on something other than an empty state.
    return [window] { return journeyNewcomerEmptyState(window).isEmpty(); };
}

struct JourneyNewcomerWalk
{
    TourContext& context;
    QPointer<QWidget> window;
    QStringList noWayIn;

    // Clicks `target`, then waits until the location starts with `at` and `seeded` holds, and
    // captures the page; fails the walk with `why` otherwise.
    [[nodiscard]] QCoro::Task<bool> reach(QString capture, QWidget* target, QString at, std::function<bool()> seeded,
                                          QString why)
    {
        if (!target)
            co_return tourFail(context, kJourneyNewcomer, capture, why + QStringLiteral(": no way in on show"));
        journeyNewcomerClick(target);
        QPointer<QWidget> in = window;
        auto shown = tourCaptureWhen(
            context, kJourneyNewcomer, capture,
            [at, seeded, in] { return in && tourLocation().startsWith(at) && seeded(); },
            why + QStringLiteral(" (empty state: \"%1\")").arg(journeyNewcomerEmptyState(window)));
        co_return co_await std::move(shown);
    }

    // The way into an area a person has on show: its rail row, or on the phone its bottom bar
    // tab, else its row of the go-to sheet, which More opens first. None when none of them is.
    [[nodiscard]] QCoro::Task<QWidget*> wayIn(QString route)
    {
        if (QWidget* row = tourRailRowFor(route))
            co_return row;
        if (QWidget* tab = journeyNewcomerBarTab(window, route))
            co_return tab;
        if (!journeyNewcomerSheetRow(window, route)) {
            QWidget* more = journeyNewcomerNamed(window, QStringLiteral("glass-bar-more"));
            if (!more)
                co_return nullptr;
            journeyNewcomerClick(more);
            QPointer<QWidget> in = window;
            auto opened = tourWaitUntil([in, route] { return journeyNewcomerSheetRow(in, route) != nullptr; }, 5000);
            co_await std::move(opened);
        }
        co_return journeyNewcomerSheetRow(window, route);
    }

    // The areas of `routes` with no way in on show; on the phone the go-to sheet is opened to look.
    [[nodiscard]] QCoro::Task<QStringList> withoutWayIn(QStringList routes)
    {
        QStringList missing;
        for (const QString& route : routes) {
            auto way = wayIn(route);
            if (!co_await std::move(way))
                missing << route;
        }
        co_return missing;
    }

    // Closes the go-to sheet, when it is open, as the keyboard does; false when it stays.
    [[nodiscard]] QCoro::Task<bool> closeGoToSheet()
    {
        QWidget* sheet = journeyNewcomerNamed(window, QStringLiteral("mobile-more-sheet"));
        if (!sheet)
            co_return true;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
        QPointer<QWidget> in = window;
        auto closed = tourWaitUntil([in] { return !journeyNewcomerNamed(in, QStringLiteral("mobile-more-sheet")); }, 5000);
        co_return co_await std::move(closed);
    }

    // A settings section's way in: the sidebar's entry, or on the phone the list's row, scrolled
    // into view, going back from an open section to the list first.
    [[nodiscard]] QCoro::Task<QWidget*> settingsEntry(QString section)
    {
        if (QWidget* entry = journeyNewcomerNamed(window, QStringLiteral("settings-nav-") + section))
            co_return entry;
        const QString rowName = QStringLiteral("settings-row-") + section;
        if (!journeyNewcomerNamed(window, rowName)) {
            QWidget* back = journeyNewcomerNamed(window, QStringLiteral("settings-back"));
            if (!back)
                co_return nullptr;
            journeyNewcomerClick(back);
            QPointer<QWidget> in = window;
            auto listed = tourWaitUntil([in, rowName] { return journeyNewcomerNamed(in, rowName) != nullptr; }, 5000);
            co_await std::move(listed);
        }
        QWidget* row = journeyNewcomerNamed(window, rowName);
        for (QWidget* up = row ? row->parentWidget() : nullptr; up; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(row);
                break;
            }
        co_return row;
    }

    // Opens a rail area again by its row, so a page of it starts from the area's own screen.
    [[nodiscard]] QCoro::Task<bool> area(QString route)
    {
        auto way = wayIn(route);
        QWidget* row = co_await std::move(way);
        if (!row)
            co_return tourFail(context, kJourneyNewcomer, kJourneyNewcomer, QStringLiteral("the rail lost ") + route);
        journeyNewcomerClick(row);
        auto there = tourWaitUntil([route] { return tourLocation().startsWith(route); }, 10000);
        if (!co_await std::move(there))
            co_return tourFail(context, kJourneyNewcomer, kJourneyNewcomer, route + QStringLiteral(" did not open again"));
        auto settle = tourSettle(context);
        co_await std::move(settle);
        co_return true;
    }

    // A page a person would look for by its label: reached when a way in is on show, else named.
    [[nodiscard]] QCoro::Task<bool> lookFor(QString label, QString at)
    {
        QWidget* entry = journeyNewcomerLabelled(window, label);
        if (!entry) {
            noWayIn << label + QStringLiteral(" (") + at + QLatin1Char(')');
            co_return true;
        }
        QPointer<QWidget> in = window;
        auto reached = reach(QStringLiteral("newcomer-") + tourSlug(at), entry, at,
                             [in] { return journeyNewcomerEmptyState(in).isEmpty(); },
                             label + QStringLiteral(" did not open ") + at);
        co_return co_await std::move(reached);
    }
};

} // namespace

QCoro::Task<bool> journeyNewcomer(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window || !context.backend)
        co_return tourFail(context, kJourneyNewcomer, kJourneyNewcomer, QStringLiteral("no main window or stand-in"));
    tolvik::StateContainer& state = root->state();
    JourneyNewcomerWalk walk{context, window, {}};

    // The first screen: the demo workspace (the one last used), the person's own tasks listed.
    const std::optional<QString> active = state.read(tolvik::activeWorkspaceTeamIdProvider).state();
    if (active != context.workspaceId)
        co_return tourFail(context, kJourneyNewcomer, QStringLiteral("newcomer-first-screen"),
                           QStringLiteral("the first screen is not in the demo workspace but in %1")
                               .arg(active.value_or(QStringLiteral("none"))));
    QWidget* mine = journeyNewcomerNamed(window, QStringLiteral("filter-pill-1"), QStringLiteral("My issues"));
    auto myIssues = walk.reach(QStringLiteral("newcomer-my-issues"), mine, QStringLiteral("/tasks"),
                               [window] {
                                   return journeyNewcomerTaskRow(window, QStringLiteral("Sign off the checklist"))
                                          && !journeyNewcomerLabelled(window, QStringLiteral("No tasks yet"));
                               },
                               QStringLiteral("\"My issues\" does not list the demo person's own tasks"));
    if (!co_await std::move(myIssues))
        co_return false;

    // Every area the build has is on the rail (on the phone, the bottom bar or its go-to sheet):
    // all modules are on and the demo is on the channel that releases the rest.
    const tolvik::NavLabels& labels = tolvik::ThemePackRegistry::instance().current().navLabels();
    std::vector<tolvik::NavigationItem> areas = tolvik::railNavigationItems(labels);
    areas.push_back({tolvik::NavGlyph::settings, QStringLiteral("Settings"), QStringLiteral("settings"),
                     QStringLiteral("/settings")});
    QStringList routes;
    for (const tolvik::NavigationItem& item : areas)
        routes << item.route;
    auto without = walk.withoutWayIn(routes);
    const QStringList away = co_await std::move(without);
    auto closing = walk.closeGoToSheet();
    if (!co_await std::move(closing))
        co_return tourFail(context, kJourneyNewcomer, QStringLiteral("newcomer-rail"),
                           QStringLiteral("the go-to sheet did not close on Escape"));
    QStringList missing;
    for (const tolvik::NavigationItem& item : areas)
        if (away.contains(item.route))
            missing << item.label + QStringLiteral(" (") + item.route + QLatin1Char(')');
    if (!missing.isEmpty())
        co_return tourFail(context, kJourneyNewcomer, QStringLiteral("newcomer-rail"),
                           QStringLiteral("the rail lacks ") + missing.join(QStringLiteral(", ")));

    QString generalRoom;
    for (const tolvik::devbackend::RoomRecord& room : context.backend->store().roomsOfUser(
             state.read(tolvik::authProvider).state().user.value_or(tolvik::User{}).id))
        if (room.name == QLatin1String("General"))
            generalRoom = room.id;

    for (const tolvik::NavigationItem& item : areas) {
        auto way = walk.wayIn(item.route);
        QWidget* entry = co_await std::move(way);
        auto opened = walk.reach(QStringLiteral("newcomer-") + item.feature, entry, item.route,
                                 journeyNewcomerSeeded(item.feature, window, generalRoom),
                                 item.label + QStringLiteral(" shows none of the demo's content"));
        if (!co_await std::move(opened))
            co_return false;
    }

    // The dashboard's pages: Pulse, then the ones a person would look for by name.
    auto home = walk.area(QStringLiteral("/home"));
    if (!co_await std::move(home))
        co_return false;
    auto pulse = walk.reach(QStringLiteral("newcomer-pulse"),
                            journeyNewcomerNamed(window, QStringLiteral("app-tab-trigger"), QStringLiteral("Pulse")),
                            QStringLiteral("/home/pulse"),
                            [window] {
                                // A row of the wide list, or a card of the phone's stream (its
                                // "pulse-row:" holders less the one of its tail).
                                const int holders = journeyNewcomerCount(window, QStringLiteral("pulse-row:"))
                                                    - journeyNewcomerCount(window, QStringLiteral("pulse-row:pulse:tail"));
                                return (journeyNewcomerCount(window, QStringLiteral("pulse-row-frame")) > 0 || holders > 0)
                                       && journeyNewcomerEmptyState(window).isEmpty();
                            },
                            QStringLiteral("Pulse shows none of the demo's posts"));
    if (!co_await std::move(pulse))
        co_return false;
    for (const auto& [label, at] : {std::pair{"Review", "/home"}, std::pair{"Currency", "/home"},
                                    std::pair{"Explore", "/explore"}, std::pair{"More Apps", "/more-apps"}}) {
        auto back = walk.area(QStringLiteral("/home"));
        if (!co_await std::move(back))
            co_return false;
        auto looked = walk.lookFor(QString::fromLatin1(label), QString::fromLatin1(at));
        if (!co_await std::move(looked))
            co_return false;
    }

    // Team: the groups.
    auto team = walk.area(QStringLiteral("/team"));
    if (!co_await std::move(team))
        co_return false;
    auto groups = walk.reach(QStringLiteral("newcomer-groups"),
                             journeyNewcomerNamed(window, QStringLiteral("app-tab-trigger"), QStringLiteral("Groups")),
                             QStringLiteral("/team/groups"),
                             [window] { return journeyNewcomerCount(window, QStringLiteral("group-tree-")) > 3; },
                             QStringLiteral("Groups shows none of the demo's groups"));
    if (!co_await std::move(groups))
        co_return false;

    // The library: its meetings, then a document of a collection.
    auto library = walk.area(QStringLiteral("/documents"));
    if (!co_await std::move(library))
        co_return false;
    auto meetings = walk.reach(QStringLiteral("newcomer-meetings"),
                               journeyNewcomerNamed(window, QStringLiteral("libraryRow"), QStringLiteral("Meetings")),
                               QStringLiteral("/documents"),
                               [window] { return journeyNewcomerCount(window, QStringLiteral("meetings-row-menu")) > 0; },
                               QStringLiteral("the library's Meetings lists none of the demo's meetings"));
    if (!co_await std::move(meetings))
        co_return false;
    // On the phone the meetings stand in the library list's place: closed, the list is back.
    if (!journeyNewcomerNamed(window, QStringLiteral("libraryRow"), QStringLiteral("Engineering"))) {
        if (QWidget* close = journeyNewcomerLabelled(window, QStringLiteral("Close Meetings")))
            journeyNewcomerClick(close);
        auto listed = tourWaitUntil(
            [window] { return journeyNewcomerNamed(window, QStringLiteral("libraryRow"), QStringLiteral("Engineering")); },
            5000);
        co_await std::move(listed);
    }
    auto collection = walk.reach(QStringLiteral("newcomer-collection"),
                                 journeyNewcomerNamed(window, QStringLiteral("libraryRow"), QStringLiteral("Engineering")),
                                 QStringLiteral("/documents"),
                                 [window] { return journeyNewcomerLabelled(window, QStringLiteral("On-call runbook")); },
                                 QStringLiteral("the Engineering collection shows none of its pages"));
    if (!co_await std::move(collection))
        co_return false;
    auto document = walk.reach(QStringLiteral("newcomer-document"),
                               journeyNewcomerLabelled(window, QStringLiteral("On-call runbook")),
                               QStringLiteral("/documents"),
                               [window] {
                                   if (window)
                                       for (tolvik::DocumentEditorPane* page : window->findChildren<tolvik::DocumentEditorPane*>())
                                           if (page->isVisible() && page->document().title == QLatin1String("On-call runbook"))
                                               return true;
                                   return false;
                               },
                               QStringLiteral("the runbook did not open"));
    if (!co_await std::move(document))
        co_return false;

    // A task of the person's: its page with the Time and Terminals sections.
    auto tasks = walk.area(QStringLiteral("/tasks"));
    if (!co_await std::move(tasks))
        co_return false;
    auto task = walk.reach(QStringLiteral("newcomer-task"),
                           journeyNewcomerTaskRow(window, QStringLiteral("Ship the release")),
                           QStringLiteral("/tasks/demo-task-release"),
                           [window] {
                               bool terminals = false;
                               if (window)
                                   for (tolvik::TaskTerminalsSection* section :
                                        window->findChildren<tolvik::TaskTerminalsSection*>())
                                       terminals = terminals || section->isVisible();
                               return terminals && journeyNewcomerNamed(window, QStringLiteral("task-time-start"));
                           },
                           QStringLiteral("the task page lacks its Time or Terminals section"));
    if (!co_await std::move(task))
        co_return false;

    // Settings: the modules (all on), the connectors, and the tracker window from Time Tracker.
    auto settings = walk.area(QStringLiteral("/settings"));
    if (!co_await std::move(settings))
        co_return false;
    auto modulesWay = walk.settingsEntry(QStringLiteral("workspaceModules"));
    QWidget* modulesEntry = co_await std::move(modulesWay);
    auto modules = walk.reach(QStringLiteral("newcomer-modules"),
                              modulesEntry,
                              QStringLiteral("/settings"),
                              [window] { return journeyNewcomerCount(window, QStringLiteral("workspace-module-")) >= 4; },
                              QStringLiteral("Modules does not list the workspace's four modules"));
    if (!co_await std::move(modules))
        co_return false;
    auto connectorsWay = walk.settingsEntry(QStringLiteral("connectors"));
    QWidget* connectorsEntry = co_await std::move(connectorsWay);
    auto connectors = walk.reach(QStringLiteral("newcomer-connectors"),
                                 connectorsEntry,
                                 QStringLiteral("/settings"),
                                 [window] { return journeyNewcomerCount(window, QStringLiteral("connector-row-")) > 0; },
                                 QStringLiteral("Connectors lists none of the demo's connections"));
    if (!co_await std::move(connectors))
        co_return false;
    // The marketplace: Discover lists the catalog's tools, and a tool's row opens its page.
    auto discover = walk.reach(QStringLiteral("newcomer-discover"),
                               journeyNewcomerNamed(window, QStringLiteral("app-tab-trigger"), QStringLiteral("Discover")),
                               QStringLiteral("/settings"),
                               [window] { return journeyNewcomerCount(window, QStringLiteral("connector-row-tool:")) > 0; },
                               QStringLiteral("Discover lists none of the marketplace's tools"));
    if (!co_await std::move(discover))
        co_return false;
    QWidget* toolRow = nullptr;
    for (QWidget* row : window->findChildren<QWidget*>())
        if (!toolRow && row->isVisible() && row->objectName().startsWith(QLatin1String("connector-row-tool:")))
            toolRow = row;
    auto tool = walk.reach(QStringLiteral("newcomer-marketplace-tool"), toolRow, QStringLiteral("/settings"),
                           [window] { return journeyNewcomerNamed(window, QStringLiteral("toolDetailScreen")); },
                           QStringLiteral("a tool's row opened no marketplace page"));
    if (!co_await std::move(tool))
        co_return false;
    // Back from the tool's page to the settings, as its back arrow does.
    auto left = walk.reach(QStringLiteral("newcomer-marketplace-back"),
                           journeyNewcomerNamed(window, QStringLiteral("toolDetailBack")), QStringLiteral("/settings"),
                           [window] { return !journeyNewcomerNamed(window, QStringLiteral("toolDetailScreen")); },
                           QStringLiteral("the tool's back arrow left its page up"));
    if (!co_await std::move(left))
        co_return false;
    auto trackerSettingsWay = walk.settingsEntry(QStringLiteral("timeTracker"));
    QWidget* trackerSettingsEntry = co_await std::move(trackerSettingsWay);
    auto trackerSettings = walk.reach(QStringLiteral("newcomer-time-tracker"),
                                      trackerSettingsEntry,
                                      QStringLiteral("/settings"),
                                      [window] { return journeyNewcomerNamed(window, QStringLiteral("app-button"), QStringLiteral("Open")); },
                                      QStringLiteral("Time Tracker has no way to open the tracker"));
    if (!co_await std::move(trackerSettings))
        co_return false;
    journeyNewcomerClick(journeyNewcomerNamed(window, QStringLiteral("app-button"), QStringLiteral("Open")));
    auto tracker = tourCaptureWhen(context, kJourneyNewcomer, QStringLiteral("newcomer-tracker-window"),
                                   [] { return journeyNewcomerTrackerScreen() != nullptr; },
                                   QStringLiteral("Open the tracker opened no tracker window"));
    if (!co_await std::move(tracker))
        co_return false;
    if (tolvik::TrackerScreen* screen = journeyNewcomerTrackerScreen())
        screen->window()->close();

    // The wallet's own week.
    auto wallet = walk.area(QStringLiteral("/wallet"));
    if (!co_await std::move(wallet))
        co_return false;
    // The sidebar's entry, or on the phone the wallet's row of that name.
    QWidget* myWeek = journeyNewcomerNamed(window, QStringLiteral("wallet-nav-time"));
    if (!myWeek)
        myWeek = journeyNewcomerLabelled(window, QStringLiteral("My week"));
    auto week = walk.reach(QStringLiteral("newcomer-my-week"), myWeek,
                           QStringLiteral("/wallet"), [window] { return journeyNewcomerEmptyState(window).isEmpty(); },
                           QStringLiteral("My week did not open"));
    if (!co_await std::move(week))
        co_return false;

    if (!walk.noWayIn.isEmpty())
        tourPrint(QStringLiteral("   no way in by clicks yet: ") + walk.noWayIn.join(QStringLiteral(", ")));
    co_return true;
}
