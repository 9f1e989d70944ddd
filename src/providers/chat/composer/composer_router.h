#pragma once

#include "core/chat/composer_routing.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvik {

// A composer send the router or the backend refused; its message is for the user.
class ComposerSendException : public std::runtime_error
{
public:
    explicit ComposerSendException(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// A page send naming people who are not in the page's discussion; its message names them.
class ComposerNotSeated : public ComposerSendException
{
public:
    explicit ComposerNotSeated(const QStringList& names);
    const QStringList& names() const { return _names; }

private:
    QStringList _names;
};

// "Ann", "Ann and Bob", "Ann, Bob and Cy" (none: "Some people"), then "isn't"
// or "aren't" and the rest of the sentence.
QString composerNotSeatedMessage(const QStringList& names);

// Where a send went: the room, the draft thread it turned into a real thread
// (if any), and the post, which fails later with ComposerSendException when refused.
struct ComposerSent
{
    QString roomId;
    Completer<void> posted;
    std::optional<QString> draftId;
};

// The operations the router uses, bound to the account signed in when they
// were made; each that writes fails with AccountChangedException once another
// account is signed in.
struct ComposerSendOps
{
    std::function<QCoro::Task<std::optional<QString>>()> assistantRoomId;
    std::function<QCoro::Task<QString>(QString personId, QString name)> directChatWith;
    std::function<QCoro::Task<std::optional<ChatRoom>>(ComposerAddress address)> pageRoom;
    std::function<QCoro::Task<std::optional<QSet<QString>>>(QString roomId)> seatedIds;
    std::function<QCoro::Task<std::optional<ChatRoom>>(ComposerAddress address)> startAssistantDraft;
    std::function<QCoro::Task<std::optional<ChatRoom>>(ChatRoom draft)> createDraftThread;
    std::function<QCoro::Task<void>(QString roomId, QString content, QString messageId)> post;
    std::function<QCoro::Task<bool>(ChatRoom draft)> assistantSeatedIn;
};

// Decides where a text of the assistant bar goes and posts it: a page's private
// thread with the assistant, a person's direct chat, else the assistant's room.
class ComposerRouter
{
public:
    explicit ComposerRouter(ComposerSendOps ops);
    ComposerRouter(const ComposerRouter&) = delete;
    ComposerRouter& operator=(const ComposerRouter&) = delete;
    ~ComposerRouter();

    // Fails with ComposerSendException (ComposerNotSeated for people outside a page).
    [[nodiscard]] QCoro::Task<ComposerSent> send(QString text, QList<ChatRoom> openDrafts = {});

    const ComposerSendOps& ops() const { return _ops; }

private:
    ComposerSent _post(const QString& roomId, const QString& text, std::optional<QString> draftId,
                       std::optional<QString> unansweredKey);
    [[nodiscard]] QCoro::Task<std::optional<ComposerSent>> _sendToPage(ComposerAddress address, QString text,
                                                                       QList<ChatRoom> openDrafts);
    [[nodiscard]] QCoro::Task<void> _checkSeated(QString pageRoomId, ComposerAddress address, QString text);
    [[nodiscard]] QCoro::Task<std::optional<ChatRoom>> _assistantDraft(QString pageRoomId, QList<ChatRoom> openDrafts);

    ComposerSendOps _ops;
    // Page key ("<room>|<ids>") -> the thread a refused post for that page and those people went to.
    std::shared_ptr<QHash<QString, QString>> _unansweredRooms;
};

} // namespace tolvik
