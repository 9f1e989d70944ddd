#include "galleries/connectors/workspace_vendor_lists_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_empty_connectors.h"
#include "galleries/kit/gallery_sample_records.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/connectors/mcp_service.h"
#include "services/connectors/oauth_connections_service.h"
#include "services/marketplace/marketplace_service.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"
#include "widgets/common/overlay_host.h"
#include "screens/settings/connectors/workspace_vendor_lists.h"

#include <QCoreApplication>
#include <QPalette>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tolvik {

namespace vendor_lists_gallery_detail {

const QString kVendorGalleryTeam = QStringLiteral("acme");

WorkspaceVendorTeam galleryVendorTeam(const char* id, const char* name, const char* key,
                                      std::optional<QString> group, bool home = false)
{
    WorkspaceVendorTeam team;
    team.id = QString::fromLatin1(id);
    team.name = QString::fromLatin1(name);
    if (key)
        team.key = QString::fromLatin1(key);
    team.groupId = std::move(group);
    team.home = home;
    return team;
}

class VendorGalleryOAuth final : public OAuthConnectionsService
{
public:
    QCoro::Task<QList<OAuthAccount>> listAccounts() override { co_return QList<OAuthAccount>{}; }
    QCoro::Task<void> checkAccounts() override { co_return; }
    QCoro::Task<WorkspaceVendorTeams> workspaceTeams(QString vendor, QString teamId) override
    {
        WorkspaceVendorTeams listed{vendor, teamId, {}};
        if (vendor == QLatin1String("linear")) {
            listed.teams = {galleryVendorTeam("lin-eng", "Engineering", "ENG", QStringLiteral("g-platform"), true),
                            galleryVendorTeam("lin-des", "Design", "DES", std::nullopt),
                            galleryVendorTeam("lin-sup", "Support", "SUP", QStringLiteral("g-gone"))};
        } else {
            listed.teams = {galleryVendorTeam("n-space", "Team space", nullptr, std::nullopt, true),
                            galleryVendorTeam("n-wiki", "Company wiki", nullptr, std::nullopt)};
        }
        co_return listed;
    }
    QCoro::Task<WorkspaceVendorChannels> workspaceChannels(QString vendor, QString teamId) override
    {
        WorkspaceVendorChannels listed{vendor, teamId, {}};
        listed.channels = {WorkspaceVendorChannel{QStringLiteral("C-general"), QStringLiteral("general"), QStringLiteral("r-general")},
                           WorkspaceVendorChannel{QStringLiteral("C-launch"), QStringLiteral("launch-2027"), std::nullopt},
                           WorkspaceVendorChannel{QStringLiteral("C-ops"), QStringLiteral("ops"), QStringLiteral("r-hidden")}};
        co_return listed;
    }
};

class WorkspaceVendorListsGallery final : public QWidget
{
public:
    WorkspaceVendorListsGallery(bool canChange, bool openPicker) : _openPicker(openPicker)
    {
        resize(900, 740);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
        setPalette(palette);
        _prefs = std::make_unique<Preferences>(_dir.filePath(QStringLiteral("prefs.json")));

        std::vector<ProviderOverride> overrides;
        overrides.push_back(activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(kVendorGalleryTeam)));
        overrides.push_back(connectorsUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("gallery"))));
        overrides.push_back(isOnlineProvider.overrideWithValue(true));
        overrides.push_back(workspaceListGroupsProvider.overrideWithValue(SubTeamsState{
            false, {gallerySampleGroup("g-platform", "Platform"), gallerySampleGroup("g-web", "Web")}, std::nullopt}));
        ChatRoom mirrored = gallerySampleRoom("r-general", "General", kVendorGalleryTeam);
        RoomMirror mirror;
        mirror.reference = QStringLiteral("#general");
        mirrored.mirror = mirror;
        overrides.push_back(allRoomsProvider.overrideWithValue(
            QList<ChatRoom>{mirrored, gallerySampleRoom("r-launch", "Launch", kVendorGalleryTeam),
                            gallerySampleRoom("r-design", "design crit", kVendorGalleryTeam)}));
        overrides.push_back(connectorsProvider.overrideWith([this](StateContainer&) {
            auto notifier = std::make_unique<ConnectorsNotifier>(
                nullptr, ConnectorsNotifier::Services{&_oauth, &_mcp, &_market, _prefs.get()});
            notifier->setOwner(QStringLiteral("gallery"), kVendorGalleryTeam);
            return notifier;
        }));
        _scope = std::make_unique<StateContainer>(_root, std::move(overrides));

        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* page = new QWidget;
        page->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(32, 24, 32, 24);
        column->setSpacing(24);
        const struct
        {
            const char* vendor;
            const char* name;
            QStringList parts;
        } blocks[] = {{"linear", "Linear", {QStringLiteral("sync"), QStringLiteral("teams"), QStringLiteral("home")}},
                      {"notion", "Notion", {QStringLiteral("home")}},
                      {"slack", "Slack", {QStringLiteral("sync"), QStringLiteral("channels")}}};
        for (const auto& block : blocks) {
            if (QWidget* lists = makeWorkspaceVendorLists(*_scope, QString::fromLatin1(block.vendor), block.parts,
                                                          QString::fromLatin1(block.name), canChange, page))
                column->addWidget(lists);
        }
        column->addStretch(1);
        scroll->setWidget(page);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
        new OverlayHost(this);
        QCoreApplication::sendPostedEvents();
    }

    ~WorkspaceVendorListsGallery() override
    {
        delete layout();
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        _scope.reset();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (!_openPicker || _started)
            return;
        _started = true;
        if (auto* channels = dynamic_cast<WorkspaceChannelsList*>(findChild<QWidget*>(QStringLiteral("workspace-channels-list"))))
            if (ChannelRoomChoice* choice = channels->roomChoice(QStringLiteral("C-launch")))
                spawn(choice->open(), "vendor lists gallery picker");
    }

private:
    bool _openPicker = false;
    bool _started = false;
    QTemporaryDir _dir;
    std::unique_ptr<Preferences> _prefs;
    VendorGalleryOAuth _oauth;
    GalleryNoMcpServers _mcp;
    GalleryEmptyStore _market;
    StateContainer _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace vendor_lists_gallery_detail

std::unique_ptr<QWidget> makeWorkspaceVendorListsGallery(const QString& look)
{
    return std::make_unique<vendor_lists_gallery_detail::WorkspaceVendorListsGallery>(
        look != QLatin1String("member"), look == QLatin1String("room_picker"));
}

} // namespace tolvik
