#include "core/document_editor/editor_bridge.h"

#include "core/document_editor/editor_protocol.h"
#include "core/document_editor/editor_wire_json.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QHash>
#include <QSet>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QLoggingCategory>

namespace tolvik {

Q_LOGGING_CATEGORY(lcTolvikEditorBridge, "tolvik.editor.bridge")

struct EditorBridge::Core
{
    struct Pending
    {
        Completer<Json> answer;
        TimerHandle deadline;
        quint64 track = 0;
    };

    EditorBridgeHandler* handler = nullptr;
    Scheduler* scheduler = nullptr;
    std::unique_ptr<EditorTransport> transport;
    quint64 counter = 0;
    QHash<QString, Pending> pending;
    std::map<quint64, Completer<>> tracked;
    quint64 nextTrack = 0;
    bool closed = false;

    quint64 track()
    {
        const quint64 key = ++nextTrack;
        tracked.emplace(key, Completer<>());
        return key;
    }

    void untrack(quint64 key)
    {
        const auto found = tracked.find(key);
        if (found == tracked.end())
            return;
        Completer<> done = found->second;
        tracked.erase(found);
        done.complete();
    }

    // Takes the request out of pending and ends it; false when it had already ended.
    bool finish(const QString& id, std::exception_ptr error, Json result = {})
    {
        const auto found = pending.find(id);
        if (found == pending.end())
            return false;
        Pending entry = std::move(found.value());
        pending.erase(found);
        entry.deadline.cancel();
        if (error)
            entry.answer.fail(std::move(error));
        else
            entry.answer.complete(std::move(result));
        untrack(entry.track);
        return true;
    }
};

namespace {

using BridgeCore = EditorBridge::Core;

// A message's JSON text: v, id (requests and answers only), type, payload; written directly, as
// many small requests go out and a payload can be a whole document.
std::string editorBridgeMessageText(const QString& type, const std::optional<QString>& id, const Json& payload)
{
    std::string text = "{\"v\":1,";
    if (id) {
        text += "\"id\":";
        appendEditorJsonString(text, id->toStdString());
        text += ',';
    }
    text += "\"type\":";
    appendEditorJsonString(text, type.toStdString());
    text += ",\"payload\":";
    text += payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    text += '}';
    return text;
}

Json editorBridgeFailure(const QString& text)
{
    Json payload = Json::object();
    payload["ok"] = false;
    payload["error"] = text.toStdString();
    return payload;
}

// A failure's text as the page sees it: without the "Exception: " some raisers put in front.
QString editorBridgeFailureText(const std::exception_ptr& error)
{
    QString text = exceptionText(error);
    static const QString prefix = QStringLiteral("Exception: ");
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text;
}

[[nodiscard]] QCoro::Task<void> editorBridgeSend(std::shared_ptr<BridgeCore> core, std::string message)
{
    if (core->closed)
        co_return;
    const QString script = editorReceiveScript(message);
    QCoro::Task<void> posted = core->transport->post(script);
    co_await std::move(posted);
}

[[nodiscard]] QCoro::Task<void> editorBridgeSendRequest(std::shared_ptr<BridgeCore> core, QString id, std::string message)
{
    try {
        QCoro::Task<void> sent = editorBridgeSend(core, std::move(message));
        co_await std::move(sent);
    } catch (...) {
        core->finish(id, std::current_exception());
    }
}

[[nodiscard]] QCoro::Task<void> editorBridgeRespond(std::shared_ptr<BridgeCore> core, const QString& id, Json payload)
{
    return editorBridgeSend(std::move(core), editorBridgeMessageText(QStringLiteral("response"), id, payload));
}

// A failed answer reaches nobody (the page gave up or went away); it is logged.
[[nodiscard]] QCoro::Task<void> editorBridgeRespondQuietly(std::shared_ptr<BridgeCore> core, QString id, Json payload)
{
    try {
        QCoro::Task<void> sent = editorBridgeRespond(std::move(core), id, std::move(payload));
        co_await std::move(sent);
    } catch (...) {
        logCaughtFailure(lcTolvikEditorBridge(), "answering the editor page", QtDebugMsg);
    }
}

[[nodiscard]] QCoro::Task<void> editorBridgeAnswer(std::shared_ptr<BridgeCore> core, QString id, QString type,
                                                   Json payload, quint64 track)
{
    Json answer;
    if (!EditorBridge::isPageRequest(type)) {
        answer = editorBridgeFailure(QStringLiteral("unknown message type ") + type);
    } else {
        try {
            QCoro::Task<Json> handled = core->handler->onRequest(type, std::move(payload));
            Json result = co_await std::move(handled);
            answer = Json::object();
            answer["ok"] = true;
            answer["result"] = std::move(result);
        } catch (...) {
            answer = editorBridgeFailure(editorBridgeFailureText(std::current_exception()));
        }
    }
    QCoro::Task<void> sent = editorBridgeRespondQuietly(core, id, std::move(answer));
    co_await std::move(sent);
    core->untrack(track);
}

[[nodiscard]] QCoro::Task<Json> editorBridgeFailed(QString text)
{
    throw EditorBridgeError(text);
    co_return Json();
}

void editorBridgeSettle(BridgeCore& core, const QString& id, const Json& payload)
{
    if (!core.pending.contains(id))
        return;
    if (!payload.is_object()) {
        core.finish(id, std::make_exception_ptr(EditorBridgeError(QStringLiteral("malformed response"))));
        return;
    }
    const auto ok = payload.find("ok");
    if (ok != payload.end() && ok->is_boolean() && ok->get<bool>()) {
        const auto result = payload.find("result");
        core.finish(id, nullptr, result == payload.end() ? Json() : *result);
        return;
    }
    const auto error = payload.find("error");
    const QString text = error != payload.end() && error->is_string() ? QString::fromStdString(error->get<std::string>())
                                                                      : QStringLiteral("request failed");
    core.finish(id, std::make_exception_ptr(EditorBridgeError(text)));
}

} // namespace

EditorBridge::EditorBridge(EditorBridgeHandler& handler, std::unique_ptr<EditorTransport> transport,
                           Scheduler& scheduler)
    : _core(std::make_shared<Core>())
{
    _core->handler = &handler;
    _core->scheduler = &scheduler;
    _core->transport = std::move(transport);
}

EditorBridge::~EditorBridge()
{
    dispose();
}

QString EditorBridge::requestIdPrefix()
{
    return QStringLiteral("app");
}

bool EditorBridge::isPageNotification(const QString& type)
{
    static const QSet<QString> types = {
        QStringLiteral("ready"),         QStringLiteral("change"),          QStringLiteral("titleChange"),
        QStringLiteral("saveNow"),       QStringLiteral("navigate"),        QStringLiteral("openUrl"),
        QStringLiteral("toast"),         QStringLiteral("startComment"),    QStringLiteral("commentClicked"),
        QStringLiteral("orphanedComments"), QStringLiteral("contentHeight"), QStringLiteral("error"),
        QStringLiteral("cancelMentionSearch"),
    };
    return types.contains(type);
}

bool EditorBridge::isPageRequest(const QString& type)
{
    static const QSet<QString> types = {
        QStringLiteral("uploadImage"),    QStringLiteral("listPeople"),    QStringLiteral("searchMentions"),
        QStringLiteral("searchEntities"), QStringLiteral("getPrototype"),  QStringLiteral("listPipelines"),
        QStringLiteral("definePipeline"),
    };
    return types.contains(type);
}

QCoro::Task<Json> EditorBridge::request(QString type, Json payload)
{
    const std::shared_ptr<Core> core = _core;
    if (core->closed)
        return editorBridgeFailed(QStringLiteral("editor bridge closed"));
    const QString id = requestIdPrefix() + QLatin1Char('-') + QString::number(++core->counter);
    Core::Pending entry;
    entry.track = core->track();
    const std::weak_ptr<Core> weak = core;
    entry.deadline = core->scheduler->singleShot(kRequestDeadlineMs, [weak, id, type] {
        if (const std::shared_ptr<Core> alive = weak.lock())
            alive->finish(id, std::make_exception_ptr(EditorRequestTimeout(type, kRequestDeadlineMs)));
    });
    const Completer<Json> answer = entry.answer;
    core->pending.insert(id, std::move(entry));

    static_cast<void>(editorBridgeSendRequest(core, id, editorBridgeMessageText(type, id, payload)));
    return answer.task();
}

QCoro::Task<void> EditorBridge::notify(QString type, Json payload)
{
    return editorBridgeSend(_core, editorBridgeMessageText(type, std::nullopt, payload));
}

void EditorBridge::receive(const QString& text)
{
    if (!_core->closed)
        receiveUtf8(text.toStdString());
}

void EditorBridge::receiveUtf8(std::string_view text)
{
    if (_core->closed)
        return;
    if (const std::optional<Json> read = readEditorWireJson(text))
        receiveMessage(*read);
}

void EditorBridge::receiveMessage(const Json& message)
{
    const std::shared_ptr<Core> core = _core;
    if (core->closed || !message.is_object())
        return;
    const auto typeAt = message.find("type");
    const auto versionAt = message.find("v");
    const auto idAt = message.find("id");
    if (typeAt == message.end() || !typeAt->is_string() || versionAt == message.end() || !versionAt->is_number())
        return;
    if (idAt != message.end() && !idAt->is_null() && !idAt->is_string())
        return;
    const QString type = QString::fromStdString(typeAt->get<std::string>());
    const bool hasId = idAt != message.end() && idAt->is_string();
    const QString id = hasId ? QString::fromStdString(idAt->get<std::string>()) : QString();
    const bool response = type == QLatin1String("response");

    if (versionAt->get<double>() != 1.0) {
        if (hasId && !response) {
            QCoro::Task<void> answered =
                editorBridgeRespondQuietly(core, id, editorBridgeFailure(QStringLiteral("unsupported protocol version")));
            static_cast<void>(answered);
        }
        return;
    }

    const auto payloadAt = message.find("payload");
    if (response) {
        if (hasId)
            editorBridgeSettle(*core, id, payloadAt == message.end() ? Json() : *payloadAt);
        return;
    }
    Json payload = payloadAt != message.end() && payloadAt->is_object() ? *payloadAt : Json::object();
    if (hasId) {
        const quint64 track = core->track();
        static_cast<void>(editorBridgeAnswer(core, id, type, std::move(payload), track));
        return;
    }
    if (isPageNotification(type))
        core->handler->onNotification(type, payload);
}

QCoro::Task<void> EditorBridge::whenIdle()
{
    const std::shared_ptr<Core> core = _core;
    while (!core->tracked.empty()) {
        std::vector<Completer<>> snapshot;
        snapshot.reserve(core->tracked.size());
        for (const auto& entry : core->tracked)
            snapshot.push_back(entry.second);
        for (const Completer<>& done : snapshot) {
            QCoro::Task<void> waited = done.task();
            co_await std::move(waited);
        }
    }
}

void EditorBridge::dispose()
{
    Core& core = *_core;
    if (core.closed)
        return;
    core.closed = true;
    const QList<QString> ids = core.pending.keys();
    for (const QString& id : ids)
        core.finish(id, std::make_exception_ptr(EditorBridgeError(QStringLiteral("editor bridge closed"))));
}

bool EditorBridge::isClosed() const
{
    return _core->closed;
}

} // namespace tolvik
