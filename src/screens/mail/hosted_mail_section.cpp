#include "screens/mail/hosted_mail_section.h"

#include "core/config/app_constants.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/state/state_container.h"
#include "screens/marketplace/tool_mail_views.h"
#include "utils/async/spawn.h"
#include "widgets/display/web_link.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QAccessible>
#include <QDebug>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kHostedMailOpenGlyph = 0xE0B9;
constexpr char32_t kHostedMailCheckGlyph = 0xE06C;

ThemedLabel* hostedMailText(const QString& text, std::function<QColor()> color)
{
    auto* label = new ThemedLabel(text, [] { return AppleTypography::bodySmStyle().toFont(); }, std::move(color));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QColor hostedMailMuted()
{
    return currentTokens().colors.secondaryLabel;
}

// The card both forms sit in: the title, the alpha tag, then the items.
QVBoxLayout* hostedMailCard(QWidget* owner)
{
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 16, 0, 0);
    outer->setSpacing(8);
    auto* title = new ThemedLabel(QStringLiteral("Tolvik email"), [] { return AppleTypography::subheadStyle().toFont(); },
                                  [] { return currentTokens().colors.label; });
    title->setObjectName(QStringLiteral("hostedMailTitle"));
    outer->addWidget(title);
    auto* tagLine = new QHBoxLayout;
    tagLine->addWidget(new AlphaTag(true));
    tagLine->addStretch(1);
    outer->addLayout(tagLine);
    return outer;
}

// Where a workspace's addresses are provisioned: the web app's e-mail settings.
class WorkspaceAddressesPointer : public QWidget
{
public:
    explicit WorkspaceAddressesPointer(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("workspaceAddressesPointer"));
        QVBoxLayout* items = hostedMailCard(this);
        items->addWidget(hostedMailText(QStringLiteral("A workspace address goes on a domain the workspace has verified, "
                                                       "and is provisioned to a person from the workspace's email settings."),
                                        hostedMailMuted));
        auto* open = new SmallButton(QStringLiteral("Open workspace email settings"));
        open->setIcon(kHostedMailOpenGlyph);
        open->setObjectName(QStringLiteral("openWorkspaceEmailSettings"));
        connect(open, &AppInteraction::tapped, this, [this] {
            sayIfNotOpened(this, openWebLink(AppConstants::webBaseUrl() + QStringLiteral("/app/settings/workspace/email")));
        });
        auto* line = new QHBoxLayout;
        line->addWidget(open);
        line->addStretch(1);
        items->addLayout(line);
    }
};

} // namespace

HostedMailSection::HostedMailSection(std::optional<QString> installationId, HostedMailCalls calls, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("hostedMailSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (installationId)
        column->addWidget(new HostedMailboxForm(*installationId, std::move(calls), this));
    else
        column->addWidget(new WorkspaceAddressesPointer(this));
}

HostedMailboxForm::HostedMailboxForm(QString installationId, HostedMailCalls calls, QWidget* parent)
    : QWidget(parent), _installationId(std::move(installationId)), _calls(std::move(calls))
{
    Q_ASSERT(_calls.config && _calls.createMailbox);
    setObjectName(QStringLiteral("hostedMailboxForm"));
    _items = hostedMailCard(this);
    rebuild();
    spawn(loadConfig(), "hosted mail config");
}

HostedMailboxForm::~HostedMailboxForm()
{
    _alive.invalidate();
}

bool HostedMailboxForm::canCreate() const
{
    return !_busy && _domain && !_nameText.trimmed().isEmpty();
}

void HostedMailboxForm::setName(const QString& name)
{
    if (_name)
        _name->setText(name);
    else
        _nameText = name;
}

void HostedMailboxForm::chooseDomain(const QString& domain)
{
    _domain = domain;
    rebuild();
}

QCoro::Task<void> HostedMailboxForm::loadConfig()
{
    const AliveGuard alive = _alive.guard();
    const HostedMailCalls calls = _calls;
    std::optional<HostedMailConfig> loaded;
    try {
        loaded = co_await calls.config();
    } catch (const std::exception& error) {
        qWarning() << "hosted mail: configuration not read:" << error.what();
    }
    if (!alive)
        co_return;
    if (loaded) {
        _config = loaded;
        if (loaded->domains.size() == 1)
            _domain = loaded->domains.first();
    } else {
        _error = QStringLiteral("Could not check hosted email configuration.");
    }
    rebuild();
}

QCoro::Task<void> HostedMailboxForm::create()
{
    if (!_domain || _nameText.trimmed().isEmpty())
        co_return;
    const AliveGuard alive = _alive.guard();
    _busy = true;
    _error.reset();
    rebuild();
    const HostedMailCalls calls = _calls;
    const QString domain = *_domain;
    const QString name = _nameText.trimmed();
    const QString installation = _installationId;
    std::optional<QString> created;
    std::exception_ptr failure;
    try {
        created = co_await calls.createMailbox(domain, installation, name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (created)
        _created = created;
    else
        _error = hostedMailFailureText(failure);
    _busy = false;
    rebuild();
}

QWidget* HostedMailboxForm::domainMenu()
{
    const std::optional<QString> chosen = _domain;
    const QStringList domains = _config ? _config->domains : QStringList();
    const bool busy = _busy;
    auto* menu = new AnchoredMenu(
        [chosen, busy](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new SmallButton(chosen.value_or(QStringLiteral("Choose a domain")));
            trigger->setObjectName(QStringLiteral("hostedMailDomainTrigger"));
            trigger->setIcon(0xE06D);
            QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller, busy] {
                if (!busy)
                    controller.toggle();
            });
            return trigger;
        },
        [this, chosen, domains](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const QString& domain : domains) {
                auto* row = new AppMenuItem(domain, chosen == domain ? kHostedMailCheckGlyph : 0);
                row->setObjectName(QStringLiteral("hostedMailDomain-") + domain);
                QObject::connect(row, &AppInteraction::tapped, this, [this, &controller, domain] {
                    controller.close();
                    chooseDomain(domain);
                });
                rows << row;
            }
            return rows;
        },
        AnchoredMenuOptions{});
    menu->setObjectName(QStringLiteral("hostedMailDomainMenu"));
    return menu;
}

void HostedMailboxForm::rebuild()
{
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    _name = nullptr;
    _body = new QWidget(this);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _items->addWidget(_body);

    column->addWidget(hostedMailText(QStringLiteral("Send and receive hosted email inside your chats."), hostedMailMuted));
    if (_error) {
        auto* error = hostedMailText(*_error, [] { return currentTokens().colors.destructive; });
        error->setObjectName(QStringLiteral("hostedMailError"));
        error->setAccessibleName(*_error);
        column->addWidget(error);
        QAccessibleEvent announce(error, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);
    }
    if (!_config && !_error) {
        auto* checking = hostedMailText(QStringLiteral("Checking availability..."), hostedMailMuted);
        checking->setObjectName(QStringLiteral("hostedMailChecking"));
        column->addWidget(checking);
    }
    if (_config && !_config->usable()) {
        auto* unavailable = hostedMailText(QStringLiteral("Hosted email configuration is unavailable. An administrator must "
                                                          "configure the mail service and domain."),
                                           hostedMailMuted);
        unavailable->setObjectName(QStringLiteral("hostedMailUnavailable"));
        column->addWidget(unavailable);
    }
    if (_config && _config->usable() && !_created) {
        column->addWidget(hostedMailText(QStringLiteral("Email name"), hostedMailMuted));
        _name = new AppInput;
        _name->setObjectName(QStringLiteral("hostedMailName"));
        _name->setHintText(QStringLiteral("your-name"));
        _name->setText(_nameText);
        _name->setFieldEnabled(!_busy);
        column->addWidget(_name);
        column->addWidget(hostedMailText(QStringLiteral("Domain"), hostedMailMuted));
        auto* domainLine = new QHBoxLayout;
        domainLine->addWidget(domainMenu());
        domainLine->addStretch(1);
        column->addLayout(domainLine);
        auto* createButton = new SmallButton(QStringLiteral("Create email address"), SmallButtonTone::primary);
        createButton->setObjectName(QStringLiteral("hostedMailCreate"));
        createButton->setLoading(_busy);
        createButton->setInteractionEnabled(canCreate());
        connect(createButton, &AppInteraction::tapped, this, [this] { spawn(create(), "hosted mailbox creation"); });
        // The button follows the name as it is typed.
        connect(_name, &AppInput::textChanged, createButton, [this, createButton](const QString& text) {
            _nameText = text;
            createButton->setInteractionEnabled(canCreate());
        });
        auto* createLine = new QHBoxLayout;
        createLine->addWidget(createButton);
        createLine->addStretch(1);
        column->addLayout(createLine);
    }
    if (_created) {
        auto* ready = hostedMailText(*_created + QStringLiteral(" is ready. Open its conversations in Chats."),
                                     [] { return currentTokens().colors.success; });
        ready->setObjectName(QStringLiteral("hostedMailReady"));
        column->addWidget(ready);
    }
}

void installToolMailViews(StateContainer& state)
{
    auto views = std::make_shared<ToolMailViews>();
    views->hostedMailSection = [](StateContainer& at, std::optional<QString> installationId) -> QWidget* {
        return new HostedMailSection(std::move(installationId), windowHostedMailCalls(at));
    };
    state.read(toolMailViewsProvider).setState(std::move(views));
}

} // namespace tolvik
