// Knowledge rewards of posted messages and the wallet:
//   GET "/api/v1/rewards/messages/{id}" answers the reward scripted for that
//     message with standInSetMessageReward ({"status", "points", "reason",
//     "by_you"} as given), else {"status": "none"}.
//   The wallet reads a SQLite ledger (one row per movement; balances are sums):
//   GET "/api/v1/wallet/balances" (team_id): the six currencies and every token the caller holds,
//     the tokens of the caller's workspaces, the rates, the welcome flag, and can_award /
//     can_manage_token for an owner or admin of team_id.
//   GET "/api/v1/wallet/activity" (view "mine" or "team_awards", team_id, limit at most 50,
//     cursor): newest first; "team_awards" lists a workspace's awards and their reversals.
//   POST "/api/v1/wallet/welcome", "/exchange", "/transfers", "/awards", "/awards/{id}/undo".
//   The three money movements replay an idempotency key's first answer with "replayed" true; the
//   same key with other details is refused 409 "idempotency_key_reused". Every ledger write tells
//   the holders' inboxes "wallet.changed".
#include "api_context.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

namespace tolvik::devbackend {

namespace {

constexpr qint64 kWalletWelcomeAmount = 1000; // the banner offers "Claim 1,000 credits"
constexpr int kWalletPageLimit = 50;

QString messageRewardKey(const QString& messageId)
{
    return QStringLiteral("message_reward:") + messageId;
}

QString walletWelcomeKey(const QString& userId)
{
    return QStringLiteral("wallet_welcome:") + userId;
}

const QString kWalletRatesKey = QStringLiteral("wallet_rates");

const QStringList& walletFixedKeys()
{
    static const QStringList keys{QStringLiteral("time"),    QStringLiteral("knowledge"), QStringLiteral("gratification"),
                                  QStringLiteral("credits"), QStringLiteral("tokens"),    QStringLiteral("influence")};
    return keys;
}

Json walletDefaultRates()
{
    return Json::array({Json{{"from_currency", "knowledge"}, {"to_currency", "credits"}, {"from_amount", 2}, {"to_amount", 1}},
                        Json{{"from_currency", "credits"}, {"to_currency", "tokens"}, {"from_amount", 10}, {"to_amount", 1}}});
}

Json walletRates(Store& store)
{
    return store.metaJson(kWalletRatesKey, walletDefaultRates());
}

Json walletText(const QString& text)
{
    return text.isEmpty() ? Json(nullptr) : Json(toStd(text));
}

QString walletUserName(Store& store, const QString& userId)
{
    const std::optional<UserRecord> user = store.userById(userId);
    if (!user)
        return userId;
    for (const char* key : {"full_name", "name", "display_name"})
        if (hasString(user->metadata, key))
            return jsonString(user->metadata, key);
    return user->email;
}

// A wire transaction; the caller sets what else it carries.
Json walletRow(const QString& userId, const QString& currency, qint64 amount, const QString& reason,
               const QString& teamId)
{
    return Json{{"id", toStd(newUuid())},
                {"currency", toStd(currency)},
                {"amount", amount},
                {"reason", toStd(reason)},
                {"task_id", nullptr},
                {"task_title", nullptr},
                {"created_at", toStd(isoFromMicros(nowMicros()))},
                {"user_id", toStd(userId)},
                {"team_id", walletText(teamId)},
                {"actor_id", nullptr},
                {"on_behalf_of_user_id", nullptr},
                {"counterparty_user_id", nullptr},
                {"counterparty_name", nullptr},
                {"actor_name", nullptr},
                {"undo_blocked", nullptr},
                {"note", nullptr},
                {"reverses_id", nullptr},
                {"reversed_by_id", nullptr},
                {"hourly_rate", nullptr},
                {"minutes", nullptr},
                {"multiplier", nullptr}};
}

void walletTellChanged(ApiContext& context, const QStringList& userIds)
{
    QStringList told;
    for (const QString& userId : userIds)
        if (!told.contains(userId)) {
            told.append(userId);
            context.hub.publishInbox(userId, QStringLiteral("wallet.changed"), QStringLiteral("wallet"), Json::object());
        }
}

HttpResponse walletRefusal(int status, const char* code, const char* message, const Json& details = Json::object())
{
    return HttpResponse::errorForm(status, QString::fromLatin1(code), QString::fromUtf8(message), details);
}

HttpResponse walletInsufficient(qint64 have, qint64 need)
{
    return walletRefusal(400, "insufficient_balance", "Insufficient balance", Json{{"have", have}, {"need", need}});
}

} // namespace

std::optional<HttpResponse> standInChargeWallet(ApiContext& context, const QString& userId, const QString& currency,
                                                qint64 amount, const QString& reason, const QString& teamId)
{
    if (amount <= 0)
        return std::nullopt;
    const qint64 have = context.store.walletBalance(userId, currency);
    if (have < amount)
        return walletInsufficient(have, amount);
    context.store.appendWalletRow(userId, walletRow(userId, currency, -amount, reason, teamId));
    walletTellChanged(context, {userId});
    return std::nullopt;
}

namespace {

std::optional<Json> walletBody(const HttpRequest& request)
{
    std::optional<RequestBody> body = parseRequestBody(request);
    if (!body || !body->is_object())
        return std::nullopt;
    return body;
}

// A positive whole amount, else none.
std::optional<qint64> walletAmount(const RequestBody& body)
{
    const auto it = body.find("amount");
    if (it == body.end() || !it->is_number_integer())
        return std::nullopt;
    const qint64 amount = it->get<qint64>();
    return amount > 0 ? std::optional<qint64>(amount) : std::nullopt;
}

bool walletCurrencyKnown(const QString& currency)
{
    static const QRegularExpression tokenKey(QStringLiteral("^gov:[a-z0-9_-]{2,32}$"));
    return walletFixedKeys().contains(currency) || tokenKey.match(currency).hasMatch();
}

// The earlier answer of a repeated key: itself with "replayed" true, a refusal for other details,
// none for a new key. `request` is what the key is bound to.
std::optional<HttpResponse> walletReplayed(Store& store, const QString& userId, const QString& key, Json request)
{
    if (key.isEmpty())
        return std::nullopt;
    const std::optional<Json> kept = store.walletReplay(userId, key);
    if (!kept)
        return std::nullopt;
    request.erase("idempotency_key");
    if (kept->value("request", Json()) != request)
        return walletRefusal(409, "idempotency_key_reused", "This idempotency key was used with different details");
    Json answer = kept->value("answer", Json::object());
    answer["replayed"] = true;
    return HttpResponse::json(200, answer);
}

void walletKeepAnswer(Store& store, const QString& userId, const QString& key, Json request, const Json& answer)
{
    if (key.isEmpty())
        return;
    request.erase("idempotency_key");
    store.putWalletReplay(userId, key, Json{{"request", std::move(request)}, {"answer", answer}});
}

// What every money movement begins with: its body, its idempotency key and its amount.
struct WalletWrite
{
    Json body;
    QString key;
    qint64 amount = 0;
};

// The write's start, or the answer already due: a refusal of the body or amount, or the replay
// of a key seen before.
std::optional<HttpResponse> walletWriteStart(Store& store, const HttpRequest& request, const AuthContext& user,
                                             WalletWrite& write)
{
    const std::optional<Json> body = walletBody(request);
    if (!body)
        return walletRefusal(400, "invalid_body", "Expected a JSON object");
    write.body = *body;
    write.key = jsonString(*body, "idempotency_key");
    if (std::optional<HttpResponse> replay = walletReplayed(store, user.userId, write.key, *body))
        return replay;
    const std::optional<qint64> amount = walletAmount(*body);
    if (!amount)
        return walletRefusal(400, "invalid_amount", "The amount must be a whole number above 0");
    write.amount = *amount;
    return std::nullopt;
}

bool walletCanManage(Store& store, const QString& teamId, const QString& userId)
{
    if (teamId.isEmpty())
        return false;
    const std::optional<QString> role = store.teamRole(teamId, userId);
    return role && (*role == u"owner" || *role == u"admin");
}

// Keeps the answer under the write's key, tells the holders it moved, and answers.
HttpResponse walletWriteDone(ApiContext& context, const AuthContext& user, const WalletWrite& write, const Json& answer,
                             const QStringList& moved)
{
    walletKeepAnswer(context.store, user.userId, write.key, write.body, answer);
    walletTellChanged(context, moved);
    return HttpResponse::json(200, answer);
}

HttpResponse walletBalancesAnswer(ApiContext& context, const HttpRequest& request, const AuthContext& user)
{
    const QString teamId = request.queryValue(QStringLiteral("team_id"));
    Json balances = Json::array();
    const QList<QPair<QString, qint64>> held = context.store.walletBalances(user.userId);
    for (const QString& key : walletFixedKeys()) {
        qint64 amount = 0;
        for (const auto& [currency, sum] : held)
            if (currency == key)
                amount = sum;
        balances.push_back(Json{{"currency", toStd(key)}, {"balance", amount}, {"pending", 0}});
    }
    for (const auto& [currency, sum] : held)
        if (!walletFixedKeys().contains(currency))
            balances.push_back(Json{{"currency", toStd(currency)}, {"balance", sum}, {"pending", 0}});
    const bool manages = walletCanManage(context.store, teamId, user.userId);
    return HttpResponse::json(200, Json{{"balances", balances},
                                        {"tokens", standInWalletTokens(context.store, user.userId)},
                                        {"exchange_rates", walletRates(context.store)},
                                        {"welcome_claimed", context.store.meta(walletWelcomeKey(user.userId)).has_value()},
                                        {"can_award", manages},
                                        {"can_manage_token", manages}});
}

HttpResponse walletActivityAnswer(ApiContext& context, const HttpRequest& request, const AuthContext& user)
{
    QString view = request.queryValue(QStringLiteral("view"));
    if (view.isEmpty())
        view = QStringLiteral("mine");
    const QString teamId = request.queryValue(QStringLiteral("team_id"));
    if (view != u"mine" && view != u"team_awards")
        return walletRefusal(400, "invalid_view", "Unknown view");
    if (view == u"team_awards" && !context.store.isTeamMember(teamId, user.userId))
        return walletRefusal(403, "not_in_workspace", "Not a member of this workspace");
    bool limitOk = true;
    int limit = request.queryValue(QStringLiteral("limit")).toInt(&limitOk);
    if (!limitOk || limit <= 0 || limit > kWalletPageLimit)
        limit = kWalletPageLimit;
    qint64 before = 0;
    if (const QString cursor = request.queryValue(QStringLiteral("cursor")); !cursor.isEmpty()) {
        bool ok = false;
        before = cursor.toLongLong(&ok);
        if (!ok || before <= 0)
            return walletRefusal(400, "invalid_cursor", "The cursor is not valid");
    }
    // One row more than asked tells whether another page follows.
    const QList<QPair<qint64, Json>> rows = context.store.walletRows(
        user.userId, view == u"team_awards" ? teamId : QString(), before, limit + 1);
    Json items = Json::array();
    for (qsizetype i = 0; i < rows.size() && i < limit; ++i)
        items.push_back(rows[i].second);
    const Json next = rows.size() > limit ? Json(std::to_string(rows[limit - 1].first)) : Json(nullptr);
    return HttpResponse::json(200, Json{{"items", items}, {"next_cursor", next}});
}

HttpResponse walletWelcomeAnswer(ApiContext& context, const AuthContext& user)
{
    if (context.store.meta(walletWelcomeKey(user.userId)))
        return HttpResponse::json(200, Json{{"claimed", false}, {"amount", 0}});
    context.store.setMeta(walletWelcomeKey(user.userId), QStringLiteral("1"));
    context.store.appendWalletRow(user.userId, walletRow(user.userId, QStringLiteral("credits"), kWalletWelcomeAmount,
                                                         QStringLiteral("initial_credit_grant"), QString()));
    walletTellChanged(context, {user.userId});
    return HttpResponse::json(200, Json{{"claimed", true}, {"amount", kWalletWelcomeAmount}});
}

HttpResponse walletExchangeAnswer(ApiContext& context, const HttpRequest& request, const AuthContext& user)
{
    WalletWrite write;
    if (std::optional<HttpResponse> due = walletWriteStart(context.store, request, user, write))
        return *due;
    const qint64 amount = write.amount;
    const QString from = jsonString(write.body, "from_currency");
    const QString to = jsonString(write.body, "to_currency");
    std::optional<Json> rate;
    for (const Json& candidate : walletRates(context.store))
        if (jsonString(candidate, "from_currency") == from && jsonString(candidate, "to_currency") == to)
            rate = candidate;
    if (!rate)
        return walletRefusal(400, "no_exchange_rate", "No rate between these currencies");
    const qint64 fromAmount = rate->value("from_amount", qint64(1));
    const qint64 toAmount = rate->value("to_amount", qint64(0));
    const qint64 received = fromAmount > 0 ? (amount / fromAmount) * toAmount : 0;
    if (received <= 0)
        return walletRefusal(400, "amount_too_small", "The amount buys nothing at this rate");
    const qint64 spent = (amount / fromAmount) * fromAmount;
    const qint64 have = context.store.walletBalance(user.userId, from);
    if (have < spent)
        return walletInsufficient(have, spent);
    context.store.appendWalletRow(user.userId, walletRow(user.userId, from, -spent, QStringLiteral("exchange_out"), QString()));
    context.store.appendWalletRow(user.userId, walletRow(user.userId, to, received, QStringLiteral("exchange_in"), QString()));
    const Json answer{{"spent", spent},
                      {"spent_currency", toStd(from)},
                      {"received", received},
                      {"received_currency", toStd(to)},
                      {"balances",
                       Json{{toStd(from), context.store.walletBalance(user.userId, from)},
                            {toStd(to), context.store.walletBalance(user.userId, to)}}},
                      {"replayed", false}};
    return walletWriteDone(context, user, write, answer, {user.userId});
}

HttpResponse walletTransferAnswer(ApiContext& context, const HttpRequest& request, const AuthContext& user)
{
    WalletWrite write;
    if (std::optional<HttpResponse> due = walletWriteStart(context.store, request, user, write))
        return *due;
    const qint64 amount = write.amount;
    const QString recipient = jsonString(write.body, "recipient_user_id");
    const QString currency = jsonString(write.body, "currency");
    const QString teamId = jsonString(write.body, "team_id");
    const QString note = jsonString(write.body, "note");
    if (!walletCurrencyKnown(currency))
        return walletRefusal(400, "invalid_currency", "Unknown currency");
    if (recipient == user.userId)
        return walletRefusal(400, "self_transfer", "You can't send to yourself");
    if (!context.store.userById(recipient))
        return walletRefusal(404, "recipient_not_found", "No such recipient");
    const qint64 have = context.store.walletBalance(user.userId, currency);
    if (have < amount)
        return walletInsufficient(have, amount);
    const QString reason = currency.startsWith(QLatin1String("gov:")) ? QStringLiteral("gov_transfer")
                                                                       : QStringLiteral("transfer");
    Json debit = walletRow(user.userId, currency, -amount, reason, teamId);
    debit["counterparty_user_id"] = toStd(recipient);
    debit["counterparty_name"] = toStd(walletUserName(context.store, recipient));
    debit["actor_id"] = toStd(user.userId);
    debit["note"] = walletText(note);
    Json credit = walletRow(recipient, currency, amount, reason, teamId);
    credit["counterparty_user_id"] = toStd(user.userId);
    credit["counterparty_name"] = toStd(walletUserName(context.store, user.userId));
    credit["actor_id"] = toStd(user.userId);
    credit["note"] = walletText(note);
    context.store.appendWalletRow(user.userId, debit);
    context.store.appendWalletRow(recipient, credit);
    const Json answer{{"debit_id", debit["id"]},
                      {"credit_id", credit["id"]},
                      {"currency", toStd(currency)},
                      {"amount", amount},
                      {"balance_after", context.store.walletBalance(user.userId, currency)},
                      {"replayed", false}};
    return walletWriteDone(context, user, write, answer, {user.userId, recipient});
}

HttpResponse walletAwardAnswer(ApiContext& context, const HttpRequest& request, const AuthContext& user)
{
    WalletWrite write;
    if (std::optional<HttpResponse> due = walletWriteStart(context.store, request, user, write))
        return *due;
    const qint64 amount = write.amount;
    const QString teamId = jsonString(write.body, "team_id");
    const QString recipient = jsonString(write.body, "recipient_user_id");
    const QString currency = jsonString(write.body, "currency");
    if (!walletCurrencyKnown(currency))
        return walletRefusal(400, "invalid_currency", "Unknown currency");
    if (!context.store.team(teamId))
        return walletRefusal(404, "workspace_not_found", "No such workspace");
    if (!walletCanManage(context.store, teamId, user.userId))
        return walletRefusal(403, "not_workspace_owner", "Only an owner can award");
    if (recipient == user.userId)
        return walletRefusal(400, "self_award", "You can't award yourself");
    if (!context.store.isTeamMember(teamId, recipient))
        return walletRefusal(404, "recipient_not_found", "No such member");
    Json row = walletRow(recipient, currency, amount, QStringLiteral("award"), teamId);
    row["actor_id"] = toStd(user.userId);
    row["actor_name"] = toStd(walletUserName(context.store, user.userId));
    row["on_behalf_of_user_id"] = toStd(user.userId);
    row["note"] = walletText(jsonString(write.body, "note"));
    row["task_id"] = walletText(jsonString(write.body, "task_id"));
    context.store.appendWalletRow(recipient, row);
    const Json answer{{"transaction_id", row["id"]},
                      {"recipient_user_id", toStd(recipient)},
                      {"currency", toStd(currency)},
                      {"amount", amount},
                      {"replayed", false}};
    // The awarder hears it too: what the workspace's token has in circulation moved.
    return walletWriteDone(context, user, write, answer, {recipient, user.userId});
}

HttpResponse walletUndoAnswer(ApiContext& context, const HttpRequest& request, const AuthContext& user)
{
    std::optional<Json> award = context.store.walletRow(request.params.value(QStringLiteral("id")));
    if (!award || jsonString(*award, "reason") != u"award")
        return walletRefusal(404, "award_not_found", "No such award");
    const QString teamId = jsonString(*award, "team_id");
    if (!walletCanManage(context.store, teamId, user.userId))
        return walletRefusal(403, "not_workspace_owner", "Only an owner can undo an award");
    if (award->value("reversed_by_id", Json()).is_string())
        return walletRefusal(409, "already_undone", "This award was already undone");
    const QString recipient = jsonString(*award, "user_id");
    const QString currency = jsonString(*award, "currency");
    const qint64 amount = award->value("amount", qint64(0));
    const qint64 have = context.store.walletBalance(recipient, currency);
    if (have < amount)
        return walletRefusal(409, "insufficient_balance", "The recipient spent it", Json{{"have", have}, {"need", amount}});
    // Why it was undone, kept on the reversal as the award keeps its own note.
    const std::optional<RequestBody> body = parseRequestBody(request);
    const QString note = body && body->is_object() ? jsonString(*body, "note").trimmed() : QString();
    Json reversal = walletRow(recipient, currency, -amount, QStringLiteral("award_reversed"), teamId);
    reversal["actor_id"] = toStd(user.userId);
    reversal["actor_name"] = toStd(walletUserName(context.store, user.userId));
    reversal["note"] = walletText(note);
    reversal["reverses_id"] = (*award)["id"];
    context.store.appendWalletRow(recipient, reversal);
    (*award)["reversed_by_id"] = reversal["id"];
    context.store.replaceWalletRow(*award);
    walletTellChanged(context, {recipient, user.userId});
    return HttpResponse::json(200, Json{{"reversal_id", reversal["id"]}});
}

} // namespace

void registerRewardRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/rewards/messages/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (const std::optional<QString> scripted = context.store.meta(messageRewardKey(id))) {
            const Json parsed = Json::parse(toStd(*scripted), nullptr, false);
            if (parsed.is_object())
                return HttpResponse::json(200, parsed);
        }
        return HttpResponse::json(200, Json{{"status", "none"}});
    }));
    router.add("GET", QStringLiteral("/api/v1/wallet/balances"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return walletBalancesAnswer(context, request, user);
    }));
    router.add("GET", QStringLiteral("/api/v1/wallet/activity"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return walletActivityAnswer(context, request, user);
    }));
    router.add("POST", QStringLiteral("/api/v1/wallet/welcome"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return walletWelcomeAnswer(context, user);
    }));
    router.add("POST", QStringLiteral("/api/v1/wallet/exchange"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return walletExchangeAnswer(context, request, user);
    }));
    router.add("POST", QStringLiteral("/api/v1/wallet/transfers"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return walletTransferAnswer(context, request, user);
    }));
    router.add("POST", QStringLiteral("/api/v1/wallet/awards"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return walletAwardAnswer(context, request, user);
    }));
    router.add("POST", QStringLiteral("/api/v1/wallet/awards/{id}/undo"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return walletUndoAnswer(context, request, user);
    }));
}

void standInSetWalletBalance(Store& store, const QString& userId, const QString& currency, qint64 balance)
{
    const qint64 held = store.walletBalance(userId, currency);
    if (held != balance)
        store.appendWalletRow(userId, walletRow(userId, currency, balance - held, QStringLiteral("manual"), QString()));
}

void standInSetWalletRates(Store& store, const Json& rates)
{
    store.setMetaJson(kWalletRatesKey, rates);
}

void standInPushReward(EventHub& hub, const QString& userId, const Json& data)
{
    hub.publishInbox(userId, QStringLiteral("reward.granted"), QStringLiteral("wallet"), data);
}

void standInPushTimeChanged(EventHub& hub, const QString& userId, const Json& data)
{
    hub.publishInbox(userId, QStringLiteral("time.changed"), QStringLiteral("time"), data);
}

qint64 standInWalletBalance(Store& store, const QString& userId, const QString& currency)
{
    return store.walletBalance(userId, currency);
}

void standInSetMessageReward(Store& store, const QString& messageId, const Json& reward)
{
    store.setMeta(messageRewardKey(messageId), fromStd(reward.dump()));
}

} // namespace tolvik::devbackend
