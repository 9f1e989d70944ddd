#pragma once

// The signed-in app at a user's size, for the chat benches. The bench program
// is two processes: the parent holds the stand-in (seeded with N rooms of M
// messages) and the seeded chat cache, and starts the bench program again in
// child mode; the child is the app alone, started as the program starts it
// with the stand-in's session in its keychain, so its main thread, its CPU
// and its memory are the app's. The child prints "key=value" lines the
// parent reads; a line "insert <name>" asks the parent to store the rows of
// a burst (written to <root>/<name>.jsonl) and answer "ok" on the child's stdin;
// "publish <name>" does the same and also sends each row to the signed-in user
// as the stand-in tells a new message, through the gateway's socket; "stream <name> <n>"
// sends them after the answer, n a second, a share every kStreamTickMs, as a peer's
// flood comes over some seconds.

#include "bench_verdicts.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/startup/framework_errors.h"
#include "app_bootstrap/startup/launch_options.h"
#include "app_bootstrap/startup/program_relocations.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/startup/startup_timing.h"
#include "bench_memory.h"
#include "bench_timing.h"
#include "chat/chat_service.h"
#include "database/cache/app_databases_path.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "dev_backend.h"
#include "event_hub.h"
#include "account/auth_service.h"
#include "json_util.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "services/chat/chat_participant_mapping.h"
#include "services/chat/data/room_summaries.h"
#include "platform/secure_store.h"
#include "providers/chat/holder/chat_inbox_dispatch.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/prefs/preferences.h"
#include "utils/logging/logging.h"
#include "widgets/common/keyed_list.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <time.h>
#include <valgrind/callgrind.h>

namespace tolvik::bench {

// ---- what both sides share ---------------------------------------------------

inline constexpr const char* kSignedInChildFlag = "--signed-in-child";
inline constexpr const char* kSignedInEmail = "bench@tolvik.local";
inline constexpr qint64 kSignedInBaseSeconds = 1'780'000'000; // a fixed past instant: the seed never moves

inline double steadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A moment as both clocks read it.
struct BenchMark
{
    double wallMs = 0;
    double cpuMs = 0;
    static BenchMark now() { return BenchMark{steadyMs(), threadCpuMs()}; }
};

// Deterministic ids, so two runs seed the same rows.
inline QString benchSeedId(const QString& name)
{
    static const QUuid space = QUuid::fromString(QStringLiteral("{6b0f3f5e-4d7c-4e0a-9a61-2f2b1c8e7d10}"));
    return QUuid::createUuidV5(space, name).toString(QUuid::WithoutBraces);
}

inline QString benchRoomId(int room)
{
    return benchSeedId(QStringLiteral("room-%1").arg(room));
}

// ---- the parent: the stand-in and the seeded cache ---------------------------

// A message row as the stand-in's send stores it; the store gives the sequence.
inline devbackend::Json benchMessageRow(const QString& id, const QString& roomId, const QString& senderId,
                                        const QString& senderName, const QString& text, qint64 atMicros)
{
    using devbackend::toStd;
    const std::string at = toStd(devbackend::isoFromMicros(atMicros));
    devbackend::Json row{{"id", toStd(id)},
                         {"room_id", toStd(roomId)},
                         {"sender_id", toStd(senderId)},
                         {"sender_name", toStd(senderName)},
                         {"message_type", "text"},
                         {"content", toStd(text)},
                         {"created_at", at},
                         {"server_received_at", at},
                         {"updated_at", at},
                         {"user_id", toStd(senderId)},
                         {"is_deleted", false},
                         {"is_edited", false},
                         {"audience", "internal"}};
    row["sender"] = devbackend::Json{{"actor_id", toStd(senderId)}, {"kind", "human"}, {"display_name", toStd(senderName)}};
    return row;
}

// The stand-in with a signed-up user, a workspace and `rooms` group rooms of
// `perRoom` messages (room 0 the newest, every room read to its end), and the
// chat cache the app reads at start holding the same rooms, rosters and
// messages, bound to that user. Everything lives under one temporary root.
class SignedInWorld
{
public:
    // Without `seedCache` the chat cache starts empty, as on the first start after a sign-in.
    SignedInWorld(int rooms, int perRoom, bool seedCache = true) : _rooms(rooms), _perRoom(perRoom)
    {
        if (!_root.isValid()) {
            _error = QStringLiteral("no temporary folder");
            return;
        }
        QDir().mkpath(path(QStringLiteral("home")));
        QDir().mkpath(path(QStringLiteral("data")));
        QDir().mkpath(path(QStringLiteral("runtime")));
        QFile::setPermissions(path(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        devbackend::DevBackendSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = 0;
        settings.dataPath = path(QStringLiteral("stand-in.sqlite"));
        _backend = std::make_unique<devbackend::DevBackend>(settings);
        if (!_backend->start(&_error))
            return;
        seedStandIn();
        if (_error.isEmpty() && seedCache)
            seedChatCache();
        if (_error.isEmpty())
            writeEnvAndSession(settings.anonKey);
    }

    const QString& error() const { return _error; }
    QString path(const QString& name) const { return _root.filePath(name); }
    devbackend::DevBackend& backend() { return *_backend; }
    const QString& userId() const { return _me; }
    const QString& workspaceId() const { return _workspace; }
    const QStringList& colleagues() const { return _colleagues; }
    // What a child's "ask <name>" line does in the stand-in (a change the server makes while the
    // app runs); its answer "ok" when it returns true.
    void onAsk(std::function<bool(const QString&)> handler) { _ask = std::move(handler); }
    int rooms() const { return _rooms; }

    // A streamed burst goes out a share every this many milliseconds.
    static constexpr int kStreamTickMs = 10;

    // Stores `rows` (as benchMessageRow makes them) and writes them as stored,
    // one JSON object a line, to <root>/<name>.jsonl. `publish`: each stored row
    // also goes to the user's inbox as "chat.message", as a sent message does.
    // `stored`: the rows as stored, for a caller that sends them itself.
    bool storeBurst(const QString& name, const QList<devbackend::Json>& rows, bool publish = false,
                    QList<devbackend::Json>* stored = nullptr)
    {
        QFile out(path(name + QStringLiteral(".jsonl")));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        devbackend::Store& store = _backend->store();
        // Received after everything seeded, in order.
        qint64 at = (kSignedInBaseSeconds + 60) * 1'000'000;
        store.transaction([&] {
            for (const devbackend::Json& row : rows) {
                const QString roomId = devbackend::jsonString(row, "room_id");
                const QString sender = devbackend::jsonString(row, "sender_id");
                const devbackend::Json inserted =
                    store.insertMessage(roomId, row, sender, devbackend::jsonString(row, "id"), ++at);
                out.write(QByteArray::fromStdString(inserted.dump()) + '\n');
                if (publish)
                    _backend->events().publishInbox(_me, QStringLiteral("chat.message"), devbackend::roomScope(roomId),
                                                    inserted);
                if (stored)
                    stored->append(inserted);
            }
        });
        return true;
    }

    struct ChildRun
    {
        std::map<std::string, double> values;
        QString output;

        // The figure the child printed under `key`, or -1 when it printed none.
        double value(const char* key) const
        {
            const auto it = values.find(key);
            return it == values.end() ? -1.0 : it->second;
        }
    };

    // Runs the bench program in child mode with `args` (after the root) and
    // serves the stand-in until it ends; the numbers it printed, or an error.
    std::optional<ChildRun> runChild(const QStringList& args, int giveUpMs,
                                     const std::function<QList<devbackend::Json>(const QString&)>& burstRows,
                                     QString* error)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = path(QStringLiteral("home"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + path(QStringLiteral("runtime/no-bus")));
        // Offscreen unless TOLVIK_BENCH_CHILD_PLATFORM names another (xcb on Xvfb: GL as on a desktop).
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   qEnvironmentVariable("TOLVIK_BENCH_CHILD_PLATFORM", QStringLiteral("offscreen")));
        env.insert(QStringLiteral("TOLVIK_ENV_FILE"), path(QStringLiteral("bench.env")));
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(home);
        child.setStandardErrorFile(path(QStringLiteral("child.log")));
        QStringList arguments{QString::fromLatin1(kSignedInChildFlag), _root.path()};
        arguments += args;

        ChildRun run;
        QByteArray pending;
        QEventLoop loop;
        QList<devbackend::Json> streamed;
        qsizetype streamedSent = 0;
        int streamPerTick = 1;
        QTimer streamTimer;
        streamTimer.setInterval(kStreamTickMs);
        QObject::connect(&streamTimer, &QTimer::timeout, &loop, [&] {
            for (int i = 0; i < streamPerTick && streamedSent < streamed.size(); ++i, ++streamedSent) {
                const devbackend::Json& row = streamed.at(streamedSent);
                _backend->events().publishInbox(_me, QStringLiteral("chat.message"),
                                                devbackend::roomScope(devbackend::jsonString(row, "room_id")), row);
            }
            if (streamedSent >= streamed.size())
                streamTimer.stop();
        });
        QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, [&] {
            pending += child.readAllStandardOutput();
            qsizetype end = 0;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.left(end));
                pending.remove(0, end + 1);
                run.output += line + u'\n';
                if (line.startsWith(QLatin1String("ask "))) {
                    const QString name = line.mid(4).trimmed();
                    child.write(_ask && _ask(name) ? "ok\n" : "no\n");
                    continue;
                }
                const bool publish = line.startsWith(QLatin1String("publish "));
                if (publish || line.startsWith(QLatin1String("insert "))) {
                    const QString name = line.mid(line.indexOf(u' ') + 1).trimmed();
                    const bool stored = burstRows && storeBurst(name, burstRows(name), publish);
                    child.write(stored ? "ok\n" : "no\n");
                    continue;
                }
                if (line.startsWith(QLatin1String("stream "))) {
                    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
                    const QString name = words.value(1);
                    streamPerTick = std::max(1, words.value(2).toInt() * kStreamTickMs / 1000);
                    streamed.clear();
                    streamedSent = 0;
                    const bool stored = burstRows && storeBurst(name, burstRows(name), false, &streamed);
                    child.write(stored ? "ok\n" : "no\n");
                    if (stored)
                        streamTimer.start();
                    continue;
                }
                for (const QString& pair : line.split(u' ', Qt::SkipEmptyParts)) {
                    const qsizetype eq = pair.indexOf(u'=');
                    bool ok = false;
                    const double value = eq > 0 ? pair.mid(eq + 1).toDouble(&ok) : 0;
                    if (ok)
                        run.values[pair.left(eq).toStdString()] = value;
                }
            }
        });
        QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&child, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                loop.quit();
        });
        QTimer::singleShot(giveUpMs, &loop, &QEventLoop::quit);
        // TOLVIK_BENCH_CHILD_WRAP runs the child under a tool, e.g. "heaptrack -o /tmp/child", or
        // "perf record -g -D -1 --control fifo:/tmp/ctl,/tmp/ack -o /tmp/perf.data --" with benchPerfControl.
        const QStringList wrap = qEnvironmentVariable("TOLVIK_BENCH_CHILD_WRAP").split(u' ', Qt::SkipEmptyParts);
        if (wrap.isEmpty())
            child.start(QCoreApplication::applicationFilePath(), arguments);
        else
            child.start(wrap.first(), wrap.mid(1) + QStringList{QCoreApplication::applicationFilePath()} + arguments);
        loop.exec();
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
            *error = QStringLiteral("the child did not finish within %1 s; log: %2; output: %3")
                         .arg(giveUpMs / 1000)
                         .arg(childLogTail(), run.output);
            return std::nullopt;
        }
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            *error = QStringLiteral("the child failed (%1); log: %2; output: %3")
                         .arg(child.exitCode())
                         .arg(childLogTail(), run.output);
            return std::nullopt;
        }
        return run;
    }

private:
    QString childLogTail() const
    {
        QFile log(path(QStringLiteral("child.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        const QByteArray text = log.readAll();
        return QString::fromUtf8(text.right(1500));
    }

    QString senderName(const QString& id) const { return _names.value(id); }

    void seedStandIn()
    {
        devbackend::DevBackend& b = *_backend;
        _me = b.createUser(QString::fromLatin1(kSignedInEmail), QStringLiteral("bench-Password-1"),
                           devbackend::Json{{"display_name", "Bench User"}});
        _names.insert(_me, QStringLiteral("Bench User"));
        for (const char* who : {"Ada Lind", "Noor Haddad"}) {
            const QString name = QString::fromLatin1(who);
            const QString email = name.section(u' ', 0, 0).toLower() + QStringLiteral("@bench.example");
            const QString id = b.createUser(email, QStringLiteral("bench-Password-1"),
                                            devbackend::Json{{"display_name", devbackend::toStd(name)}});
            _colleagues << id;
            _names.insert(id, name);
        }
        b.createTeam(QStringLiteral("Personal"), QStringLiteral("personal"), _me);
        _workspace = b.createTeam(QStringLiteral("Bench"), QStringLiteral("company"), _me);
        for (const QString& id : _colleagues)
            b.addTeamMember(_workspace, id, QStringLiteral("member"));

        devbackend::Store& store = b.store();
        const qint64 base = kSignedInBaseSeconds * 1'000'000;
        store.transaction([&] {
            for (int room = 0; room < _rooms; ++room) {
                const QString roomId = benchRoomId(room);
                // Room 0 is the newest; each room an hour older than the one above.
                const qint64 newest = base - qint64(room) * 3'600'000'000LL;
                const qint64 oldest = newest - qint64(_perRoom) * 30'000'000LL;
                devbackend::RoomRecord record;
                record.id = roomId;
                record.type = QStringLiteral("group");
                record.name = QStringLiteral("Room %1").arg(room + 1, 4, 10, QLatin1Char('0'));
                record.teamId = _workspace;
                record.createdBy = _me;
                record.createdAt = oldest;
                record.updatedAt = newest;
                store.insertRoom(record);
                store.addParticipant(roomId, _me, QStringLiteral("admin"), oldest);
                for (const QString& id : _colleagues)
                    store.addParticipant(roomId, id, QStringLiteral("member"), oldest);
                for (int i = 0; i < _perRoom; ++i) {
                    const QString sender = i % 3 == 2 ? _me : _colleagues.at(i % 2);
                    const qint64 at = oldest + qint64(i + 1) * 30'000'000LL;
                    const QString id = benchSeedId(QStringLiteral("m-%1-%2").arg(room).arg(i));
                    const QString text =
                        QStringLiteral("Message %1 in room %2, with a little text to make it realistic.").arg(i + 1).arg(room + 1);
                    store.insertMessage(roomId, benchMessageRow(id, roomId, sender, senderName(sender), text, at), sender, id, at);
                }
                const auto stored = store.room(roomId);
                if (stored)
                    store.setReceipt(roomId, _me, QStringLiteral("read"), stored->lastSeq, newest);
            }
        });
    }

    // Asks the stand-in for the rooms' rosters, a thousand rooms a request as the app does.
    bool seedRosters(const QList<ChatRoom>& rooms, QList<QPair<QString, QList<ChatParticipant>>>& rosters)
    {
        const QByteArray bearer = "Bearer " + _backend->signIn(_me).toLatin1();
        for (qsizetype start = 0; start < rooms.size(); start += 1000) {
            devbackend::Json ids = devbackend::Json::array();
            for (qsizetype i = start; i < std::min<qsizetype>(rooms.size(), start + 1000); ++i)
                ids.push_back(rooms.at(i).id.toStdString());
            devbackend::HttpRequest request;
            request.method = "POST";
            request.path = QStringLiteral("/api/v1/chat/rooms/rosters");
            request.rawPath = request.path;
            request.headers = {{"Authorization", bearer}, {"Content-Type", "application/json"}};
            request.body = devbackend::dumpJson(devbackend::Json{{"room_ids", ids}});
            const devbackend::HttpResponse answer = _backend->routeNow(request);
            const std::optional<devbackend::Json> body = devbackend::parseJson(answer.body);
            if (answer.status != 200 || !body || !body->contains("rosters") || !(*body)["rosters"].is_object()) {
                _error = QStringLiteral("the stand-in answered rosters with %1").arg(answer.status);
                return false;
            }
            const devbackend::Json& answered = (*body)["rosters"];
            for (auto room = answered.begin(); room != answered.end(); ++room) {
                QList<ChatParticipant> roster;
                try {
                    for (const devbackend::Json& row : *room)
                        roster.append(mapToChatParticipant(row));
                } catch (const std::exception& e) {
                    _error = QStringLiteral("a roster does not read: ") + QString::fromUtf8(e.what());
                    return false;
                }
                rosters.append({QString::fromStdString(room.key()), roster});
            }
        }
        return true;
    }

    void seedChatCache()
    {
        devbackend::DevBackend& b = *_backend;
        QList<ChatRoom> rooms;
        QList<ChatMessage> messages;
        QList<QPair<QString, QList<ChatParticipant>>> rosters;
        for (int room = 0; room < _rooms; ++room) {
            const QString roomId = benchRoomId(room);
            const auto record = b.store().room(roomId);
            if (!record) {
                _error = QStringLiteral("the stand-in lost room %1").arg(room);
                return;
            }
            const devbackend::Json json = b.chat().roomJson(*record, _me);
            try {
                rooms.append(ChatRoom::fromMap(json));
                // As the room list's load stores them (the summaries carry none).
                rooms.last().notificationSettings = ChatRoom::defaultNotificationSettings();
            } catch (const std::exception& e) {
                _error = QStringLiteral("room %1 does not read: %2").arg(room).arg(QString::fromUtf8(e.what()));
                return;
            }
            for (const devbackend::Json& row : b.store().roomMessages(roomId, 0, 0, _perRoom, true)) {
                std::optional<ChatMessage> message = mapRealtimeRow(row, std::nullopt);
                if (!message) {
                    _error = QStringLiteral("a message of room %1 does not read").arg(room);
                    return;
                }
                messages.append(std::move(*message));
            }
        }
        // The rosters as a start stored them: the stand-in's answer, mapped as the app maps it.
        if (!seedRosters(rooms, rosters))
            return;
        // The app's path, under this root's data folder (the child points there too).
        setAppDatabasesPathForTesting(path(QStringLiteral("data")));
        try {
            ChatDatabaseHelper cache([this] { return path(QStringLiteral("data/brisko_chat.db")); });
            QCoro::waitFor(cache.bindOwner(_me));
            QCoro::waitFor(cache.rooms().saveChatRooms(rooms));
            QCoro::waitFor(cache.participants().saveParticipantsForRooms(rosters));
            QCoro::waitFor(cache.messages().saveMessages(messages));
            // A kept session's cache holds the room list's cursor from its last start, so the
            // next one asks only for what changed since.
            if (const std::optional<QString> cursor = deltaCursorFor(rooms))
                QCoro::waitFor(cache.syncState().setRoomListCursor(_me, *cursor, std::nullopt));
            const QList<ChatRoom> back = QCoro::waitFor(cache.rooms().getChatRooms());
            if (back.size() != _rooms)
                _error = QStringLiteral("the chat cache holds %1 rooms, not %2").arg(back.size()).arg(_rooms);
        } catch (const std::exception& e) {
            _error = QStringLiteral("the chat cache was not seeded: ") + QString::fromUtf8(e.what());
        }
        setAppDatabasesPathForTesting(QString());
    }

    void writeEnvAndSession(const QString& anonKey)
    {
        QFile env(path(QStringLiteral("bench.env")));
        if (!env.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            _error = QStringLiteral("cannot write the .env");
            return;
        }
        const QString url = _backend->baseUrl().toString();
        env.write(QStringLiteral("SUPABASE_URL=%1\nSUPABASE_ANON_KEY=%2\nBACKEND_URL=%1\nWEB_BASE_URL=%1\n").arg(url, anonKey).toUtf8());
        const auto user = _backend->store().userById(_me);
        if (!user) {
            _error = QStringLiteral("the stand-in lost its user");
            return;
        }
        // A day's session: no refresh falls inside a run.
        const devbackend::Json session = _backend->auth().issueSession(*user, 24 * 3600);
        QFile out(path(QStringLiteral("session.json")));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            _error = QStringLiteral("cannot write the session");
            return;
        }
        out.write(QByteArray::fromStdString(session.dump()));
        QFile ids(path(QStringLiteral("ids.json")));
        if (!ids.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            _error = QStringLiteral("cannot write the ids");
            return;
        }
        ids.write(QByteArray::fromStdString(
            devbackend::Json{{"user", devbackend::toStd(_me)}, {"workspace", devbackend::toStd(_workspace)}}.dump()));
    }

    QTemporaryDir _root{QDir::tempPath() + QStringLiteral("/tolvik-chat-bench-XXXXXX")};
    int _rooms;
    int _perRoom;
    QString _error;
    std::unique_ptr<devbackend::DevBackend> _backend;
    QString _me;
    QString _workspace;
    QStringList _colleagues;
    QHash<QString, QString> _names;
    std::function<bool(const QString&)> _ask;
};

// ---- the child: the app, signed in -------------------------------------------

// The keychain of the child: the session the parent issued, in memory.
class BenchSecureStore final : public SecureStore
{
public:
    BenchSecureStore() { SecureStore::setInstanceForTesting(this); }
    ~BenchSecureStore() override { SecureStore::setInstanceForTesting(nullptr); }
    QCoro::Task<SecureStoreRead> read(QString key) override
    {
        const auto it = _secrets.constFind(key);
        if (it == _secrets.constEnd())
            co_return SecureStoreRead{SecureStoreStatus::NotFound, {}, {}};
        co_return SecureStoreRead{SecureStoreStatus::Ok, it.value(), {}};
    }
    QCoro::Task<SecureStoreStatus> write(QString key, QString secret) override
    {
        _secrets.insert(key, secret);
        co_return SecureStoreStatus::Ok;
    }
    QCoro::Task<SecureStoreStatus> remove(QString key) override
    {
        _secrets.remove(key);
        co_return SecureStoreStatus::Ok;
    }
    void put(const QString& key, const QString& secret) { _secrets.insert(key, secret); }

private:
    QHash<QString, QString> _secrets;
};

// TOLVIK_BENCH_CG_ALL set: callgrind instruments the whole child, its spans and what runs between
// them (scripts/hot-functions lists every function a signed-in window runs, settling included).
inline bool benchInstrumentsAll()
{
    return qEnvironmentVariableIsSet("TOLVIK_BENCH_CG_ALL");
}

// Notes the first paint that `target` accepts once armed; the mark is taken
// when the frame that painted it is done (a queued call after the paint).
// Waiting on it does not poll: polls would count on the thread measured.
class BenchPaintWatch final : public QObject
{
public:
    BenchPaintWatch()
    {
        _wake.setSingleShot(true);
        qApp->installEventFilter(this);
    }
    ~BenchPaintWatch() override { qApp->removeEventFilter(this); }

    void arm(std::function<bool(QWidget*)> target)
    {
        _target = std::move(target);
        _seen = false;
        _mark.reset();
    }
    const std::optional<BenchMark>& mark() const { return _mark; }

    // True once the mark is taken, false after capMs without it.
    [[nodiscard]] QCoro::Task<bool> painted(int capMs)
    {
        if (!_mark)
            co_await qCoro(&_wake, &QTimer::timeout, std::chrono::milliseconds(capMs));
        co_return _mark.has_value();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && _target && !_seen && watched->isWidgetType()
            && _target(static_cast<QWidget*>(watched))) {
            _seen = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    _mark = BenchMark::now();
                    // A profile of the span ends where its figure does.
                    if (RUNNING_ON_VALGRIND && !benchInstrumentsAll())
                        CALLGRIND_STOP_INSTRUMENTATION;
                    _wake.start(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<bool(QWidget*)> _target;
    bool _seen = false;
    std::optional<BenchMark> _mark;
    QTimer _wake;
};

// Waits until the main thread goes quiet (under 3 ms of CPU in each of five
// 100 ms windows: idle animations fit, real work does not) or capMs pass;
// the mark where the quiet began.
// What must be quiet for benchSettle: the main thread, or the whole process with no request
// in flight (a start's figures must not be read while a worker or a reply still brings what
// the main thread will take: a long reply streams in with every thread idle).
enum class SettleScope { mainThread, process };

[[nodiscard]] inline QCoro::Task<BenchMark> benchSettle(int capMs, SettleScope scope = SettleScope::mainThread)
{
    constexpr int kWindowMs = 100;
    constexpr double kQuietCpuMs = 3.0;
    // Other threads may tick (sockets, timers); a loading worker uses most of a core.
    constexpr double kQuietProcessCpuMs = 20.0;
    constexpr int kQuietWindows = 5;
    QElapsedTimer since;
    since.start();
    BenchMark quietFrom = BenchMark::now();
    int quiet = 0;
    while (quiet < kQuietWindows && since.elapsed() < capMs) {
        const BenchMark before = BenchMark::now();
        const double processBefore = processCpuMs();
        co_await QCoro::sleepFor(std::chrono::milliseconds(kWindowMs));
        const double used = threadCpuMs() - before.cpuMs;
        const bool othersQuiet = scope == SettleScope::mainThread
            || (processCpuMs() - processBefore < kQuietProcessCpuMs && HttpTransport::requestsInFlight() == 0);
        if (used < kQuietCpuMs && othersQuiet) {
            if (quiet++ == 0)
                quietFrom = before;
        } else {
            quiet = 0;
        }
    }
    co_return quiet >= kQuietWindows ? quietFrom : BenchMark::now();
}

// The widget or one above it named `name`, up to `stop` (excluded).
inline bool benchInsideNamed(const QWidget* widget, const QString& name)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->objectName() == name)
            return true;
    }
    return false;
}

// The conversations sidebar on show.
inline QWidget* benchChatsSidebar(QWidget* window)
{
    if (!window)
        return nullptr;
    for (QWidget* sidebar : window->findChildren<QWidget*>(QStringLiteral("chatsSecondarySidebar"))) {
        if (sidebar->isVisible())
            return sidebar;
    }
    return nullptr;
}

// The keyed list of the sidebar that holds the room as a key, if its rows are keyed by room id.
inline KeyedList* benchChatKeyedList(QWidget* sidebar, const QString& roomId)
{
    if (!sidebar)
        return nullptr;
    for (KeyedList* list : sidebar->findChildren<KeyedList*>()) {
        if (list->isVisible() && list->contains(roomId))
            return list;
    }
    return nullptr;
}

// The chat list's row of a room as shown: the visible widget named by its id
// in the conversations sidebar (the outermost such, a row's parts may share
// it), else a keyed list's row of that key.
inline QWidget* benchChatListRow(QWidget* window, const QString& roomId)
{
    if (QWidget* sidebar = benchChatsSidebar(window)) {
        if (KeyedList* list = benchChatKeyedList(sidebar, roomId)) {
            if (QWidget* row = list->rowForKey(roomId); row && row->isVisible())
                return row;
        }
        for (QWidget* w : sidebar->findChildren<QWidget*>(roomId)) {
            if (!w->isVisible())
                continue;
            QWidget* outer = w;
            for (QWidget* up = w->parentWidget(); up && up != sidebar; up = up->parentWidget()) {
                if (up->objectName() == roomId)
                    outer = up;
            }
            return outer;
        }
    }
    return nullptr;
}

// The room's chat-list row, wholly on screen: the list scrolled a half page at
// a time until it is (from the top again at the end). None after a few rounds.
[[nodiscard]] inline QCoro::Task<QWidget*> benchShowChatListRow(QWidget* window, QString roomId)
{
    auto shown = [window, roomId]() -> QWidget* {
        QWidget* row = benchChatListRow(window, roomId);
        return row && row->visibleRegion().boundingRect().height() == row->height() ? row : nullptr;
    };
    for (int attempt = 0; attempt < 400; ++attempt) {
        if (QWidget* row = shown())
            co_return row;
        if (KeyedList* keyed = benchChatKeyedList(benchChatsSidebar(window), roomId)) {
            keyed->scrollToKey(roomId);
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            continue;
        }
        QAbstractScrollArea* list = nullptr;
        for (QWidget* sidebar : window->findChildren<QWidget*>(QStringLiteral("chatsSecondarySidebar"))) {
            if (!sidebar->isVisible())
                continue;
            for (QAbstractScrollArea* area : sidebar->findChildren<QAbstractScrollArea*>()) {
                if (area->isVisible() && (!list || area->height() > list->height()))
                    list = area;
            }
        }
        if (!list)
            co_return nullptr;
        QScrollBar* bar = list->verticalScrollBar();
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + std::max(1, bar->pageStep() / 2));
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return nullptr;
}

// A paint of the chat list's row of the room.
inline std::function<bool(QWidget*)> benchChatListRowPainted(const QString& roomId)
{
    return [roomId](QWidget* painted) {
        if (!benchInsideNamed(painted, QStringLiteral("chatsSecondarySidebar")))
            return false;
        if (benchInsideNamed(painted, roomId))
            return true;
        // A keyed list's row of that key, or a part of one.
        for (QWidget* w = painted; w; w = w->parentWidget()) {
            if (auto* list = qobject_cast<KeyedList*>(w)) {
                for (QWidget* part = painted; part && part != list; part = part->parentWidget()) {
                    if (list->keyForRow(part) == roomId)
                        return true;
                }
                return false;
            }
        }
        return false;
    };
}

// A paint of the transcript row of that message in the room's transcript.
inline std::function<bool(QWidget*)> benchTranscriptRowPainted(const QString& roomId, const QString& messageId)
{
    return [roomId, messageId](QWidget* painted) {
        for (QWidget* w = painted; w; w = w->parentWidget()) {
            auto* view = qobject_cast<MessageListView*>(w);
            if (!view)
                continue;
            if (view->inputs().room.id != roomId)
                return false;
            const std::optional<QString> key = view->rowKeyOf(messageId);
            QWidget* row = key ? view->list()->rowForKey(*key) : nullptr;
            return row && (row == painted || row->isAncestorOf(painted));
        }
        return false;
    };
}

// A click at the middle of the widget, through its window as the pointer's would come.
inline void benchClick(QWidget* widget)
{
    QWidget* top = widget->window();
    const QPoint at = widget->mapTo(top, widget->rect().center());
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
}

// With TOLVIK_BENCH_SHOTS set to a folder, the window as it stands, to see why a wait failed.
inline void benchShot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("TOLVIK_BENCH_SHOTS");
    if (window && !folder.isEmpty())
        window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// With TOLVIK_BENCH_PERF_CTL (and _ACK) naming the fifos of a `perf record --control`
// wrapping the child, "enable" or "disable" to it, waiting for its answer: the
// profile then holds only the spans measured. Under callgrind (started with
// --instr-atstart=no) the same spans are instrumented, so calls are counted only there too.
inline void benchPerfControl(const char* command)
{
    if (RUNNING_ON_VALGRIND) {
        if (benchInstrumentsAll())
            return;
        if (std::strcmp(command, "enable") == 0)
            CALLGRIND_START_INSTRUMENTATION;
        else {
            CALLGRIND_STOP_INSTRUMENTATION;
            // TOLVIK_BENCH_CG_DUMP=1: one profile per span, to set every switch beside the others.
            if (qEnvironmentVariableIsSet("TOLVIK_BENCH_CG_DUMP"))
                CALLGRIND_DUMP_STATS;
        }
        return;
    }
    const QByteArray ctl = qgetenv("TOLVIK_BENCH_PERF_CTL");
    if (ctl.isEmpty())
        return;
    if (FILE* out = std::fopen(ctl.constData(), "w")) {
        std::fprintf(out, "%s\n", command);
        std::fclose(out);
    }
    const QByteArray ack = qgetenv("TOLVIK_BENCH_PERF_ACK");
    if (FILE* in = ack.isEmpty() ? nullptr : std::fopen(ack.constData(), "r")) {
        char answer[16] = {};
        if (!std::fgets(answer, sizeof answer, in))
            answer[0] = 0;
        std::fclose(in);
    }
}

// Prints one line of numbers for the parent.
inline void benchReport(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// How the parent sends a stored burst to this user over the gateway.
enum class BurstDelivery
{
    none,      // stored only
    publish,   // told at once
    stream,    // told `perSecond` a second, after the answer
};

// Asks the parent to store the burst `name`; its rows as stored, or none.
inline std::optional<QList<Json>> benchRequestBurst(const QString& root, const QString& name,
                                                    BurstDelivery delivery = BurstDelivery::none, int perSecond = 1000)
{
    const QString verb = delivery == BurstDelivery::publish ? QStringLiteral("publish ")
        : delivery == BurstDelivery::stream                 ? QStringLiteral("stream ")
                                                            : QStringLiteral("insert ");
    benchReport(verb + name + (delivery == BurstDelivery::stream ? u' ' + QString::number(perSecond) : QString()));
    char answer[16] = {};
    if (!std::fgets(answer, sizeof answer, stdin) || std::string(answer) != "ok\n")
        return std::nullopt;
    QFile in(QDir(root).filePath(name + QStringLiteral(".jsonl")));
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    QList<Json> rows;
    while (!in.atEnd()) {
        const QByteArray line = in.readLine().trimmed();
        if (!line.isEmpty())
            rows.append(Json::parse(line.toStdString()));
    }
    return rows;
}

// Asks the parent to make the change `name` in the stand-in; true once it answered it made it.
inline bool benchAskParent(const QString& name)
{
    benchReport(QStringLiteral("ask ") + name);
    char answer[16] = {};
    return std::fgets(answer, sizeof answer, stdin) && std::string(answer) == "ok\n";
}

// The ids the parent seeded: "user" and "workspace".
inline Json benchReadIds(const QString& root)
{
    QFile file(QDir(root).filePath(QStringLiteral("ids.json")));
    if (!file.open(QIODevice::ReadOnly))
        return Json::object();
    return Json::parse(file.readAll().toStdString());
}

// The child's main: the app started as the program starts it, signed in with
// the parent's session; `run` gets the app and the root, and answers the exit code.
inline int runSignedInChild(int argc, char** argv, std::function<QCoro::Task<int>(Application&, QString)> run)
{
    startup_timing::markMainEntered();
    // As the program's main does.
    releaseProgramRelocations();
    const QString root = QString::fromLocal8Bit(argv[2]);
    setAppDatabasesPathForTesting(QDir(root).filePath(QStringLiteral("data")));
    // Offscreen, as the app's own offscreen runs: without the editor's web engine, whose
    // warm-up would land in the middle of what is measured.
    if (!qEnvironmentVariableIsSet("TOLVIK_WEB_EDITOR"))
        qputenv("TOLVIK_WEB_EDITOR", "off");
    GuardedApplication app(argc, argv);
    configureLogging();
    framework_errors::install();
    QApplication::setApplicationName(QStringLiteral("tolvik"));
    QApplication::setDesktopFileName(QStringLiteral("tolvik"));

    BenchSecureStore keychain;
    QFile session(QDir(root).filePath(QStringLiteral("session.json")));
    if (!session.open(QIODevice::ReadOnly)) {
        std::fputs("no session\n", stderr);
        return 1;
    }
    keychain.put(QString::fromLatin1(SecureLocalStorage::kSessionKey), QString::fromUtf8(session.readAll()));

    // As after a session spent in the workspace's chats: the start returns there.
    const Json ids = benchReadIds(root);
    const QString userId = QString::fromStdString(ids.value("user", std::string()));
    Preferences::instance().setString(WorkspaceNotifier::storageKeyFor(userId),
                                      QString::fromStdString(ids.value("workspace", std::string())));
    SessionManager().saveActiveFeature(QStringLiteral("chats"));
    // The pointer rests off the window, so nothing shows hovered.
    QCursor::setPos(QPoint(20000, 20000));

    Application application(LaunchOptions{});
    if (!application.start()) {
        std::fprintf(stderr, "the app did not start: %s\n", qPrintable(application.failureText()));
        return 1;
    }
    application.mainWindow()->resize(1440, 900);
    int exitCode = 1;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            exitCode = co_await run(application, root);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the bench stopped: %s\n", e.what());
            exitCode = 1;
        }
        // Queued: a body that ends before its first wait would otherwise exit before exec() and hang.
        QMetaObject::invokeMethod(qApp, [&exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    };
    QCoro::Task<void> task = body();
    app.exec();
    return exitCode;
}

// Whether a world of `rooms` is measured in this run: past 5,000 rooms (a seed of minutes) only
// with `optIn`=1 in the environment; otherwise the benchmark is skipped and says how.
inline bool benchRoomsWanted(benchmark::State& state, int rooms, const char* optIn)
{
    if (rooms <= 5000 || qEnvironmentVariableIntValue(optIn) == 1)
        return true;
    state.SkipWithError(("10,000 rooms only with " + std::string(optIn) + "=1").c_str());
    return false;
}

// Seeds a world of `rooms` x `perRoom`, runs the bench program in child mode
// with `args` and hands back what it printed; on a failure the benchmark is
// skipped with the reason and nothing comes back. Seeding is not timed.
inline std::optional<SignedInWorld::ChildRun> runSignedInChild(
    benchmark::State& state, int rooms, int perRoom, const QStringList& args,
    const std::function<QList<devbackend::Json>(SignedInWorld&, const QString&)>& burstRows = {})
{
    state.PauseTiming();
    SignedInWorld world(rooms, perRoom);
    if (!world.error().isEmpty()) {
        state.SkipWithError(qPrintable(world.error()));
        return std::nullopt;
    }
    QString error;
    std::function<QList<devbackend::Json>(const QString&)> bursts;
    if (burstRows)
        bursts = [&world, &burstRows](const QString& burst) { return burstRows(world, burst); };
    auto run = world.runChild(args, 600000, bursts, &error);
    state.ResumeTiming();
    if (!run)
        state.SkipWithError(qPrintable(error));
    return run;
}

} // namespace tolvik::bench
