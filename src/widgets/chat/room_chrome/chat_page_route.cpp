#include "widgets/chat/room_chrome/chat_page_route.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/transcript/chat_plain_label.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/responsive_sheet.h"
#include "widgets/routing/navigator.h"

#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace tolvik {

namespace {

Navigator* chatPageNavigatorOf(const QWidget* widget)
{
    for (QWidget* at = widget ? widget->parentWidget() : nullptr; at; at = at->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(at))
            return navigator;
    }
    return nullptr;
}

} // namespace

void pushChatPage(QWidget* context, QWidget* page, const QString& title)
{
    if (Navigator* navigator = chatPageNavigatorOf(context)) {
        navigator->push(buildAdaptiveRoute(page), title);
        return;
    }
    ResponsiveSheetOptions options;
    options.closeButton = false;
    options.width = 420;
    openResponsiveSheet(context, [page](PanelRoute&) { return page; }, title, options);
}

void closeChatPage(QWidget* page)
{
    if (!page)
        return;
    if (PanelRoute* route = PanelRoute::of(page)) {
        route->dismiss();
        return;
    }
    if (Navigator* navigator = chatPageNavigatorOf(page)) {
        for (const NavigatorRoute& route : navigator->routes()) {
            if (route.widget == page) {
                navigator->remove(route.id);
                return;
            }
        }
    }
    page->close();
}

QVBoxLayout* buildChatPageFrame(QWidget* page, char32_t leadingGlyph, const QString& leadingTooltip,
                                const QString& leadingKey, const QString& title, std::function<void()> onLeading)
{
    const AppTokens& tokens = currentTokens();
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, tokens.colors.systemBackground);
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    auto* leading = new AppIconButton(leadingGlyph, leadingTooltip);
    leading->setObjectName(leadingKey);
    QObject::connect(leading, &AppInteraction::tapped, page, std::move(onLeading));
    bar->addWidget(leading);
    const TextTheme theme = AppleTypography::createTextTheme(tokens.brightness);
    bar->addWidget(chatPlainLabel(title, theme.titleLarge, tokens.colors.label), 1);
    column->addLayout(bar);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    return bodyColumn;
}

} // namespace tolvik
