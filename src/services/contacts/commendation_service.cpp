#include "services/contacts/commendation_service.h"

#include "services/backend/backend_api_exception.h"
#include "services/backend/answer_on_pool.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

QString commendationsPath(const QString& userId)
{
    return QStringLiteral("/users/") + BackendJsonClient::pathPart(userId) + QStringLiteral("/commendations");
}

} // namespace

CommendationService::CommendationService(std::function<std::optional<QString>()> tokens) : _tokens(std::move(tokens)) {}

QCoro::Task<QList<Commendation>> CommendationService::getCommendationsForUser(QString userId)
{
    const BackendJsonClient client(_tokens);
    Json answered;
    try {
        Json query = Json::object();
        query["limit"] = 50;
        answered = co_await client.get(commendationsPath(userId), std::move(query));
    } catch (const BackendApiException& refused) {
        // The two people share no team or room: nothing to show, not a failure.
        if (refused.code() == QStringLiteral("no_shared_context"))
            co_return QList<Commendation>{};
        throw;
    }
    // Read and freed on the pool: the answer is the server's to size.
    auto reading = readObjectOnPool(std::move(answered), [userId](const Json& reply) {
        QList<Commendation> list;
        const Json* entries = JsonRead::field(reply, "commendations");
        if (!entries)
            return list;
        if (!entries->is_array())
            throw std::invalid_argument("commendations: not a list");
        for (const Json& entry : *entries) {
            if (!entry.is_object())
                throw std::invalid_argument("commendations: an entry is not an object");
            Json copy = entry;
            copy["target_user_id"] = userId.toStdString();
            list.append(Commendation::fromJson(copy));
        }
        return list;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<void> CommendationService::commend(int rating, std::optional<QString> reviewText, QString targetUserId)
{
    Json body = Json::object();
    body["rating"] = rating;
    if (reviewText)
        body["review_text"] = reviewText->toStdString();
    const BackendJsonClient client(_tokens);
    co_await client.post(commendationsPath(targetUserId), std::move(body));
}

} // namespace tolvik
