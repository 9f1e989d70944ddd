#include "platform/linux/screen_cast_portal.h"

#include "utils/logging/logging.h"

#include <qcoro/qcorosignal.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <stdexcept>

#include <sys/stat.h>

namespace tolvik {

namespace {

constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
// SelectSources: monitors and windows, one of them; the pointer drawn into the stream.
constexpr uint kMonitorAndWindow = 1 | 2;
constexpr uint kCursorEmbedded = 2;

// Start's "streams" is a(ua{sv}): the first stream is the one picked.
std::optional<ScreenCastStream> firstStream(const QVariant& streams)
{
    if (!streams.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = streams.value<QDBusArgument>();
    // Read only what has the documented shape: another would be read as zeros or not at all.
    if (argument.currentSignature() != QLatin1String("a(ua{sv})"))
        return std::nullopt;
    std::optional<ScreenCastStream> first;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        if (first)
            continue;
        ScreenCastStream stream;
        stream.node = node;
        const QVariant size = properties.value(QStringLiteral("size"));
        if (size.canConvert<QDBusArgument>()
            && size.value<QDBusArgument>().currentSignature() == QLatin1String("(ii)")) {
            const QDBusArgument pair = size.value<QDBusArgument>();
            int width = 0;
            int height = 0;
            pair.beginStructure();
            pair >> width >> height;
            pair.endStructure();
            if (width > 0 && height > 0)
                stream.size = QSize(width, height);
        }
        first = stream;
    }
    argument.endArray();
    return first;
}

} // namespace

bool ScreenCastStream::isPipeWireRemote() const
{
    struct stat status {};
    return remote.isValid() && ::fstat(remote.fileDescriptor(), &status) == 0 && S_ISSOCK(status.st_mode);
}

void ScreenCastResponse::onResponse(uint response, const QVariantMap& values)
{
    if (answered)
        return;
    answered = true;
    code = response;
    results = values;
    Q_EMIT received();
}

struct DesktopScreenCast::Answer
{
    uint code = 2;
    QVariantMap results;
};

DesktopScreenCast::DesktopScreenCast(QDBusConnection bus)
    : _bus(std::move(bus))
    
{
}

DesktopScreenCast::~DesktopScreenCast() { _alive.invalidate(); }

QString DesktopScreenCast::requestPath(const QString& uniqueName, const QString& token)
{
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

QString DesktopScreenCast::nextToken() { return QStringLiteral("tolvik%1").arg(++_tokens); }

QCoro::Task<DesktopScreenCast::Answer> DesktopScreenCast::request(QString method, QList<QVariant> arguments,
                                                                  QString token)
{
    const QString service = QString::fromLatin1(kService);
    const QString interface = QString::fromLatin1(kRequestInterface);
    const QString response = QStringLiteral("Response");
    // A handle of our own: the owner may be gone when an answer comes.
    QDBusConnection bus = _bus;
    // Listen before asking: the portal may answer before its reply reaches us.
    ScreenCastResponse heard;
    QString path = requestPath(bus.baseService(), token);
    bus.connect(service, path, interface, response, &heard, SLOT(onResponse(uint, QVariantMap)));

    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath), QString::fromLatin1(kInterface), method);
    call.setArguments(arguments);
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call));
    co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        bus.disconnect(service, path, interface, response, &heard, SLOT(onResponse(uint, QVariantMap)));
        throw std::runtime_error(QStringLiteral("the desktop portal refused %1: %2")
                                     .arg(method, reply.error().message())
                                     .toStdString());
    }
    // Portals older than handle_token pick their own path.
    const QString given = reply.value().path();
    if (given != path && !heard.answered) {
        bus.disconnect(service, path, interface, response, &heard, SLOT(onResponse(uint, QVariantMap)));
        path = given;
        bus.connect(service, path, interface, response, &heard, SLOT(onResponse(uint, QVariantMap)));
    }
    if (!heard.answered)
        co_await qCoro(&heard, &ScreenCastResponse::received);
    bus.disconnect(service, path, interface, response, &heard, SLOT(onResponse(uint, QVariantMap)));
    co_return Answer{heard.code, heard.results};
}

QCoro::Task<ScreenCastPick> DesktopScreenCast::pick()
{
    const AliveGuard alive = _alive.guard();
    ScreenCastPick pick;
    const auto ended = [&pick](uint code) {
        pick.outcome = code == 1 ? ScreenCastPick::Outcome::cancelled : ScreenCastPick::Outcome::refused;
        return pick;
    };

    QString token = nextToken();
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), nextToken()}};
    // The arguments are named before each wait: GCC 12 cannot keep a braced list alive across one.
    const QVariantList createArguments{options};
    Answer created = co_await request(QStringLiteral("CreateSession"), createArguments, token);
    if (!alive.isAlive())
        co_return ended(2);
    if (created.code != 0)
        co_return ended(created.code);
    const QString session = created.results.value(QStringLiteral("session_handle")).toString();
    if (session.isEmpty())
        throw std::runtime_error("the desktop portal made no screen cast session");
    const QDBusObjectPath sessionPath(session);

    // From here a session exists: any way out but a started share closes it.
    try {
        token = nextToken();
        options = {{QStringLiteral("handle_token"), token},
                   {QStringLiteral("types"), kMonitorAndWindow},
                   {QStringLiteral("multiple"), false},
                   {QStringLiteral("cursor_mode"), kCursorEmbedded}};
        const QVariantList selectArguments{QVariant::fromValue(sessionPath), options};
        const Answer selected = co_await request(QStringLiteral("SelectSources"), selectArguments, token);
        if (!alive.isAlive())
            co_return ended(2);
        if (selected.code != 0) {
            close(session);
            co_return ended(selected.code);
        }

        token = nextToken();
        options = {{QStringLiteral("handle_token"), token}};
        const QVariantList startArguments{QVariant::fromValue(sessionPath), QString(), options};
        const Answer started = co_await request(QStringLiteral("Start"), startArguments, token);
        if (!alive.isAlive())
            co_return ended(2);
        if (started.code != 0) {
            close(session);
            co_return ended(started.code);
        }
        const std::optional<ScreenCastStream> stream = firstStream(started.results.value(QStringLiteral("streams")));
        if (!stream)
            throw std::runtime_error("the desktop portal started no stream");

        QDBusMessage open = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                           QString::fromLatin1(kInterface),
                                                           QStringLiteral("OpenPipeWireRemote"));
        open.setArguments({QVariant::fromValue(sessionPath), QVariantMap()});
        auto watcher = std::make_unique<QDBusPendingCallWatcher>(_bus.asyncCall(open));
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
        if (!alive.isAlive())
            co_return ended(2);
        const QDBusPendingReply<QDBusUnixFileDescriptor> remote = *watcher;
        if (remote.isError() || !remote.value().isValid())
            throw std::runtime_error("the desktop portal opened no PipeWire remote");
        pick.outcome = ScreenCastPick::Outcome::started;
        pick.stream = *stream;
        pick.stream.remote = remote.value();
        pick.sessionHandle = session;
        co_return pick;
    } catch (...) {
        if (alive.isAlive())
            close(session);
        throw;
    }
}

void DesktopScreenCast::close(const QString& sessionHandle)
{
    if (sessionHandle.isEmpty())
        return;
    const QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), sessionHandle, QString::fromLatin1(kSessionInterface), QStringLiteral("Close"));
    if (!_bus.send(message))
        qCDebug(logCategory("calls.media")) << "could not close the screen cast session" << sessionHandle;
}

} // namespace tolvik
