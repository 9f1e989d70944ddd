#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <memory>

namespace QCoro {
template <typename T>
class Task;
}

namespace tolvik {

// Sends the chosen theme pack to the user's backend profile: one PUT of
// {"theme_pack": id} to "/api/v1/users/me" with the session's bearer token;
// no retries, no token refresh, the answer unread.
class ThemePackRemote
{
public:
    virtual ~ThemePackRemote();

    // Whether someone is signed in; without a session nothing is sent.
    virtual bool hasSession() const = 0;
    [[nodiscard]] virtual QCoro::Task<void> sendThemePack(QString id) = 0;

    static QString path() { return QStringLiteral("/api/v1/users/me"); }
    // {"theme_pack": id}
    static Json body(const QString& id);
};

// The remote the theme state uses: none (signed out for good) until the
// backend client installs one at start-up.
std::shared_ptr<ThemePackRemote> installedThemePackRemote();
void installThemePackRemote(std::shared_ptr<ThemePackRemote> remote);

} // namespace tolvik
