#include "models/agents/approval_outcome.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json_read.h"

#include <QRegularExpression>

namespace tolvik {
namespace {

// A tool's own success line ("tasks.create succeeded.") tells the user nothing.
bool approvalIsGenericSuccess(const QString& message)
{
    static const QRegularExpression generic(QStringLiteral("^[\\w-]+(\\.[\\w-]+)+ (succeeded|completed|ok)\\.?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return generic.match(message).hasMatch();
}

} // namespace

ApprovalOutcome approvalOutcomeFrom(bool rejects, const Json& reply)
{
    if (rejects)
        return {QStringLiteral("Skipped"), std::nullopt, false};
    const Json* result = JsonRead::object(reply, "tool_result");
    if (!result)
        return {QStringLiteral("Approved"), std::nullopt, false};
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

} // namespace tolvik
