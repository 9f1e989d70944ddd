#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

using ProfilePhotoLoader = std::function<QCoro::Task<std::optional<QByteArray>>(QString url)>;

// Loads a profile photo through the profile image cache of the account signed in when each photo
// is asked for; none signed out (or once the window is gone).
ProfilePhotoLoader windowProfilePhotoLoader(StateContainer& state);

} // namespace tolvik
