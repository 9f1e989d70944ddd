#include "services/backend/ledger_error_messages.h"

#include "services/backend/backend_api_exception.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QHash>

#include <stdexcept>

namespace tolvik {
namespace {

const QHash<QString, QString>& ledgerErrorSentences()
{
    static const QHash<QString, QString> sentences = {
        {QStringLiteral("feature_unavailable"), QStringLiteral("Gamification is turned off in this workspace.")},
        {QStringLiteral("not_workspace_owner"), QStringLiteral("Only an owner of this workspace can do that.")},
        {QStringLiteral("personal_workspace"), QStringLiteral("A personal workspace can't issue currency or a token.")},
        {QStringLiteral("workspace_not_found"), QStringLiteral("That workspace couldn't be found.")},
        {QStringLiteral("not_in_workspace"), QStringLiteral("You're not a member or guest of this workspace.")},
        {QStringLiteral("person_not_in_workspace"), QStringLiteral("That person isn't in this workspace.")},
        {QStringLiteral("recipient_not_found"), QStringLiteral("That person isn't a member of this workspace.")},
        {QStringLiteral("self_award"), QStringLiteral("You can't award yourself.")},
        {QStringLiteral("self_transfer"), QStringLiteral("You can't send to yourself.")},
        {QStringLiteral("invalid_currency"), QStringLiteral("That currency isn't available here.")},
        {QStringLiteral("not_transferable"), QStringLiteral("That token can't be sent.")},
        {QStringLiteral("no_exchange_rate"), QStringLiteral("Those two currencies can't be exchanged.")},
        {QStringLiteral("amount_too_small"), QStringLiteral("That amount buys nothing at this rate. Try a larger amount.")},
        {QStringLiteral("idempotency_key_reused"), QStringLiteral("This was already sent with different details. Start it again.")},
        {QStringLiteral("already_undone"), QStringLiteral("This award was already undone.")},
        {QStringLiteral("award_not_found"), QStringLiteral("That award couldn't be found.")},
        {QStringLiteral("token_key_taken"), QStringLiteral("Another token already uses that key.")},
        {QStringLiteral("token_key_locked"), QStringLiteral("The key can't change once the token has been held or recorded.")},
        {QStringLiteral("invalid_token_key"),
         QStringLiteral("A key is gov: followed by 2\u201332 lowercase letters, digits, _ or -.")},
        {QStringLiteral("task_not_found"), QStringLiteral("That task couldn't be found.")},
        {QStringLiteral("task_access_denied"), QStringLiteral("You don't have access to that.")},
        {QStringLiteral("timer_conflict"), QStringLiteral("A clock is already running on this quest. Try again.")},
        {QStringLiteral("future_entry"), QStringLiteral("A block can't start or end in the future.")},
        {QStringLiteral("invalid_week"), QStringLiteral("That week couldn't be read.")},
        {QStringLiteral("invalid_cursor"), QStringLiteral("The list changed. Pull to refresh.")},
        {QStringLiteral("retryable_conflict"), QStringLiteral("Someone else changed this at the same moment. Try again.")},
        {QStringLiteral("not_authenticated"), QStringLiteral("You are signed out.")},
        {QStringLiteral("network_error"), QStringLiteral("Couldn't reach the server.")},
    };
    return sentences;
}

QString ledgerErrorBalance(const BackendApiException& error)
{
    const Json* have = JsonRead::field(error.details(), "have");
    if (have && have->is_number())
        return QStringLiteral("You only have ") + displayText(*have) + QStringLiteral(", so that can't be sent.");
    return QStringLiteral("You don't have enough for that.");
}

template <typename Read>
QString ledgerErrorRethrown(const std::exception_ptr& error, Read read)
{
    if (!error)
        return read(std::runtime_error("no error"));
    if (const auto* caught = failureAs<std::exception>(error))
        return read(*caught);
    return read(std::runtime_error("unknown error"));
}

} // namespace

QString ledgerErrorMessage(const std::exception& error)
{
    const auto* backend = plainBackendApiException(error);
    if (!backend)
        return QStringLiteral("Something went wrong.");
    if (backend->code() == QLatin1String("insufficient_balance"))
        return ledgerErrorBalance(*backend);
    const auto known = ledgerErrorSentences().constFind(backend->code());
    if (known != ledgerErrorSentences().constEnd())
        return *known;
    if (!backend->status() || *backend->status() >= 500)
        return QStringLiteral("The server had a problem. Try again.");
    if (backend->code().startsWith(QLatin1String("http_")))
        return QStringLiteral("That wasn't accepted. Check the values and try again.");
    return backend->message();
}

QString ledgerErrorMessage(const std::exception_ptr& error)
{
    return ledgerErrorRethrown(error, [](const std::exception& caught) { return ledgerErrorMessage(caught); });
}

QString timeErrorMessage(const std::exception& error)
{
    const auto* backend = plainBackendApiException(error);
    if (backend && backend->code() == QLatin1String("not_workspace_owner"))
        return QStringLiteral("Only a workspace owner can see or set other people's time and rates.");
    return ledgerErrorMessage(error);
}

QString timeErrorMessage(const std::exception_ptr& error)
{
    return ledgerErrorRethrown(error, [](const std::exception& caught) { return timeErrorMessage(caught); });
}

} // namespace tolvik
