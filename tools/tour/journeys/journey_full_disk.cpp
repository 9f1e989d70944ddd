// A disk that fills under the app, as a person meets it: the home, where every file of the app
// lives, is a small disk of its own (TourJourney::smallDiskBytes). With General open the stand-in
// goes away and the disk fills. A draft typed into the composer is told at once as not kept and
// stays; Enter either keeps the send (it waits in the transcript) or hands its text back to the
// composer with a notice, never clears it into nothing. Once there is room again the draft is
// kept, a handed-back text is sent again with Enter, and when the stand-in is back the message
// lands once and the app still answers. Last, the demo task's timer starts with room and stops once
// the disk is full again: the stop lands at the stand-in, and this computer keeps the live lists or
// the window says it did not, with a notice no later one wipes.
#include "journeys.h"

#include "../tour_kit.h"
#include "time_journey_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "database/wallet/currency_cache_helper.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "screens/chat/chat_detail_screen.h"
#include "store.h"
#include "utils/prefs/preferences.h"
#include "widgets/chat/transcript/message_bubble.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

const QString kFullDiskJourney = QStringLiteral("full-disk");
const QString kFullDiskDraftTold = QStringLiteral("Your draft stays here and is saved once there is room.");

tolvik::ChatDetailScreen* fullDiskScreen(QWidget* window, const QString& roomId)
{
    if (!window)
        return nullptr;
    for (auto* screen : window->findChildren<tolvik::ChatDetailScreen*>())
        if (screen->isVisible() && screen->shownRoom() && screen->shownRoom()->id == roomId)
            return screen;
    return nullptr;
}

QTextEdit* fullDiskComposer(QWidget* window, const QString& roomId)
{
    tolvik::ChatDetailScreen* screen = fullDiskScreen(window, roomId);
    return screen ? qobject_cast<QTextEdit*>(tourVisibleChild(screen, QStringLiteral("composerField"))) : nullptr;
}

std::optional<tolvik::MessageStatus> fullDiskBubble(QWidget* window, const QString& roomId, const QString& text)
{
    tolvik::ChatDetailScreen* screen = fullDiskScreen(window, roomId);
    if (!screen)
        return std::nullopt;
    for (auto* bubble : screen->findChildren<tolvik::MessageBubble*>(QStringLiteral("message_bubble")))
        if (bubble->isVisible() && bubble->inputs().message.content == text)
            return bubble->inputs().message.status;
    return std::nullopt;
}

// A shown label of any window holds `text`.
bool fullDiskSays(const QString& text)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            for (QLabel* label : top->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains(text))
                    return true;
    return false;
}

// The send queue's files on disk hold `text`: what a kill would leave to send.
bool fullDiskQueued(const QString& text)
{
    // Every folder is walked into (AllDirs), only the queue's files are read.
    QDirIterator files(QDir::homePath(), {QStringLiteral("outbox_*.json")}, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    const QByteArray needle = text.toUtf8();
    while (files.hasNext()) {
        QFile file(files.next());
        if (files.fileInfo().isFile() && file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            return true;
    }
    return false;
}

int fullDiskStored(TourContext& context, const QString& roomId, const QString& text)
{
    if (!context.backend)
        return 0;
    int count = 0;
    for (const tolvik::Json& row : context.backend->store().roomMessages(roomId, 0, 0, 100, true))
        count += QString::fromStdString(row.value("content", std::string())) == text ? 1 : 0;
    return count;
}

} // namespace

QCoro::Task<bool> journeyFullDisk(TourContext& context)
{
    if (qEnvironmentVariableIsEmpty("TOLVIK_TOUR_SMALL_DISK") || !context.stopBackend || !context.startBackendAgain)
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk"),
                           QStringLiteral("the home is not on a small disk of its own, or the stand-in is not the tour's"));
    const std::optional<TourRoom> general = tourDemoRoom(context, kFullDiskJourney, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("full-disk-general"));
    if (!co_await std::move(opened))
        co_return false;
    QPointer<QWidget> window = context.application->mainWindow();
    const QString roomId = general->id;
    const QString draft = QStringLiteral("Typed while the disk was full");

    context.stopBackend();
    tourPrint(QStringLiteral("   the stand-in stopped"));
    const QString filler = QDir::home().filePath(QStringLiteral(".filler"));
    if (!tourFillDisk(filler))
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-fill"), QStringLiteral("the home's disk did not fill"));
    tourPrint(QStringLiteral("   the disk is full (%1 MiB of filler)").arg(QFileInfo(filler).size() >> 20));

    // A draft: told at once, and it stays in the box.
    QTextEdit* field = fullDiskComposer(window, roomId);
    if (!field)
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-draft"), QStringLiteral("General shows no composer"));
    field->setFocus();
    QTest::keyClicks(field, draft);
    auto told = tourCaptureWhen(context, kFullDiskJourney, QStringLiteral("full-disk-draft"),
                                [] { return fullDiskSays(kFullDiskDraftTold); },
                                QStringLiteral("nothing said the draft typed on a full disk was not kept"));
    if (!co_await std::move(told))
        co_return false;
    if (!field || field->toPlainText() != draft)
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-draft"),
                           QStringLiteral("the composer holds \"%1\", not the draft").arg(field ? field->toPlainText() : QString()));

    // Enter: kept and waiting, or handed back with a notice; never gone.
    QTest::keyClick(field, Qt::Key_Return);
    const auto kept = [window, roomId, draft] {
        return fullDiskBubble(window, roomId, draft) == tolvik::MessageStatus::pending && fullDiskQueued(draft);
    };
    const auto handedBack = [window, roomId, draft] {
        QTextEdit* box = fullDiskComposer(window, roomId);
        return box && box->toPlainText().contains(draft) && !fullDiskBubble(window, roomId, draft)
               && fullDiskSays(QString::fromLatin1(tolvik::kUnsavedSendsText));
    };
    auto settledSend = tourCaptureWhen(context, kFullDiskJourney, QStringLiteral("full-disk-send"),
                                       [kept, handedBack] { return kept() || handedBack(); },
                                       QStringLiteral("the send typed on a full disk is neither waiting nor back in the composer"));
    if (!co_await std::move(settledSend))
        co_return false;
    const bool wasHandedBack = handedBack();
    tourPrint(wasHandedBack ? QStringLiteral("   the send was handed back to the composer with a notice")
                            : QStringLiteral("   the send was kept and waits"));
    tourReportFaults(context, QStringLiteral("full-disk-away"));

    // Room again: a handed-back text is sent again as a person would, and waits to go.
    if (!QFile::remove(filler))
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-room"), QStringLiteral("the filler did not go"));
    if (wasHandedBack) {
        field = fullDiskComposer(window, roomId);
        if (!field)
            co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-room"), QStringLiteral("General shows no composer"));
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, draft);
        QTest::keyClick(field, Qt::Key_Return);
        auto waiting = tourCaptureWhen(context, kFullDiskJourney, QStringLiteral("full-disk-sent-again"), kept,
                                       QStringLiteral("the text sent again once there was room does not wait to go"));
        if (!co_await std::move(waiting))
            co_return false;
    }

    // The stand-in back: the message lands once, and the box is empty.
    QString why;
    if (!context.startBackendAgain(&why))
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-back"),
                           QStringLiteral("the stand-in did not start again: ") + why);
    auto landed = tourCaptureWhen(
        context, kFullDiskJourney, QStringLiteral("full-disk-landed"),
        [&context, window, roomId, draft] {
            const std::optional<tolvik::MessageStatus> status = fullDiskBubble(window, roomId, draft);
            return fullDiskStored(context, roomId, draft) == 1 && status && status != tolvik::MessageStatus::pending;
        },
        QStringLiteral("the message typed on the full disk did not land"));
    if (!co_await std::move(landed))
        co_return false;
    auto rest = tourSettle(context);
    co_await std::move(rest);
    if (const int stored = fullDiskStored(context, roomId, draft); stored != 1)
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-once"),
                           QStringLiteral("the stand-in holds the message %1 times").arg(stored));
    field = fullDiskComposer(window, roomId);
    if (field && !field->toPlainText().isEmpty())
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-once"),
                           QStringLiteral("the composer still holds \"%1\" after the send landed").arg(field->toPlainText()));
    if (fullDiskBubble(window, roomId, draft) == tolvik::MessageStatus::failed)
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-once"), QStringLiteral("the message shows as failed"));

    // The app still answers: another section opens, and the room again.
    tolvik::TolvikApp* root = tourRootView(context);
    tourOpen(*root, QStringLiteral("/tasks"));
    auto again = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("full-disk-after"));
    if (!co_await std::move(again))
        co_return false;

    // A timer started with room and stopped once the disk is full again: it stops at the stand-in,
    // its minutes logged there, and this computer either keeps it stopped (a file's own pages may
    // take the write) or says it did not.
    const QString taskLocation = QStringLiteral("/tasks/") + kJourneyTimeTask;
    tourPrint(QStringLiteral("   opened ") + taskLocation + QLatin1Char(' ') + tourOpen(*root, taskLocation));
    tourRestPointer();
    const qsizetype storedBefore = journeyTimeStored(context).size();
    auto timeShown = tourCaptureWhen(
        context, kFullDiskJourney, QStringLiteral("full-disk-time"),
        [window] {
            tolvik::TaskTimeSection* section = journeyTimeShown(window);
            return section && section->startButton() && section->startButton()->isVisible();
        },
        QStringLiteral("the task page shows no Time section with Start timer"));
    if (!co_await std::move(timeShown))
        co_return false;
    journeyTimeClick(journeyTimeSection(window)->startButton());
    auto timing = tourCaptureWhen(
        context, kFullDiskJourney, QStringLiteral("full-disk-timer"),
        [window, &context] {
            tolvik::TaskTimeSection* section = journeyTimeShown(window);
            return section && section->runningBlock() && section->runningBlock()->isVisible()
                   && journeyTimeStoredRunning(context) == 1;
        },
        QStringLiteral("Start timer showed no running block or stored no running entry"));
    if (!co_await std::move(timing))
        co_return false;
    journeyTimeAgeRun(context);
    if (!tourFillDisk(filler))
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-timer"), QStringLiteral("the disk did not fill again"));
    // Every notice the window shows from here on, and whether the timer's was wiped by a later one
    // before it could be read.
    auto shownTexts = std::make_shared<QStringList>();
    auto timerNotice = std::make_shared<std::optional<quint64>>();
    auto wiped = std::make_shared<bool>(false);
    tolvik::SnackBarHost* snacks = tolvik::SnackBarHost::forWidget(window);
    if (!snacks)
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-timer"), QStringLiteral("the window has no notices"));
    const QMetaObject::Connection watched =
        QObject::connect(snacks, &tolvik::SnackBarHost::snackBarShown, snacks, [snacks, shownTexts, timerNotice](quint64 id) {
            shownTexts->append(snacks->currentText());
            if (snacks->currentText().contains(QLatin1String("Your timers")))
                *timerNotice = id;
        });
    const QMetaObject::Connection gone = QObject::connect(
        snacks, &tolvik::SnackBarHost::snackBarDismissed, snacks,
        [timerNotice, wiped](quint64 id, tolvik::SnackBarHost::DismissReason reason) {
            *wiped = *wiped || (*timerNotice == id && reason == tolvik::SnackBarHost::DismissReason::Cleared);
        });
    journeyTimeClick(journeyTimeSection(window)->runningBlock()->stopButton());
    const QString unkept = QStringLiteral("Not saved on this device: the disk is full.");
    const auto timerTold = [shownTexts, unkept] {
        return std::any_of(shownTexts->begin(), shownTexts->end(), [&unkept](const QString& text) {
            return text.startsWith(unkept) && text.contains(QLatin1String("timers"));
        });
    };
    auto timerStopped = [window, &context, storedBefore] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        return section && !section->runningBlock() && journeyTimeStoredRunning(context) == 0
               && journeyTimeStored(context).size() > storedBefore;
    };
    const bool stopped = co_await tourWaitUntil(std::move(timerStopped), 30000);
    if (!stopped)
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-timer-stopped"),
                           QStringLiteral("the timer stopped on the full disk still runs at the stand-in"));
    // What a kill now would leave: the live lists this computer kept.
    bool timerKept = false;
    for (int look = 0; look < 50 && !timerKept && !timerTold(); ++look) {
        auto* state = context.application->findChild<tolvik::StateContainer*>();
        tolvik::AccountSession* session = state ? tolvik::sessionOf(*state) : nullptr;
        if (!session)
            break;
        std::optional<tolvik::Json> snapshot;
        try {
            snapshot = co_await tolvik::CurrencyCacheHelper::of(*session).read(
                QString::fromLatin1(tolvik::TimeTrackingNotifier::kRunningKey));
        } catch (const std::exception&) {
            snapshot.reset(); // unreadable: nothing kept
        }
        timerKept = snapshot && snapshot->dump().find(kJourneyTimeTask.toStdString()) == std::string::npos
               && snapshot->dump().find("running") != std::string::npos;
        if (!timerKept)
            co_await tourWaitUntil([] { return false; }, 200);
    }
    tourTakeFullDiskWarnings(context, QStringLiteral("full-disk-timer-stopped"));
    QObject::disconnect(watched);
    QObject::disconnect(gone);
    tourPrint(QStringLiteral("   notices shown: ") + shownTexts->join(QStringLiteral(" | ")));
    if (*wiped)
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-timer-stopped"),
                           QStringLiteral("the notice of the timers this computer did not keep was wiped by the next one"));
    if (!timerKept && !timerTold())
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-timer-stopped"),
                           QStringLiteral("this computer neither kept the timer stopped on the full disk nor said so"));
    tourPrint(timerKept ? QStringLiteral("   the timer stopped on the full disk, and this computer kept it stopped")
                   : QStringLiteral("   the timer stopped on the full disk, and the window said: ") + unkept);
    if (!QFile::remove(filler))
        co_return tourFail(context, kFullDiskJourney, QStringLiteral("full-disk-timer-room"), QStringLiteral("the filler did not go"));
    // A settings write still under way when the room came back ends first: what it logs is the full
    // disk's. The flush waits for the file; the write's own end comes on a later turn.
    tolvik::Preferences::instance().flush();
    auto settled = tourSettle(context);
    co_await std::move(settled);
    tourTakeFullDiskWarnings(context, QStringLiteral("full-disk-timer-room"));
    auto answers = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("full-disk-timer-after"));
    co_return co_await std::move(answers);
}
