// A newcomer's first walk through the seeded demo, by clicks alone: the tour signed in as a person
// does; the first screen is the demo workspace with the person's own tasks under "My issues"; the
// rail holds every area the build has (a missing one fails the walk); each area and each page with
// a way in (Pulse, the Groups, the library's meetings and a document, a task with its Time and
// Terminals, the tracker window, the modules, the connectors and a marketplace tool, the wallet's
// week) shows what the demo seeded, not an empty state. Nothing here switches a feature or a module on: the seed does.
// Pages the walk looks for but finds no way into are named at the end.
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
        return [window] { return journeyNewcomerCount(window, QStringLiteral("needs-you-row:")) > 0; };
    if (feature == QLatin1String("goals"))
        return [window] { return journeyNewcomerCount(window, QStringLiteral("goal-row-demo-goal")) > 0; };
    if (feature == QLatin1String("tasks"))
        return [window] { return journeyNewcomerNamed(window, QStringLiteral("taskRow"), QStringLiteral("Ship the release")); };
    if (feature == QLatin1String("calendar"))
        return [window] {
            if (window)
                for (tolvik::CalendarTimeGrid* grid : window->findChildren<tolvik::CalendarTimeGrid*>())
                    if (grid->isVisible() && !grid->blocks().isEmpty())
                        return true;
            return false;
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
        return [window] { return journeyNewcomerNamed(window, QStringLiteral("settings-nav-customize")); };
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

    // Opens a rail area again by its row, so a page of it starts from the area's own screen.
    [[nodiscard]] QCoro::Task<bool> area(QString route)
    {
        QWidget* row = tourRailRowFor(route);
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
                                   return journeyNewcomerNamed(window, QStringLiteral("taskRow"),
                                                               QStringLiteral("Sign off the checklist"))
                                          && !journeyNewcomerLabelled(window, QStringLiteral("No tasks yet"));
                               },
                               QStringLiteral("\"My issues\" does not list the demo person's own tasks"));
    if (!co_await std::move(myIssues))
        co_return false;

    // Every area the build has is on the rail: all modules are on and the demo is on the channel
    // that releases the rest.
    const tolvik::NavLabels& labels = tolvik::ThemePackRegistry::instance().current().navLabels();
    std::vector<tolvik::NavigationItem> areas = tolvik::railNavigationItems(labels);
    areas.push_back({tolvik::NavGlyph::settings, QStringLiteral("Settings"), QStringLiteral("settings"),
                     QStringLiteral("/settings")});
    QStringList missing;
    for (const tolvik::NavigationItem& item : areas)
        if (!tourRailRowFor(item.route))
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
        auto opened = walk.reach(QStringLiteral("newcomer-") + item.feature, tourRailRowFor(item.route), item.route,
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
                                return journeyNewcomerCount(window, QStringLiteral("pulse-row-frame")) > 0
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
                           journeyNewcomerNamed(window, QStringLiteral("taskRow"), QStringLiteral("Ship the release")),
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
    auto modules = walk.reach(QStringLiteral("newcomer-modules"),
                              journeyNewcomerNamed(window, QStringLiteral("settings-nav-workspaceModules")),
                              QStringLiteral("/settings"),
                              [window] { return journeyNewcomerCount(window, QStringLiteral("workspace-module-")) >= 4; },
                              QStringLiteral("Modules does not list the workspace's four modules"));
    if (!co_await std::move(modules))
        co_return false;
    auto connectors = walk.reach(QStringLiteral("newcomer-connectors"),
                                 journeyNewcomerNamed(window, QStringLiteral("settings-nav-connectors")),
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
    auto trackerSettings = walk.reach(QStringLiteral("newcomer-time-tracker"),
                                      journeyNewcomerNamed(window, QStringLiteral("settings-nav-timeTracker")),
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
    auto week = walk.reach(QStringLiteral("newcomer-my-week"), journeyNewcomerNamed(window, QStringLiteral("wallet-nav-time")),
                           QStringLiteral("/wallet"), [window] { return journeyNewcomerEmptyState(window).isEmpty(); },
                           QStringLiteral("My week did not open"));
    if (!co_await std::move(week))
        co_return false;

    if (!walk.noWayIn.isEmpty())
        tourPrint(QStringLiteral("   no way in by clicks yet: ") + walk.noWayIn.join(QStringLiteral(", ")));
    co_return true;
}
