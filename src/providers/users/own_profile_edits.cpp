#include "providers/users/own_profile_edits.h"

#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "providers/users/user_service_provider.h"
#include "services/auth/supabase_auth_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/users/user_service.h"
#include "services/backend/backend_api_exception.h"

#include <QPointer>

#include <memory>

namespace tolvik {

namespace {

UserService& ownProfileEditsClient(const QPointer<StateContainer>& state)
{
    UserService* users = state ? state->read(userServiceProvider).state() : nullptr;
    if (!users)
        throw NotSignedInException();
    return *users;
}

} // namespace

OwnProfileEdits OwnProfileEdits::over(UserService& users)
{
    UserService* client = &users;
    OwnProfileEdits edits;
    edits.updateUser = [client](Json fields) { return client->updateUser(std::move(fields)); };
    edits.uploadAvatar = [client](QString filePath) { return client->uploadAvatar(std::move(filePath)); };
    edits.mySkills = [client] { return client->getMySkills(); };
    edits.updateSkills = [client](QStringList skills) { return client->updateSkills(std::move(skills)); };
    return edits;
}

OwnProfileEdits OwnProfileEdits::forWindow(StateContainer& state)
{
    QPointer<StateContainer> guard(&state);
    OwnProfileEdits edits;
    edits.updateUser = [guard](Json fields) -> QCoro::Task<std::optional<User>> {
        co_return co_await ownProfileEditsClient(guard).updateUser(std::move(fields));
    };
    edits.uploadAvatar = [guard](QString filePath) -> QCoro::Task<QString> {
        co_return co_await ownProfileEditsClient(guard).uploadAvatar(std::move(filePath));
    };
    edits.mySkills = [guard]() -> QCoro::Task<QStringList> {
        co_return co_await ownProfileEditsClient(guard).getMySkills();
    };
    edits.updateSkills = [guard](QStringList skills) -> QCoro::Task<bool> {
        co_return co_await ownProfileEditsClient(guard).updateSkills(std::move(skills));
    };
    return edits;
}

QCoro::Task<void> tellSignInProfile(StateContainer& state, std::optional<QString> name,
                                    std::optional<QString> avatarUrl, bool onlyWithUser)
{
    std::shared_ptr<SupabaseAuthService> auth;
    try {
        auth = state.read(supabaseAuthServiceProvider).state();
    } catch (const std::exception&) {
        // No hosted sign-in in this window: nothing to tell.
        auth.reset();
    }
    if (!auth || (onlyWithUser && !auth->getCurrentUser()))
        co_return;
    co_await auth->updateProfile(std::move(name), std::move(avatarUrl));
}

std::optional<QString> OwnProfileEdits::refusalText(const std::exception& error)
{
    if (const auto* refusal = dynamic_cast<const BackendApiException*>(&error))
        return refusal->message();
    return std::nullopt;
}

} // namespace tolvik
