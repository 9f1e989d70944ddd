#include "services/mail/hosted_mail_service.h"

#include "utils/async/async_errors.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QHash>

namespace tolvik {

namespace {

const QHash<QString, QString>& hostedMailboxSentences()
{
    static const QHash<QString, QString> sentences{
        {QStringLiteral("address_unavailable"), QStringLiteral("That address is already taken. Pick another name.")},
        {QStringLiteral("assignee_not_in_scope"),
         QStringLiteral("That agent does not belong to this workspace, or is no longer active.")},
        {QStringLiteral("assignee_not_in_team"), QStringLiteral("That person is not a member of this workspace.")},
        {QStringLiteral("assignment_names_one_owner"),
         QStringLiteral("An address belongs to one person or one agent, not both.")},
        {QStringLiteral("assignment_needs_a_team"),
         QStringLiteral("An address can only be assigned to a person inside a workspace. Switch to the workspace and "
                        "try again.")},
        {QStringLiteral("domain_belongs_to_a_team"), QStringLiteral("That domain belongs to another workspace.")},
        {QStringLiteral("forbidden"), QStringLiteral("Only the owner or a workspace admin can create this address.")},
        {QStringLiteral("hosted_address_rejected"),
         QStringLiteral("The mail provider would not accept this address. Try a different name or domain.")},
        {QStringLiteral("hosted_mail_provisioning_rate_limited"),
         QStringLiteral("Too many attempts. Five are allowed each hour, so wait a while and try again.")},
        {QStringLiteral("installation_unavailable"),
         QStringLiteral("Tolvik Mail is not set up for this workspace. Add it from its tool page and try again.")},
        {QStringLiteral("invalid_domain"), QStringLiteral("That domain is not valid. Pick one of the domains offered.")},
        {QStringLiteral("invalid_hosted_address"),
         QStringLiteral("That name cannot be used. Stick to letters, numbers, dots and dashes, and avoid names like "
                        "admin or support.")},
        {QStringLiteral("nylas_provider_unavailable"),
         QStringLiteral("The mail provider is not responding. Try again in a few minutes.")},
        {QStringLiteral("nylas_unavailable"), QStringLiteral("Hosted email configuration is unavailable.")},
        {QStringLiteral("provisioning_in_progress"),
         QStringLiteral("This address is already being created. Wait a moment and check again.")},
        {QStringLiteral("provisioning_needs_reconciliation"),
         QStringLiteral("Mailbox setup needs administrator attention before retrying.")},
        {QStringLiteral("provisioning_unconfirmed"),
         QStringLiteral("We could not confirm whether the address was created. Try again shortly.")},
    };
    return sentences;
}

} // namespace

QCoro::Task<HostedMailConfig> HostedMailService::config()
{
    const Json raw = co_await _client.get(QStringLiteral("/mail/nylas/config"));
    const Json answer = jsonObject(raw);
    co_return HostedMailConfig::fromJson(answer);
}

QCoro::Task<QString> HostedMailService::createMailbox(QString domain, std::optional<QString> installationId,
                                                      QString localPart)
{
    Json body = Json::object();
    body["installation_id"] = installationId ? Json(installationId->toStdString()) : Json();
    body["local_part"] = localPart.toStdString();
    body["domain"] = domain.toStdString();
    const Json raw = co_await _client.post(QStringLiteral("/mail/nylas/accounts"), std::move(body));
    const Json answer = jsonObject(raw);
    co_return JsonRead::text(answer, "address").value_or(localPart + QLatin1Char('@') + domain);
}

QString hostedMailboxFailureMessage(std::exception_ptr error)
{
    const QString fallback = QStringLiteral("Could not create the address. Check your access and try again.");
    const auto* refusal = failureAs<BackendApiException>(error);
    if (!refusal)
        return fallback; // not the backend's refusal: the general sentence
    const auto& sentences = hostedMailboxSentences();
    const auto hit = sentences.constFind(refusal->message().trimmed());
    if (hit != sentences.constEnd())
        return *hit;
    if (refusal->status() == 403)
        return sentences.value(QStringLiteral("forbidden"));
    if (refusal->status() == 429)
        return sentences.value(QStringLiteral("hosted_mail_provisioning_rate_limited"));
    return fallback;
}

} // namespace tolvik
