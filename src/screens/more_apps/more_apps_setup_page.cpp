#include "screens/more_apps/more_apps_setup_page.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {
constexpr char32_t kMoreAppsBackGlyph = 0xE06E;
} // namespace

MoreAppsSetupPage::MoreAppsSetupPage(const QString& title, Navigate navigate, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("moreAppsSetupPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(16, 12, 16, 12);
    barLine->setSpacing(8);
    auto* back = new GhostIconButton(kMoreAppsBackGlyph, QStringLiteral("Back to More Apps"), bar);
    back->setObjectName(QStringLiteral("moreAppsBack"));
    back->setToolTip(QStringLiteral("Back to More Apps"));
    connect(back, &AppInteraction::tapped, this, [navigate] {
        if (navigate)
            navigate(QStringLiteral("/more-apps"));
    });
    barLine->addWidget(back);
    auto* heading = new ThemedLabel(title, [] { return AppleTypography::titleStyle().toFont(); },
                                    [] { return currentTokens().colors.label; }, bar);
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("moreAppsTitle"));
    barLine->addWidget(heading, 1);
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("moreAppsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("moreAppsContent"));
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(24, 8, 24, 24);
    _column->setSpacing(16);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
}

} // namespace tolvik
