#include "galleries/settings/profile_gallery.h"

#include "models/contacts/commendation.h"
#include "models/contacts/player_profile.h"
#include "providers/contacts/commendation_providers.h"
#include "providers/contacts/player_profile_providers.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "screens/contacts/player_profile_screen.h"
#include "services/contacts/commendation_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/people/contact_info_sheet.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

const QString kProfileGalleryMe = QStringLiteral("gallery-me");
const QString kProfileGalleryAna = QStringLiteral("gallery-ana");

PlayerProfile profileGalleryProfile(bool basic)
{
    Json reply{{"id", kProfileGalleryAna.toStdString()},
               {"display_name", "Ana Lima"},
               {"skills", {"rust", "distributed_systems", "go", "product_design"}},
               {"stats", {{"average_rating", 4.26}, {"commendation_count", 2}, {"quests_completed", 7}}},
               {"shared_teams",
                {{{"id", "t1"}, {"name", "Platform"}, {"role", "admin"}, {"team_type", "company"}},
                 {{"id", "t2"}, {"name", "Design Guild"}}}}};
    if (basic)
        reply["visibility"] = "basic";
    return PlayerProfile::fromPersonProfile(reply);
}

// Two commendations for Ana, none for anyone else.
class ProfileGalleryCommendations final : public CommendationService
{
public:
    // Sends nothing: every answer is the gallery's own.
    ProfileGalleryCommendations() : CommendationService(std::function<std::optional<QString>()>()) {}
    QCoro::Task<QList<Commendation>> getCommendationsForUser(QString userId) override
    {
        QList<Commendation> list;
        if (userId != kProfileGalleryAna)
            co_return list;
        const auto make = [&](const char* id, const char* author, int rating, const char* review) {
            return Commendation::fromJson(Json{{"id", id},
                                               {"target_user_id", userId.toStdString()},
                                               {"author_user_id", std::string("gallery-") + id},
                                               {"author_display_name", author},
                                               {"rating", rating},
                                               {"review_text", review},
                                               {"created_at", "2025-03-02T10:00:00Z"}});
        };
        list.append(make("c1", "Grace Hopper", 5, "Untangled our sync engine in an afternoon."));
        list.append(make("c2", "Linus Berg", 4, ""));
        co_return list;
    }
    QCoro::Task<void> commend(int, std::optional<QString>, QString) override { co_return; }
};

ProfileGalleryCommendations& profileGalleryCommendations()
{
    static ProfileGalleryCommendations service;
    return service;
}

} // namespace

ProfileGallery::ProfileGallery(Shows shows, QWidget* parent)
    : QWidget(parent), _root(std::make_unique<StateContainer>()), _shows(shows)
{
    setObjectName(QStringLiteral("profileGallery"));
    // Narrow enough for the bottom-sheet form, which opens without a slide.
    resize(shows == Shows::contactSheet ? 600 : 1000, 760);
    const bool basic = shows == Shows::profileBasic;
    _scope = std::make_unique<StateContainer>(
        *_root,
        std::vector<ProviderOverride>{
            ownUserIdProvider.overrideWithValue(std::optional<QString>(kProfileGalleryMe)),
            isGamificationAvailableProvider.overrideWithValue(true),
            playerProfileProvider.overrideWith([basic](StateContainer&, const QString& userId) {
                return std::make_unique<PlayerProfileLoader>(
                    userId, [basic](QString) -> QCoro::Task<std::optional<PlayerProfile>> {
                        co_return profileGalleryProfile(basic);
                    });
            }),
            basicUserProvider.overrideWith([](StateContainer&, const QString& userId) {
                return std::make_unique<BasicUserLoader>(userId, [](QString id) -> QCoro::Task<std::optional<User>> {
                    User user;
                    user.id = id;
                    user.displayName = QStringLiteral("Ana Lima");
                    user.createdAt = parseIsoStrict(u"2024-03-14T09:00:00Z");
                    co_return user;
                });
            }),
            commendationsProvider.overrideWith([](StateContainer&, const QString& userId) {
                return std::make_unique<CommendationsLoader>(userId, profileGalleryCommendations());
            })});
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    if (shows != Shows::contactSheet)
        page->addWidget(new PlayerProfileScreen(*_scope, kProfileGalleryAna, true, this));
    else
        page->addStretch();
    _overlays = new OverlayHost(this);
    _snacks = new SnackBarHost(_overlays);
}

ProfileGallery::~ProfileGallery() = default;

void ProfileGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_shows != Shows::contactSheet || _sheetOpened)
        return;
    _sheetOpened = true;
    spawn(showContactInfo(this, *_scope, kProfileGalleryAna), "gallery contact sheet");
    if (auto* sheet = window()->findChild<ContactInfoSheet*>()) {
        sheet->toggle(ContactInfoSheet::Section::media);
        sheet->toggle(ContactInfoSheet::Section::encryption);
    }
}

} // namespace tolvik
