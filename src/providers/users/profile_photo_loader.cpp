#include "providers/users/profile_photo_loader.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/media/profile_image_cache.h"
#include "services/session/account_session.h"

#include <QPointer>

namespace tolvik {

namespace {

QCoro::Task<std::optional<QByteArray>> profilePhotoLoaderLoad(QPointer<StateContainer> window, QString url)
{
    AccountSession* session = window ? sessionOf(*window) : nullptr;
    if (!session)
        co_return std::nullopt;
    co_return co_await session->profileImages().load(std::move(url));
}

} // namespace

ProfilePhotoLoader windowProfilePhotoLoader(StateContainer& state)
{
    return [window = QPointer<StateContainer>(&state)](QString url) {
        return profilePhotoLoaderLoad(window, std::move(url));
    };
}

} // namespace tolvik
