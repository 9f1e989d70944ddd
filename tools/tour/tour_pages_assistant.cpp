// The page tour's assistant: its home, the bar, and the assistant in a group.
#include "tour_pages.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "core/layout/breakpoints.h"
#include "dev_backend.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/own_assistant.h"
#include "providers/auth/auth_notifier.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/assistant/group_wendo_slot.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat_list/open_chat_room.h"
#include "store.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/text/atom_text_edit.h"
#include "widgets/wendo_bar/wendo_control_panel.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QPointer>
#include <QTest>

#include <optional>

// The assistant's home room: its info panel names the assistant and holds its wake rules.
QCoro::Task<void> tourAssistantHome(TourContext& context)
{
    QPointer<tolvik::RouterView> router(tolvik::TolvikApp::routerHandle());
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    QPointer<QWidget> window = context.application->mainWindow();
    if (!router || !state || !window) {
        tourPrint(QStringLiteral("   no router; assistant home skipped"));
        co_return;
    }
    QPointer<tolvik::StateContainer> guarded(state);
    auto known = tourWaitUntil([guarded] {
        return guarded && guarded->read(tolvik::ownAssistantHomeIdProvider).state().has_value()
               && guarded->read(tolvik::ownAssistantProvider).state().assistant.has_value();
    }, kTourShowCapMs);
    if (!co_await std::move(known)) {
        tourCapture(context, QStringLiteral("chats-assistant-home"), QStringLiteral("no assistant home is known"));
        context.failed = true;
        co_return;
    }
    router->go(QStringLiteral("/chats"));
    // Opened as a room is opened: on a narrow window that is a page over the list.
    auto open = tolvik::openChatRoom(router, *state, *state->read(tolvik::ownAssistantHomeIdProvider).state());
    co_await std::move(open);
    auto opened = tourWaitUntil([window] {
        if (!window)
            return false;
        for (tolvik::ChatDetailScreen* pane : window->findChildren<tolvik::ChatDetailScreen*>())
            if (pane->isVisible() && pane->isPrimary())
                if (QWidget* avatar = pane->findChild<QWidget*>(QStringLiteral("chat_header_avatar")); avatar && avatar->isVisible())
                    return true;
        return false;
    }, kTourShowCapMs);
    if (!co_await std::move(opened)) {
        tourCapture(context, QStringLiteral("chats-assistant-home"), QStringLiteral("the home room did not open"));
        context.failed = true;
        co_return;
    }
    for (tolvik::ChatDetailScreen* pane : window->findChildren<tolvik::ChatDetailScreen*>())
        if (pane->isVisible() && pane->isPrimary())
            if (QWidget* avatar = pane->findChild<QWidget*>(QStringLiteral("chat_header_avatar")))
                QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
    auto fields = tourWaitUntil([window] {
        QWidget* shown = window ? window->findChild<QWidget*>(QStringLiteral("assistant-name-field")) : nullptr;
        return shown && shown->isVisible();
    }, kTourShowCapMs);
    const bool shown = co_await std::move(fields);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-assistant-home"), shown ? note : QStringLiteral("the name field is not shown"));
    if (!shown)
        context.failed = true;
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
        route->dismiss();
}

// The floating assistant bar over the tasks page: idle, then focused (with the
// smart composer, the "@" list of people, documents and tasks). Leaves it empty.
QCoro::Task<void> tourAssistantBar(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window) {
        tourPrint(QStringLiteral("   no root view; assistant bar skipped"));
        co_return;
    }
    // The phone form has its assistant in its bottom bar, not the floating bar.
    if (!tolvik::isDesktopWidth(window->width())) {
        tourPrint(QStringLiteral("   the phone form has no floating assistant bar; skipped"));
        co_return;
    }
    tourPrint(QStringLiteral("   opened /tasks ") + tourOpen(*root, QStringLiteral("/tasks")));
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    QPointer<tolvik::StateContainer> guarded(state);
    auto placed = tourWaitUntil(
        [window, guarded] {
            return guarded && guarded->read(tolvik::navigationProvider).state().activeFeature == QLatin1String("tasks")
                   && tourVisibleChild(window, QStringLiteral("wendo-control-panel")) != nullptr;
        },
        kTourShowCapMs);
    const bool shown = co_await std::move(placed);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("tasks-assistant-bar"), shown ? note : QStringLiteral("the assistant bar is not shown"));
    if (!shown) {
        context.failed = true;
        co_return;
    }
    QPointer<tolvik::WendoControlPanel> bar =
        qobject_cast<tolvik::WendoControlPanel*>(tourVisibleChild(window, QStringLiteral("wendo-control-panel")));
    if (!bar) {
        tourPrint(QStringLiteral("   the assistant bar went away"));
        context.failed = true;
        co_return;
    }
    window->activateWindow();
    bar->field()->setFocus(Qt::MouseFocusReason);
    // Typed once the field has the focus, as after a person's click: keys sent before would land
    // in a bar that has not yet opened for typing.
    QPointer<QWidget> field(bar->field());
    auto focused = tourWaitUntil([field] { return field && field->hasFocus(); }, kTourShowCapMs);
    co_await std::move(focused);
    if (!bar) {
        tourPrint(QStringLiteral("   the assistant bar went away"));
        context.failed = true;
        co_return;
    }
    // With the smart composer "@" opens the list of people and pages; without it, it is text.
    const bool smart = bar->inputs().smartComposer;
    QTest::keyClicks(bar->field(), smart ? QStringLiteral("@") : QStringLiteral("Plan the week"));
    const QString wanted = smart ? QStringLiteral("wendo-mention-picker") : QStringLiteral("wendo-keyboard-hints");
    auto opened = tourWaitUntil([window, wanted] { return tourVisibleChild(window, wanted) != nullptr; }, kTourShowCapMs);
    const bool open = co_await std::move(opened);
    auto focusedSettle = tourSettle(context);
    const QString focusedNote = co_await std::move(focusedSettle);
    tourCapture(context, smart ? QStringLiteral("tasks-assistant-bar-mentions") : QStringLiteral("tasks-assistant-bar-focused"),
                open ? focusedNote : QStringLiteral("the focused bar did not open"));
    if (!open)
        context.failed = true;
    if (bar) {
        bar->field()->setRawText(QString());
        bar->field()->clearFocus();
    }
}

// A group of the demo workspace without an assistant: its slot, in a panel over
// the shell, adds one through the stand-in and offers "Configure".
QCoro::Task<void> tourGroupWendo(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    QPointer<QWidget> window = context.application->mainWindow();
    const std::optional<tolvik::User> user = state ? state->read(tolvik::authProvider).state().user : std::nullopt;
    const std::optional<QString> workspace =
        state ? state->read(tolvik::activeWorkspaceTeamIdProvider).state() : std::nullopt;
    if (!context.backend || !state || !window || !user || !workspace) {
        tourPrint(QStringLiteral("   no workspace; group assistant skipped"));
        co_return;
    }
    const QString groupId = QStringLiteral("tour-group-ops");
    tolvik::devbackend::Store& store = context.backend->store();
    if (!store.team(groupId))
        store.insertTeam(tolvik::devbackend::TeamRecord{groupId, QStringLiteral("Ops"), QStringLiteral("company"), *workspace,
                                                        user->id, 1714557600000000});
    store.setTeamMember(groupId, user->id, QStringLiteral("admin"), 1714557600000000);
    tolvik::StateContainer* container = state;
    const QString workspaceId = *workspace;
    QPointer<tolvik::PanelRoute> route = tolvik::openAdaptivePanel(window, [container, workspaceId, groupId](tolvik::PanelRoute&) {
        auto* slot = new tolvik::GroupWendoSlot(*container, workspaceId, groupId, QStringLiteral("Ops"));
        return new tolvik::AdaptivePanel(tolvik::AdaptivePanel::titleText(QStringLiteral("Ops")), slot, {}, 420, 0.0, false, true);
    }, tolvik::AdaptivePanelOptions{.followContentSize = true});
    const auto shownKey = [window](const char* key) {
        QWidget* shown = window ? window->findChild<QWidget*>(QString::fromLatin1(key)) : nullptr;
        return shown && shown->isVisible() ? shown : nullptr;
    };
    auto offered = tourWaitUntil([&] { return shownKey("group-wendo-add") != nullptr; }, kTourShowCapMs);
    const bool canAdd = co_await std::move(offered);
    auto firstSettle = tourSettle(context);
    const QString firstNote = co_await std::move(firstSettle);
    tourCapture(context, QStringLiteral("group-wendo-add"), canAdd ? firstNote : QStringLiteral("\"Add a Wendo\" is not shown"));
    if (!canAdd) {
        context.failed = true;
        if (route)
            route->dismiss();
        co_return;
    }
    QWidget* add = shownKey("group-wendo-add");
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    auto added = tourWaitUntil([&] { return shownKey("group-wendo-configure") != nullptr; }, kTourShowCapMs);
    const bool configured = co_await std::move(added);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("group-wendo-added"), configured ? note : QStringLiteral("the added assistant is not shown"));
    if (!configured)
        context.failed = true;
    if (route)
        route->dismiss();
}
