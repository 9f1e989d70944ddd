#include "galleries/shell/mail_gallery.h"

#include "core/theme/theme_controller.h"
#include "providers/connectors/google_connection_provider.h"
#include "providers/state/state_container.h"
#include "screens/mail/gmail_setup_screen.h"
#include "screens/more_apps/more_apps_screen.h"
#include "services/mail/hosted_mail_service.h"
#include "services/mail/mail_message_service.h"
#include "screens/mail/hosted_mail_section.h"
#include "screens/mail/mail_addresses_block.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

class MailGalleryAddresses final : public MailMessageService
{
public:
    MailGalleryAddresses() : MailMessageService(nullptr) {}
    QCoro::Task<QList<ManagedMailAddress>> listAddresses() override
    {
        const auto address = [](const char* id, const char* text, bool canSend, const char* owner) {
            ManagedMailAddress a;
            a.addressId = QString::fromLatin1(id);
            a.address = QString::fromLatin1(text);
            a.canSend = canSend;
            a.ownerActorKind = QString::fromLatin1(owner);
            return a;
        };
        co_return QList<ManagedMailAddress>{address("a1", "sales@acme.io", true, "human"),
                                            address("a2", "support@acme.io", false, "human"),
                                            address("a3", "research-bot@acme.io", true, "agent")};
    }
    QCoro::Task<AddressManagement> listManagers(QString) override
    {
        const auto manager = [](const char* id, const char* name, bool person, bool agent) {
            AddressManager m;
            m.actorId = QString::fromLatin1(id);
            m.displayName = QString::fromLatin1(name);
            m.isActiveHuman = person;
            if (agent)
                m.actorKind = QStringLiteral("agent");
            return m;
        };
        AddressManagement management;
        management.managers = {manager("u-ana", "Ana Lee", true, false), manager("seat-1", "Inbox agent", false, true)};
        management.existingConversations = 12;
        co_return management;
    }
    QCoro::Task<void> addManager(QString, QString) override { co_return; }
    QCoro::Task<void> removeManager(QString, QString) override { co_return; }
};

class MailGalleryHosted final : public HostedMailService
{
public:
    QCoro::Task<HostedMailConfig> config() override
    {
        co_return HostedMailConfig{true, {QStringLiteral("acme.io"), QStringLiteral("mail.tolvik.app")}};
    }
    QCoro::Task<QString> createMailbox(QString domain, std::optional<QString>, QString localPart) override
    {
        co_return localPart + QLatin1Char('@') + domain;
    }
};

class MailGalleryGoogle final : public GoogleConnections
{
public:
    QCoro::Task<GoogleConnectionState> read() override
    {
        GoogleConnectionItem work;
        work.googleEmail = QStringLiteral("ana@acme.io");
        work.isPrimary = true;
        GoogleConnectionItem home;
        home.googleEmail = QStringLiteral("ana.lee@gmail.com");
        co_return GoogleConnectionState{true, {work, home}};
    }
    QCoro::Task<bool> connect(QStringList, std::optional<QString>, std::optional<QString>) override { co_return false; }
    QCoro::Task<GoogleAppsChange> setApps(QString, std::optional<bool>, std::optional<bool>, std::optional<bool>) override
    {
        co_return GoogleAppsChange{};
    }
    QCoro::Task<void> disconnect(QString) override { co_return; }
};

// The window ground the screens sit on.
class MailGalleryGround : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground);
    }
};

} // namespace

MailGallery::MailGallery(const QString& look, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mail-gallery-") + look);
    _root = new StateContainer(this);
    _scope = new StateContainer(*_root,
                                {googleConnectionProvider.overrideWith([](StateContainer&) {
                                    return std::make_unique<GoogleConnectionNotifier>(std::make_shared<MailGalleryGoogle>());
                                })},
                                this);
    auto* ground = new MailGalleryGround(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ground);
    auto* column = new QVBoxLayout(ground);

    if (look == QLatin1String("addresses")) {
        resize(520, 420);
        column->setContentsMargins(24, 16, 24, 16);
        static MailGalleryAddresses addresses;
        MailAddressesBlock::Options options;
        options.calls = mailAddressCallsOf(addresses);
        auto* block = new MailAddressesBlock(*_scope, options);
        block->toggle(QStringLiteral("a1"));
        column->addWidget(block);
        column->addStretch(1);
    } else if (look == QLatin1String("hosted")) {
        resize(520, 560);
        column->setContentsMargins(24, 8, 24, 16);
        static MailGalleryHosted hosted;
        auto* form = new HostedMailboxForm(QStringLiteral("inst-1"), hostedMailCallsOf(hosted));
        form->setName(QStringLiteral("ana"));
        column->addWidget(form);
        column->addWidget(new HostedMailSection(std::nullopt, hostedMailCallsOf(hosted)));
        column->addStretch(1);
    } else if (look == QLatin1String("more_apps")) {
        // Gmail connected, Calendar not: the connect button and one marked tile.
        resize(900, 760);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new MoreAppsScreen(*_scope, MoreAppsScreen::Routes{}));
    } else {
        resize(820, 900);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new GmailSetupScreen(*_scope, [](const QString&) {}));
    }
}

MailGallery::~MailGallery()
{
    // The screens read the scopes until they go.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    delete _scope;
    delete _root;
}

} // namespace tolvik
