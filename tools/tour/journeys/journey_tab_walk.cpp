// The keyboard as a person uses it: from the rail's row of each main page (Chats with a room open,
// Settings, Wallet, Tasks) Tab walks forward and Shift+Tab back until the focus comes round again.
// Every stop must be a control on show (no focus lost to something hidden, clipped away or empty),
// no control may keep the focus on Tab, each control on show that a click would use must be a
// stop of the walk both ways, and each stop must look different while it has the focus (a ring).
// In the chat list Down and Up open the next and the previous room.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "widgets/common/keyed_list.h"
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

#include <functional>

namespace {

const QString kJourneyTabWalk = QStringLiteral("tab-walk");
constexpr int kTabWalkMostStops = 600;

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

// Presses the key from `start` until the focus comes back to a stop already met.
TabWalk tabWalkFrom(QWidget* start, bool back)
{
    TabWalk walk;
    start->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    if (focus != start) {
        walk.faults << QStringLiteral("the rail row did not take the focus (it went to ") + tabWalkName(focus) +
                           QLatin1Char(')');
        return walk;
    }
    walk.stops << start;
    for (int i = 0; i < kTabWalkMostStops; ++i) {
        QWidget* before = QApplication::focusWidget();
        if (!before)
            break;
        QTest::keyClick(before, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        QWidget* now = QApplication::focusWidget();
        if (!now) {
            walk.faults << QStringLiteral("after ") + tabWalkName(before) + QStringLiteral(" the focus was lost");
            break;
        }
        if (now == before) {
            walk.faults << tabWalkName(now) + QStringLiteral(" kept the focus on ") +
                               (back ? QStringLiteral("Shift+Tab") : QStringLiteral("Tab"));
            break;
        }
        if (!tabWalkOnShow(now))
            walk.faults << QStringLiteral("a stop with nothing on show: ") + tabWalkName(now);
        else if (qobject_cast<QScrollArea*>(now))
            walk.faults << QStringLiteral("a scrolling page is a stop of its own, with no ring: ") + tabWalkName(now);
        else if (QWidget* bar = tabWalkAssistantBar(now->window());
                 bar && bar != now && !bar->isAncestorOf(now) && !now->isAncestorOf(bar)
                 && tourWindowRect(bar).intersects(tourWindowRect(now)))
            walk.faults << tabWalkName(now) + QStringLiteral(" is a stop under the assistant bar");
        if (walk.stops.contains(now))
            break;
        walk.stops << now;
    }
    return walk;
}

// The stop's look with `rest` blanked out: a large stop (a whole page) holds the rest stop, whose
// ring going away is no ring of the stop's.
QImage tabWalkLook(QWidget* window, QWidget* stop, QWidget* rest)
{
    // The ring may be drawn just outside the control, by the control or by its holder.
    const QRect box = tourWindowRect(stop).adjusted(-4, -4, 4, 4);
    QImage look = window->grab(box).toImage();
    if (rest) {
        QPainter painter(&look);
        painter.fillRect(tourWindowRect(rest).adjusted(-4, -4, 4, 4).translated(-box.topLeft()), Qt::black);
    }
    return look;
}

// Each stop is focused from `rest` as Tab focuses it; one whose look stays as it was unfocused
// shows the keyboard user nothing. The kit's rings ease in over 150 ms: the looks are compared
// once they have settled, waiting on the look itself.
QCoro::Task<QStringList> tabWalkRings(QPointer<QWidget> window, QPointer<QWidget> rest, QList<QPointer<QWidget>> stops)
{
    QStringList faults;
    for (const QPointer<QWidget>& stop : stops) {
        if (!window || !rest)
            break;
        if (!stop || stop == rest || !tabWalkOnShow(stop))
            continue;
        rest->setFocus(Qt::TabFocusReason);
        QImage settled;
        auto still = tourWaitUntil(
            [&] {
                if (!stop)
                    return true;
                QImage now = tabWalkLook(window, stop, rest);
                const bool same = now == settled;
                settled = std::move(now);
                return same;
            },
            kTourShowCapMs);
        co_await std::move(still);
        if (!stop)
            continue;
        const QImage unfocused = settled;
        stop->setFocus(Qt::TabFocusReason);
        auto ringed = tourWaitUntil([&] { return !stop || tabWalkLook(window, stop, rest) != unfocused; }, kTourShowCapMs);
        if (!co_await std::move(ringed))
            faults << QStringLiteral("a stop with no ring: ") + tabWalkName(stop);
    }
    co_return faults;
}

// Walks both ways on the page shown and says what is wrong; empty when nothing is. `walked`
// tells how many stops and controls there were; `forward` takes the stops of the Tab walk.
QStringList tabWalkPage(QWidget* window, const QString& route, QString* walked, QList<QPointer<QWidget>>* forward)
{
    QWidget* rail = tourRailRowFor(route);
    if (!rail)
        return {QStringLiteral("no rail row leads to ") + route};
    const QList<QWidget*> controls = tabWalkControls(window);
    QStringList faults;
    for (const bool back : {false, true}) {
        const TabWalk walk = tabWalkFrom(rail, back);
        if (!back)
            *forward = walk.stops;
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
    return faults;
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
    };
    const Page pages[] = {
        {QStringLiteral("/chats"), QStringLiteral("tab-walk-chats")},
        {QStringLiteral("/settings"), QStringLiteral("tab-walk-settings")},
        {QStringLiteral("/wallet"), QStringLiteral("tab-walk-wallet")},
        {QStringLiteral("/tasks"), QStringLiteral("tab-walk-tasks")},
    };
    bool passed = true;
    for (const Page& page : pages) {
        if (page.route == QLatin1String("/chats")) {
            co_await tourTranscript(context, QStringLiteral("Launch"), page.capture + QStringLiteral("-room"));
            if (context.failed)
                co_return false;
        } else {
            tourPrint(QStringLiteral("   opened ") + page.route + QLatin1Char(' ') + tourOpen(*root, page.route));
        }
        tourRestPointer();
        auto shown = tourWaitUntil([route = page.route] { return tourLocation().startsWith(route); }, 10000);
        if (!co_await std::move(shown))
            co_return tourFail(context, kJourneyTabWalk, page.capture, page.route + QStringLiteral(" did not open"));
        const QString unsettled = co_await tourSettle(context);
        if (!unsettled.isEmpty())
            tourPrint(QStringLiteral("   ") + unsettled);
        if (!window)
            co_return false;
        QApplication::setActiveWindow(window);
        QString walked;
        QList<QPointer<QWidget>> stops;
        QStringList faults = tabWalkPage(window, page.route, &walked, &stops);
        auto rings = tabWalkRings(window, tourRailRowFor(page.route), stops);
        faults += co_await std::move(rings);
        if (!window)
            co_return false;
        if (auto* state = context.application->findChild<tolvik::StateContainer*>();
            state && page.route == QLatin1String("/chats")) {
            auto keys = tabWalkChatListKeys(window, state);
            faults += co_await std::move(keys);
            if (!window)
                co_return false;
        }
        tourCapture(context, page.capture,
                    walked + (faults.isEmpty() ? QStringLiteral("Every control is a stop both ways.")
                                               : faults.join(QStringLiteral("\n"))));
        if (!faults.isEmpty()) {
            passed = false;
            for (const QString& fault : faults)
                tourPrintError(QStringLiteral("   ") + page.route + QStringLiteral(": ") + fault);
        }
    }
    if (!passed)
        context.failed = true;
    co_return passed;
}
