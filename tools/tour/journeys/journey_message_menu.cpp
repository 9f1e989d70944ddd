// The message menu at 1200x780, as a person uses it: send a message in "General",
// point at it, one click on More opens one menu inside the window, the keyboard
// reaches its Delete and the confirmation stands over the room; Escape cancels.
// Then the right-click sheet: Down to "Delete", Enter, the delete sheet over the
// room, Escape again, and the message is still there.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "store.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/actions/message_hover_bar.h"
#include "widgets/chat/actions/message_options_sheet.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/panels/panel_route.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

namespace {

constexpr int kJourneyMenuCapMs = 10000;

QWidget* journeyMenuShown(QWidget* window, const QString& name)
{
    for (QWidget* widget : window->findChildren<QWidget*>(name))
        if (widget->isVisible())
            return widget;
    return nullptr;
}

tolvik::MessageBubble* journeyMenuBubble(QWidget* window, const QString& text)
{
    for (auto* bubble : window->findChildren<tolvik::MessageBubble*>(QStringLiteral("message_bubble")))
        if (bubble->isVisible() && bubble->inputs().message.content == text)
            return bubble;
    return nullptr;
}

// The menus and option cards on show: one after a click, never two.
int journeyMenuCount(QWidget* window)
{
    int count = 0;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->isVisible()
            && (widget->objectName() == QLatin1String("anchoredMenu.panel")
                || widget->objectName() == QLatin1String("messageOptionsCard")))
            ++count;
    return count;
}

} // namespace

QCoro::Task<bool> journeyMessageMenu(TourContext& context)
{
    QWidget* window = context.application->mainWindow();
    window->resize(1200, 780);
    const std::optional<TourRoom> general = tourDemoRoom(context, QStringLiteral("message-menu"), QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("message-menu-room"));
    if (!co_await std::move(opened))
        co_return false;

    // The newest message is the user's own.
    const QString text = QStringLiteral("A message for the menu journey");
    auto* field = qobject_cast<QTextEdit*>(journeyMenuShown(window, QStringLiteral("composerField")));
    if (!field)
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-no-field"), QStringLiteral("no composer field"));
    field->setFocus();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    auto shown = tourWaitUntil([window, text] { return journeyMenuBubble(window, text) != nullptr; }, kJourneyMenuCapMs);
    if (!co_await std::move(shown))
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-not-sent"), QStringLiteral("the sent message does not show"));
    auto settledSend = tourSettle(context);
    co_await std::move(settledSend);

    // Point at it and click More once.
    QWindow* handle = window->windowHandle();
    QPointer<tolvik::MessageBubble> bubble(journeyMenuBubble(window, text));
    const QRect row = tourWindowRect(bubble);
    QTest::mouseMove(handle, row.center());
    QCoreApplication::processEvents();
    tolvik::HoverBarButton* more = bubble && bubble->hoverBar() ? bubble->hoverBar()->button(QStringLiteral("More")) : nullptr;
    if (!more)
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-no-bar"), QStringLiteral("the hovered message shows no More"));
    const QPoint at = tourWindowRect(more).center();
    QTest::mouseMove(handle, at);
    QTest::mouseClick(handle, Qt::LeftButton, {}, at);
    // Longer than a long press: a click must not also open the row's sheet.
    auto waited = tourWaitUntil([] { return false; }, 800);
    co_await std::move(waited);
    tourCapture(context, QStringLiteral("message-menu-open"), {});
    if (journeyMenuCount(window) != 1)
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-count"),
                                  QStringLiteral("one click opened %1 menus").arg(journeyMenuCount(window)));
    QWidget* panel = journeyMenuShown(window, QStringLiteral("anchoredMenu.panel"));
    if (!panel || !QRect(QPoint(0, 0), window->size()).contains(tourWindowRect(panel)))
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-outside"), QStringLiteral("the menu runs off the window"));

    // The keyboard reaches Delete; Enter asks to confirm over the room; Escape cancels.
    if (!tourArrowTo(handle, QStringLiteral("Delete for everyone")))
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-no-delete"), QStringLiteral("Down never reaches \"Delete for everyone\""));
    QTest::keyClick(handle, Qt::Key_Return);
    auto asked = tourWaitUntil([window] { return !tolvik::PanelRoute::openRoutes(window).isEmpty(); }, kJourneyMenuCapMs);
    if (!co_await std::move(asked))
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-no-confirm"), QStringLiteral("Delete asks nothing"));
    auto* room = window->findChild<tolvik::ChatDetailScreen*>();
    tolvik::PanelRoute* confirm = tolvik::PanelRoute::openRoutes(window).constLast();
    auto placedConfirm = tourWaitUntil([confirm] { return confirm->content() && confirm->content()->isVisible(); }, kTourShowCapMs);
    co_await std::move(placedConfirm);
    tourCapture(context, QStringLiteral("message-menu-confirm"), {});
    if (room && !tourWindowRect(room).contains(tourWindowRect(confirm->content())))
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-confirm-place"), QStringLiteral("the confirmation is not over the room"));
    QTest::keyClick(handle, Qt::Key_Escape);
    auto cancelled = tourWaitUntil([window] { return tolvik::PanelRoute::openRoutes(window).isEmpty(); }, kJourneyMenuCapMs);
    if (!co_await std::move(cancelled))
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-confirm-stays"), QStringLiteral("Escape leaves the confirmation open"));

    // The right-click sheet: Down to Delete, Enter, the delete sheet over the room, Escape.
    bubble = journeyMenuBubble(window, text);
    if (!bubble)
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-gone"), QStringLiteral("the message left after a cancelled delete"));
    const QPoint rowAt = tourWindowRect(bubble).center();
    QTest::mouseMove(handle, rowAt);
    QTest::mouseClick(handle, Qt::RightButton, {}, rowAt);
    auto sheetShown = tourWaitUntil([window] { return journeyMenuShown(window, QStringLiteral("messageOptionsCard")) != nullptr; },
                                    kJourneyMenuCapMs);
    if (!co_await std::move(sheetShown))
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-no-sheet"), QStringLiteral("a right click opens no sheet"));
    QWidget* card = journeyMenuShown(window, QStringLiteral("messageOptionsCard"));
    tourCapture(context, QStringLiteral("message-menu-sheet"), {});
    if (!QRect(QPoint(0, 0), window->size()).contains(tourWindowRect(card)))
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-sheet-outside"), QStringLiteral("the sheet runs off the window"));
    if (!tourArrowTo(handle, QStringLiteral("Delete")))
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-sheet-no-delete"), QStringLiteral("Down never reaches \"Delete\""));
    QTest::keyClick(handle, Qt::Key_Return);
    auto deleteSheet = tourWaitUntil([window] { return journeyMenuShown(window, QStringLiteral("deleteMessagePanel")) != nullptr; },
                                     kJourneyMenuCapMs);
    if (!co_await std::move(deleteSheet))
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-no-delete-sheet"), QStringLiteral("\"Delete\" opens no delete sheet"));
    QWidget* deletePanel = journeyMenuShown(window, QStringLiteral("deleteMessagePanel"));
    tourCapture(context, QStringLiteral("message-menu-delete-sheet"), {});
    if (room && !tourWindowRect(room).contains(tourWindowRect(deletePanel)))
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-delete-place"), QStringLiteral("the delete sheet is not over the room"));
    QTest::keyClick(handle, Qt::Key_Escape);
    auto closed = tourWaitUntil([window] { return journeyMenuShown(window, QStringLiteral("deleteMessagePanel")) == nullptr; },
                                kJourneyMenuCapMs);
    if (!co_await std::move(closed))
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-delete-stays"), QStringLiteral("Escape leaves the delete sheet open"));
    if (!journeyMenuBubble(window, text))
        co_return tourFail(context, QStringLiteral("message-menu"), QStringLiteral("message-menu-deleted"), QStringLiteral("a cancelled delete took the message"));
    auto settled = tourSettle(context);
    tourCapture(context, QStringLiteral("message-menu-done"), co_await std::move(settled));
    co_return true;
}
