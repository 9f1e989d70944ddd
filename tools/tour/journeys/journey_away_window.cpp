// The stand-in's spells and the strict run's judgement of failed requests. A request out during a
// spell whose failure comes only after the step that saw the spell was judged (the stand-in came
// back and the step ended on the same turn) is still the spell's; a refusal of a request sent and
// ended while the stand-in is up is a fault, even in a step that had a spell. Then the stand-in is
// restarted and the app walks its areas at once: nothing it asks after the start is refused.
#include "journeys.h"

#include "../tour_kit.h"

#include "app_bootstrap/tolvik_app.h"
#include "dev_backend.h"

#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

const QString kAwayWindow = QStringLiteral("away-window");

// A loopback port bound but not listening, as a stopped server's: every connection to it is
// refused, and no one else is handed it meanwhile.
class AwayWindowRefusingPort
{
public:
    AwayWindowRefusingPort()
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (_fd < 0)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        _port = ntohs(address.sin_port);
    }
    ~AwayWindowRefusingPort()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    AwayWindowRefusingPort(const AwayWindowRefusingPort&) = delete;
    AwayWindowRefusingPort& operator=(const AwayWindowRefusingPort&) = delete;

    quint16 port() const { return _port; }

private:
    int _fd = -1;
    quint16 _port = 0;
};

// A GET the transport reports as "GET <path> -> ..." once it is refused; the task is under way.
QCoro::Task<bool> awayWindowProbe(TourContext& context, quint16 port, QString path)
{
    tolvik::HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    try {
        auto reply = context.transport->send(std::move(request));
        co_await std::move(reply);
    } catch (const tolvik::TransportError&) {
        co_return true;
    }
    co_return false;
}

// What one judgement counts of the probe's path, taken back out of the run's faults: this journey
// judges the judge, and other faults of the step stay.
QStringList awayWindowJudged(TourContext& context, const QString& step, const QString& path)
{
    const QStringList before = context.faults;
    const bool failedBefore = context.failed;
    tourReportFaults(context, step);
    QStringList counted;
    QStringList kept = before;
    for (qsizetype i = before.size(); i < context.faults.size(); ++i) {
        const QString& fault = context.faults.at(i);
        (fault.contains(path) ? counted : kept) << fault;
    }
    context.faults = kept;
    context.failed = failedBefore || kept.size() > before.size();
    return counted;
}

} // namespace

QCoro::Task<bool> journeyAwayWindow(TourContext& context)
{
    if (!context.options.strict)
        co_return tourFail(context, kAwayWindow, kAwayWindow, QStringLiteral("the judgement it checks is the strict run's"));
    const AwayWindowRefusingPort refusing;
    if (refusing.port() == 0)
        co_return tourFail(context, kAwayWindow, kAwayWindow, QStringLiteral("no loopback port to refuse on"));

    // Out during a spell, failed after its judgement: sent while away, the spell over and judged on
    // the same turn, as an act that ends just after the stand-in's start is.
    {
        const QString path = QStringLiteral("/away-window/during");
        context.backendAway = true;
        auto probe = awayWindowProbe(context, refusing.port(), path);
        context.backendAway = false;
        const QStringList atBack = awayWindowJudged(context, QStringLiteral("away-window-back"), path);
        const bool refused = co_await std::move(probe);
        const QStringList after = awayWindowJudged(context, QStringLiteral("away-window-after"), path);
        if (!refused)
            co_return tourFail(context, kAwayWindow, QStringLiteral("away-window-during"),
                               QStringLiteral("the probe was not refused"));
        if (!atBack.isEmpty() || !after.isEmpty())
            co_return tourFail(context, kAwayWindow, QStringLiteral("away-window-during"),
                               QStringLiteral("a request of the spell was counted: ") + (atBack + after).join(QStringLiteral("; ")));
        tourPrint(QStringLiteral("   a request of the spell failing after it was judged is the spell's"));
    }

    // Sent and refused with the stand-in up: a fault, alone or in a step that also had a spell.
    for (const bool spellBefore : {false, true}) {
        const QString path = spellBefore ? QStringLiteral("/away-window/after-spell") : QStringLiteral("/away-window/up");
        if (spellBefore) {
            context.backendAway = true;
            context.backendAway = false;
        }
        auto probe = awayWindowProbe(context, refusing.port(), path);
        const bool refused = co_await std::move(probe);
        const QStringList counted = awayWindowJudged(context, QStringLiteral("away-window-up"), path);
        if (!refused || counted.isEmpty())
            co_return tourFail(context, kAwayWindow, QStringLiteral("away-window-up"),
                               QStringLiteral("a refusal with the stand-in up was not counted%1")
                                   .arg(spellBefore ? QStringLiteral(" after a spell in the same step") : QString()));
    }
    tourPrint(QStringLiteral("   a refusal with the stand-in up is a fault, after a spell too"));

    // The real stand-in away and back, the app sent around the areas at once: whatever it asks once
    // the stand-in is back is answered.
    tolvik::TolvikApp* root = tourRootView(context);
    if (!root || !context.stopBackend || !context.startBackendAgain)
        co_return tourFail(context, kAwayWindow, kAwayWindow, QStringLiteral("no router or no stand-in of the tour's own"));
    const QStringList routes{QStringLiteral("/tasks"), QStringLiteral("/home"), QStringLiteral("/calendar"), QStringLiteral("/chats")};
    for (int round = 0; round < 3; ++round) {
        tourOpen(*root, routes.at(round % routes.size()));
        context.stopBackend();
        tourOpen(*root, routes.at((round + 1) % routes.size()));
        auto away = tourSettle(context);
        co_await std::move(away);
        QString why;
        if (!context.startBackendAgain(&why))
            co_return tourFail(context, kAwayWindow, QStringLiteral("away-window-restart"),
                               QStringLiteral("the stand-in did not start again: ") + why);
        tourReportFaults(context, QStringLiteral("away-window-restart-%1").arg(round));
        const int sentBefore = context.transport->started();
        tourOpen(*root, routes.at((round + 2) % routes.size()));
        auto settled = tourSettle(context);
        co_await std::move(settled);
        tourReportFaults(context, QStringLiteral("away-window-back-%1").arg(round));
        if (context.failed)
            co_return false;
        tourPrint(QStringLiteral("   restart %1: %2 requests after the start, none refused")
                      .arg(round + 1)
                      .arg(context.transport->started() - sentBefore));
    }
    co_return true;
}
