#pragma once

#include "core/chat/record_identity.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// The small records a message carries beside its text. They compare by
// identity (RecordIdentity): a copy equals its original, a second read of the
// same JSON does not. Their fields are read-only for that reason.

// One mention inside a message's text; offsets in UTF-16 code units.
class MessageMention
{
public:
    MessageMention(QString userId, QString username, qint64 start, qint64 end);

    // Throws ChatFormatError when "start" or "end" is present but no number.
    static MessageMention fromJson(const Json& json);
    // "user_id", "username", "start", "end".
    Json toJson() const;

    const QString& userId() const { return _userId; }
    const QString& username() const { return _username; }
    qint64 start() const { return _start; }
    qint64 end() const { return _end; }

    bool operator==(const MessageMention&) const = default;

private:
    RecordIdentity _identity;
    QString _userId;
    QString _username;
    qint64 _start;
    qint64 _end;
};

// One button under a message (approve, reject, answer, or open an in-app page).
class ChatMessageAction
{
public:
    // None for an invalid action: no label, an unknown verb, an "open" whose
    // route is not one of the two allowed pages, another verb without an
    // approval id, or a "style" that is not text.
    static std::optional<ChatMessageAction> tryFromJson(const Json& json);
    // "approval_id" (when set), "label", "verb", "value", "style", "route"
    // (each when set), "remember" (only when true).
    Json toJson() const;
    // A tool page with a return room, or the computers enrolment page.
    static bool isOpenRoute(const QString& route);

    const std::optional<QString>& approvalId() const { return _approvalId; }
    const QString& label() const { return _label; }
    const QString& verb() const { return _verb; }
    const std::optional<QString>& route() const { return _route; }
    const std::optional<QString>& value() const { return _value; }
    const std::optional<QString>& style() const { return _style; }
    bool remember() const { return _remember; }

    bool operator==(const ChatMessageAction&) const = default;

private:
    ChatMessageAction() = default;

    RecordIdentity _identity;
    std::optional<QString> _approvalId;
    QString _label;
    QString _verb;
    std::optional<QString> _route;
    std::optional<QString> _value;
    std::optional<QString> _style;
    bool _remember = false;
};

// One choice of a workflow question.
class WorkflowOption
{
public:
    WorkflowOption(QString id, QString label, QString value, std::optional<QString> icon = std::nullopt,
                   std::optional<QString> description = std::nullopt);

    static WorkflowOption fromMap(const Json& map);
    // "id", "label", "value", then "icon" and "description" when set.
    Json toMap() const;

    const QString& id() const { return _id; }
    const QString& label() const { return _label; }
    const QString& value() const { return _value; }
    const std::optional<QString>& icon() const { return _icon; }
    const std::optional<QString>& description() const { return _description; }

    bool operator==(const WorkflowOption&) const = default;

private:
    RecordIdentity _identity;
    QString _id;
    QString _label;
    QString _value;
    std::optional<QString> _icon;
    std::optional<QString> _description;
};

// One reader of a message.
struct MessageReadReceipt
{
    QString userId;
    std::optional<Instant> readAt;
};

} // namespace tolvik
