#include "app_bootstrap/startup/single_instance_guard.h"

#include "app_bootstrap/startup/incoming_links.h"
#include "app_bootstrap/startup/launch_options.h"
#include "utils/json/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcSingleInstance, "tolvik.app.instance")

// A share travels as one line: the marker, a tab and the arguments as a JSON
// list (JSON keeps line breaks of shared text inside the line). Only this
// user's own starts can reach the socket; links never take this form.
constexpr char kSingleInstanceShareMarker[] = "share\t";

QByteArray singleInstanceShareLine(const QStringList& share)
{
    if (share.isEmpty())
        return {};
    Json list = Json::array();
    for (const QString& argument : share)
        list.push_back(argument);
    return QByteArray(kSingleInstanceShareMarker) + toJsonBytes(list) + '\n';
}

std::optional<QStringList> singleInstanceShareFrom(const QByteArray& line)
{
    if (!line.startsWith(kSingleInstanceShareMarker))
        return std::nullopt;
    const std::optional<Json> list = parseJson(QByteArrayView(line).sliced(qsizetype(sizeof(kSingleInstanceShareMarker)) - 1));
    if (!list || !list->is_array())
        return std::nullopt;
    QStringList arguments;
    for (const Json& item : *list) {
        if (!item.is_string())
            return std::nullopt;
        arguments.append(QString::fromStdString(item.get<std::string>()));
    }
    return arguments;
}

// A chat to open travels as "open-chat", a tab and the id.
constexpr char kSingleInstanceOpenChatMarker[] = "open-chat\t";

std::optional<QString> singleInstanceOpenChatFrom(const QByteArray& line)
{
    if (!line.startsWith(kSingleInstanceOpenChatMarker))
        return std::nullopt;
    const QString id = QString::fromUtf8(QByteArrayView(line).sliced(qsizetype(sizeof(kSingleInstanceOpenChatMarker)) - 1));
    return isOpenChatId(id) ? std::optional<QString>(id) : std::nullopt;
}

QByteArray singleInstanceMessage(const QStringList& links, const QStringList& share,
                                 const std::optional<QString>& openChat)
{
    QByteArray message = singleInstanceShareLine(share);
    if (openChat && isOpenChatId(*openChat))
        message += QByteArray(kSingleInstanceOpenChatMarker) + openChat->toUtf8() + '\n';
    if (message.size() > SingleInstanceGuard::kMaxMessageBytes) {
        qCWarning(lcSingleInstance) << "the share is too long to hand to the running app; dropped";
        message.clear();
    }
    for (const QString& link : links) {
        if (!isIncomingLink(link))
            continue;
        const QByteArray line = link.toUtf8() + '\n';
        if (message.size() + line.size() > SingleInstanceGuard::kMaxMessageBytes)
            break;
        message += line;
    }
    // An empty message still asks the running app to come forward.
    return message.isEmpty() ? QByteArray("\n") : message;
}

// The socket's folder must belong to this user and be closed to others, or a
// stranger could answer in the running app's place and read the links.
bool singleInstancePrivateFolder(const QString& socketPath)
{
    QDir folder = QFileInfo(socketPath).absoluteDir();
    if (!folder.exists()) {
        if (!folder.mkpath(QStringLiteral(".")))
            return false;
        QFile::setPermissions(folder.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    struct stat info {};
    if (::lstat(QFile::encodeName(folder.absolutePath()).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QString socketPath, QObject* parent)
    : QObject(parent), _socketPath(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (_server)
        _server->close();
}

QString SingleInstanceGuard::defaultSocketPath()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/tolvik-") + qEnvironmentVariable("USER", QStringLiteral("user"));
    return runtime + QStringLiteral("/tolvik/instance.sock");
}

SingleInstanceGuard::Role SingleInstanceGuard::claim(const QStringList& links, int timeoutMs, const QStringList& share,
                                                     const std::optional<QString>& openChat)
{
    if (!singleInstancePrivateFolder(_socketPath)) {
        qCWarning(lcSingleInstance) << "the instance socket's folder is not private; running alone";
        _role = Role::Alone;
        return _role;
    }
    if (forward(links, share, openChat, timeoutMs))
        _role = Role::Forwarded;
    else if (listen())
        _role = Role::Primary;
    else
        _role = Role::Alone;
    return _role;
}

bool SingleInstanceGuard::forward(const QStringList& links, const QStringList& share,
                                  const std::optional<QString>& openChat, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(singleInstanceMessage(links, share, openChat));
    if (!socket.waitForBytesWritten(timeoutMs)) {
        qCWarning(lcSingleInstance) << "the running app did not take the links:" << socket.errorString();
        return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstanceGuard::listen()
{
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_socketPath)) {
        // Nobody answered a moment ago, so what is there is left over from a crash.
        QLocalServer::removeServer(_socketPath);
        if (!_server->listen(_socketPath)) {
            qCWarning(lcSingleInstance) << "cannot listen for other starts:" << _server->errorString();
            delete _server;
            _server = nullptr;
            return false;
        }
    }
    connect(_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::acceptConnections);
    return true;
}

void SingleInstanceGuard::acceptConnections()
{
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto finished = std::make_shared<bool>(false);
        QPointer<SingleInstanceGuard> self(this);
        auto read = [socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() > kMaxMessageBytes) {
                qCWarning(lcSingleInstance) << "dropped an oversized message from another start";
                buffer->clear();
                socket->abort();
            }
        };
        auto finish = [self, socket, buffer, finished, read] {
            if (*finished)
                return;
            *finished = true;
            if (socket->bytesAvailable() > 0 && buffer->size() <= kMaxMessageBytes)
                read();
            QStringList links;
            QList<QStringList> shares;
            QStringList chats;
            for (const QByteArray& line : buffer->split('\n')) {
                if (const std::optional<QString> chat = singleInstanceOpenChatFrom(line)) {
                    chats.append(*chat);
                    continue;
                }
                if (const std::optional<QStringList> share = singleInstanceShareFrom(line)) {
                    shares.append(*share);
                    continue;
                }
                const QString link = QString::fromUtf8(line).trimmed();
                if (isIncomingLink(link))
                    links.append(link);
            }
            socket->deleteLater();
            if (!self)
                return;
            Q_EMIT self->activationRequested();
            if (!links.isEmpty())
                Q_EMIT self->linksReceived(links);
            for (const QStringList& share : std::as_const(shares)) {
                if (!self)
                    return;
                Q_EMIT self->shareReceived(share);
            }
            for (const QString& chat : std::as_const(chats)) {
                if (!self)
                    return;
                Q_EMIT self->openChatReceived(chat);
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        connect(socket, &QLocalSocket::disconnected, this, finish);
        if (socket->state() == QLocalSocket::UnconnectedState)
            finish();
    }
}

} // namespace tolvik
