// Texts of megabytes in "General", as people paste them: a 5 MB paste into the composer becomes
// the file "Pasted text.txt", staged and sent, and the window goes on answering; a 10 MB message
// from Ada shows its first characters in the chat list row, and "view more" expands it in its row.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "chat/chat_service.h"
#include "dev_backend.h"
#include "json_util.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "store.h"
#include "providers/chat/composer/composer_uploads.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/chat/composer/message_composer.h"
#include "widgets/chat_list/chat_list_item.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/common/snack_bar_host.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr int kJourneyHugeCapMs = 20000;
constexpr qsizetype kJourneyHugeChars = 5 * 1024 * 1024;
constexpr qsizetype kJourneyHugeReceivedChars = 10 * 1024 * 1024;

QString journeyHugeText(const QString& head, qsizetype size = kJourneyHugeChars)
{
    QString text = head;
    text.reserve(size + 64);
    while (text.size() < size)
        text += QStringLiteral("build step 0042 finished in 1.2 s with no warnings\n");
    return text;
}

tolvik::MessageBubble* journeyHugeBubble(QWidget* window, const QString& head)
{
    for (auto* bubble : window->findChildren<tolvik::MessageBubble*>(QStringLiteral("message_bubble")))
        if (bubble->isVisible() && bubble->inputs().message.content.startsWith(head))
            return bubble;
    return nullptr;
}

// The longest the window may stop answering while a paste is taken or a text expands: the
// parse and layout of megabytes happen off the main thread, which only shows what they made.
// Done on the main thread they stop it for seconds. The 100 ms target is long_message_bench's
// (BM_LongMessageExpand): on CI's two busy cores a stop here also counts what the machine took.
constexpr qint64 kJourneyHugeFrozenMs = 1000;

// Waits for `shown` and captures it, telling the longest stop of the window since `gaps` last
// restarted, read before the capture, whose picture takes its own while; none, having failed,
// when it does not come or the window froze meanwhile.
QCoro::Task<std::optional<qint64>> journeyHugeTimedStep(TourContext& context, QString capture, const TourMainThreadGaps& gaps,
                                                        std::function<bool()> shown, QString why)
{
    auto waited = tourWaitUntil(std::move(shown), kJourneyHugeCapMs);
    const bool came = co_await std::move(waited);
    const qint64 longest = gaps.longestMs();
    if (!came) {
        tourFail(context, QStringLiteral("huge-texts"), capture, why);
        co_return std::nullopt;
    }
    auto settle = tourSettle(context);
    tourCapture(context, capture, co_await std::move(settle));
    if (longest > kJourneyHugeFrozenMs) {
        tourFail(context, QStringLiteral("huge-texts"), capture + QStringLiteral("-froze"),
                 QStringLiteral("the window stopped for %1 ms before %2").arg(longest).arg(capture));
        co_return std::nullopt;
    }
    co_return longest;
}

tolvik::MessageInput* journeyHugeComposer(QWidget* window)
{
    for (auto* input : window->findChildren<tolvik::MessageInput*>())
        if (input->isVisible())
            return input;
    return nullptr;
}

bool journeyHugeStagedPaste(tolvik::MessageInput* input)
{
    if (!input)
        return false;
    for (const tolvik::PendingAttachment& staged : input->state().pendingAttachments())
        if (staged.fileName == QLatin1String(tolvik::kComposerPastedTextFileName))
            return true;
    return false;
}

tolvik::ChatListItem* journeyHugeListItem(QWidget* window, const QString& roomId)
{
    for (QWidget* widget : window->findChildren<QWidget*>(roomId))
        if (auto* item = dynamic_cast<tolvik::ChatListItem*>(widget); item && item->isVisible())
            return item;
    return nullptr;
}

// The rightmost column holding anything but the commonest colour in the lower half of `image`.
int journeyHugeInkEnd(const QImage& image)
{
    const QRgb common = tourCommonColour(image, image.height() / 2);
    int end = -1;
    for (int y = image.height() / 2; y < image.height(); ++y)
        for (int x = image.width() - 1; x > end; --x)
            if (image.pixel(x, y) != common)
                end = x;
    return end;
}

} // namespace

QCoro::Task<bool> journeyHugeTexts(TourContext& context)
{
    const QString journey = QStringLiteral("huge-texts");
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user || !context.backend) {
        tourPrintError(QStringLiteral("huge-texts: nobody is signed in"));
        co_return false;
    }
    const std::optional<tolvik::devbackend::UserRecord> ada =
        context.backend->store().userByEmail(QStringLiteral("ada@tolvik.local"));
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general || !ada)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("huge-texts-room"));
    if (!co_await std::move(opened))
        co_return false;
    QPointer<QWidget> window = context.application->mainWindow();

    // A 5 MB paste: kept out of the field, it is staged as "Pasted text.txt", said so, and sent
    // as a file with Enter.
    auto snacks = std::make_shared<QStringList>();
    tolvik::SnackBarHost* host = tolvik::SnackBarHost::forWidget(window);
    if (!host)
        co_return tourFail(context, journey, QStringLiteral("huge-texts-no-snacks"), QStringLiteral("no snack bars"));
    QObject::connect(host, &tolvik::SnackBarHost::snackBarShown, host,
                     [host, snacks](quint64) { snacks->append(host->currentText()); });
    auto* field = qobject_cast<QTextEdit*>(tourVisibleChild(window, QStringLiteral("composerField")));
    QPointer<tolvik::MessageInput> composer(journeyHugeComposer(window));
    if (!field || !composer)
        co_return tourFail(context, journey, QStringLiteral("huge-texts-no-field"), QStringLiteral("no composer field"));
    field->setFocus();
    const QString pasted = journeyHugeText(QStringLiteral("Pasted log ") + tourRandomPassword().left(6) + QLatin1Char(' '));
    QApplication::clipboard()->setText(pasted);
    TourMainThreadGaps gaps;
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    const QString told = tolvik::composerPasteAsFileText(tolvik::kComposerMaxPasteChars);
    auto staged = journeyHugeTimedStep(
        context, QStringLiteral("huge-texts-paste-attached"), gaps,
        [composer, snacks, told] { return journeyHugeStagedPaste(composer) && snacks->contains(told); },
        QStringLiteral("the 5 MB paste was not attached as \"Pasted text.txt\""));
    const std::optional<qint64> pasteGap = co_await std::move(staged);
    if (!pasteGap)
        co_return false;
    const qint64 pasteGapMs = *pasteGap;
    if (!field->toPlainText().isEmpty())
        co_return tourFail(context, journey, QStringLiteral("huge-texts-pasted"),
                           QStringLiteral("the composer holds %1 characters after the long paste")
                               .arg(field->toPlainText().size()));
    // Sent once its upload is done: the stand-in holds a file message of that name with every byte.
    auto uploaded = tourWaitUntil(
        [composer] {
            if (!composer)
                return false;
            for (const tolvik::PendingAttachment& a : composer->state().pendingAttachments())
                if (a.fileName == QLatin1String(tolvik::kComposerPastedTextFileName))
                    return a.fileUrl.has_value() && !a.isUploading;
            return false;
        },
        kJourneyHugeCapMs);
    if (!co_await std::move(uploaded))
        co_return tourFail(context, journey, QStringLiteral("huge-texts-paste-upload"),
                           QStringLiteral("\"Pasted text.txt\" did not upload"));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    tolvik::devbackend::Store& store = context.backend->store();
    const QString roomId = general->id;
    auto sentFile = tourCaptureWhen(
        context, journey, QStringLiteral("huge-texts-paste-sent"),
        [&store, roomId, window] {
            bool stored = false;
            for (const nlohmann::ordered_json& row : store.roomMessages(roomId, 0, 0, 20, true))
                stored = stored || row.value("file_name", std::string()) == tolvik::kComposerPastedTextFileName;
            bool shown = false;
            for (auto* bubble : window ? window->findChildren<tolvik::MessageBubble*>(QStringLiteral("message_bubble"))
                                       : QList<tolvik::MessageBubble*>{})
                shown = shown || (bubble->isVisible()
                                  && bubble->inputs().message.fileName == QLatin1String(tolvik::kComposerPastedTextFileName));
            return stored && shown;
        },
        QStringLiteral("\"Pasted text.txt\" was not sent to General"));
    if (!co_await std::move(sentFile))
        co_return false;

    // A 10 MB message from Ada: its row shows its head, "view more" expands it.
    const QString head = QStringLiteral("Nightly log ") + tourRandomPassword().left(6);
    using tolvik::devbackend::Json;
    const Json message{{"id", tolvik::devbackend::toStd(tolvik::devbackend::newUuid())},
                       {"room_id", tolvik::devbackend::toStd(general->id)},
                       {"content", tolvik::devbackend::toStd(journeyHugeText(head + QLatin1Char(' '), kJourneyHugeReceivedChars))},
                       {"message_type", "text"}};
    context.backend->chat().send(ada->id, message, QString());
    // The chat list row shows the message's first characters after "Ada:", drawn along the row.
    auto listed = tourWaitUntil(
        [window, roomId, head] {
            tolvik::ChatListItem* item = window ? journeyHugeListItem(window, roomId) : nullptr;
            return item && item->preview().contains(head);
        },
        kJourneyHugeCapMs);
    if (!co_await std::move(listed))
        co_return tourFail(context, journey, QStringLiteral("huge-texts-row-blank"),
                           QStringLiteral("General's list row does not show the 10 MB message's head"));
    {
        auto settleRow = tourSettle(context);
        co_await std::move(settleRow);
        tolvik::ChatListItem* item = journeyHugeListItem(window, roomId);
        QWidget* row = item ? item->row() : nullptr;
        const int inkEnd = row ? journeyHugeInkEnd(row->grab().toImage()) : -1;
        if (!row || inkEnd < row->width() / 2)
            co_return tourFail(context, journey, QStringLiteral("huge-texts-row-undrawn"),
                               QStringLiteral("General's list row draws its preview only to x %1 of %2")
                                   .arg(inkEnd)
                                   .arg(row ? row->width() : 0));
    }
    auto arrived = tourCaptureWhen(
        context, journey, QStringLiteral("huge-texts-received"),
        [window, head] { return window && journeyHugeBubble(window, head); },
        QStringLiteral("Ada's 10 MB message does not show"));
    if (!co_await std::move(arrived))
        co_return false;
    QPointer<tolvik::MessageBubble> bubble(journeyHugeBubble(window, head));
    const int collapsed = bubble->height();
    // Every height the row takes from the tap on: the collapsed one, then the whole text's.
    auto heights = std::make_shared<QList<int>>();
    QObject::connect(bubble, &tolvik::MessageBubble::heightChanged, bubble, [bubble, heights] {
        if (bubble && (heights->isEmpty() || heights->back() != bubble->heightForWidth(bubble->width())))
            heights->append(bubble->heightForWidth(bubble->width()));
    });
    gaps.restart();
    // "view more" sits on the collapsed row's last lines; clicked once, as a person would.
    for (int y = collapsed - 1; bubble && y > collapsed - 60 && !bubble->isExpanded(); y -= 3) {
        for (int x = 60; bubble && x < 700 && !bubble->isExpanded(); x += 15) {
            QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(x, y));
            QCoreApplication::processEvents();
        }
    }
    auto expanded = journeyHugeTimedStep(
        context, QStringLiteral("huge-texts-expanded"), gaps,
        [bubble, collapsed] { return bubble && bubble->height() > 20 * collapsed; },
        QStringLiteral("view more did not expand the 10 MB message"));
    const std::optional<qint64> expandGap = co_await std::move(expanded);
    if (!expandGap)
        co_return false;
    const qint64 expandGapMs = *expandGap;
    // Made whole before it shows, the row grows once, to the whole text's height.
    if (heights->size() != 1) {
        QStringList said;
        for (const int h : *heights)
            said << QString::number(h);
        co_return tourFail(context, journey, QStringLiteral("huge-texts-grew"),
                           QStringLiteral("the expanding row took the heights %1").arg(said.join(QStringLiteral(", "))));
    }
    // Wherever the view stands in the expanded text, its lines are drawn there on the next turns
    // of the event loop, not once the pieces are built in order that far.
    for (const double at : {0.5, 0.25, 0.97, 0.75}) {
        if (!bubble)
            co_return tourFail(context, journey, QStringLiteral("huge-texts-gone"), QStringLiteral("the row went"));
        const QRect view(0, int(bubble->height() * at), bubble->width(), 300);
        bool drawn = false;
        for (int turn = 0; turn < 3 && bubble && !drawn; ++turn) {
            drawn = tourInkPixels(bubble->grab(view).toImage(), 2) > 300;
            QCoreApplication::processEvents();
        }
        if (!drawn)
            co_return tourFail(context, journey, QStringLiteral("huge-texts-blank"),
                               QStringLiteral("the expanded message shows nothing %1 % down").arg(int(at * 100)));
    }
    tourPrint(QStringLiteral("   huge-texts: the 5 MB paste sent as \"%1\" (longest stop %2 ms); the 10 MB message's "
                             "head in its list row, expanded to %3 px at once (longest stop %4 ms), drawn at each "
                             "place looked at")
                  .arg(QLatin1String(tolvik::kComposerPastedTextFileName))
                  .arg(pasteGapMs)
                  .arg(bubble->height())
                  .arg(expandGapMs));
    co_return true;
}
