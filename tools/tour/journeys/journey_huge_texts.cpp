// Texts of megabytes in "General", as people paste them: a 5 MB paste into the composer is
// refused with the limit's words and the window goes on; a 5 MB message from Ada shows its
// first characters in the chat list row, and "view more" expands it in its row.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "chat/chat_service.h"
#include "dev_backend.h"
#include "json_util.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "store.h"
#include "widgets/chat/composer/message_composer.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/common/snack_bar_host.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <memory>

namespace {

constexpr int kJourneyHugeCapMs = 20000;
constexpr qsizetype kJourneyHugeChars = 5 * 1024 * 1024;

QString journeyHugeText(const QString& head)
{
    QString text = head;
    text.reserve(kJourneyHugeChars + 64);
    while (text.size() < kJourneyHugeChars)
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

// Pixels other than the image's commonest colour, every second one in each direction.
int journeyHugeInk(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            ++counts[image.pixel(x, y)];
    int total = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        total += it.value();
        most = std::max(most, it.value());
    }
    return total - most;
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

    // A 5 MB paste: refused with the limit's words; the field keeps what it had.
    auto snacks = std::make_shared<QStringList>();
    tolvik::SnackBarHost* host = tolvik::SnackBarHost::forWidget(window);
    if (!host)
        co_return tourFail(context, journey, QStringLiteral("huge-texts-no-snacks"), QStringLiteral("no snack bars"));
    QObject::connect(host, &tolvik::SnackBarHost::snackBarShown, host,
                     [host, snacks](quint64) { snacks->append(host->currentText()); });
    auto* field = qobject_cast<QTextEdit*>(tourVisibleChild(window, QStringLiteral("composerField")));
    if (!field)
        co_return tourFail(context, journey, QStringLiteral("huge-texts-no-field"), QStringLiteral("no composer field"));
    field->setFocus();
    QApplication::clipboard()->setText(journeyHugeText(QStringLiteral("Pasted log ")));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    const QString refusal = tolvik::composerPasteRefusedText(tolvik::kComposerMaxPasteChars);
    auto told = tourCaptureWhen(
        context, journey, QStringLiteral("huge-texts-paste-refused"), [snacks, refusal] { return snacks->contains(refusal); },
        QStringLiteral("the 5 MB paste was not refused with the limit"));
    if (!co_await std::move(told))
        co_return false;
    if (!field->toPlainText().isEmpty())
        co_return tourFail(context, journey, QStringLiteral("huge-texts-pasted"),
                           QStringLiteral("the composer holds %1 characters after the refused paste")
                               .arg(field->toPlainText().size()));

    // A 5 MB message from Ada: its row shows its head, "view more" expands it.
    const QString head = QStringLiteral("Nightly log ") + tourRandomPassword().left(6);
    using tolvik::devbackend::Json;
    const Json message{{"id", tolvik::devbackend::toStd(tolvik::devbackend::newUuid())},
                       {"room_id", tolvik::devbackend::toStd(general->id)},
                       {"content", tolvik::devbackend::toStd(journeyHugeText(head + QLatin1Char(' ')))},
                       {"message_type", "text"}};
    context.backend->chat().send(ada->id, message, QString());
    auto arrived = tourCaptureWhen(
        context, journey, QStringLiteral("huge-texts-received"),
        [window, head] { return window && journeyHugeBubble(window, head); },
        QStringLiteral("Ada's 5 MB message does not show"));
    if (!co_await std::move(arrived))
        co_return false;
    QPointer<tolvik::MessageBubble> bubble(journeyHugeBubble(window, head));
    const int collapsed = bubble->height();
    // "view more" sits on the collapsed row's last lines.
    for (int y = collapsed - 1; bubble && y > collapsed - 60 && bubble->height() <= collapsed; y -= 3) {
        for (int x = 60; bubble && x < 700 && bubble->height() <= collapsed; x += 15) {
            QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(x, y));
            QCoreApplication::processEvents();
        }
    }
    auto expanded = tourCaptureWhen(
        context, journey, QStringLiteral("huge-texts-expanded"),
        [bubble, collapsed] { return bubble && bubble->height() > 20 * collapsed; },
        QStringLiteral("view more did not expand the 5 MB message"));
    if (!co_await std::move(expanded))
        co_return false;
    // Wherever the view stands in the expanded text, its lines are drawn there on the next turns
    // of the event loop, not once the pieces are built in order that far.
    for (const double at : {0.5, 0.25, 0.97, 0.75}) {
        if (!bubble)
            co_return tourFail(context, journey, QStringLiteral("huge-texts-gone"), QStringLiteral("the row went"));
        const QRect view(0, int(bubble->height() * at), bubble->width(), 300);
        bool drawn = false;
        for (int turn = 0; turn < 3 && bubble && !drawn; ++turn) {
            drawn = journeyHugeInk(bubble->grab(view).toImage()) > 300;
            QCoreApplication::processEvents();
        }
        if (!drawn)
            co_return tourFail(context, journey, QStringLiteral("huge-texts-blank"),
                               QStringLiteral("the expanded message shows nothing %1 % down").arg(int(at * 100)));
    }
    tourPrint(QStringLiteral("   huge-texts: the 5 MB paste refused; the 5 MB message expanded to %1 px, drawn at each "
                             "place looked at").arg(bubble->height()));
    co_return true;
}
