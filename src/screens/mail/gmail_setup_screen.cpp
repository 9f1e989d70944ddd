#include "screens/mail/gmail_setup_screen.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/connectors/google_connection_provider.h"
#include "screens/more_apps/google_connection_slot.h"
#include "screens/more_apps/more_apps_parts.h"
#include "screens/more_apps/more_apps_setup_page.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"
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
    : QWidget(parent)
{
    setObjectName(QStringLiteral("gmailSetupScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new MoreAppsSetupPage(QStringLiteral("Gmail"), std::move(navigate), this);
    outer->addWidget(page);
    QVBoxLayout* column = page->column();

    column->addWidget(moreAppsHeader(gmailLogo(48), QStringLiteral("Gmail"),
                                     QStringLiteral("Search all your emails to get the latest updates on a project or "
                                                    "summarize a long thread."),
                                     12));
    column->addLayout(moreAppsScopes(QStringLiteral("gmailScopes")));

    // The connection section, following the connection state.
    GoogleConnectionSlotSpec spec;
    spec.app = QStringLiteral("Gmail");
    spec.names = gmailNames();
    spec.fill = gmailFill;
    spec.loadingName = QStringLiteral("gmailConnectionLoading");
    spec.promptText = QStringLiteral("Connect your Google account to use Gmail features.");
    spec.connectedText = QStringLiteral("Google account connected (Gmail + Calendar).");
    spec.appConnected = &GoogleConnectionState::gmailConnected;
    spec.accountUses = &GoogleConnectionItem::gmailEnabled;
    spec.connectWork = "gmail connect";
    spec.disconnectWork = "gmail disconnect";
    _connection = new GoogleConnectionSlot(container, std::move(spec),
                                           [this](GoogleConnectionSlot& slot, const GoogleConnectionView& view) { return accountsCard(slot, view); });
    column->addWidget(_connection);

    // Features.
    column->addWidget(moreAppsText(QStringLiteral("Features"), AppleTypography::subheadStyle, moreAppsInk));
    auto* features = new MoreAppsBox(gmailFill);
    SettingsSwitchRow::Options search;
    search.title = QStringLiteral("Personal Connected Search");
    search.icon = kGmailSearchGlyph;
    search.subtitle = QStringLiteral("Search all your emails from your connected account.");
    features->column()->addWidget(moreAppsPageSwitch(std::move(search), QStringLiteral("gmailConnectedSearch"), _connectedSearch));
    column->addWidget(features);

    // Tools.
    column->addWidget(moreAppsText(QStringLiteral("Tools"), AppleTypography::subheadStyle, moreAppsInk));
    column->addWidget(moreAppsText(QStringLiteral("See and update Gmail data with AI."), AppleTypography::bodySmStyle, moreAppsMuted));
    addMoreAppsToolRows(column,
                        {QStringLiteral("Create draft"), QStringLiteral("Search drafts"), QStringLiteral("Search emails"),
                         QStringLiteral("Send email")},
                        {QStringLiteral("gmailTool"), [] { return gmailLogo(24); }, {0, 2, 0, 2}, 10});
    column->addStretch(1);
}

GmailSetupScreen::~GmailSetupScreen() = default;

bool GmailSetupScreen::isConnecting() const
{
    return _connection->isConnecting();
}

bool GmailSetupScreen::isDisconnecting() const
{
    return _connection->isDisconnecting();
}

QWidget* GmailSetupScreen::accountsCard(GoogleConnectionSlot& connection, const GoogleConnectionView& view)
{
    auto* card = new MoreAppsBox(gmailFill);
    card->column()->setSpacing(10);
    card->setObjectName(QStringLiteral("gmailAccounts"));
    for (const GoogleConnectionItem& item : view.value.connections) {
        if (item.gmailEnabled)
            card->column()->addWidget(connection.accountRow(item, kGmailMailGlyph, 16));
    }
    auto* footer = new QHBoxLayout;
    footer->addWidget(connection.addAccountButton(QStringLiteral("gmailAddAccount"), kGmailPlusGlyph));
    footer->addStretch(1);
    footer->addWidget(moreAppsConnectedBadge(gmailNames().connected));
    card->column()->addLayout(footer);
    return card;
}

} // namespace tolvik
