#pragma once

#include "services/backend/api_errors.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace tolvik {

class HostedAuthClient;

// The base of services that work on the hosted project directly: the hosted
// client, the signed-in user's id, and one way of wrapping their failures.
class BaseSupabaseService
{
public:
    // `client`: nullptr = none (every call answers as signed out).
    explicit BaseSupabaseService(HostedAuthClient* client = nullptr) : _client(client) {}
    virtual ~BaseSupabaseService() = default;

    HostedAuthClient* client() const;

    // The id of the current session's user; ApiError "User not authenticated"
    // without one.
    QString currentUserId() const;

    // The message an operation's failure is reported with: its text form.
    static QString handleError(const std::exception& error);

    // Runs `operation`; any failure becomes an ApiError with handleError's message.
    template<typename T>
    [[nodiscard]] QCoro::Task<T> executeQuery(std::function<QCoro::Task<T>()> operation) const
    {
        QString message;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await operation();
                co_return;
            } else {
                co_return co_await operation();
            }
        } catch (const std::exception& error) {
            message = handleError(error);
        } catch (...) {
            message = QStringLiteral("Unknown error");
        }
        throw ApiError(message);
    }

private:
    HostedAuthClient* _client;
};

} // namespace tolvik
