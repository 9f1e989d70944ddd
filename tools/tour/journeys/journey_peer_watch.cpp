// The watching second client: a write of this client shows in the other's holder within 2 s,
// unasked. Here a message the demo user sends in General reaches Ada's open General.
#include "journeys.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "screens/chat/chat_detail_screen.h"

#include <QProcess>
#include <QTest>
#include <QTextEdit>

namespace {

constexpr auto kPeerWatchEmail = "ada@tolvik.local";
constexpr int kPeerWatchReadyCapMs = 90000;

} // namespace

QCoro::Task<bool> journeyPeerWatch(TourContext& context)
{
    const std::optional<TourRoom> general = tourDemoRoom(context, QStringLiteral("peer-watch"), QStringLiteral("General"));
    if (!general)
        co_return false;
    TourPeer peer;
    if (!peer.start(context, QStringLiteral("peer-watch"), QStringLiteral("peer"), QString::fromLatin1(kPeerWatchEmail),
                    {QStringLiteral("--peer-watch"), QStringLiteral("transcript"), QStringLiteral("--peer-room"), general->id,
                     QStringLiteral("--peer-team"), general->teamId}))
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("peer-watch-general"));
    if (!co_await std::move(opened))
        co_return false;
    TourPeer* reading = &peer;
    QProcess* process = peer.process.get();
    auto up = tourWaitUntil([reading, process] { return reading->ready || process->state() == QProcess::NotRunning; },
                            kPeerWatchReadyCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, QStringLiteral("peer-watch"), QStringLiteral("peer-watch-not-ready"),
                           QStringLiteral("the watching client was not ready; its last words:\n") + peer.tail());

    QTextEdit* field = nullptr;
    for (auto* screen : context.application->mainWindow()->findChildren<tolvik::ChatDetailScreen*>())
        if (screen->isVisible())
            field = qobject_cast<QTextEdit*>(tourVisibleChild(screen, QStringLiteral("composerField")));
    if (!field)
        co_return tourFail(context, QStringLiteral("peer-watch"), QStringLiteral("peer-watch-no-composer"),
                           QStringLiteral("General shows no composer"));
    const QString text = QStringLiteral("Seen on the other client ") + tourRandomPassword().left(6);
    auto seen = tourPeerSeesChange(context, peer, QStringLiteral("peer-watch"), [field, text] {
        field->setFocus();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    });
    const bool changed = co_await std::move(seen);
    auto settled = tourSettle(context);
    tourCapture(context, QStringLiteral("peer-watch-sent"), co_await std::move(settled));
    peer.tell(QStringLiteral("DONE"));
    auto ended = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, 30000);
    co_await std::move(ended);
    if (process->state() != QProcess::NotRunning || process->exitCode() != 0)
        co_return tourFail(context, QStringLiteral("peer-watch"), QStringLiteral("peer-watch-peer-failed"),
                           QStringLiteral("the watching client failed; its last words:\n") + peer.tail());
    co_return changed;
}
