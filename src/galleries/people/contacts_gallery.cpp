#include "galleries/people/contacts_gallery.h"

#include "providers/contacts/all_contacts_notifier.h"
#include "providers/contacts/contact_request_send.h"
#include "providers/contacts/blocked_people_notifier.h"
#include "providers/state/state_container.h"
#include "screens/contacts/contact_requests_section.h"
#include "screens/settings/blocked_people_list.h"
#include "services/users/blocked_people_service.h"
#include "utils/prefs/preferences.h"
#include "services/contacts/contact_service.h"
#include "services/sync/sync_registry.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/contacts/contact_request_panel.h"
#include "widgets/panels/show_adaptive_panel.h"

#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// Answers with three fixture requests; sends and answers succeed.
class ContactsGalleryService final : public ContactService
{
public:
    // Sends nothing: every answer is the gallery's own.
    ContactsGalleryService() : ContactService(std::function<std::optional<QString>()>()) {}
    QCoro::Task<IncomingContactRequests> getIncomingRequests() override
    {
        const Instant now = Clock::instance().now();
        const auto request = [&](const char* id, const char* name, std::optional<const char*> message, qint64 agoMin) {
            Json json{{"id", id},
                      {"from_user_id", std::string("gallery-") + id},
                      {"to_user_id", "gallery-me"},
                      {"created_at", formatWireTime(now.plusMicros(-agoMin * 60'000'000)).toStdString()},
                      {"updated_at", formatWireTime(now).toStdString()}};
            if (name)
                json["from_display_name"] = name;
            if (message)
                json["message"] = *message;
            return ContactRequest::fromJson(json);
        };
        IncomingContactRequests result;
        result.requests = {request("r1", "Ana Lima", "Loved your talk on sync engines, let's connect!", 3),
                           request("r2", "Grace Hopper", std::nullopt, 90),
                           request("r3", nullptr, std::nullopt, 60 * 30)};
        result.pendingCount = 4;
        co_return result;
    }
    QCoro::Task<std::optional<ContactRefusal>> sendContactRequest(QString, std::optional<QString>, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> answerRequest(QString, bool) override { co_return std::nullopt; }
};

// Three blocked people; unblocking the nameless one is refused.
class ContactsGalleryBlocked final : public BlockedPeopleService
{
public:
    using BlockedPeopleService::BlockedPeopleService;
    QCoro::Task<QList<BlockedPerson>> listBlocked() override
    {
        co_return QList<BlockedPerson>{
            {QStringLiteral("gallery-b1"), QStringLiteral("Ana Lima"), std::nullopt, parseIsoStrict(u"2024-05-01T10:00:00Z")},
            {QStringLiteral("gallery-b2"), std::nullopt, std::nullopt, std::nullopt},
            {QStringLiteral("gallery-b3"), QStringLiteral("Grace Hopper"), std::nullopt, parseIsoStrict(u"2025-01-12T09:00:00Z")}};
    }
    QCoro::Task<void> unblock(QString) override { co_return; }
};

ContactsGalleryService& contactsGalleryService()
{
    static ContactsGalleryService service;
    return service;
}

} // namespace

ContactsGallery::ContactsGallery(Shows shows, QWidget* parent)
    : QWidget(parent)
    , _registry(std::make_unique<SyncRegistry>())
    , _root(std::make_unique<StateContainer>())
    , _prefsDir(std::make_unique<QTemporaryDir>())
    , _prefs(std::make_unique<Preferences>(_prefsDir->filePath(QStringLiteral("prefs.json"))))
    , _blocked(std::make_unique<ContactsGalleryBlocked>(std::function<std::optional<QString>()>(), _prefs.get()))
    , _shows(shows)
{
    setObjectName(QStringLiteral("contactsGallery"));
    resize(900, 640);
    SyncRegistry* registry = _registry.get();
    _scope = std::make_unique<StateContainer>(
        *_root, std::vector<ProviderOverride>{
                    allContactsProvider.overrideWith([registry](StateContainer&) {
                        AllContactsNotifier::Deps deps;
                        deps.service = &contactsGalleryService();
                        deps.registry = registry;
                        deps.events = [](std::function<void(int)>) { return std::function<void()>([] {}); };
                        deps.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
                        return std::make_unique<AllContactsNotifier>([] { return std::optional<QString>(); },
                                                                     std::move(deps));
                    }),
                    incomingContactsProvider.inScope(), pendingContactCountProvider.inScope(),
                    blockedPeopleProvider.overrideWith([blocked = _blocked.get()](StateContainer&) {
                        return std::make_unique<BlockedPeopleNotifier>(QStringLiteral("gallery-me"), blocked);
                    })});
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 24, 24, 24);
    if (shows == Shows::blockedPeople) {
        auto* blocked = new BlockedPeopleList(*_scope, this);
        blocked->setMaximumWidth(480);
        page->addWidget(blocked);
    } else {
        auto* section = new ContactRequestsSection(*_scope, [](const QString&) {}, this);
        section->setMaximumWidth(420);
        page->addWidget(section);
    }
    page->addStretch();
    spawn(_scope->read(allContactsProvider).refreshRequests(), "gallery.contacts.refresh");
    _overlays = new OverlayHost(this);
    _snacks = new SnackBarHost(_overlays);
}

ContactsGallery::~ContactsGallery() = default;

void ContactsGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_shows != Shows::requestPanel || _panelOpened)
        return;
    _panelOpened = true;
    openAdaptivePanel(this, [](PanelRoute& route) {
        return buildContactRequestPanel(route, QStringLiteral("Ana Lima"), QStringLiteral("gallery-r1"), std::nullopt,
                                        contactRequestSend(contactsGalleryService()));
    });
}

} // namespace tolvik
