#include "models/agents/approval_outcome.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json_read.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvik {
namespace {

// A tool's own success line ("tasks.create succeeded.") tells the user nothing.
bool approvalIsGenericSuccess(const QString& message)
{
    static const QRegularExpression generic(QStringLiteral("^[\\w-]+(\\.[\\w-]+)+ (succeeded|completed|ok)\\.?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return generic.match(message).hasMatch();
}

QStringList approvalTextList(const Json& preview, const char* key)
{
    QStringList out;
    const Json* list = JsonRead::field(preview, key);
    if (!list || !list->is_array())
        return out;
    for (const Json& item : *list) {
        if (item.is_null())
            continue;
        const QString text = item.is_string() ? qStringFromUtf8(item.get_ref<const std::string&>()) : displayText(item);
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}

} // namespace

QString itemDecisionText(const ItemDecision& decision)
{
    if (const auto* outcome = std::get_if<ApprovalOutcome>(&decision))
        return outcome->label;
    if (const auto* closed = std::get_if<ItemClosed>(&decision))
        return closed->note;
    return QStringLiteral("Answered");
}

bool approvalIsSpent(const QString& errorText)
{
    return errorText.contains(QLatin1String("Approval already")) || errorText.contains(QLatin1String("Approval not found"));
}

std::optional<QString> questionClosedNote(const QString& errorText)
{
    if (errorText.contains(QLatin1String("not the execution principal")))
        return QStringLiteral("Only the person Wendo asked can answer this.");
    if (errorText.contains(QLatin1String("Approval not found")))
        return QStringLiteral("This question is no longer open.");
    if (errorText.contains(QLatin1String("Approval already")))
        return QStringLiteral("Already answered");
    return std::nullopt;
}

QString questionRetryMessage(const QString& errorText)
{
    QString text = errorText;
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    if (text.startsWith(QLatin1String("Can't send these answers")))
        return text;
    return QStringLiteral("Couldn't send your answers. Try again.");
}

QString approvalSetKey(QStringList approvalIds)
{
    std::sort(approvalIds.begin(), approvalIds.end());
    return approvalIds.join(QLatin1Char(','));
}

std::optional<MailSendArguments> mailSendFromPreview(const Json& preview)
{
    if (JsonRead::text(preview, "type") != QLatin1String("email"))
        return std::nullopt;
    MailSendArguments mail;
    mail.fromAddress = readString(preview, {"from_address"});
    mail.recipients = approvalTextList(preview, "recipients");
    mail.subject = readString(preview, {"subject"});
    mail.body = JsonRead::text(preview, "body").value_or(QString());
    mail.attachments = approvalTextList(preview, "attachments");
    return mail;
}

QString recipientSummary(const QStringList& recipients)
{
    QString summary = recipients.mid(0, 3).join(QStringLiteral(", "));
    if (recipients.size() > 3)
        summary += QStringLiteral(" +%1 more").arg(recipients.size() - 3);
    return summary;
}

ApprovalOutcome approvalOutcomeFrom(bool rejects, const Json& reply)
{
    if (rejects)
        return ApprovalOutcome::skipped();
    const Json* result = JsonRead::object(reply, "tool_result");
    if (!result)
        return ApprovalOutcome::approved();
    const QString message = JsonRead::text(*result, "message").value_or(QString()).trimmed();
    if (JsonRead::boolean(*result, "success") == false) {
        return {message.isEmpty() ? QStringLiteral("That didn't go through - ask Wendo to try again.") : message,
                std::nullopt, true};
    }
    const Json* data = JsonRead::object(*result, "data");
    std::optional<QString> route = data ? JsonRead::text(*data, "route") : std::nullopt;
    if (route && !route->startsWith(QLatin1String("/app")))
        route.reset();
    if (!message.isEmpty() && !approvalIsGenericSuccess(message))
        return {message, route, false};
    if (const auto label = data ? readString(*data, {"label"}) : std::nullopt)
        return {*label, route, false};
    if (route) {
        const auto title = readString(*data, {"title"});
        return {title ? QStringLiteral("Created \"%1\"").arg(*title) : QStringLiteral("Created"), route, false};
    }
    return {QStringLiteral("Approved"), std::nullopt, false};
}

QList<StoredApprovalPreview> storedApprovalPreviews(const Json* metadata)
{
    QList<StoredApprovalPreview> out;
    const Json* previews = metadata ? JsonRead::object(*metadata, "approval_previews") : nullptr;
    if (!previews)
        return out;
    for (auto it = previews->begin(); it != previews->end(); ++it) {
        if (it.value().is_object())
            out.append({QString::fromStdString(it.key()), it.value()});
    }
    return out;
}

bool ItemAnswered::operator==(const ItemAnswered&) const = default;

bool StoredApprovalPreview::operator==(const StoredApprovalPreview&) const = default;

} // namespace tolvik
