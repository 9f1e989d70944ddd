#pragma once

#include "utils/async/completer.h"
#include "utils/installed_seam.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvik {

// A composer send the backend or the router refused; its text is for the user.
class ComposerSendException : public std::runtime_error
{
public:
    explicit ComposerSendException(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A send naming people who are not in the page's discussion; its text names them.
class ComposerNotSeated : public ComposerSendException
{
public:
    using ComposerSendException::ComposerSendException;
};

// Where a routed send went: the room, the open draft it went into (if any),
// and its delivery, which fails later when the backend refuses the message.
struct ComposerSent
{
    QString roomId;
    std::optional<QString> draftId;
    Completer<void> delivery;
};

// What the assistant bar sends through: the chat state's composer routing
// and its plain send. The chat state installs it; none until then.
class ComposerSendPort : public InstalledSeam<ComposerSendPort>
{
public:
    virtual ~ComposerSendPort() = default;

    // Sends the text where its address leads (a page or task mention, a
    // person, else the assistant's room), trying the open drafts first.
    [[nodiscard]] virtual QCoro::Task<ComposerSent> send(QString text, QStringList openDraftIds) = 0;
    // Whether `authorId` may send in the room now (none while the session ends).
    virtual bool canSendIn(const QString& roomId, const QString& authorId) = 0;
    // A plain text message; true when the send was accepted.
    [[nodiscard]] virtual QCoro::Task<bool> sendText(QString roomId, QString text) = 0;
};

} // namespace tolvik
