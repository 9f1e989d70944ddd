#include "models/mail/external_publish_exception.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QHash>

namespace tolvik {

namespace {

// The codes whose sentence never takes the server's message.
const QHash<QString, QString>& externalPublishSentences()
{
    static const QHash<QString, QString> sentences{
        {QStringLiteral("no_eligible_address"),
         QStringLiteral("You do not manage an email address available for external sending in this conversation.")},
        {QStringLiteral("address_choice_required"), QStringLiteral("Choose which address to send from.")},
        {QStringLiteral("attachments_not_supported"), QStringLiteral("A received email's attachments can't be sent on.")},
        {QStringLiteral("attachment_not_yours"), QStringLiteral("That file is not an upload of yours into this conversation.")},
        {QStringLiteral("attachment_not_stored"), QStringLiteral("That file is not stored with the conversation.")},
        {QStringLiteral("too_many_attachments"), QStringLiteral("Send at most 10 files at a time.")},
        {QStringLiteral("already_external"), QStringLiteral("This message has already been sent externally.")},
        {QStringLiteral("linked_message_terminal"),
         QStringLiteral("A message that arrived from a linked room cannot be forwarded on again.")},
        {QStringLiteral("no_external_audience"),
         QStringLiteral("This conversation has no external participants to send to.")},
        {QStringLiteral("empty_content"), QStringLiteral("Write something before sending.")},
    };
    return sentences;
}

} // namespace

ExternalPublishException::ExternalPublishException(QString code, QString message, QList<EligibleAddress> eligible)
    : std::runtime_error("ExternalPublishException(" + code.toStdString() + ")")
    , _code(std::move(code))
    , _message(std::move(message))
    , _eligible(std::move(eligible))
{
}

QString ExternalPublishException::toString() const
{
    return QStringLiteral("ExternalPublishException(") + _code + QLatin1Char(')');
}

QString ExternalPublishException::humanMessage() const
{
    const auto fixed = externalPublishSentences().constFind(_code);
    if (fixed != externalPublishSentences().constEnd())
        return *fixed;
    if (!_message.isEmpty())
        return _message;
    if (_code == QLatin1String("attachment_too_large"))
        return QStringLiteral("That file is too large to send.");
    if (_code == QLatin1String("attachment_unreadable"))
        return QStringLiteral("That file could not be read.");
    return QStringLiteral("The message could not be sent.");
}

ExternalPublishException ExternalPublishException::fromAnswer(int status, const QByteArray& body)
{
    const QString fallback = QStringLiteral("Request failed (status ") + QString::number(status) + QLatin1Char(')');
    const QString failed = QStringLiteral("publish_failed");
    const std::optional<Json> json = parseJson(QByteArrayView(body));
    const Json* detail = json ? JsonRead::field(*json, "detail") : nullptr;
    if (detail && detail->is_string())
        return ExternalPublishException(failed, QString::fromStdString(detail->get<std::string>()));
    if (!detail || !detail->is_object())
        return ExternalPublishException(failed, fallback);
    // A value of the wrong type anywhere in the detail falls back to the status.
    try {
        const Json* code = JsonRead::field(*detail, "code");
        const Json* message = JsonRead::field(*detail, "message");
        const Json* eligible = JsonRead::field(*detail, "eligible");
        if ((code && !code->is_string()) || (message && !message->is_string()) || (eligible && !eligible->is_array()))
            return ExternalPublishException(failed, fallback);
        QList<EligibleAddress> addresses;
        if (eligible) {
            for (const Json& element : *eligible)
                addresses.append(EligibleAddress::fromJson(element));
        }
        return ExternalPublishException(code ? QString::fromStdString(code->get<std::string>()) : failed,
                                        message ? QString::fromStdString(message->get<std::string>()) : QString(),
                                        std::move(addresses));
    } catch (const std::exception&) {
        return ExternalPublishException(failed, fallback);
    }
}

} // namespace tolvik
