#include "galleries/settings/account_gallery.h"

#include "galleries/agents/ai_usage_gallery.h"
#include "models/user/user.h"
#include "providers/agents/ai_mode_notifier.h"
#include "providers/agents/ai_settings_calls.h"
#include "providers/client_update/update_feed_provider.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "screens/settings/account_section.h"
#include "screens/settings/danger_zone_section.h"
#include "screens/settings/profile_screen.h"
#include "services/agents/agent_service.h"
#include "services/client_update/appcast_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/presence/gateway_presence_service.h"
#include "services/users/user_service.h"
#include "utils/prefs/preferences.h"
#include "widgets/rail/collapsed_primary_sidebar.h"
#include "widgets/rail/workspace_switcher_source.h"

#include <QVBoxLayout>

namespace tolvik {

namespace account_gallery_detail {

User accountGalleryUser()
{
    User user;
    user.id = QStringLiteral("gallery-ada");
    user.email = QStringLiteral("ada@northwind.example");
    user.displayName = QStringLiteral("Ada Okafor");
    return user;
}

AppcastService& accountGalleryFeed()
{
    static AppcastService feed([]() -> std::optional<QString> {
        return QStringLiteral(
            "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
            "<title>2.4.0</title><sparkle:shortVersionString>2.4.0</sparkle:shortVersionString>"
            "<sparkle:version>812</sparkle:version><description>Faster sync and a new profile page.</description>"
            "</item></channel></rss>");
    });
    return feed;
}

} // namespace account_gallery_detail

AccountGallery::AccountGallery(const QString& shows, QWidget* parent) : QWidget(parent)
{
    using namespace account_gallery_detail;
    setObjectName(QStringLiteral("account-gallery"));
    setAutoFillBackground(true);
    _prefs = std::make_unique<Preferences>(_dir.filePath(QStringLiteral("prefs.json")));
    _usage = makeAiUsageGalleryService(QStringLiteral("data"));
    _gateway = std::make_unique<ChatGateway>();
    _presence = std::make_unique<GatewayPresenceService>(*_gateway);
    _users = std::make_unique<UserService>(BackendJsonClient::signedOut(), [] { return std::optional<SignedInUser>(); });
    _root = std::make_unique<StateContainer>();
    _scope = std::make_unique<StateContainer>(
        *_root, std::vector<ProviderOverride>{
                    ownPresenceProvider.overrideWith([this](StateContainer&) {
                        return std::make_unique<OwnPresenceNotifier>(*_presence,
                                                                     [] { return std::optional<QString>(); });
                    }),
                    ownStatusProvider.inScope(),
                    ownActivityProvider.inScope(),
                    aiModeProvider.overrideWith([this](StateContainer&) {
                        return std::make_unique<AiModeNotifier>(_usage.get(), _prefs.get());
                    }),
                });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto nothingPicked = [](QWidget*) -> std::optional<QString> { return std::nullopt; };
    if (shows == QLatin1String("danger")) {
        DangerZoneSection::Options options;
        options.go = [](const QString&) {};
        layout->addWidget(new DangerZoneSection(*_scope, std::move(options), this));
        resize(900, 420);
        return;
    }
    if (shows.startsWith(QLatin1String("profile"))) {
        const bool narrow = shows.endsWith(QLatin1String("narrow"));
        ProfileScreen::Options options;
        options.previewUser = accountGalleryUser();
        options.latestVersion = latestVersionFrom(accountGalleryFeed());
        options.edits = OwnProfileEdits::over(*_users);
        options.usage = AiSettingsCalls::over(*_usage).usage;
        options.pickImage = nothingPicked;
        options.gamification = [] { return true; };
        options.go = [](const QString&) {};
        options.narrowRail = []() -> QWidget* {
            auto* rail = new CollapsedPrimarySidebar(PrimaryRailEnv{});
            auto* switcher = new FixtureWorkspaceSwitcherSource({}, rail);
            Q_UNUSED(switcher);
            rail->setAccount({QStringLiteral("gallery-ada"), QStringLiteral("Ada Okafor"), QString()});
            return rail;
        };
        resize(narrow ? 420 : 1000, 900);
        layout->addWidget(new ProfileScreen(*_scope, std::move(options), this));
        return;
    }
    AccountSection::Options options;
    options.previewUser = accountGalleryUser();
    options.previewSkills = {QStringLiteral("developer"), QStringLiteral("product_manager"), QStringLiteral("data science")};
    options.latestVersion = latestVersionFrom(accountGalleryFeed());
    options.edits = OwnProfileEdits::over(*_users);
    options.usage = AiSettingsCalls::over(*_usage).usage;
    options.pickImage = nothingPicked;
    options.gamification = [] { return true; };
    layout->addWidget(new AccountSection(*_scope, std::move(options), this));
    resize(900, 1600);
}

AccountGallery::~AccountGallery()
{
    // The pages go before the state they watch.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

} // namespace tolvik
