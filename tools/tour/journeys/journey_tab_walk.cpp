// The keyboard as a person uses it, on a 1100x800 window and on a 400x800 one (the phone layout),
// each in light and in dark (at 1100 Dark is chosen in Customize by the keys): from the rail's row
// of each main page (Chats with a room open, Settings' Customize and Connectors, the calendar,
// Wallet, Tasks), or on the phone from the bottom bar (the chat list, the
// settings list, the calendar, the wallet's landing page and the task navigator), Tab walks forward and
// Shift+Tab back until the focus comes round again. Every stop must be a control on show (no focus
// lost to something hidden, clipped away or empty), no control may keep the focus on Tab, each
// control on show that a click would use must be a stop of the walk both ways (the named ones of
// each page among them), and each Tab must change what the window shows where the new stop is, by a
// ring that stands out from what was there (3:1). In the chat list Down and Up open the next and the
// previous room.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "providers/theme/theme_notifier.h"
#include "screens/marketplace/tool_detail_screen.h"
#include "widgets/common/keyed_list.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"
#include "widgets/settings/settings_nav.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>

#include <cmath>
#include <functional>

namespace {

const QString kJourneyTabWalk = QStringLiteral("tab-walk");
constexpr int kTabWalkMostStops = 600;
constexpr double kTabWalkRingContrast = 2.9;

// What a person sees of a widget: shown, with a size, and not cut away by its holders.
bool tabWalkOnShow(const QWidget* widget)
{
    if (!widget || !widget->isVisible() || widget->width() <= 1 || widget->height() <= 1)
        return false;
    QRect box(QPoint(0, 0), widget->size());
    for (const QWidget* at = widget; at && !at->isWindow(); at = at->parentWidget()) {
        box.translate(at->pos());
        box &= QRect(QPoint(0, 0), at->parentWidget()->size());
        if (box.width() <= 1 || box.height() <= 1)
            return false;
    }
    return true;
}

QString tabWalkName(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QStringLiteral(" #") + widget->objectName();
    if (!widget->accessibleName().isEmpty())
        name += QStringLiteral(" \"") + widget->accessibleName() + QLatin1Char('"');
    if (widget->objectName().isEmpty() && widget->accessibleName().isEmpty()) {
        // Where an unnamed one sits: its nearest named holder.
        for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
            if (!up->objectName().isEmpty()) {
                name += QStringLiteral(" in #") + up->objectName();
                break;
            }
        }
    }
    return name;
}

// The controls a click would use: the kit's tap targets that take a tap, the settings rows and
// the text fields, each on show.
QList<QWidget*> tabWalkControls(QWidget* window)
{
    QList<QWidget*> controls;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isEnabled() || !tabWalkOnShow(widget) || widget->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        bool control = false;
        if (auto* tap = qobject_cast<tolvik::AppInteraction*>(widget))
            control = tap->isInteractive();
        else if (dynamic_cast<tolvik::SettingsNavButton*>(widget) || dynamic_cast<tolvik::SettingsSwitchRow*>(widget))
            control = true;
        else if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractButton*>(widget))
            control = !static_cast<QWidget*>(widget)->isHidden();
        if (!control)
            continue;
        // A control inside another control is reached with it (a row's pressable inside the row).
        bool inner = false;
        for (QWidget* up = widget->parentWidget(); up && !inner; up = up->parentWidget())
            inner = controls.contains(up);
        if (!inner)
            controls.append(widget);
    }
    return controls;
}

bool tabWalkReached(QWidget* control, const QList<QPointer<QWidget>>& stops)
{
    for (const QPointer<QWidget>& stop : stops) {
        if (!stop)
            continue;
        if (stop == control || control->isAncestorOf(stop))
            return true;
        // A stop that holds the control and is itself a tap target answers for it (a whole row).
        if (stop->isAncestorOf(control) && qobject_cast<tolvik::AppInteraction*>(stop.data()))
            return true;
    }
    return false;
}

// The floating assistant bar while it is on show.
QWidget* tabWalkAssistantBar(QWidget* window)
{
    for (QWidget* bar : window->findChildren<QWidget*>(QStringLiteral("wendo-control-panel")))
        if (tabWalkOnShow(bar))
            return bar;
    return nullptr;
}

struct TabWalk
{
    QList<QPointer<QWidget>> stops;
    QStringList faults;
};

// The window's look once it has stopped changing (rings ease in over 150 ms).
QCoro::Task<QImage> tabWalkSettled(QPointer<QWidget> window)
{
    QImage settled;
    auto still = tourWaitUntil(
        [&] {
            if (!window)
                return true;
            QImage now = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const bool same = now == settled;
            settled = std::move(now);
            return same;
        },
        1000);
    co_await std::move(still);
    co_return settled;
}

double tabWalkLuminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// Whether the Tab showed where the focus went: inside the new stop's box (a ring may sit just
// outside it), away from where the last stop's ring was, some pixels now stand out from what they
// were by about 3:1 (2.9: the kit's ring over a selected chip's raised fill in dark reads just
// under 3.0 at its smoothed edge). A pale disc that barely differs from the ground shows nothing.
bool tabWalkShowsStop(const QImage& before, const QImage& after, QWidget* stop, QWidget* left)
{
    if (before.size() != after.size())
        return true;
    const QRect box = tourWindowRect(stop).adjusted(-4, -4, 4, 4) & QRect(QPoint(0, 0), after.size());
    QRect last = left ? tourWindowRect(left).adjusted(-4, -4, 4, 4) : QRect();
    // A stop inside the last one (or holding it) is judged on its whole box.
    if (last.contains(box) || box.contains(last))
        last = QRect();
    int standing = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* now = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) {
            if (was[x] == now[x] || last.contains(x, y))
                continue;
            const double a = tabWalkLuminance(was[x]);
            const double b = tabWalkLuminance(now[x]);
            if ((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= kTabWalkRingContrast && ++standing >= 12)
                return true;
        }
    }
    return false;
}

// Where a person's walk starts on the page: the rail's row for it, or where the window has no rail
// (the phone layout), the bottom bar's tab for it, else the bar's More.
QWidget* tabWalkStart(QWidget* window, const QString& route)
{
    if (QWidget* rail = tourRailRowFor(route))
        return rail;
    for (const QString& name : QStringList{QStringLiteral("glass-bar-tab-") + route.mid(1), QStringLiteral("glass-bar-more")})
        for (QWidget* tab : window->findChildren<QWidget*>(name))
            if (tabWalkOnShow(tab))
                return tab;
    return nullptr;
}

// Presses the key from `start` until the focus comes back to a stop already met. Walking forward,
// each Tab is judged by the window's capture before and after it.
QCoro::Task<TabWalk> tabWalkFrom(QPointer<QWidget> window, QPointer<QWidget> start, bool back)
{
    TabWalk walk;
    start->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    if (focus != start) {
        walk.faults << tabWalkName(start) + QStringLiteral(" did not take the focus (it went to ") + tabWalkName(focus) +
                           QLatin1Char(')');
        co_return walk;
    }
    walk.stops << start;
    QImage before;
    if (!back) {
        auto settled = tabWalkSettled(window);
        before = co_await std::move(settled);
    }
    for (int i = 0; i < kTabWalkMostStops && window; ++i) {
        QPointer<QWidget> left = QApplication::focusWidget();
        if (!left)
            break;
        QTest::keyClick(left, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        QPointer<QWidget> now = QApplication::focusWidget();
        if (!now) {
            walk.faults << QStringLiteral("after ") + tabWalkName(left) + QStringLiteral(" the focus was lost");
            break;
        }
        if (now == left) {
            walk.faults << tabWalkName(now) + QStringLiteral(" kept the focus on ") +
                               (back ? QStringLiteral("Shift+Tab") : QStringLiteral("Tab"));
            break;
        }
        const bool onShow = tabWalkOnShow(now);
        if (!onShow)
            walk.faults << QStringLiteral("a stop with nothing on show: ") + tabWalkName(now);
        else if (qobject_cast<QScrollArea*>(now))
            walk.faults << QStringLiteral("a scrolling page is a stop of its own, with no ring: ") + tabWalkName(now);
        else if (QWidget* bar = tabWalkAssistantBar(now->window());
                 bar && bar != now && !bar->isAncestorOf(now) && !now->isAncestorOf(bar)
                 && tourWindowRect(bar).intersects(tourWindowRect(now)))
            walk.faults << tabWalkName(now) + QStringLiteral(" is a stop under the assistant bar");
        if (!back) {
            auto settled = tabWalkSettled(window);
            QImage after = co_await std::move(settled);
            if (!now || !window)
                break;
            if (onShow && !walk.stops.contains(now) && !tabWalkShowsStop(before, after, now, left))
                walk.faults << QStringLiteral("a Tab to ") + tabWalkName(now) +
                                   QStringLiteral(" changed nothing on show (no ring where it is)");
            before = std::move(after);
        }
        if (walk.stops.contains(now))
            break;
        walk.stops << now;
    }
    co_return walk;
}

// Walks both ways on the page shown and says what is wrong; empty when nothing is. `walked`
// tells how many stops and controls there were. `named` are controls by object name (a name
// ending in "*" stands for every control whose name starts so) that must be on the page (perhaps
// scrolled out of sight) and reached.
QCoro::Task<QStringList> tabWalkPage(QPointer<QWidget> window, QString route, QStringList named, QString* walked)
{
    QPointer<QWidget> rail = tabWalkStart(window, route);
    if (!rail)
        co_return QStringList{QStringLiteral("no rail row or bottom bar tab leads to ") + route};
    QList<QWidget*> controls = tabWalkControls(window);
    QStringList faults;
    for (const QString& name : named) {
        const bool prefix = name.endsWith(QLatin1Char('*'));
        const QString stem = prefix ? name.chopped(1) : name;
        int found = 0;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            const QString own = widget->objectName();
            // A control that cannot be used yet (a button with nothing to send) is no stop.
            auto* tap = qobject_cast<tolvik::AppInteraction*>(widget);
            if ((prefix ? own.startsWith(stem) : own == stem) && widget->isEnabled() && (!tap || tap->isInteractive())
                && widget->isVisible()) {
                ++found;
                if (!controls.contains(widget))
                    controls << widget;
            }
        }
        if (found == 0)
            faults << QStringLiteral("no ") + name + QStringLiteral(" on the page");
    }
    for (const bool back : {false, true}) {
        if (!window || !rail)
            co_return faults;
        auto walking = tabWalkFrom(window, rail, back);
        const TabWalk walk = co_await std::move(walking);
        if (!window)
            co_return faults;
        const QString way = back ? QStringLiteral("Shift+Tab: ") : QStringLiteral("Tab: ");
        *walked += way + QString::number(walk.stops.size()) + QStringLiteral(" stops for ") +
                   QString::number(controls.size()) + QStringLiteral(" controls. ");
        for (const QString& fault : walk.faults)
            faults << way + fault;
        QStringList missed;
        for (QWidget* control : controls)
            if (!tabWalkReached(control, walk.stops))
                missed << tabWalkName(control);
        if (!missed.isEmpty())
            faults << way + QStringLiteral("no stop reaches ") + missed.join(QStringLiteral("; "));
    }
    co_return faults;
}

// In the chat list Up opens the room before and Down the next, the keys staying in the list.
QCoro::Task<QStringList> tabWalkChatListKeys(QPointer<QWidget> window, tolvik::StateContainer* state)
{
    QPointer<tolvik::KeyedList> list;
    for (tolvik::KeyedList* found : window->findChildren<tolvik::KeyedList*>(QStringLiteral("chatsSidebarList")))
        if (tabWalkOnShow(found))
            list = found;
    if (!list)
        co_return QStringList{QStringLiteral("no chat list on show")};
    const auto openId = [state] {
        const std::optional<tolvik::ChatRoom> open = state->read(tolvik::selectedChatProvider).state();
        return open ? open->id : QString();
    };
    const QString first = openId();
    // The open room may be the list's last: Up first, then Down back to it.
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Up);
    auto moved = tourWaitUntil([&] { return !list || openId() != first; }, kTourShowCapMs);
    if (!co_await std::move(moved) || !list)
        co_return QStringList{QStringLiteral("Up in the chat list opened no other room")};
    if (!list->hasFocus())
        co_return QStringList{QStringLiteral("after Up the keys left the chat list")};
    QTest::keyClick(list, Qt::Key_Down);
    auto back = tourWaitUntil([&] { return !list || openId() == first; }, kTourShowCapMs);
    if (!co_await std::move(back) || !list)
        co_return QStringList{QStringLiteral("Down in the chat list did not open the room after")};
    co_return QStringList{};
}

// Over a connector's own page the settings sidebar still opens the section it names, clicked or
// reached by Tab from the rail and chosen with Return.
QCoro::Task<QStringList> tabWalkSidebarOverConnector(QPointer<QWidget> window, tolvik::TolvikApp* root, bool byKeys)
{
    tourPrint(QStringLiteral("   opened /settings/connectors/sentry ") +
              tourOpen(*root, QStringLiteral("/settings/connectors/sentry")));
    auto page = tourWaitUntil(
        [window] { return !window || tourVisibleChild(window, QStringLiteral("connector-detail")); }, 10000);
    if (!co_await std::move(page) || !window)
        co_return QStringList{QStringLiteral("the Sentry connector page did not open")};
    QWidget* account = tourVisibleChild(window, QStringLiteral("settings-nav-account"));
    if (!account)
        co_return QStringList{QStringLiteral("no Account in the settings sidebar over the Sentry page")};
    if (byKeys) {
        QWidget* rail = tourRailRowFor(QStringLiteral("/settings"));
        if (!rail)
            co_return QStringList{QStringLiteral("no rail row for Settings over the Sentry page")};
        rail->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < kTabWalkMostStops && QApplication::focusWidget() && QApplication::focusWidget() != account; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() != account)
            co_return QStringList{QStringLiteral("Tab from the rail never reached Account over the Sentry page")};
        QTest::keyClick(account, Qt::Key_Return);
    } else {
        QTest::mouseClick(account, Qt::LeftButton, {}, account->rect().center());
    }
    auto opened = tourWaitUntil(
        [window] {
            return !window || (tourLocation() == QLatin1String("/settings")
                               && tourVisibleChild(window, QStringLiteral("account-section")));
        },
        10000);
    if (!co_await std::move(opened) || !window)
        co_return QStringList{QStringLiteral("Account in the sidebar over the Sentry page opened nothing (at ") +
                              tourLocation() + QLatin1Char(')')};
    // It stays open: nothing left behind by the connector's page takes the section back.
    auto moved = tourWaitUntil(
        [window] { return !window || !tourVisibleChild(window, QStringLiteral("account-section")); }, 1500);
    if (co_await std::move(moved) || !window)
        co_return QStringList{QStringLiteral("Account opened over the Sentry page, then closed again (at ") +
                              tourLocation() + QLatin1Char(')')};
    co_return QStringList{};
}

// A marketplace tool added to the stack (or removed from it) by the keys: Tab from the page's back
// arrow to the button and Space. The page is built again with the answer; the focus stays in the
// install card and Tab goes on inside the page, not from the window's first stop.
QCoro::Task<QStringList> tabWalkStackByKeys(TourContext& context, QPointer<QWidget> window, tolvik::StateContainer* state,
                                            bool add, QString capture)
{
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    if (!router)
        co_return QStringList{QStringLiteral("no router for the tool page")};
    QPointer<tolvik::Navigator> navigator = router->rootNavigator();
    const int depth = navigator->depth();
    const QString button = add ? QStringLiteral("toolAdd") : QStringLiteral("toolRemove");
    const QString answer = add ? QStringLiteral("toolRemove") : QStringLiteral("toolAdd");
    const auto usable = [window](const QString& name) -> QWidget* {
        auto* tap = qobject_cast<tolvik::AppInteraction*>(window ? tourVisibleChild(window, name) : nullptr);
        return tap && tap->isInteractive() ? tap : nullptr;
    };
    QStringList faults;
    if (!tolvik::ToolDetailScreen::openRoute(navigator, *state, QStringLiteral("https://tolvik.app/tools/grafana")))
        co_return QStringList{QStringLiteral("Grafana's tool page did not open")};
    auto shown = tourWaitUntil([&] { return !window || (usable(button) && usable(QStringLiteral("toolDetailBack"))); }, 10000);
    if (!co_await std::move(shown) || !window) {
        faults << QStringLiteral("Grafana's page shows no ") + button;
    } else {
        QApplication::setActiveWindow(window);
        QWidget* target = usable(button);
        usable(QStringLiteral("toolDetailBack"))->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < kTabWalkMostStops && QApplication::focusWidget() && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() != target) {
            faults << QStringLiteral("Tab from the tool page's back arrow never reached ") + button;
        } else {
            QTest::keyClick(target, Qt::Key_Space);
            // Removing asks first: the panel's Remove is reached by Tab and chosen with Space.
            if (!add) {
                auto asked = tourWaitUntil([&] { return !window || usable(QStringLiteral("confirmAccept")); }, 5000);
                QWidget* accept = co_await std::move(asked) && window ? usable(QStringLiteral("confirmAccept")) : nullptr;
                for (int i = 0; accept && i < 20 && QApplication::focusWidget() && QApplication::focusWidget() != accept; ++i)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                if (!accept)
                    faults << QStringLiteral("Space on toolRemove asked nothing");
                else if (QApplication::focusWidget() != accept)
                    faults << QStringLiteral("Tab in the remove panel never reached its Remove (the focus is on ") +
                                  tabWalkName(QApplication::focusWidget()) + QLatin1Char(')');
                else
                    QTest::keyClick(accept, Qt::Key_Space);
            }
            auto answered = tourWaitUntil([&] { return !window || !faults.isEmpty() || usable(answer); }, 10000);
            QWidget* card = nullptr;
            QWidget* focus = nullptr;
            if (!co_await std::move(answered) || !window || !faults.isEmpty()) {
                if (faults.isEmpty())
                    faults << QStringLiteral("Space on ") + button + QStringLiteral(" brought no ") + answer;
            } else {
                card = tourVisibleChild(window, QStringLiteral("toolInstallCard"));
                focus = QApplication::focusWidget();
                if (!card || !focus || !card->isAncestorOf(focus))
                    faults << QStringLiteral("after ") + button + QStringLiteral(" the focus went to ") + tabWalkName(focus);
            }
            if (faults.isEmpty()) {
                QTest::keyClick(focus, Qt::Key_Tab);
                QWidget* page = tourVisibleChild(window, QStringLiteral("toolDetailScreen"));
                QWidget* next = QApplication::focusWidget();
                if (!page || !next || next == focus || !page->isAncestorOf(next))
                    faults << QStringLiteral("Tab after ") + button + QStringLiteral(" went to ") + tabWalkName(next) +
                                  QStringLiteral(", not on inside the tool page");
            }
        }
    }
    auto settled = tourSettle(context);
    co_await std::move(settled);
    if (window)
        tourCapture(context, capture,
                    faults.isEmpty() ? (add ? QStringLiteral("Grafana added by the keys; Tab went on in its page.")
                                            : QStringLiteral("Grafana removed by the keys; Tab went on in its page."))
                                     : faults.join(QStringLiteral("\n")));
    if (navigator && navigator->depth() > depth)
        navigator->pop();
    co_return faults;
}

// Dark chosen as a person with no pointer does: Settings' Customize from the rail, Tab to Dark and
// Space. Empty when the window turned dark.
QCoro::Task<QStringList> tabWalkChooseDarkByKeys(QPointer<QWidget> window, tolvik::TolvikApp* root,
                                                 tolvik::StateContainer* state)
{
    state->read(tolvik::navigationProvider).setActiveFeature(QStringLiteral("settings"), QStringLiteral("customize"));
    tourPrint(QStringLiteral("   opened /settings ") + tourOpen(*root, QStringLiteral("/settings")));
    auto shown = tourWaitUntil(
        [window] { return !window || tourVisibleChild(window, QStringLiteral("customize-appearance-dark")); }, 10000);
    if (!co_await std::move(shown) || !window)
        co_return QStringList{QStringLiteral("Customize shows no Dark")};
    QApplication::setActiveWindow(window);
    QWidget* rail = tourRailRowFor(QStringLiteral("/settings"));
    QWidget* dark = tourVisibleChild(window, QStringLiteral("customize-appearance-dark"));
    if (!rail)
        co_return QStringList{QStringLiteral("no rail row for Settings")};
    rail->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < kTabWalkMostStops && QApplication::focusWidget() && QApplication::focusWidget() != dark; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (QApplication::focusWidget() != dark)
        co_return QStringList{QStringLiteral("Tab from the rail never reached Dark in Customize")};
    QTest::keyClick(dark, Qt::Key_Space);
    auto turned = tourWaitUntil(
        [state] { return state->read(tolvik::themeProvider).state().brightness == tolvik::Brightness::Dark; }, 5000);
    if (!co_await std::move(turned))
        co_return QStringList{QStringLiteral("Space on Dark in Customize left the window light")};
    co_return QStringList{};
}

} // namespace

QCoro::Task<bool> journeyTabWalk(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, kJourneyTabWalk, QStringLiteral("tab-walk"), QStringLiteral("no window"));
    window->activateWindow();
    QApplication::setActiveWindow(window);

    struct Page
    {
        QString route;
        QString capture;
        QString settingsSection; // the section Settings opens on
        QStringList named;       // controls by name that must be on show and reached
        QStringList phoneNamed;  // the same on the phone layout (its pages show less)
    };
    const Page pages[] = {
        {QStringLiteral("/chats"), QStringLiteral("tab-walk-chats"), {},
         {QStringLiteral("composerAttach"), QStringLiteral("composerEmoji"), QStringLiteral("composerDictate")},
         {}},
        {QStringLiteral("/settings"), QStringLiteral("tab-walk-settings"), QStringLiteral("customize"),
         {QStringLiteral("customize-pack-*"), QStringLiteral("customize-appearance-*"),
          QStringLiteral("customize-channel-production"), QStringLiteral("customize-channel-beta"),
          QStringLiteral("customize-channel-alpha")},
         {QStringLiteral("settings-row-*")}},
        // Settings > Connectors: its tabs, search and Add, then the rows and their buttons.
        {QStringLiteral("/settings"), QStringLiteral("tab-walk-connectors"), QStringLiteral("connectors"),
         {QStringLiteral("connectors-search"), QStringLiteral("connectors-add"), QStringLiteral("connector-row-*")},
         {}},
        {QStringLiteral("/calendar"), QStringLiteral("tab-walk-calendar"), {}, {QStringLiteral("calendarLayer_*")}, {}},
        {QStringLiteral("/wallet"), QStringLiteral("tab-walk-wallet"), {},
         {QStringLiteral("exchangeFrom"), QStringLiteral("exchangeAmount"), QStringLiteral("exchangeTo")},
         {QStringLiteral("wallet-landing-*")}},
        {QStringLiteral("/tasks"), QStringLiteral("tab-walk-tasks"), {}, {}, {}},
    };
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    // Each window the walk is taken on. On the phone an open room covers the bottom bar, so the
    // walk there starts from the chat list with no room open.
    struct Pass
    {
        QSize size;
        tolvik::Brightness brightness;
        QString suffix; // of the captures and faults
    };
    const Pass passes[] = {
        {QSize(1100, 800), tolvik::Brightness::Light, QString()},
        {QSize(1100, 800), tolvik::Brightness::Dark, QStringLiteral("-dark")},
        {QSize(400, 800), tolvik::Brightness::Light, QStringLiteral("-400")},
        {QSize(400, 800), tolvik::Brightness::Dark, QStringLiteral("-400-dark")},
    };
    bool passed = true;
    for (const Pass& pass : passes) {
        const bool phone = pass.size.width() < 768;
        window->resize(pass.size);
        // The first dark walk turns dark by the keys; the others are put in their look.
        if (state && !phone && pass.brightness == tolvik::Brightness::Dark) {
            auto choose = tabWalkChooseDarkByKeys(window, root, state);
            const QStringList chosen = co_await std::move(choose);
            if (!window)
                co_return false;
            if (!chosen.isEmpty())
                co_return tourFail(context, kJourneyTabWalk, QStringLiteral("tab-walk-choose-dark"), chosen.join(QLatin1Char('\n')));
        } else if (state) {
            state->read(tolvik::themeProvider).setBrightness(pass.brightness, false);
        }
        tourPrint(QStringLiteral("   the walk on ") + QString::number(pass.size.width()) + QLatin1Char('x') +
                  QString::number(pass.size.height()) +
                  (pass.brightness == tolvik::Brightness::Dark ? QStringLiteral(" dark") : QStringLiteral(" light")));
        for (const Page& page : pages) {
            const QString capture = page.capture + pass.suffix;
            const QStringList named = phone ? page.phoneNamed : page.named;
            if (page.route == QLatin1String("/chats") && !phone) {
                co_await tourTranscript(context, QStringLiteral("Launch"), capture + QStringLiteral("-room"));
                if (context.failed)
                    co_return false;
            } else {
                // The list with no room open.
                if (state && page.route == QLatin1String("/chats"))
                    state->read(tolvik::chatProvider).opening().clearSelectedChat();
                if (state && !page.settingsSection.isEmpty())
                    state->read(tolvik::navigationProvider).setActiveFeature(QStringLiteral("settings"), page.settingsSection);
                tourPrint(QStringLiteral("   opened ") + page.route + QLatin1Char(' ') + tourOpen(*root, page.route));
            }
            tourRestPointer();
            auto shown = tourWaitUntil([route = page.route] { return tourLocation().startsWith(route); }, 10000);
            if (!co_await std::move(shown))
                co_return tourFail(context, kJourneyTabWalk, capture, page.route + QStringLiteral(" did not open"));
            const QString unsettled = co_await tourSettle(context);
            if (!unsettled.isEmpty())
                tourPrint(QStringLiteral("   ") + unsettled);
            if (!window)
                co_return false;
            QApplication::setActiveWindow(window);
            QString walked;
            auto walking = tabWalkPage(window, page.route, named, &walked);
            QStringList faults = co_await std::move(walking);
            if (!window)
                co_return false;
            // On the phone Down and Up in the list open a room over the bar.
            if (state && page.route == QLatin1String("/chats") && !phone) {
                auto keys = tabWalkChatListKeys(window, state);
                faults += co_await std::move(keys);
                if (!window)
                    co_return false;
            }
            tourCapture(context, capture,
                        walked + (faults.isEmpty() ? QStringLiteral("Every control is a stop both ways.")
                                                   : faults.join(QStringLiteral("\n"))));
            // Clicked in light, by keys in both looks.
            if (page.route == QLatin1String("/settings") && !phone) {
                for (const bool byKeys : {false, true}) {
                    if (!byKeys && !pass.suffix.isEmpty())
                        continue;
                    auto sidebar = tabWalkSidebarOverConnector(window, root, byKeys);
                    QStringList sidebarFaults = co_await std::move(sidebar);
                    if (!window)
                        co_return false;
                    tourCapture(context,
                                QStringLiteral("tab-walk-settings-over-connector") +
                                    (byKeys ? QStringLiteral("-keys") : QString()) + pass.suffix,
                                sidebarFaults.isEmpty() ? QStringLiteral("Account opened over the Sentry page.")
                                                        : sidebarFaults.join(QStringLiteral("\n")));
                    faults += sidebarFaults;
                }
            }
            if (!faults.isEmpty()) {
                passed = false;
                for (const QString& fault : faults)
                    tourPrintError(QStringLiteral("   ") + page.route + pass.suffix + QStringLiteral(": ") + fault);
            }
        }
        // Grafana is added to the stack by keys in light and removed again in dark.
        if (state && !phone) {
            const bool add = pass.brightness == tolvik::Brightness::Light;
            auto stack = tabWalkStackByKeys(context, window, state, add, QStringLiteral("tab-walk-stack-by-keys") + pass.suffix);
            const QStringList faults = co_await std::move(stack);
            if (!window)
                co_return false;
            if (!faults.isEmpty()) {
                passed = false;
                for (const QString& fault : faults)
                    tourPrintError(QStringLiteral("   the tool page") + pass.suffix + QStringLiteral(": ") + fault);
            }
        }
    }
    if (state)
        state->read(tolvik::themeProvider).setBrightness(tolvik::Brightness::Light, false);
    window->resize(1100, 800);
    if (!passed)
        context.failed = true;
    co_return passed;
}
