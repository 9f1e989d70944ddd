#pragma once

#include "providers/theme/theme_pack_remote.h"

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// The theme pack goes to the user's backend profile with the token `tokens` answers at the time
// (the signed-in account's): one plain PUT, no retries, no refresh, the answer unread.
class BackendThemePackRemote final : public ThemePackRemote
{
public:
    explicit BackendThemePackRemote(std::function<std::optional<QString>()> tokens) : _tokens(std::move(tokens)) {}
    bool hasSession() const override;
    [[nodiscard]] QCoro::Task<void> sendThemePack(QString id) override;

private:
    std::function<std::optional<QString>()> _tokens;
};

} // namespace tolvik
