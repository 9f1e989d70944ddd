#pragma once

#include "models/chat/composer/pending_attachment.h"
#include "models/chat/rooms/chat_room.h"
#include "models/mail/room_audience.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class MailAudienceService;
class ComposerSteps;
class MessageInputState;

// The composer's e-mail audience: what the outside compose request and the
// audience bar decided, the subject, and the send that uploads the staged
// files and publishes them with the text (composer_external_send.cpp).
class ComposerExternalSend final
{
public:
    ComposerExternalSend(MessageInputState& state, ComposerSteps& steps);
    ComposerExternalSend(const ComposerExternalSend&) = delete;
    ComposerExternalSend& operator=(const ComposerExternalSend&) = delete;

    // The e-mail audience and what its source message carries.
    void setExternalAudience(bool active, bool sourceHasFile = false, bool sourceHasMailAttachments = false);
    // An e-mail reply whose source carries mail attachments sends nothing.
    bool externalActive() const { return _externalActive; }
    bool heldBack() const { return _externalActive && _externalSourceHasMailAttachments; }
    // The outside compose request being answered: its source message and what it carries.
    void setExternalSource(std::optional<QString> sourceMessageId, bool hasFile, bool hasMailAttachments);
    const std::optional<QString>& externalSourceMessageId() const { return _externalSourceMessageId; }
    bool externalSourceHasFile() const { return _externalSourceHasFile; }
    bool externalSourceHasMailAttachments() const { return _externalSourceHasMailAttachments; }
    // The address resolution's outcome and the chosen address (the audience bar's report).
    void setExternalFrom(std::optional<FromAddressOutcome> outcome, std::optional<QString> addressId);
    const std::optional<FromAddressOutcome>& externalFromOutcome() const { return _externalFromOutcome; }
    const std::optional<QString>& externalFromAddress() const { return _externalFromAddress; }
    // The e-mail subject as typed.
    void setSubject(const QString& subject);
    const QString& subject() const { return _subject; }
    const std::optional<QString>& externalError() const { return _externalError; }
    const QMap<QString, QString>& externalFileUrls() const { return _externalFileUrls; }
    // Uploads the staged files into the open room and publishes them with the
    // text by e-mail; never throws. The text is the field's, trimmed.
    [[nodiscard]] QCoro::Task<void> sendExternal(QString text);

    // The steps the state and its other parts take.
    // A room change: the address, the error and the uploaded files' addresses go.
    void resetExternalForRoom();
    // An outside compose request's source, held without telling (the request tells once it is in).
    void holdComposeSource(std::optional<QString> sourceMessageId, bool hasFile, bool hasMailAttachments);
    // Another account's arrival: the source and the subject go too, without telling.
    void forgetForNextAccount();

private:
    [[nodiscard]] QCoro::Task<QString> externalFileUrlFor(PendingAttachment attachment);
    std::optional<ChatRoom> safeOpenRoom() const;
    std::shared_ptr<MailAudienceService> mail() const;

    MessageInputState& _s;
    ComposerSteps& _steps;
    bool _externalActive = false;
    bool _externalSourceHasFile = false;
    bool _externalSourceHasMailAttachments = false;
    std::optional<QString> _externalSourceMessageId;
    std::optional<FromAddressOutcome> _externalFromOutcome;
    std::optional<QString> _externalFromAddress;
    QString _subject;
    std::optional<QString> _externalError;
    QMap<QString, QString> _externalFileUrls;
};

} // namespace tolvik
