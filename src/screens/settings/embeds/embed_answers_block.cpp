#include "screens/settings/embeds/embed_answers_block.h"

#include "models/connectors/connector_accounts.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/embeds/embeds_notifier.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/listen.h"
#include "screens/settings/ai/ai_limit_form.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/display/ai_spend.h"
#include "widgets/routing/router_view.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_row.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/controls/app_button.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

void clearBox(QVBoxLayout* box)
{
    // Later: a tap on a row inside may have led here.
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

QVBoxLayout* part(QVBoxLayout* column, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(4);
    column->addWidget(box);
    return inner;
}

AppButton* linkButton(const QString& label, QWidget* parent)
{
    auto* button = new AppButton(label, parent);
    button->setVariant(AppButtonVariant::link);
    button->setSize(AppButtonSize::xs);
    return button;
}

} // namespace

QString embedToolsText(qint64 count)
{
    return count == 1 ? QStringLiteral("1 tool") : QString::number(count) + QStringLiteral(" tools");
}

std::optional<QString> embedSpenderName(const EmbedPersonSpend& person)
{
    QStringList parts;
    if (person.name && !person.name->isEmpty())
        parts.append(*person.name);
    if (person.company && !person.company->isEmpty())
        parts.append(*person.company);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

QString embedAddressLabel(const std::optional<QString>& displayName, const QString& address)
{
    return displayName && !displayName->isEmpty() ? *displayName + QStringLiteral(" · ") + address : address;
}

QList<AiSpendLine> embedSpendLines(const EmbedUsage& usage)
{
    QList<AiSpendLine> lines;
    for (qsizetype i = 0; i < usage.people.size(); ++i) {
        const EmbedPersonSpend& person = usage.people[i];
        lines.append(AiSpendLine{QString::number(i) + QLatin1Char(':') + person.name.value_or(QString()),
                                 embedSpenderName(person), person.spentInr});
    }
    return lines;
}

EmbedServerOptions embedServerOptions(const Embed& embed, const QList<McpServer>& servers)
{
    QList<const McpServer*> candidates;
    for (const McpServer& server : servers) {
        if (server.teamId == embed.teamId && (!server.embedId || *server.embedId == embed.id))
            candidates.append(&server);
    }
    EmbedServerOptions out;
    const auto among = [&](const QString& id) {
        return std::any_of(candidates.cbegin(), candidates.cend(), [&](const McpServer* s) { return s->id == id; });
    };
    if (embed.mcpConnection && !among(embed.mcpConnection->id))
        out.options.append({embed.mcpConnection->id, embed.mcpConnection->serverName});
    const McpServer* chosen = nullptr;
    for (const McpServer* server : candidates) {
        out.options.append({server->id, server->serverName});
        if (embed.mcpConnectionId && server->id == *embed.mcpConnectionId)
            chosen = server;
    }
    if (chosen) {
        if (chosen->lastError && !chosen->lastError->isEmpty()) {
            out.note = *chosen->lastError;
            out.noteWarns = true;
        } else {
            out.note = embedToolsText(chosen->toolCount);
        }
    } else if (embed.mcpConnection && embed.mcpConnectionId == embed.mcpConnection->id
               && !embed.mcpConnection->status.isEmpty()) {
        out.note = embed.mcpConnection->status;
        out.noteWarns = true;
    }
    return out;
}

QList<EmbedChoice> embedMailOptions(const Embed& embed, const QList<ManagedMailAddress>& addresses)
{
    QList<EmbedChoice> options;
    for (const ManagedMailAddress& address : addresses) {
        if (address.isManaged && address.ownerTeamId == embed.teamId)
            options.append({address.addressId, embedAddressLabel(address.displayName, address.address)});
    }
    if (embed.mailAddress) {
        const bool among = std::any_of(options.cbegin(), options.cend(),
                                       [&](const EmbedChoice& c) { return c.id == embed.mailAddress->id; });
        if (!among)
            options.prepend({embed.mailAddress->id,
                             embedAddressLabel(embed.mailAddress->displayName, embed.mailAddress->address)});
    }
    return options;
}

EmbedAnswers::EmbedAnswers(EmbedsNotifier& store, ConnectorsNotifier& connectors, MailAddressCalls mail,
                           const Embed& embed, QWidget* parent)
    : QWidget(parent), _store(&store), _connectors(&connectors), _mail(std::move(mail)), _embed(embed)
{
    setObjectName(QStringLiteral("embed-answers"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    outer->addWidget(new SettingsCard(content, this));

    _serverBox = part(column, content);
    column->addWidget(new SettingsDivider(SettingsDividerInset::none, content));
    _mailBox = part(column, content);
    column->addWidget(new SettingsDivider(SettingsDividerInset::none, content));
    _usageBox = part(column, content);

    auto saver = [this](auto field) {
        return [this, field](std::optional<double> amount) -> QCoro::Task<bool> {
            EmbedChangeArgs args;
            field(args, amount);
            return saveNow(std::move(args));
        };
    };
    _monthly = new AiLimitForm(
        QStringLiteral("Monthly limit"), embed.monthlyCapInr, QStringLiteral("No limit"),
        [this](std::optional<double> amount) -> QCoro::Task<bool> {
            QPointer<EmbedAnswers> self(this);
            QCoro::Task<bool> saving = saveNow(EmbedChangeArgs{.monthlyCapInr = amount});
            const bool saved = co_await std::move(saving);
            // A new limit changes what the spend is measured against.
            if (saved && self && self->_store)
                spawn(self->_store->loadUsage(self->_embed.id), "embeds.usage-reload");
            co_return saved;
        },
        0, std::nullopt, false, content);
    column->addWidget(_monthly);
    _person = new AiLimitForm(QStringLiteral("Monthly limit per person"), embed.personMonthlyCapInr,
                              QStringLiteral("No limit"),
                              saver([](EmbedChangeArgs& args, std::optional<double> amount) {
                                  args.personMonthlyCapInr = amount;
                              }),
                              0, std::nullopt, false, content);
    column->addWidget(_person);
    std::optional<double> daily;
    if (embed.personDailyAnswers)
        daily = double(*embed.personDailyAnswers);
    _daily = new AiLimitForm(QStringLiteral("Answers per person each day"), daily, QStringLiteral("No limit"),
                             saver([](EmbedChangeArgs& args, std::optional<double> amount) {
                                 if (amount)
                                     args.personDailyAnswers = qint64(*amount);
                                 else
                                     args.personDailyAnswers = std::nullopt;
                             }),
                             1, 1000, true, content);
    column->addWidget(_daily);
    _peopleBox = part(column, content);

    listenKey(store, this, _embed.id, EmbedChange::embed | EmbedChange::usage, [this] { follow(); });
    listen(connectors, this, [this](const ConnectorsState&) { renderServers(); });
    // Fresh servers: the list may have changed since the connectors were read.
    if (connectors.state().loaded)
        spawn(connectors.load(), "embeds.connectors-reload");
    spawn(store.loadUsage(_embed.id), "embeds.usage-load");
    renderServers();
    renderMail();
    renderUsage();
    spawn(loadAddresses(), "embeds.addresses-load");
}

EmbedAnswers::~EmbedAnswers() = default;

QString EmbedAnswers::serverNote() const
{
    return _serverNote ? _serverNote->text() : QString();
}

void EmbedAnswers::follow()
{
    if (!_store)
        return;
    if (const Embed* now = _store->state().embed(_embed.id))
        _embed = *now;
    _monthly->setValue(_embed.monthlyCapInr);
    _person->setValue(_embed.personMonthlyCapInr);
    _daily->setValue(_embed.personDailyAnswers ? std::optional<double>(double(*_embed.personDailyAnswers))
                                               : std::nullopt);
    renderServers();
    renderMail();
    renderUsage();
}

void EmbedAnswers::save(const EmbedChangeArgs& args)
{
    spawn(saveNow(args), "embeds.answers-save");
}

QCoro::Task<bool> EmbedAnswers::saveNow(EmbedChangeArgs args)
{
    QPointer<EmbedsNotifier> store = _store;
    const QString id = _embed.id;
    if (!store)
        co_return false;
    QCoro::Task<bool> sending = store->update(id, EmbedChanges(args));
    co_return co_await std::move(sending);
}

QCoro::Task<void> EmbedAnswers::loadAddresses()
{
    QPointer<EmbedAnswers> self(this);
    if (!_mail.listAddresses) {
        _mailFailed = true;
        renderMail();
        co_return;
    }
    try {
        QCoro::Task<QList<ManagedMailAddress>> listing = _mail.listAddresses();
        QList<ManagedMailAddress> addresses = co_await std::move(listing);
        if (!self)
            co_return;
        self->_addresses = std::move(addresses);
    } catch (...) {
        logCaughtFailure(logCategory("embeds.answers"), "loading the mail addresses");
        if (!self)
            co_return;
        self->_mailFailed = true;
    }
    self->renderMail();
}

void EmbedAnswers::renderServers()
{
    clearBox(_serverBox);
    _serverRows.clear();
    _serverNote = nullptr;
    QWidget* owner = _serverBox->parentWidget();
    _serverBox->addWidget(new SettingsFieldLabel(QStringLiteral("Records server"), owner));
    const QList<McpServer> servers = _connectors ? _connectors->state().mcp : QList<McpServer>{};
    const EmbedServerOptions options = embedServerOptions(_embed, servers);
    auto* none = new SettingsOptionRow({.title = QStringLiteral("None"), .selected = !_embed.mcpConnectionId}, owner);
    connect(none, &SettingsOptionRow::tapped, this, [this] {
        if (_embed.mcpConnectionId)
            save({.mcpConnectionId = std::nullopt});
    });
    _serverBox->addWidget(none);
    _serverRows.append(none);
    for (const EmbedChoice& option : options.options) {
        const bool selected = _embed.mcpConnectionId == option.id;
        auto* row = new SettingsOptionRow({.title = option.label, .selected = selected}, owner);
        const QString id = option.id;
        connect(row, &SettingsOptionRow::tapped, this, [this, id] {
            if (_embed.mcpConnectionId != id)
                save({.mcpConnectionId = id});
        });
        _serverBox->addWidget(row);
        _serverRows.append(row);
    }
    if (options.note) {
        _serverNote = new SettingsFieldNote(*options.note, options.noteWarns, owner);
        _serverBox->addWidget(_serverNote);
    }
    AppButton* connectLink = linkButton(QStringLiteral("Connect a server"), owner);
    connect(connectLink, &AppButton::tapped, this, [this] {
        if (RouterView* router = routerViewAbove(this))
            router->go(QStringLiteral("/settings/connectors"));
    });
    _serverBox->addWidget(connectLink, 0, Qt::AlignLeft);
}

void EmbedAnswers::renderMail()
{
    clearBox(_mailBox);
    _mailRows.clear();
    _mailFailure = nullptr;
    QWidget* owner = _mailBox->parentWidget();
    _mailBox->addWidget(new SettingsFieldLabel(QStringLiteral("Email from"), owner));
    if (_mailFailed) {
        _mailFailure = new RetryLine(QStringLiteral("Couldn't load your addresses."), [this] {
            _mailFailed = false;
            renderMail();
            spawn(loadAddresses(), "embeds.addresses-retry");
        }, owner);
        _mailBox->addWidget(_mailFailure);
        return;
    }
    const QList<EmbedChoice> options = embedMailOptions(_embed, _addresses.value_or(QList<ManagedMailAddress>{}));
    if (!_addresses || !options.isEmpty()) {
        auto* none = new SettingsOptionRow({.title = QStringLiteral("None"), .selected = !_embed.mailAddressId}, owner);
        connect(none, &SettingsOptionRow::tapped, this, [this] {
            if (_embed.mailAddressId)
                save({.mailAddressId = std::nullopt});
        });
        _mailBox->addWidget(none);
        _mailRows.append(none);
        for (const EmbedChoice& option : options) {
            auto* row = new SettingsOptionRow({.title = option.label, .selected = _embed.mailAddressId == option.id},
                                              owner);
            const QString id = option.id;
            connect(row, &SettingsOptionRow::tapped, this, [this, id] {
                if (_embed.mailAddressId != id)
                    save({.mailAddressId = id});
            });
            _mailBox->addWidget(row);
            _mailRows.append(row);
        }
    } else {
        _mailBox->addWidget(new SettingsFieldNote(QStringLiteral("No hosted address in this workspace."), false, owner));
        AppButton* addresses = linkButton(QStringLiteral("Mail addresses"), owner);
        connect(addresses, &AppButton::tapped, this, [this] {
            if (RouterView* router = routerViewAbove(this))
                router->go(QStringLiteral("/settings/connectors"));
        });
        _mailBox->addWidget(addresses, 0, Qt::AlignLeft);
    }
    if (_embed.mailAddress && _embed.mailAddressId == _embed.mailAddress->id) {
        const bool active = _embed.mailAddress->isActive();
        _mailBox->addWidget(new SettingsFieldNote(active ? QStringLiteral("Active") : QStringLiteral("Not active"),
                                                  !active, owner));
    }
}

void EmbedAnswers::renderUsage()
{
    clearBox(_usageBox);
    clearBox(_peopleBox);
    _spend = nullptr;
    _spendList = nullptr;
    _usageWarning = nullptr;
    if (!_store)
        return;
    const EmbedsState& state = _store->state();
    QWidget* owner = _usageBox->parentWidget();
    const auto usage = state.usage.constFind(_embed.id);
    if (usage != state.usage.cend()) {
        _spend = new AiSpendRow(usage->spentInr, _embed.monthlyCapInr, {}, owner);
        _usageBox->addWidget(_spend);
        _spendList = new AiSpendList(QStringLiteral("People"), embedSpendLines(*usage), usage->otherPeopleInr,
                                     _peopleBox->parentWidget());
        _peopleBox->addWidget(_spendList);
    } else if (state.usageErrors.contains(_embed.id)) {
        _usageWarning = new SettingsFieldNote(state.usageErrors.value(_embed.id), true, owner);
        _usageBox->addWidget(_usageWarning);
    }
    if (_spend || _usageWarning)
        _usageBox->addWidget(new SettingsDivider(SettingsDividerInset::none, owner));
    _usageBox->parentWidget()->setVisible(_spend || _usageWarning);
}

} // namespace tolvik
