#include "screens/more_apps/more_apps_parts.h"

#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {
constexpr char32_t kMoreAppsCheckGlyph = 0xE06C;
} // namespace

ThemedLabel* moreAppsText(const QString& text, std::function<TextStyle()> style, std::function<QColor()> color)
{
    auto* label = new ThemedLabel(text, [style] { return style().toFont(); }, std::move(color));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QColor moreAppsInk()
{
    return currentTokens().colors.label;
}

QColor moreAppsMuted()
{
    return currentTokens().colors.secondaryLabel;
}

QColor moreAppsPrimary()
{
    return currentTokens().colors.mePrimary;
}

MoreAppsBox::MoreAppsBox(std::function<QColor()> fill, QWidget* parent)
    : QFrame(parent), _fill(std::move(fill)), _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(16, 12, 16, 12);
    _column->setSpacing(8);
}

void MoreAppsBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, _fill ? _fill() : currentTokens().colors.popover);
    painter.setPen(QPen(currentTokens().colors.separator, 1));
    painter.drawPath(path);
}

QWidget* moreAppsLoading(const QString& name)
{
    auto* loading = new QWidget;
    loading->setObjectName(name);
    auto* line = new QHBoxLayout(loading);
    line->addStretch(1);
    line->addWidget(new AppSpinner(AppSpinnerSize::md));
    line->addStretch(1);
    return loading;
}

MoreAppsBox* moreAppsConnectPrompt(const MoreAppsNames& names, std::function<QColor()> fill,
                                   const std::optional<QString>& error, const QString& sentence, bool connecting,
                                   std::function<void()> onConnect)
{
    auto* box = new MoreAppsBox(std::move(fill));
    box->setObjectName(names.prompt);
    if (error) {
        auto* failure = moreAppsText(QStringLiteral("Could not load: ") + *error, AppleTypography::bodySmStyle,
                                     [] { return currentTokens().colors.destructive; });
        failure->setObjectName(names.loadError);
        box->column()->addWidget(failure);
        box->column()->addSpacing(4);
    }
    box->column()->addWidget(moreAppsText(sentence, AppleTypography::bodyStyle, moreAppsInk));
    box->column()->addSpacing(4);
    auto* connectButton = new AppButton(QStringLiteral("Connect"));
    connectButton->setObjectName(names.connect);
    connectButton->setVariant(AppButtonVariant::primary);
    connectButton->setLoading(connecting);
    connectButton->setInteractionEnabled(!connecting);
    QObject::connect(connectButton, &AppInteraction::tapped, connectButton, [onConnect] {
        if (onConnect)
            onConnect();
    });
    auto* line = new QHBoxLayout;
    line->addWidget(connectButton);
    line->addStretch(1);
    box->column()->addLayout(line);
    return box;
}

QWidget* moreAppsAccountRow(const MoreAppsNames& names, char32_t glyph, double glyphSize, const QString& email,
                            bool primary, bool disconnecting, std::function<void()> onDisconnect)
{
    auto* row = new QWidget;
    row->setObjectName(names.account);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new GlyphLabel(glyph, glyphSize, moreAppsMuted), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    auto* address = moreAppsText(email, AppleTypography::bodyStyle, moreAppsInk);
    address->setObjectName(names.address);
    text->addWidget(address);
    if (primary) {
        auto* mark = moreAppsText(QStringLiteral("Primary"), AppleTypography::bodySmStyle, moreAppsMuted);
        QFont italic = mark->font();
        italic.setItalic(true);
        mark->setFont(italic);
        mark->setObjectName(names.primary);
        text->addWidget(mark);
    }
    line->addLayout(text, 1);
    auto* disconnectButton = new AppButton(QStringLiteral("Disconnect"));
    disconnectButton->setObjectName(names.disconnect);
    disconnectButton->setVariant(AppButtonVariant::ghost);
    disconnectButton->setSize(AppButtonSize::sm);
    disconnectButton->setForegroundColor(currentTokens().colors.destructive);
    disconnectButton->setInteractionEnabled(!disconnecting);
    QObject::connect(disconnectButton, &AppInteraction::tapped, disconnectButton, [onDisconnect] {
        if (onDisconnect)
            onDisconnect();
    });
    line->addWidget(disconnectButton, 0, Qt::AlignVCenter);
    return row;
}

AppBadge* moreAppsConnectedBadge(const QString& name)
{
    AppBadgeConfig badge;
    badge.label = QStringLiteral("Connected");
    badge.icon = kMoreAppsCheckGlyph;
    const QColor success = currentTokens().colors.success;
    badge.foreground = success;
    QColor tint = success;
    tint.setAlphaF(0.15);
    badge.background = tint;
    auto* connected = new AppBadge(badge);
    connected->setObjectName(name);
    return connected;
}

QWidget* moreAppsHeader(QWidget* logo, const QString& title, const QString& blurb, int gap)
{
    auto* header = new QWidget;
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(gap);
    line->addWidget(logo, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(moreAppsText(title,
                                 [] {
                                     TextStyle style = AppleTypography::headingStyle();
                                     style.weight = 700;
                                     return style;
                                 },
                                 moreAppsInk));
    text->addWidget(moreAppsText(blurb, AppleTypography::bodyStyle, moreAppsMuted));
    line->addLayout(text, 1);
    return header;
}

QHBoxLayout* moreAppsScopes(const QString& name)
{
    auto* scopes = new QHBoxLayout;
    scopes->setSpacing(0);
    auto* tabs = new AppTabs;
    tabs->setObjectName(name);
    tabs->setVariant(AppTabsVariant::compact);
    tabs->setTabs({AppTabItem{QStringLiteral("personal"), QStringLiteral("Personal (1)")},
                   AppTabItem{QStringLiteral("workspace"), QStringLiteral("Workspace")}});
    tabs->setValue(QStringLiteral("personal"));
    scopes->addWidget(tabs);
    scopes->addStretch(1);
    return scopes;
}

SettingsSwitchRow* moreAppsPageSwitch(SettingsSwitchRow::Options options, const QString& name, bool& value)
{
    options.value = value;
    auto* row = new SettingsSwitchRow(std::move(options));
    row->setObjectName(name);
    row->setOnChanged([row, &value](bool on) {
        value = on;
        row->setValue(on);
    });
    return row;
}

void addMoreAppsToolRows(QVBoxLayout* column, const QStringList& tools, const MoreAppsToolRows& look)
{
    for (const QString& tool : tools) {
        auto* row = new QWidget;
        row->setObjectName(look.name);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(look.margins);
        line->setSpacing(look.gap);
        line->addWidget(look.logo());
        line->addWidget(moreAppsText(tool, AppleTypography::bodyStyle, moreAppsInk), 1);
        column->addWidget(row);
    }
}

} // namespace tolvik
