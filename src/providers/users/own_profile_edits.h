#pragma once

#include "models/user/user.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;
class UserService;

// What the account pages write of the signed-in user's own profile. Each throws what its request
// threw; NotSignedInException once the window is gone.
struct OwnProfileEdits
{
    // A refused request's own message; none for any other failure.
    static std::optional<QString> refusalText(const std::exception& error);
    // The account's record after the change; none when the backend kept the old one.
    std::function<QCoro::Task<std::optional<User>>(Json fields)> updateUser;
    // The uploaded photo's address.
    std::function<QCoro::Task<QString>(QString filePath)> uploadAvatar;
    std::function<QCoro::Task<QStringList>()> mySkills;
    // Whether the backend took them.
    std::function<QCoro::Task<bool>(QStringList skills)> updateSkills;

    // Through the client given (it must outlive the edits).
    static OwnProfileEdits over(UserService& users);
    // Through the window's account's users client, read at each call (signed out: one that refuses).
    static OwnProfileEdits forWindow(StateContainer& state);
};

// Tells the window's hosted sign-in the new name and/or photo. Without a hosted sign-in nothing is
// sent; with `onlyWithUser`, nothing either while it holds no user. Throws what the request threw.
[[nodiscard]] QCoro::Task<void> tellSignInProfile(StateContainer& state, std::optional<QString> name,
                                                  std::optional<QString> avatarUrl, bool onlyWithUser);

} // namespace tolvik
