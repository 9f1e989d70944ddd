#include "galleries/connectors/whatsapp_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/connectors/whatsapp_chats_notifier.h"
#include "providers/connectors/whatsapp_pairing_link.h"
#include "providers/state/state_container.h"
#include "services/connectors/whatsapp_api_service.h"
#include "utils/async/spawn.h"
#include "widgets/common/overlay_host.h"
#include "screens/settings/connectors/whatsapp_chat_sync_section.h"
#include "screens/settings/connectors/whatsapp_pairing_modal.h"

#include <QCoreApplication>
#include <QPalette>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace tolvik {

namespace whatsapp_gallery_detail {

// Answers the fixture chats; a sync is taken without a word.
class GalleryWhatsAppLink final : public WhatsAppApiService
{
public:
    explicit GalleryWhatsAppLink(QList<WhatsAppChatRow> rows) : _rows(std::move(rows)) {}

    QCoro::Task<WhatsAppChatList> listChats() override { co_return WhatsAppChatList{_rows}; }
    QCoro::Task<WhatsAppChatSyncResult> setChatSync(QList<WhatsAppChatSelection>,
                                                    std::optional<WhatsAppHistoryImport>) override
    {
        co_return WhatsAppChatSyncResult{};
    }

private:
    QList<WhatsAppChatRow> _rows;
};

WhatsAppChatRow galleryChat(const char* jid, const char* name, bool group, std::optional<qint64> count, bool synced)
{
    return WhatsAppChatRow{QString::fromLatin1(jid), QString::fromUtf8(name), group, count, synced};
}

void galleryGround(QWidget* widget)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
    widget->setPalette(palette);
}

GatewayCatchUp<InboxEvent>::EventSource galleryNoEvents()
{
    return [](std::function<void(InboxEvent)>) { return std::function<void()>([] {}); };
}

GatewayConnectHook galleryNoReconnects()
{
    return [](std::function<void()>) { return std::function<void()>([] {}); };
}

} // namespace whatsapp_gallery_detail

WhatsAppPairingGallery::WhatsAppPairingGallery(QString look, QWidget* parent)
    : QWidget(parent), _look(std::move(look)), _link(std::make_unique<whatsapp_gallery_detail::GalleryWhatsAppLink>(
                                                   QList<WhatsAppChatRow>{}))
{
    resize(480, 640);
    whatsapp_gallery_detail::galleryGround(this);
    new OverlayHost(this);
}

WhatsAppPairingGallery::~WhatsAppPairingGallery() = default;

void WhatsAppPairingGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_opened)
        return;
    _opened = true;
    // The events the fixture plays, handed to the sheet's subscription.
    auto sink = std::make_shared<std::function<void(InboxEvent)>>();
    WhatsAppPairingDeps deps;
    deps.link = std::make_shared<WhatsAppPairingLink>(_link.get());
    deps.events = [sink](std::function<void(InboxEvent)> deliver) {
        *sink = std::move(deliver);
        return std::function<void()>([sink] { *sink = nullptr; });
    };
    deps.onConnect = whatsapp_gallery_detail::galleryNoReconnects();
    auto* modal = new WhatsAppPairingModal(std::move(deps));
    modal->openOver(this);
    QCoreApplication::sendPostedEvents();
    if (!*sink)
        return;
    if (_look == QLatin1String("code") || _look == QLatin1String("connected"))
        (*sink)(InboxEvent{QStringLiteral("whatsapp.qr"), QString(),
                           Json{{"qr", "2@Qm9hcmRpbmcgcGFzcyBmb3IgdGhlIGdhbGxlcnk=,c2VjcmV0LWtleQ==,aWRlbnRpdHk=,YWR2"},
                                {"generated_at", "2026-12-19T12:00:00Z"}},
                           std::nullopt});
    if (_look == QLatin1String("connected"))
        (*sink)(InboxEvent{QStringLiteral("whatsapp.session_changed"), QString(), Json{{"status", "active"}},
                           std::nullopt});
}

WhatsAppSyncGallery::WhatsAppSyncGallery(QString look, QWidget* parent) : QWidget(parent), _look(look)
{
    using whatsapp_gallery_detail::galleryChat;
    resize(640, 520);
    whatsapp_gallery_detail::galleryGround(this);
    QList<WhatsAppChatRow> rows;
    if (look != QLatin1String("empty")) {
        rows = {galleryChat("46701234567@s.whatsapp.net", "Ada Lindqvist", false, std::nullopt, true),
                galleryChat("120363041234@g.us", "Family", true, 12, true),
                galleryChat("46709876543@s.whatsapp.net", "Bo Ek", false, std::nullopt, false),
                galleryChat("46705550100@s.whatsapp.net", "", false, std::nullopt, false),
                galleryChat("120363049999@g.us", "Football Tuesdays", true, 38, false),
                galleryChat("120363047777@g.us", "Book club", true, 0, false),
                galleryChat("46703332211@s.whatsapp.net", "Carla Nyström — landlord, flat 3B on Storgatan", false,
                            std::nullopt, false)};
    }
    auto* link = new whatsapp_gallery_detail::GalleryWhatsAppLink(rows);
    _link.reset(link);
    _root = std::make_unique<StateContainer>();
    _scope = std::make_unique<StateContainer>(
        *_root, std::vector<ProviderOverride>{whatsAppChatsProvider.overrideWith([link](StateContainer&) {
            WhatsAppChatsNotifier::Deps deps;
            deps.service = link;
            deps.events = whatsapp_gallery_detail::galleryNoEvents();
            deps.onConnect = whatsapp_gallery_detail::galleryNoReconnects();
            return std::make_unique<WhatsAppChatsNotifier>(std::move(deps));
        })});
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 24, 24, 24);
    WhatsAppChatSyncDeps deps;
    deps.loadChatRooms = [] {};
    auto* section = new WhatsAppChatSyncSection(*_scope, std::move(deps), this);
    section->setMaximumWidth(560);
    page->addWidget(section);
    page->addStretch(1);
    QCoreApplication::sendPostedEvents();
    if (look != QLatin1String("empty"))
        section->toggle(QStringLiteral("46709876543@s.whatsapp.net"));
    new OverlayHost(this);
}

WhatsAppSyncGallery::~WhatsAppSyncGallery() = default;

void WhatsAppSyncGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_look != QLatin1String("confirm") || _opened)
        return;
    _opened = true;
    if (auto* section = findChild<WhatsAppChatSyncSection*>())
        spawn(section->openSyncDialog(), "gallery.whatsapp.confirm");
}

} // namespace tolvik
