// A module switched off as an owner does it: Settings, Modules, the Goals switch tapped off; the
// rail loses Goals, and "/goals" typed as an address leads to Tasks with the notice that Goals is
// switched off for this workspace. Tapped on again, Goals is back on the rail and "/goals" opens.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "widgets/routing/router_view.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_switch.h"

#include <QPointer>
#include <QTest>

namespace {

const QString kJourneyModuleOff = QStringLiteral("module-off");

tolvik::SettingsSwitchRow* moduleOffGoalsSwitch(QWidget* window)
{
    return window ? qobject_cast<tolvik::SettingsSwitchRow*>(tourVisibleChild(window, QStringLiteral("workspace-module-goals")))
                  : nullptr;
}

// Settings, then Modules in its sidebar, as a person opens them; the Goals switch once it shows.
QCoro::Task<tolvik::SettingsSwitchRow*> moduleOffOpenModules(TourContext& context, QString capture)
{
    QPointer<QWidget> window = context.application->mainWindow();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!root)
        co_return nullptr;
    tourOpen(*root, QStringLiteral("/settings"));
    auto nav = tourWaitUntil([window] { return window && tourVisibleChild(window, QStringLiteral("settings-nav-workspaceModules")); },
                             kTourShowCapMs);
    if (!co_await std::move(nav))
        co_return nullptr;
    QWidget* item = tourVisibleChild(window, QStringLiteral("settings-nav-workspaceModules"));
    QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    auto shown = tourCaptureWhen(
        context, kJourneyModuleOff, capture,
        [window] {
            tolvik::SettingsSwitchRow* goals = moduleOffGoalsSwitch(window);
            return goals && goals->isInteractive();
        },
        QStringLiteral("Modules shows no Goals switch to tap"));
    if (!co_await std::move(shown))
        co_return nullptr;
    co_return moduleOffGoalsSwitch(window);
}

QCoro::Task<bool> moduleOffTap(TourContext& context, bool on, QString capture)
{
    QPointer<QWidget> window = context.application->mainWindow();
    auto opened = moduleOffOpenModules(context, capture + QStringLiteral("-modules"));
    tolvik::SettingsSwitchRow* goals = co_await std::move(opened);
    if (!goals)
        co_return false;
    if (goals->value() == on)
        co_return tourFail(context, kJourneyModuleOff, capture,
                           QStringLiteral("Goals is already %1").arg(on ? QStringLiteral("on") : QStringLiteral("off")));
    // The switch itself lets the pointer through: the row under it takes the tap.
    tolvik::AppSwitch* control = goals->switchControl();
    QTest::mouseClick(goals, Qt::LeftButton, {}, control->mapTo(goals, control->rect().center()));
    auto rail = tourCaptureWhen(
        context, kJourneyModuleOff, capture,
        [window, on] {
            tolvik::SettingsSwitchRow* row = moduleOffGoalsSwitch(window);
            return row && row->value() == on && row->isInteractive() && (tourRailRowFor(QStringLiteral("/goals")) != nullptr) == on;
        },
        on ? QStringLiteral("Goals switched on is not back on the rail") : QStringLiteral("Goals switched off stays on the rail"));
    co_return co_await std::move(rail);
}

} // namespace

QCoro::Task<bool> journeyModuleOff(TourContext& context)
{
    const QString journey = kJourneyModuleOff;
    if (!tourRailRowFor(QStringLiteral("/goals")))
        co_return tourFail(context, journey, QStringLiteral("module-off-start"), QStringLiteral("the demo's rail has no Goals"));
    auto off = moduleOffTap(context, false, QStringLiteral("module-off-switched-off"));
    if (!co_await std::move(off))
        co_return false;

    // The address, as a person types or follows it.
    TourSnackWatch snacks;
    if (tolvik::RouterView* router = tolvik::TolvikApp::routerHandle())
        router->go(QStringLiteral("/goals"));
    const QString notice = QStringLiteral("Goals is switched off for this workspace.");
    auto led = tourCaptureWhen(
        context, journey, QStringLiteral("module-off-address"),
        [&snacks, notice] { return tourLocation() == QLatin1String("/tasks") && snacks.saw(notice); },
        QStringLiteral("\"/goals\" did not lead to Tasks with \"%1\" (notices: %2)").arg(notice, snacks.texts().join(QStringLiteral(" | "))));
    if (!co_await std::move(led))
        co_return false;

    auto on = moduleOffTap(context, true, QStringLiteral("module-off-switched-on"));
    if (!co_await std::move(on))
        co_return false;
    if (tolvik::RouterView* router = tolvik::TolvikApp::routerHandle())
        router->go(QStringLiteral("/goals"));
    auto opens = tourCaptureWhen(context, journey, QStringLiteral("module-off-goals-again"),
                                 [] { return tourLocation().startsWith(QLatin1String("/goals")); },
                                 QStringLiteral("\"/goals\" does not open with Goals switched on again"));
    co_return co_await std::move(opens);
}
