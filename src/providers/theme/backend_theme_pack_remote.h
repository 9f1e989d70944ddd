#pragma once

#include "providers/theme/theme_pack_remote.h"

namespace tolvik {

// The theme pack goes to the user's backend profile with the session's
// current token: one plain PUT, no retries, no refresh, the answer unread.
class BackendThemePackRemote final : public ThemePackRemote
{
public:
    bool hasSession() const override;
    [[nodiscard]] QCoro::Task<void> sendThemePack(QString id) override;
};

} // namespace tolvik
