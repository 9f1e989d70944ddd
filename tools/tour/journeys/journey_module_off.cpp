// A module switched off as an owner does it: Settings, Modules, the Goals switch tapped off; the
// rail loses Goals, and "/goals" typed as an address leads to Tasks with the notice that Goals is
// switched off for this workspace. Switched on again, off and on by the keys alone (light, then
// dark), the focus stays on the Goals row and Tab goes on from it; tapped on at last, Goals is back
// on the rail and "/goals" opens.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "providers/state/state_container.h"
#include "providers/theme/theme_notifier.h"
#include "widgets/routing/router_view.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_switch.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <functional>

namespace {

const QString kJourneyModuleOff = QStringLiteral("module-off");

tolvik::SettingsSwitchRow* moduleOffGoalsSwitch(QWidget* window)
{
    return window ? qobject_cast<tolvik::SettingsSwitchRow*>(tourVisibleChild(window, QStringLiteral("workspace-module-goals")))
                  : nullptr;
}

// Presses Tab from what has the focus until `reached` holds for the new one; false when the walk
// comes round without it.
bool moduleOffTabTo(const std::function<bool(QWidget*)>& reached)
{
    QWidget* first = QApplication::focusWidget();
    for (int i = 0; i < 400 && QApplication::focusWidget(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now && reached(now))
            return true;
        if (now == first)
            return false;
    }
    return false;
}

// Settings, then Modules in its sidebar, as a person opens them (clicked, or by Tab from the rail's
// Settings row and Return); the Goals switch once it shows.
QCoro::Task<tolvik::SettingsSwitchRow*> moduleOffOpenModules(TourContext& context, QString capture, bool byKeys)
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
    if (byKeys) {
        QApplication::setActiveWindow(window);
        QWidget* rail = tourRailRowFor(QStringLiteral("/settings"));
        if (!rail) {
            tourFail(context, kJourneyModuleOff, capture, QStringLiteral("no rail row for Settings"));
            co_return nullptr;
        }
        rail->setFocus(Qt::TabFocusReason);
        if (!moduleOffTabTo([item](QWidget* now) { return now == item; })) {
            tourFail(context, kJourneyModuleOff, capture, QStringLiteral("Tab from the rail never reached Modules"));
            co_return nullptr;
        }
        QTest::keyClick(item, Qt::Key_Return);
    } else {
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    }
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

bool moduleOffRailShows(bool on)
{
    return (tourRailRowFor(QStringLiteral("/goals")) != nullptr) == on;
}

QCoro::Task<bool> moduleOffTap(TourContext& context, bool on, QString capture)
{
    QPointer<QWidget> window = context.application->mainWindow();
    auto opened = moduleOffOpenModules(context, capture + QStringLiteral("-modules"), false);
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
            return row && row->value() == on && row->isInteractive() && moduleOffRailShows(on);
        },
        on ? QStringLiteral("Goals switched on is not back on the rail") : QStringLiteral("Goals switched off stays on the rail"));
    co_return co_await std::move(rail);
}

// The same by the keys alone: Tab to the Goals switch and Space. Through the save the focus stays
// on the Goals row (not the workspace switcher), and Tab goes on to the row after it.
QCoro::Task<bool> moduleOffKeys(TourContext& context, bool on, QString capture)
{
    QPointer<QWidget> window = context.application->mainWindow();
    auto opened = moduleOffOpenModules(context, capture + QStringLiteral("-modules"), true);
    tolvik::SettingsSwitchRow* goals = co_await std::move(opened);
    if (!goals)
        co_return false;
    if (goals->value() == on)
        co_return tourFail(context, kJourneyModuleOff, capture,
                           QStringLiteral("Goals is already %1").arg(on ? QStringLiteral("on") : QStringLiteral("off")));
    if (!moduleOffTabTo([goals](QWidget* now) { return now == goals || goals->isAncestorOf(now); }))
        co_return tourFail(context, kJourneyModuleOff, capture, QStringLiteral("Tab from Modules never reached the Goals switch"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    auto saved = tourWaitUntil(
        [window, on] {
            tolvik::SettingsSwitchRow* row = moduleOffGoalsSwitch(window);
            return !window || (row && row->value() == on && row->isInteractive() && moduleOffRailShows(on));
        },
        kTourShowCapMs);
    if (!co_await std::move(saved) || !window)
        co_return tourFail(context, kJourneyModuleOff, capture,
                           QStringLiteral("Space on the Goals switch did not switch it %1").arg(on ? QStringLiteral("on") : QStringLiteral("off")));
    const auto where = [](QWidget* w) {
        return w ? QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName() : QStringLiteral("nothing");
    };
    tolvik::SettingsSwitchRow* row = moduleOffGoalsSwitch(window);
    QWidget* focus = QApplication::focusWidget();
    if (!row || !focus || (focus != row && !row->isAncestorOf(focus)))
        co_return tourFail(context, kJourneyModuleOff, capture,
                           QStringLiteral("after Space the focus left the Goals row for ") + where(focus));
    QTest::keyClick(focus, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    QWidget* section = tourVisibleChild(window, QStringLiteral("workspace-modules"));
    if (!next || !section || !section->isAncestorOf(next) || next == focus || row->isAncestorOf(next))
        co_return tourFail(context, kJourneyModuleOff, capture,
                           QStringLiteral("Tab after the Goals switch went to ") + where(next) +
                               QStringLiteral(", not the row after it"));
    tourPrint(QStringLiteral("   Goals switched by Space; the focus stayed on its row and Tab went on to ") + where(next));
    auto settled = tourCaptureWhen(context, kJourneyModuleOff, capture, [] { return true; }, QStringLiteral("no capture"));
    co_return co_await std::move(settled);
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

    auto* state = context.application->findChild<tolvik::StateContainer*>();
    struct KeyTurn
    {
        bool on;
        tolvik::Brightness brightness;
        QString capture;
    };
    for (const KeyTurn& turn : {KeyTurn{true, tolvik::Brightness::Light, QStringLiteral("module-off-keys-on")},
                                KeyTurn{false, tolvik::Brightness::Dark, QStringLiteral("module-off-keys-off-dark")}}) {
        if (state)
            state->read(tolvik::themeProvider).setBrightness(turn.brightness, false);
        auto keys = moduleOffKeys(context, turn.on, turn.capture);
        const bool held = co_await std::move(keys);
        if (state)
            state->read(tolvik::themeProvider).setBrightness(tolvik::Brightness::Light, false);
        if (!held)
            co_return false;
    }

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
