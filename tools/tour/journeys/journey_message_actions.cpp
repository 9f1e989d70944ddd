// Send, edit, react, delete and undo a right-to-left message in "General", as a person does with a
// pointer: type and Enter; point at the message and take Edit from its bar,
// type the new text, Enter; point again and give it a thumbs up; More, "Delete
// for everyone", confirm; the "Message deleted" offer stands above the composer;
// Undo brings the message back and the offer leaves.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "store.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/composer/message_edit_field.h"
#include "widgets/chat/actions/message_hover_bar.h"
#include "widgets/chat/actions/message_reaction_chips.h"
#include "widgets/chat_list/chat_list_item.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/panels/panel_route.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int kJourneyActionsCapMs = 10000;

// Enough ink for a line of text: an empty bubble with only its tick draws none in its content.
constexpr int kJourneyActionsTextInk = 60;

QWidget* journeyActionsShown(QWidget* root, const QString& name)
{
    for (QWidget* widget : root->findChildren<QWidget*>(name))
        if (widget->isVisible())
            return widget;
    return nullptr;
}

tolvik::MessageBubble* journeyActionsBubble(QWidget* window, const QString& text)
{
    for (auto* bubble : window->findChildren<tolvik::MessageBubble*>(QStringLiteral("message_bubble")))
        if (bubble->isVisible() && bubble->inputs().message.content == text)
            return bubble;
    return nullptr;
}

// The stand-in's row of the newest message of the room with this text.
std::optional<nlohmann::ordered_json> journeyActionsStored(tolvik::devbackend::Store& store, const QString& roomId,
                                                 const QString& text)
{
    const QList<nlohmann::ordered_json> rows = store.roomMessages(roomId, 0, 0, 50, true);
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        if (QString::fromStdString(it->value("content", std::string())) == text)
            return *it;
    return std::nullopt;
}

// The "Message deleted" bar on show, if any.
QWidget* journeyActionsUndoBar(QWidget* window)
{
    for (QWidget* bar : window->findChildren<QWidget*>(QStringLiteral("snackBar"))) {
        if (!bar->isVisible())
            continue;
        auto* label = bar->findChild<QLabel*>(QStringLiteral("snackBarText"));
        if (label && label->text() == QLatin1String("Message deleted"))
            return bar;
    }
    return nullptr;
}

// Moves the pointer off the transcript and back onto the message, as a person
// pointing at it again; answers its bar once shown.
QCoro::Task<tolvik::MessageHoverBar*> journeyActionsPointAt(QWidget* window, QString text)
{
    QWindow* handle = window->windowHandle();
    QTest::mouseMove(handle, QPoint(window->width() / 2, 4));
    QCoreApplication::processEvents();
    // Off the transcript and back: the bar it answers is the one the pointer brings up now (a bar
    // already on show may stay while the pointer is away; that is not this journey's question).
    auto listed = tourWaitUntil([window, text] { return journeyActionsBubble(window, text) != nullptr; }, kTourShowCapMs);
    if (!co_await std::move(listed))
        co_return nullptr;
    QTest::mouseMove(handle, tourWindowRect(journeyActionsBubble(window, text)).center());
    auto shown = tourWaitUntil(
        [window, text] {
            tolvik::MessageBubble* b = journeyActionsBubble(window, text);
            return b && b->hoverBar() && b->hoverBar()->isVisible();
        },
        kTourShowCapMs);
    if (!co_await std::move(shown))
        co_return nullptr;
    co_return journeyActionsBubble(window, text)->hoverBar();
}

// A click with the pointer on a widget, the way a person's click reaches it.
void journeyActionsClick(QWidget* widget)
{
    QWindow* handle = widget->window()->windowHandle();
    const QPoint at = tourWindowRect(widget).center();
    QTest::mouseMove(handle, at);
    QCoreApplication::processEvents();
    QTest::mouseClick(handle, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

// The message's bar button with this label (an emoji for a quick reaction), looked
// up afresh: an update of the message builds its bar again.
tolvik::HoverBarButton* journeyActionsButton(QWidget* window, const QString& text, const QString& label)
{
    tolvik::MessageBubble* bubble = journeyActionsBubble(window, text);
    tolvik::MessageHoverBar* bar = bubble ? bubble->hoverBar() : nullptr;
    if (!bar || !bar->isVisible())
        return nullptr;
    if (tolvik::HoverBarButton* button = bar->button(label))
        return button;
    // Another first quick reaction than a thumbs up still counts.
    const QList<tolvik::HoverBarButton*> buttons = bar->buttons();
    if (label == QLatin1String("\U0001F44D") && !buttons.isEmpty() && !buttons.first()->emoji().isEmpty())
        return buttons.first();
    return nullptr;
}

// Points at the button, then clicks it where it stands then.
bool journeyActionsClickBar(QWidget* window, const QString& text, const QString& label)
{
    tolvik::HoverBarButton* button = journeyActionsButton(window, text, label);
    if (!button)
        return false;
    QTest::mouseMove(window->windowHandle(), tourWindowRect(button).center());
    QCoreApplication::processEvents();
    button = journeyActionsButton(window, text, label);
    if (!button)
        return false;
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, tourWindowRect(button).center());
    QCoreApplication::processEvents();
    return true;
}

} // namespace

QCoro::Task<bool> journeyMessageActions(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user || !context.backend) {
        tourPrintError(QStringLiteral("message-actions: nobody is signed in"));
        co_return false;
    }
    QWidget* window = context.application->mainWindow();
    // Wide enough for the hover bar.
    window->resize(1200, 780);
    tolvik::devbackend::Store& store = context.backend->store();
    const std::optional<TourRoom> general = tourDemoRoom(context, QStringLiteral("message-actions"), QStringLiteral("General"));
    if (!general)
        co_return false;
    const QString roomId = general->id;
    auto opened = tourOpenRoom(context, roomId, general->teamId, QStringLiteral("message-actions-room"));
    if (!co_await std::move(opened))
        co_return false;
    QWindow* handle = window->windowHandle();

    // Send.
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000);
    // Right to left, with an emoji, a combining mark and Arabic after the Hebrew: the row must draw it.
    const QString text = QStringLiteral("שלום עולם 🎉 é مرحبا %1").arg(stamp);
    const QString edited = QStringLiteral("שלום עולם 🎉 é مرحبا %1 ערוך").arg(stamp);
    // The bubble's text drawn, and the room's list row showing it along its width.
    auto drawn = [window, roomId](const QString& shown) -> QString {
        tolvik::MessageBubble* b = journeyActionsBubble(window, shown);
        if (!b)
            return QStringLiteral("no row shows it");
        const QRect content = b->contentRect().toAlignedRect();
        const int ink = content.isEmpty() ? 0 : tourInkPixels(b->grab(content).toImage());
        if (ink < kJourneyActionsTextInk)
            return QStringLiteral("its bubble draws %1 pixels of text").arg(ink);
        for (QWidget* widget : window->findChildren<QWidget*>(roomId)) {
            auto* item = dynamic_cast<tolvik::ChatListItem*>(widget);
            if (!item || !item->isVisible())
                continue;
            if (!item->preview().contains(shown.left(9)))
                return QStringLiteral("its list row reads \"%1\"").arg(item->preview());
            const QImage row = item->row()->grab().toImage();
            const QImage lower = row.copy(0, row.height() / 2, row.width(), row.height() - row.height() / 2);
            if (tourInkPixels(lower) < kJourneyActionsTextInk)
                return QStringLiteral("its list row draws no preview");
            return QString();
        }
        return QStringLiteral("the room has no list row on show");
    };
    auto* field = qobject_cast<QTextEdit*>(journeyActionsShown(window, QStringLiteral("composerField")));
    if (!field)
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-no-field"), QStringLiteral("no composer field"));
    field->setFocus();
    tourTypeText(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    auto sent = tourWaitUntil([window, text] { return journeyActionsBubble(window, text) != nullptr; }, kJourneyActionsCapMs);
    if (!co_await std::move(sent))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-not-sent"), QStringLiteral("the sent message does not show"));
    auto settledSend = tourSettle(context);
    co_await std::move(settledSend);
    auto sentDrawn = tourWaitUntil([drawn, text] { return drawn(text).isEmpty(); }, kJourneyActionsCapMs);
    if (!co_await std::move(sentDrawn))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-sent-undrawn"),
                           QStringLiteral("the right-to-left message is not drawn: %1").arg(drawn(text)));

    // Edit from the hover bar.
    auto pointed = journeyActionsPointAt(window, text);
    co_await std::move(pointed);
    if (!journeyActionsClickBar(window, text, QStringLiteral("Edit")))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-no-edit"), QStringLiteral("the hovered message offers no Edit"));
    auto editing = tourWaitUntil(
        [window, text] {
            tolvik::MessageBubble* b = journeyActionsBubble(window, text);
            return b && b->editField() && b->editField()->isVisible();
        },
        kJourneyActionsCapMs);
    if (!co_await std::move(editing))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-no-editor"), QStringLiteral("Edit opens no editor in the row"));
    tolvik::MessageBubble* bubble = journeyActionsBubble(window, text);
    if (bubble->hoverBar() && bubble->hoverBar()->isVisible())
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-bar-over-editor"), QStringLiteral("the hover bar stays over the editor"));
    auto* editText = bubble->editField()->findChild<QTextEdit*>(QStringLiteral("messageEditText"));
    if (!editText)
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-no-edit-text"), QStringLiteral("the editor has no text field"));
    editText->setFocus();
    tourCapture(context, QStringLiteral("message-actions-editing"), {});
    if (const int ink = tourInkPixels(editText->viewport()->grab().toImage()); ink < kJourneyActionsTextInk)
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-editor-undrawn"),
                           QStringLiteral("the editor draws %1 pixels of the right-to-left text").arg(ink));
    QTest::keyClick(editText, Qt::Key_A, Qt::ControlModifier);
    tourTypeText(editText, edited);
    QTest::keyClick(editText, Qt::Key_Return);
    auto stored = tourWaitUntil(
        [&store, roomId, edited, window] {
            const std::optional<nlohmann::ordered_json> row = journeyActionsStored(store, roomId, edited);
            tolvik::MessageBubble* b = journeyActionsBubble(window, edited);
            return row && row->value("is_edited", false) && b && !b->editField();
        },
        kJourneyActionsCapMs);
    if (!co_await std::move(stored))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-not-edited"),
                                     QStringLiteral("the edit is not stored or the message does not show it"));
    auto settledEdit = tourSettle(context);
    tourCapture(context, QStringLiteral("message-actions-edited"), co_await std::move(settledEdit));
    auto editDrawn = tourWaitUntil([drawn, edited] { return drawn(edited).isEmpty(); }, kJourneyActionsCapMs);
    if (!co_await std::move(editDrawn))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-edit-undrawn"),
                           QStringLiteral("the edited right-to-left message is not drawn: %1").arg(drawn(edited)));

    // React with the bar's thumbs up.
    auto pointedAgain = journeyActionsPointAt(window, edited);
    co_await std::move(pointedAgain);
    const QString thumbsUp = QStringLiteral("\U0001F44D");
    tolvik::HoverBarButton* thumbs = journeyActionsButton(window, edited, thumbsUp);
    const QString emoji = thumbs ? thumbs->emoji() : QString();
    if (!thumbs || !journeyActionsClickBar(window, edited, thumbsUp))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-no-reaction"), QStringLiteral("the hovered message offers no quick reaction"));
    auto reacted = tourWaitUntil(
        [window, edited, emoji] {
            tolvik::MessageBubble* b = journeyActionsBubble(window, edited);
            return b && b->reactionChips() && b->reactionChips()->isVisible()
                && b->inputs().message.reactions.contains(emoji);
        },
        kJourneyActionsCapMs);
    if (!co_await std::move(reacted))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-no-chip"), QStringLiteral("the reaction shows no chip"));
    tourCapture(context, QStringLiteral("message-actions-reacted"), {});

    // More, "Delete for everyone", confirm.
    auto pointedMore = journeyActionsPointAt(window, edited);
    co_await std::move(pointedMore);
    if (!journeyActionsClickBar(window, edited, QStringLiteral("More")))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-no-more"), QStringLiteral("the hovered message shows no More"));
    auto menuOpen = tourWaitUntil([window] { return journeyActionsShown(window, QStringLiteral("anchoredMenu.panel")) != nullptr; },
                                  kJourneyActionsCapMs);
    if (!co_await std::move(menuOpen))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-no-menu"), QStringLiteral("More opens no menu"));
    if (!tourArrowTo(handle, QStringLiteral("Delete for everyone")))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-no-delete"),
                                     QStringLiteral("the menu holds no \"Delete for everyone\""));
    QTest::keyClick(handle, Qt::Key_Return);
    auto asked = tourWaitUntil([window] { return journeyActionsShown(window, QStringLiteral("confirmAccept")) != nullptr; },
                               kJourneyActionsCapMs);
    if (!co_await std::move(asked))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-no-confirm"), QStringLiteral("Delete asks nothing"));
    auto placedConfirm = tourWaitUntil([] { return false; }, kTourMotionMs);
    co_await std::move(placedConfirm);
    tourCapture(context, QStringLiteral("message-actions-confirm"), {});
    journeyActionsClick(journeyActionsShown(window, QStringLiteral("confirmAccept")));
    auto deleted = tourWaitUntil(
        [window, &store, roomId, edited] {
            const std::optional<nlohmann::ordered_json> row = journeyActionsStored(store, roomId, edited);
            return journeyActionsUndoBar(window) && row && row->value("is_deleted", false)
                && !journeyActionsBubble(window, edited);
        },
        kJourneyActionsCapMs);
    if (!co_await std::move(deleted))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-not-deleted"),
                                     QStringLiteral("the delete left the message, or no \"Message deleted\" shows"));
    auto settledSnack = tourWaitUntil([] { return false; }, kTourMotionMs);
    co_await std::move(settledSnack);
    QWidget* undoBar = journeyActionsUndoBar(window);
    QWidget* composer = journeyActionsShown(window, QStringLiteral("messageInput"));
    tourCapture(context, QStringLiteral("message-actions-deleted"), {});
    if (!undoBar || !composer)
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-no-snack"), QStringLiteral("the offer or the composer left"));
    if (tourWindowRect(undoBar).bottom() >= tourWindowRect(composer).top())
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-snack-over-composer"),
                                     QStringLiteral("\"Message deleted\" covers the composer"));

    // Undo.
    auto* undo = undoBar->findChild<QAbstractButton*>(QStringLiteral("snackBarAction"));
    if (!undo || undo->text() != QLatin1String("Undo"))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-no-undo"), QStringLiteral("the offer has no Undo"));
    journeyActionsClick(undo);
    auto restored = tourWaitUntil(
        [window, &store, roomId, edited] {
            const std::optional<nlohmann::ordered_json> row = journeyActionsStored(store, roomId, edited);
            return row && !row->value("is_deleted", false) && journeyActionsBubble(window, edited)
                && !journeyActionsUndoBar(window);
        },
        kJourneyActionsCapMs);
    if (!co_await std::move(restored))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-not-restored"),
                                     QStringLiteral("Undo did not bring the message back, or \"Message deleted\" stays"));
    // No stale offer turns up after the undo.
    auto quiet = tourWaitUntil([window] { return journeyActionsUndoBar(window) != nullptr; }, 1500);
    if (co_await std::move(quiet))
        co_return tourFail(context, QStringLiteral("message-actions"), QStringLiteral("message-actions-stale-snack"),
                                     QStringLiteral("a \"Message deleted\" shows again after Undo"));
    auto settled = tourSettle(context);
    tourCapture(context, QStringLiteral("message-actions-done"), co_await std::move(settled));
    co_return true;
}
