#include "providers/chat/composer/composer_router.h"

#include "core/chat/mention_tokens.h"
#include "core/chat/pending_room_ids.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QUuid>

namespace tolvik {
namespace {

// Diagnostic lines of the bar's sends; plain functions, so coroutine frames hold no arrays.
void composerRouterDiagnostic(const QString& line)
{
    debugTagged(u"wendo-bar", line);
}

QString composerRouterPageKey(const QString& pageRoomId, const QStringList& mentionIds)
{
    return pageRoomId + QLatin1Char('|') + mentionIds.join(QLatin1Char(','));
}

} // namespace

QString composerNotSeatedMessage(const QStringList& names)
{
    QString who;
    if (names.isEmpty())
        who = QStringLiteral("Some people");
    else if (names.size() == 1)
        who = names.first();
    else
        who = names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
    return who + (names.size() == 1 ? QStringLiteral(" isn't") : QStringLiteral(" aren't"))
           + QStringLiteral(" in this page's discussion. Share the page with them, or start your message with their "
                            "name to message them directly.");
}

ComposerNotSeated::ComposerNotSeated(const QStringList& names)
    : ComposerSendException(composerNotSeatedMessage(names)), _names(names)
{
}

ComposerRouter::ComposerRouter(ComposerSendOps ops)
    : _ops(std::move(ops)), _unansweredRooms(std::make_shared<QHash<QString, QString>>())
{
}

ComposerRouter::~ComposerRouter() = default;

QCoro::Task<ComposerSent> ComposerRouter::send(QString text, QList<ChatRoom> openDrafts)
{
    const ComposerAddress address = composerAddress(text);
    if (address.kind == ComposerAddressKind::document || address.kind == ComposerAddressKind::task) {
        std::optional<ComposerSent> sent = co_await _sendToPage(address, text, openDrafts);
        if (sent)
            co_return std::move(*sent);
    } else if (address.kind == ComposerAddressKind::person && address.targetId) {
        const QList<MentionToken> tokens = parseMentionTokens(text);
        const QString name = tokens.isEmpty() ? QString() : tokens.first().label;
        std::optional<QString> roomId;
        try {
            roomId = co_await _ops.directChatWith(*address.targetId, name);
        } catch (...) {
            composerRouterDiagnostic(QStringLiteral("direct chat with ") + *address.targetId
                                                + QStringLiteral(" failed: ") + exceptionText(std::current_exception()));
        }
        if (roomId)
            co_return _post(*roomId, text, std::nullopt, std::nullopt);
    }
    const std::optional<QString> assistantRoom = co_await _ops.assistantRoomId();
    if (!assistantRoom)
        throw ComposerSendException(QStringLiteral("Couldn't reach Wendo."));
    co_return _post(*assistantRoom, text, std::nullopt, std::nullopt);
}

ComposerSent ComposerRouter::_post(const QString& roomId, const QString& text, std::optional<QString> draftId,
                                   std::optional<QString> unansweredKey)
{
    ComposerSent sent;
    sent.roomId = roomId;
    sent.draftId = std::move(draftId);
    const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QCoro::Task<void> post = _ops.post(roomId, text, messageId);
    spawn([](QCoro::Task<void> posting, Completer<void> posted, QString room, std::optional<QString> key,
             std::weak_ptr<QHash<QString, QString>> unanswered) -> QCoro::Task<void> {
        try {
            co_await std::move(posting);
        } catch (...) {
            composerRouterDiagnostic(QStringLiteral("post to ") + room + QStringLiteral(" refused: ")
                                                + exceptionText(std::current_exception()));
            if (key) {
                if (auto rooms = unanswered.lock())
                    rooms->insert(*key, room);
            }
            posted.fail(ComposerSendException(QStringLiteral("Couldn't send it.")));
            co_return;
        }
        posted.complete();
    }(std::move(post), sent.posted, roomId, std::move(unansweredKey), _unansweredRooms),
          "composer post");
    return sent;
}

QCoro::Task<std::optional<ComposerSent>> ComposerRouter::_sendToPage(ComposerAddress address, QString text,
                                                                      QList<ChatRoom> openDrafts)
{
    std::optional<ChatRoom> pageRoom;
    try {
        pageRoom = co_await _ops.pageRoom(address);
    } catch (...) {
        // An unreachable page falls back to the assistant.
        co_return std::nullopt;
    }
    if (!pageRoom)
        co_return std::nullopt;
    const QString key = composerRouterPageKey(pageRoom->id, address.people);
    if (const auto it = _unansweredRooms->constFind(key); it != _unansweredRooms->constEnd()) {
        const QString roomId = *it;
        _unansweredRooms->erase(it);
        co_return _post(roomId, text, std::nullopt, key);
    }
    std::optional<ChatRoom> draft;
    std::optional<QString> draftId;
    if (address.people.isEmpty()) {
        draft = co_await _assistantDraft(pageRoom->id, openDrafts);
        if (draft)
            draftId = draft->id;
    }
    if (!draft) {
        if (!address.people.isEmpty())
            co_await _checkSeated(pageRoom->id, address, text);
        try {
            draft = co_await _ops.startAssistantDraft(address);
        } catch (...) {
            // No draft: the assistant takes the text instead.
            co_return std::nullopt;
        }
        if (!draft)
            co_return std::nullopt;
    }
    std::optional<ChatRoom> thread;
    try {
        thread = co_await _ops.createDraftThread(*draft);
    } catch (...) {
        // The thread could not be made: the assistant takes the text instead.
        co_return std::nullopt;
    }
    if (!thread)
        co_return std::nullopt;
    co_return _post(thread->id, text, draftId, key);
}

QCoro::Task<void> ComposerRouter::_checkSeated(QString pageRoomId, ComposerAddress address, QString text)
{
    std::optional<QSet<QString>> seated;
    try {
        seated = co_await _ops.seatedIds(pageRoomId);
    } catch (...) {
        // An unreadable roster is reported as such below.
        seated.reset();
    }
    if (!seated)
        throw ComposerSendException(QStringLiteral("Couldn't check who can see this page."));
    QSet<QString> missing;
    for (const QString& id : address.people) {
        if (!seated->contains(id))
            missing.insert(id);
    }
    if (missing.isEmpty())
        co_return;
    QStringList order;
    QHash<QString, QString> labels;
    for (const MentionToken& token : parseMentionTokens(text)) {
        if (token.kind != QLatin1String("user") || !missing.contains(token.id))
            continue;
        if (!labels.contains(token.id))
            order.append(token.id);
        labels.insert(token.id, token.label);
    }
    QStringList names;
    for (const QString& id : order)
        names.append(labels.value(id));
    throw ComposerNotSeated(names);
}

QCoro::Task<std::optional<ChatRoom>> ComposerRouter::_assistantDraft(QString pageRoomId, QList<ChatRoom> openDrafts)
{
    for (const ChatRoom& room : openDrafts) {
        if (!isPendingRoomId(room.id) || room.inheritsMembership || room.parentRoomId != pageRoomId)
            continue;
        bool seated = false;
        try {
            seated = co_await _ops.assistantSeatedIn(room);
        } catch (...) {
            // Unknown seats: not a draft to continue.
            seated = false;
        }
        if (seated)
            co_return room;
    }
    co_return std::nullopt;
}

} // namespace tolvik
