// Reply in thread on a message of "General", as a person does: hover the message,
// "Start thread", type the reply, Enter; then the parent shows the thread with its
// count, a second reply from the thread raises it, the room's thread panel lists it
// and the chat list holds no stray room.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "models/chat/agents/pull_request_row.h"
#include "models/chat/media/shared_item.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "store.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/actions/message_hover_bar.h"
#include "widgets/chat_list/chat_list_item.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

namespace {

constexpr int kJourneyThreadsCapMs = 10000;

// The newest text message on show in the open room that no thread hangs from yet.
tolvik::MessageBubble* journeyThreadsPickBubble(QWidget* window, tolvik::devbackend::Store& store)
{
    tolvik::MessageBubble* picked = nullptr;
    for (auto* bubble : window->findChildren<tolvik::MessageBubble*>(QStringLiteral("message_bubble"))) {
        const tolvik::ChatMessage& message = bubble->inputs().message;
        // A card's message draws its item's own discussion, not a thread row: a plain message it is.
        if (!bubble->isVisible() || message.content.trimmed().isEmpty() || tolvik::sharedItemOf(message)
            || tolvik::pullRequestOf(message)
            || store.meta(QStringLiteral("thread_of_source:") + message.id).value_or(QString()) != QString())
            continue;
        if (!picked || picked->inputs().message.createdAt < message.createdAt)
            picked = bubble;
    }
    return picked;
}

// The room the stand-in made for a thread on this message, once it holds the reply.
std::optional<QString> journeyThreadsMade(tolvik::devbackend::Store& store, const QString& sourceId, const QString& text)
{
    const QString threadId = store.meta(QStringLiteral("thread_of_source:") + sourceId).value_or(QString());
    if (threadId.isEmpty())
        return std::nullopt;
    for (const auto& row : store.roomMessages(threadId, 0, 0, 50, false))
        if (QString::fromStdString(row.value("content", std::string())) == text)
            return threadId;
    return std::nullopt;
}

QWidget* journeyThreadsShown(QWidget* window, const QString& name)
{
    for (QWidget* widget : window->findChildren<QWidget*>(name))
        if (widget->isVisible())
            return widget;
    return nullptr;
}

// The composer of the thread's own screen, when the thread is open.
QTextEdit* journeyThreadsFieldOf(QWidget* window, const QString& threadId)
{
    for (auto* screen : window->findChildren<tolvik::ChatDetailScreen*>()) {
        const std::optional<tolvik::ChatRoom> shown = screen->shownRoom();
        if (!screen->isVisible() || !shown || shown->id != threadId)
            continue;
        if (auto* field = qobject_cast<QTextEdit*>(journeyThreadsShown(screen, QStringLiteral("composerField"))))
            return field;
    }
    return nullptr;
}

} // namespace

QCoro::Task<bool> journeyThreads(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user || !context.backend) {
        tourPrintError(QStringLiteral("threads: nobody is signed in"));
        co_return false;
    }
    tolvik::devbackend::Store& store = context.backend->store();
    const std::optional<TourRoom> general = tourDemoRoom(context, QStringLiteral("threads"), QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("threads-general"));
    if (!co_await std::move(opened))
        co_return false;
    QWidget* window = context.application->mainWindow();

    // Hover the message and take "Start thread" from its bar.
    QPointer<tolvik::MessageBubble> bubble(journeyThreadsPickBubble(window, store));
    if (!bubble) {
        tourPrintError(QStringLiteral("threads: no message to start a thread on"));
        co_return false;
    }
    const QString sourceId = bubble->inputs().message.id;
    QEnterEvent enter(QPointF(20, 10), QPointF(20, 10), QPointF(20, 10));
    QCoreApplication::sendEvent(bubble, &enter);
    tolvik::HoverBarButton* start =
        bubble->hoverBar() ? bubble->hoverBar()->button(QStringLiteral("Start thread")) : nullptr;
    if (!start) {
        tourCapture(context, QStringLiteral("threads-no-start"), {});
        tourPrintError(QStringLiteral("threads: the hovered message offers no \"Start thread\""));
        co_return false;
    }
    QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
    auto toggled = tourWaitUntil([window] { return journeyThreadsShown(window, QStringLiteral("startThreadToggle")); },
                                 kJourneyThreadsCapMs);
    if (!co_await std::move(toggled)) {
        tourCapture(context, QStringLiteral("threads-no-toggle"), {});
        tourPrintError(QStringLiteral("threads: the composer did not turn to starting a thread"));
        co_return false;
    }
    tourCapture(context, QStringLiteral("threads-starting"), {});

    // The reply, typed and sent with Enter.
    const QString text = QStringLiteral("Replying in a thread from the journey");
    auto* field = qobject_cast<QTextEdit*>(journeyThreadsShown(window, QStringLiteral("composerField")));
    if (!field) {
        tourPrintError(QStringLiteral("threads: no composer field"));
        co_return false;
    }
    field->setFocus();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    std::optional<QString> threadId;
    auto made = tourWaitUntil(
        [&store, &threadId, sourceId, text] {
            threadId = journeyThreadsMade(store, sourceId, text);
            return threadId.has_value();
        },
        kJourneyThreadsCapMs);
    if (!co_await std::move(made)) {
        tourCapture(context, QStringLiteral("threads-not-made"), {});
        tourPrintError(QStringLiteral("threads: the backend holds no thread with the reply"));
        co_return false;
    }
    auto settled = tourSettle(context);
    tourCapture(context, QStringLiteral("threads-replied"), co_await std::move(settled));

    // Back in General: the parent carries the thread's row with its count.
    auto back = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("threads-parent"));
    if (!co_await std::move(back))
        co_return false;
    const QString rowName = QStringLiteral("threadRoomRow-") + *threadId;
    auto counted = tourWaitUntil(
        [window, rowName] {
            QWidget* row = journeyThreadsShown(window, rowName);
            return row && tourLabelTexts(row).contains(QStringLiteral("1 reply"));
        },
        kJourneyThreadsCapMs);
    const bool underParent = co_await std::move(counted);
    tourCapture(context, QStringLiteral("threads-count"),
                underParent ? QString() : QStringLiteral("the parent shows no thread row with \"1 reply\""));
    bool ok = underParent;
    if (!underParent)
        tourPrintError(QStringLiteral("threads: the parent shows no thread row with \"1 reply\": %1")
                           .arg(tourShownWidgets(window).left(600)));

    // A second reply, from the thread beside the room, and the parent's count follows.
    if (ok) {
        QTextEdit* threadField = journeyThreadsFieldOf(window, *threadId);
        if (!threadField) {
            tourPrintError(QStringLiteral("threads: the thread is not open beside its room: %1")
                               .arg(tourShownWidgets(window).left(600)));
            co_return false;
        }
        threadField->setFocus();
        QTest::keyClicks(threadField, QStringLiteral("And a second reply"));
        QTest::keyClick(threadField, Qt::Key_Return);
        auto recounted = tourWaitUntil(
            [window, rowName] {
                QWidget* row = journeyThreadsShown(window, rowName);
                return row && tourLabelTexts(row).contains(QStringLiteral("2 replies"));
            },
            kJourneyThreadsCapMs);
        const bool followed = co_await std::move(recounted);
        auto settledAgain = tourSettle(context);
        const QString settleNote = co_await std::move(settledAgain);
        tourCapture(context, QStringLiteral("threads-second-reply"),
                    followed ? settleNote : QStringLiteral("the parent's row does not say \"2 replies\""));
        if (!followed) {
            QWidget* row = journeyThreadsShown(window, rowName);
            tourPrintError(QStringLiteral("threads: after a second reply the parent's row reads \"%1\"")
                               .arg(row ? tourLabelTexts(row) : QStringLiteral("(no row)")));
            ok = false;
        }
    }

    // No stray top-level room in the chat list.
    for (QWidget* widget : window->findChildren<QWidget*>(*threadId)) {
        if (dynamic_cast<tolvik::ChatListItem*>(widget)) {
            tourPrintError(QStringLiteral("threads: the thread is listed in the chat list as a room of its own"));
            ok = false;
        }
    }

    // The room's thread panel lists it. A narrow room offers "Threads" in its header; a wide one
    // shows the panel beside the room once the open thread is closed, or behind its side-column toggle.
    const QString listName = QStringLiteral("threadsDirectoryRow:") + *threadId;
    if (QWidget* threadsButton = journeyThreadsShown(window, QStringLiteral("chat_header_threads"))) {
        QTest::mouseClick(threadsButton, Qt::LeftButton, {}, threadsButton->rect().center());
    } else {
        if (QWidget* close = journeyThreadsShown(window, QStringLiteral("chat_header_close_secondary")))
            QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        auto besides = tourWaitUntil([window, listName] { return journeyThreadsShown(window, listName) != nullptr; },
                                     kTourMotionMs);
        if (!co_await std::move(besides)) {
            QWidget* toggle = journeyThreadsShown(window, QStringLiteral("chat_header_side_column"));
            if (!toggle) {
                tourCapture(context, QStringLiteral("threads-no-panel"), {});
                tourPrintError(QStringLiteral("threads: the header offers neither \"Threads\" nor the side column: %1")
                                   .arg(tourShownWidgets(window).left(600)));
                co_return false;
            }
            QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
        }
    }
    auto listed = tourWaitUntil([window, listName] { return journeyThreadsShown(window, listName) != nullptr; },
                                kJourneyThreadsCapMs);
    const bool inPanel = co_await std::move(listed);
    tourCapture(context, QStringLiteral("threads-panel"), inPanel ? QString() : QStringLiteral("the panel lacks the thread"));
    if (!inPanel)
        tourPrintError(QStringLiteral("threads: the thread panel does not list the thread: %1")
                           .arg(tourShownWidgets(window).left(600)));
    co_return ok && inPanel;
}
