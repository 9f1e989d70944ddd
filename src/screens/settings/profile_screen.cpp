#include "screens/settings/profile_screen.h"
#include "providers/state/window_owners.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/user/user.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "providers/client_update/update_feed_provider.h"
#include "providers/users/user_cache_notifier.h"
#include "utils/async/spawn.h"
#include "screens/settings/capture_engine_card.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/rail/collapsed_primary_sidebar.h"
#include "screens/teams/teams_workspace_switcher_source.h"
#include "widgets/routing/router_view.h"
#include "screens/settings/ai/ai_usage_card.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/motion/app_spinner.h"
#include "screens/wallet/currency_balances_binding.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace profile_screen_detail {

constexpr int kProfileAvatarSize = 80;
constexpr char32_t kProfileBackGlyph = 0xE06E;   // chevron-left
constexpr char32_t kProfileUserGlyph = 0xE19F;   // user
constexpr char32_t kProfileLogoutGlyph = 0xE10E; // log-out

} // namespace profile_screen_detail

struct ProfileScreen::Run
{
    // The new photo's address; none after a failure, which it has told.
    static QCoro::Task<std::optional<QString>> upload(QPointer<ProfileScreen> self, QString file,
                                                      OwnProfileEdits edits, AccountNote note)
    {
        try {
            const QString url = co_await edits.uploadAvatar(file);
            co_return url;
        } catch (const std::exception& error) {
            const std::optional<QString> refused = OwnProfileEdits::refusalText(error);
            if (self && note)
                note(refused ? QStringLiteral("Upload failed: ") + *refused
                             : QStringLiteral("Error uploading avatar: ") + QString::fromUtf8(error.what()),
                     true, 4000);
        }
        co_return std::nullopt;
    }

    static QCoro::Task<void> save(QPointer<ProfileScreen> self, User user, std::optional<QString> picked, QString name,
                                  OwnProfileEdits edits, QPointer<StateContainer> state,
                                  QPointer<AuthNotifier> authState, QPointer<UserCacheNotifier> cache, AccountNote note)
    {
        bool uploadFailed = false;
        try {
            User updated = user;
            bool changed = false;
            if (picked) {
                const std::optional<QString> url = co_await upload(self, *picked, edits, note);
                if (url) {
                    updated = user.copyWith(*url);
                    changed = true;
                } else {
                    uploadFailed = true;
                }
            }
            if (name != user.displayName) {
                std::optional<User> fresh = co_await edits.updateUser(displayNameBody(name));
                if (!fresh)
                    throw std::runtime_error("Failed to update user");
                updated = *fresh;
                changed = true;
            }
            if (changed) {
                if (state)
                    co_await tellSignInProfile(*state, updated.displayName, updated.avatarUrl, true);
                if (authState)
                    authState->updateCurrentUser(updated);
                if (cache)
                    cache->upsert(updated);
            }
            if (self && !uploadFailed) {
                if (note)
                    note(QStringLiteral("Profile updated successfully"), false, 2000);
                self->_saving = false;
                self->renderSave();
                self->leave();
                co_return;
            }
            // A failed upload was told; the photo stays picked and the page stays.
        } catch (const std::exception& error) {
            if (self && note)
                note(QStringLiteral("Error saving profile: ") + QString::fromUtf8(error.what()), true, 4000);
        }
        if (!self)
            co_return;
        self->_saving = false;
        self->renderSave();
    }
};

ProfileScreen::ProfileScreen(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(state), _options(std::move(options))
{
    setObjectName(QStringLiteral("profile-screen"));
    _options.fillDefaults(state, this);
    if (!_options.stops)
        _options.stops = SessionStops::forWindow(state);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBar());
    const std::optional<User> user = signedInUser();
    if (!user) {
        auto* none = new SettingsText(QStringLiteral("No user found"), SettingsText::Role::body, {}, this);
        none->setObjectName(QStringLiteral("profile-no-user"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
        return;
    }
    _avatarUrl = user->avatarUrl.value_or(QString());
    // Narrow windows have no main rail of their own: the page carries the
    // collapsed one at its edge.
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    if (_options.narrowRail) {
        _rail = _options.narrowRail();
        if (_rail) {
            _rail->setParent(this);
            _rail->setObjectName(QStringLiteral("profile-collapsed-rail"));
            _rail->setFixedWidth(CollapsedPrimarySidebar::kCollapsedWidth);
            body->addWidget(_rail);
        }
    }
    body->addWidget(buildForm(*user), 1);
    column->addLayout(body, 1);
    placeRail();
    _versionLoading = true;
    renderVersion();
    loadAccountVersion(this, _options.latestVersion, [this](std::optional<AppcastVersionInfo> info) {
        _version = std::move(info);
        _versionLoading = false;
        renderVersion();
    });
}

ProfileScreen::~ProfileScreen() = default;

std::optional<User> ProfileScreen::signedInUser() const
{
    return accountPageUser(_state, _options.previewUser);
}

QWidget* ProfileScreen::buildBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("profile-bar"));
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(8, 10, 16, 10);
    line->setSpacing(8);
    auto* back = new AppIconButton(profile_screen_detail::kProfileBackGlyph, QStringLiteral("Back"), bar);
    back->setObjectName(QStringLiteral("profile-back"));
    connect(back, &AppInteraction::tapped, this, [this] { leave(); });
    line->addWidget(back);
    auto* title = new SettingsText(QStringLiteral("Profile"), SettingsText::Role::body, {}, bar);
    title->setFont(AppleTypography::role(AppleTypography::semibold(), 20).toFont());
    line->addWidget(title, 1);
    return bar;
}

QWidget* ProfileScreen::buildForm(const User& user)
{
    using namespace profile_screen_detail;
    const auto [scroll, holder] = accountPageScroll(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    _avatarBox = new QWidget(holder);
    _avatarBox->setObjectName(QStringLiteral("profile-avatar"));
    _avatarBox->setFixedSize(kProfileAvatarSize + 8, kProfileAvatarSize + 8);
    column->addWidget(_avatarBox, 0, Qt::AlignHCenter);
    _pickedNote = new SettingsText(QStringLiteral("New photo selected"), SettingsText::Role::caption,
                                   [](const AppTokens& t) { return t.ink(50); }, holder);
    _pickedNote->setObjectName(QStringLiteral("profile-new-photo"));
    static_cast<SettingsText*>(_pickedNote)->setAlignment(Qt::AlignHCenter);
    column->addWidget(_pickedNote);

    _nameField = new AppInput(AppInputVariant::standard, 1, holder);
    _nameField->setObjectName(QStringLiteral("profile-display-name"));
    _nameField->setLabel(QStringLiteral("Display Name"));
    _nameField->setHintText(QStringLiteral("Enter your display name"));
    _nameField->setPrefixIcon(kProfileUserGlyph);
    _nameField->setText(user.displayName);
    connect(_nameField, &AppInput::textChanged, this, [this](const QString&) { _nameField->setErrorText(QString()); });
    column->addWidget(_nameField);

    column->addWidget(new SettingsCard(new OwnStatusRow(_state, holder), holder));

    const bool gamification = _options.gamificationOn(_state);
    if (gamification)
        column->addWidget(makeCurrencyBalancesCard(_state, holder));
    column->addWidget(new CaptureEngineCard(_state, holder));
    column->addWidget(new AIUsageCard(_state, AIUsageCard::Options{_options.usage}, holder));

    _versionBox = new QWidget(holder);
    _versionBox->setObjectName(QStringLiteral("profile-version"));
    auto* versionLine = new QHBoxLayout(_versionBox);
    versionLine->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_versionBox);

    _save = new AppButton(QStringLiteral("Save Changes"), holder);
    _save->setObjectName(QStringLiteral("profile-save"));
    _save->setFullWidth(true);
    connect(_save, &AppInteraction::tapped, this, [this] { saveProfile(); });
    column->addWidget(_save);

    auto* logout = new AppButton(QStringLiteral("Logout"), holder);
    logout->setObjectName(QStringLiteral("profile-logout"));
    logout->setVariant(AppButtonVariant::outline);
    logout->setIcon(kProfileLogoutGlyph);
    logout->setFullWidth(true);
    logout->setForegroundColor(AppleColors::getDestructive(ThemeController::instance().brightness()));
    connect(logout, &AppInteraction::tapped, this, [this] { showLogoutConfirmation(); });
    column->addWidget(logout);
    column->addStretch(1);

    renderAvatar();
    renderSave();
    return scroll;
}

void ProfileScreen::renderAvatar()
{
    if (!_avatarBox)
        return;
    AccountPhoto photo;
    photo.diameter = profile_screen_detail::kProfileAvatarSize;
    photo.user = signedInUser();
    photo.avatarUrl = _avatarUrl;
    photo.picked = _pickedImage;
    photo.changeName = QStringLiteral("profile-change-photo");
    renderAccountPhoto(_avatarBox, photo, [this] { pickImage(); });
    _pickedNote->setVisible(_pickedImage.has_value());
}

void ProfileScreen::renderVersion()
{
    if (!_versionBox)
        return;
    auto* line = static_cast<QHBoxLayout*>(_versionBox->layout());
    discardLayoutItems(line);
    QWidget* shown = nullptr;
    if (_versionLoading) {
        shown = new AppSpinner(AppSpinnerSize::sm, _versionBox);
        shown->setObjectName(QStringLiteral("profile-version-loading"));
    } else if (_version) {
        auto* link = new AppButton(appVersionText(*_version), _versionBox);
        link->setObjectName(QStringLiteral("profile-version-link"));
        link->setVariant(AppButtonVariant::link);
        const AppcastVersionInfo info = *_version;
        connect(link, &AppInteraction::tapped, this, [this, info] { showVersionDescription(this, info); });
        shown = link;
    } else {
        auto* text = new SettingsText(QStringLiteral("Version information unavailable"), SettingsText::Role::caption,
                                      [](const AppTokens& t) { return t.ink(50); }, _versionBox);
        text->setObjectName(QStringLiteral("profile-version-text"));
        shown = text;
    }
    line->addWidget(shown, 0, Qt::AlignHCenter);
}

void ProfileScreen::renderSave()
{
    if (!_save)
        return;
    _save->setLoading(_saving);
    _save->setInteractionEnabled(!_saving);
}

bool ProfileScreen::railShown() const
{
    return _rail && !_rail->isHidden();
}

void ProfileScreen::placeRail()
{
    if (_rail)
        _rail->setVisible(window()->width() < kRailBelowWidth);
}

void ProfileScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeRail();
}

void ProfileScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeRail();
}

void ProfileScreen::leave()
{
    if (_options.canPop && _options.canPop() && _options.pop) {
        _options.pop();
        return;
    }
    if (_options.go)
        _options.go(QStringLiteral("/chats"));
}

void ProfileScreen::pickImage()
{
    std::optional<QString> picked;
    try {
        picked = _options.pickImage(this);
    } catch (const std::exception& error) {
        _options.note(QStringLiteral("Error picking image: ") + QString::fromUtf8(error.what()), true, 4000);
        return;
    }
    if (!picked)
        return;
    _pickedImage = picked;
    renderAvatar();
}

void ProfileScreen::saveProfile()
{
    if (_saving || !_nameField)
        return;
    if (const std::optional<QString> problem
        = displayNameProblem(_nameField->text(), QStringLiteral("Please enter a display name"))) {
        _nameField->setErrorText(*problem);
        return;
    }
    _saving = true;
    renderSave();
    const std::optional<User> user = signedInUser();
    if (!user) {
        _options.note(QStringLiteral("No user found"), true, 4000);
        _saving = false;
        renderSave();
        return;
    }
    spawn(Run::save(QPointer<ProfileScreen>(this), *user, _pickedImage, _nameField->text().trimmed(), _options.edits,
                    QPointer<StateContainer>(&_state), QPointer<AuthNotifier>(&_state.read(authProvider)),
                    QPointer<UserCacheNotifier>(&_state.read(userCacheProvider)), _options.note),
          "profile.save");
}

void ProfileScreen::showLogoutConfirmation()
{
    LogoutFlow flow;
    flow.stops = *_options.stops;
    QPointer<AuthNotifier> auth(&_state.read(authProvider));
    flow.signOut = [auth]() { return accountSignOut(auth); };
    flow.go = _options.go;
    flow.note = _options.note;
    spawn(runLogoutFlow(QPointer<QWidget>(this), std::move(flow)), "profile.logout");
}

void installProfilePage(RouterView& router, StateContainer& state)
{
    QPointer<RouterView> guard(&router);
    QPointer<StateContainer> container(&state);
    router.setPageBuilder(QStringLiteral("ProfileScreen"), [guard, container](const RouteMatch&) -> QWidget* {
        if (!container)
            return nullptr;
        ProfileScreen::Options options;
        options.go = [guard](const QString& location) {
            if (guard)
                guard->go(location);
        };
        options.canPop = [guard] { return guard && guard->canPop(); };
        options.pop = [guard] {
            if (guard)
                guard->pop();
        };
        options.narrowRail = [guard, container]() -> QWidget* {
            if (!container)
                return nullptr;
            auto* switcher = new TeamsWorkspaceSwitcherSource(*container);
            PrimaryRailEnv env;
            env.state = container;
            env.clock = &windowClock(*container);
            env.scheduler = &windowScheduler(*container);
            env.navigate = [guard](const QString& location) {
                if (guard)
                    guard->go(location);
            };
            env.currentPath = [guard] { return guard ? QUrl(guard->currentLocation()).path() : QString(); };
            env.switcher = switcher;
            auto* rail = new CollapsedPrimarySidebar(env);
            switcher->setParent(rail);
            return rail;
        };
        return new ProfileScreen(*container, std::move(options));
    });
}

} // namespace tolvik
