#pragma once

#include "models/contacts/commendation.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// Commendations on the backend: "/users/<id>/commendations".
class CommendationService
{
public:
    // Asks with `tokens`, its account's.
    explicit CommendationService(std::function<std::optional<QString>()> tokens);
    virtual ~CommendationService() = default;

    // The commendations the person received (at most 50), each read as theirs
    // whatever the entry names; a "no_shared_context" refusal reads as none.
    [[nodiscard]] virtual QCoro::Task<QList<Commendation>> getCommendationsForUser(QString userId);
    // "review_text" only when a review is given.
    [[nodiscard]] virtual QCoro::Task<void> commend(int rating, std::optional<QString> reviewText,
                                                    QString targetUserId);

private:
    std::function<std::optional<QString>()> _tokens;
};

} // namespace tolvik
