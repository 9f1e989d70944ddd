#include "screens/mail/gmail_setup_screen.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/connectors/google_connection_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/more_apps/connect_google.h"
#include "screens/more_apps/more_apps_parts.h"
#include "widgets/ui/controls/app_badge.h"
#include "screens/more_apps/more_apps_setup_page.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kGmailMailGlyph = 0xE10F;
constexpr char32_t kGmailPlusGlyph = 0xE13D;
constexpr char32_t kGmailSearchGlyph = 0xE151;

const MoreAppsNames& gmailNames()
{
    static const MoreAppsNames names{QStringLiteral("gmailConnectPrompt"), QStringLiteral("gmailLoadError"),
                                     QStringLiteral("gmailConnect"),       QStringLiteral("gmailAccount"),
                                     QStringLiteral("gmailAccountAddress"), QStringLiteral("gmailAccountPrimary"),
                                     QStringLiteral("gmailDisconnect"),    QStringLiteral("gmailConnected")};
    return names;
}

QColor gmailFill()
{
    return currentTokens().colors.popover;
}

// The Gmail mark: no third-party logo ships, so the mail icon in the primary colour.
QWidget* gmailLogo(double size)
{
    auto* logo = new GlyphLabel(kGmailMailGlyph, size * 0.75, moreAppsPrimary);
    logo->setFixedSize(int(size), int(size));
    logo->setObjectName(QStringLiteral("gmailLogo"));
    return logo;
}

} // namespace

GmailSetupScreen::GmailSetupScreen(StateContainer& container, Navigate navigate, QWidget* parent)
    : QWidget(parent), _container(container)
{
    setObjectName(QStringLiteral("gmailSetupScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new MoreAppsSetupPage(QStringLiteral("Gmail"), std::move(navigate), this);
    outer->addWidget(page);
    QVBoxLayout* column = page->column();

    // The header.
    auto* header = new QWidget;
    auto* headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(0, 0, 0, 0);
    headerLine->setSpacing(12);
    headerLine->addWidget(gmailLogo(48), 0, Qt::AlignTop);
    auto* headerText = new QVBoxLayout;
    headerText->setSpacing(4);
    headerText->addWidget(moreAppsText(QStringLiteral("Gmail"),
                                    [] {
                                        TextStyle style = AppleTypography::headingStyle();
                                        style.weight = 700;
                                        return style;
                                    },
                                    moreAppsInk));
    headerText->addWidget(moreAppsText(QStringLiteral("Search all your emails to get the latest updates on a project or "
                                                   "summarize a long thread."),
                                    AppleTypography::bodyStyle, moreAppsMuted));
    headerLine->addLayout(headerText, 1);
    column->addWidget(header);

    // The scopes (no action yet): the personal scope is the one shown, so it reads as chosen.
    auto* scopes = new QHBoxLayout;
    scopes->setSpacing(0);
    auto* scopeTabs = new AppTabs;
    scopeTabs->setObjectName(QStringLiteral("gmailScopes"));
    scopeTabs->setVariant(AppTabsVariant::compact);
    scopeTabs->setTabs({AppTabItem{QStringLiteral("personal"), QStringLiteral("Personal (1)")},
                        AppTabItem{QStringLiteral("workspace"), QStringLiteral("Workspace")}});
    scopeTabs->setValue(QStringLiteral("personal"));
    scopes->addWidget(scopeTabs);
    scopes->addStretch(1);
    column->addLayout(scopes);

    // The connection section, following the connection state.
    _connectionSlot = new QVBoxLayout;
    _connectionSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_connectionSlot);

    // Features.
    column->addWidget(moreAppsText(QStringLiteral("Features"), AppleTypography::subheadStyle, moreAppsInk));
    auto* features = new MoreAppsBox(gmailFill);
    SettingsSwitchRow::Options search;
    search.title = QStringLiteral("Personal Connected Search");
    search.icon = kGmailSearchGlyph;
    search.subtitle = QStringLiteral("Search all your emails from your connected account.");
    search.value = _connectedSearch;
    auto* searchRow = new SettingsSwitchRow(std::move(search));
    searchRow->setObjectName(QStringLiteral("gmailConnectedSearch"));
    searchRow->setOnChanged([this, searchRow](bool on) {
        _connectedSearch = on;
        searchRow->setValue(on);
    });
    features->column()->addWidget(searchRow);
    column->addWidget(features);

    // Tools.
    column->addWidget(moreAppsText(QStringLiteral("Tools"), AppleTypography::subheadStyle, moreAppsInk));
    column->addWidget(moreAppsText(QStringLiteral("See and update Gmail data with AI."), AppleTypography::bodySmStyle, moreAppsMuted));
    for (const QString& tool : {QStringLiteral("Create draft"), QStringLiteral("Search drafts"), QStringLiteral("Search emails"),
                                QStringLiteral("Send email")}) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("gmailTool"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(10);
        line->addWidget(gmailLogo(24));
        line->addWidget(moreAppsText(tool, AppleTypography::bodyStyle, moreAppsInk), 1);
        column->addWidget(row);
    }
    column->addStretch(1);

    GoogleConnectionNotifier& connection = _container.read(googleConnectionProvider);
    listen(connection, this, [this](const GoogleConnectionView&) { renderConnection(); });
    renderConnection();
}

GmailSetupScreen::~GmailSetupScreen()
{
    *_alive = false;
}

void GmailSetupScreen::renderConnection()
{
    if (_connection) {
        _connection->hide();
        _connection->deleteLater();
    }
    const GoogleConnectionView view = _container.read(googleConnectionProvider).state();
    if (view.loading) {
        _connection = moreAppsLoading(QStringLiteral("gmailConnectionLoading"));
    } else if (view.value.error) {
        _connection = connectPrompt(view.value.error);
    } else {
        bool anyGmail = false;
        for (const GoogleConnectionItem& item : view.value.connections)
            anyGmail = anyGmail || item.gmailEnabled;
        _connection = view.value.gmailConnected && anyGmail ? accountsCard(view) : connectPrompt(std::nullopt);
    }
    _connectionSlot->addWidget(_connection);
}

QWidget* GmailSetupScreen::connectPrompt(const std::optional<QString>& error)
{
    return moreAppsConnectPrompt(gmailNames(), gmailFill, error,
                                 QStringLiteral("Connect your Google account to use Gmail features."), _connecting,
                                 [this] { spawn(connectAccount(), "gmail connect"); });
}

QWidget* GmailSetupScreen::accountsCard(const GoogleConnectionView& view)
{
    auto* card = new MoreAppsBox(gmailFill);
    card->column()->setSpacing(10);
    card->setObjectName(QStringLiteral("gmailAccounts"));
    for (const GoogleConnectionItem& item : view.value.connections) {
        if (!item.gmailEnabled)
            continue;
        const QString email = item.googleEmail;
        card->column()->addWidget(moreAppsAccountRow(gmailNames(), kGmailMailGlyph, 16, email, item.isPrimary, _disconnecting,
                                                     [this, email] { spawn(disconnectAccount(email), "gmail disconnect"); }));
    }
    auto* footer = new QHBoxLayout;
    auto* add = new AppButton(QStringLiteral("Add account"));
    add->setObjectName(QStringLiteral("gmailAddAccount"));
    add->setVariant(AppButtonVariant::ghost);
    add->setIcon(kGmailPlusGlyph);
    add->setInteractionEnabled(!_connecting && !_disconnecting);
    connect(add, &AppInteraction::tapped, this, [this] { spawn(connectAccount(), "gmail add account"); });
    footer->addWidget(add);
    footer->addStretch(1);
    footer->addWidget(moreAppsConnectedBadge(gmailNames().connected));
    card->column()->addLayout(footer);
    return card;
}

QCoro::Task<void> GmailSetupScreen::connectAccount()
{
    if (_connecting)
        co_return;
    std::shared_ptr<bool> alive = _alive;
    _connecting = true;
    renderConnection();
    StateContainer& container = _container;
    co_await connectGoogleMailAndCalendar(this, container, QStringLiteral("Google account connected (Gmail + Calendar)."));
    if (!*alive)
        co_return;
    _connecting = false;
    renderConnection();
}

QCoro::Task<void> GmailSetupScreen::disconnectAccount(QString email)
{
    std::shared_ptr<bool> alive = _alive;
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    const bool yes = co_await confirmAdaptive(this, QStringLiteral("Disconnect account?"),
                                              QStringLiteral("Disconnect ") + email + QStringLiteral(" from Gmail in ")
                                                  + QStringLiteral("Tolvik") + QStringLiteral("?"),
                                              QStringLiteral("Disconnect"), options);
    if (!yes || !*alive)
        co_return;
    _disconnecting = true;
    renderConnection();
    GoogleConnectionNotifier& notifier = _container.read(googleConnectionProvider);
    std::shared_ptr<GoogleConnections> connections = notifier.connections();
    std::optional<QString> failure;
    try {
        co_await connections->disconnect(email);
    } catch (...) {
        failure = GoogleConnectionNotifier::disconnectFailureText(std::current_exception());
    }
    if (!*alive)
        co_return;
    SnackBarHost* snacks = SnackBarHost::forWidget(this);
    if (failure) {
        if (snacks)
            snacks->show(SnackBarRequest{QStringLiteral("Failed to disconnect: ") + *failure});
    } else {
        _container.read(googleConnectionProvider).invalidate();
        if (snacks)
            snacks->show(SnackBarRequest{email + QStringLiteral(" disconnected")});
    }
    _disconnecting = false;
    renderConnection();
}

} // namespace tolvik
