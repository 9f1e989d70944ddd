#include "screens/sharing/access_sheet.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/state/state_container.h"
#include "screens/sharing/access_panel.h"
#include "widgets/display/clamped_text.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_tabs.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr int kAccessSheetWidth = 400;
constexpr int kAccessSheetMaxHeight = 1280;

// The panel at a fixed height in a dialog: the dialog sizes itself from its
// body's hint, so the hint says the height too.
class AccessSheetFixedBody : public QWidget
{
public:
    AccessSheetFixedBody(QWidget* panel, int height) : _height(height)
    {
        setObjectName(QStringLiteral("access-sheet-body"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(panel);
        setFixedHeight(height);
    }
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), _height}; }
    bool hasHeightForWidth() const override { return false; }

private:
    int _height;
};

} // namespace

QString accessSheetTitle(const AccessTarget& target)
{
    return target.title.isEmpty() ? QStringLiteral("Access") : QStringLiteral("Access · ") + target.title;
}

int accessSheetPanelHeight(int windowHeight)
{
    return std::min(static_cast<int>(windowHeight * 0.7), kAccessSheetMaxHeight);
}

QCoro::Task<void> showAccessSheet(QWidget* context, StateContainer& container, AccessTarget target)
{
    QPointer<StateContainer> window = &container;
    const bool sheet = !isDesktopWidth(context);
    const int windowHeight = context && context->window() ? context->window()->height() : 0;
    PanelBuilder builder = [window, target, sheet, windowHeight](PanelRoute&) -> QWidget* {
        auto* title = new ClampedText(
            accessSheetTitle(target), [] { return AppleTypography::role(AppleTypography::semibold(), AppFontSizes::heading()).toFont(); },
            [] { return currentTokens().ink(InkStep::ink90); }, 1);
        title->setObjectName(QStringLiteral("access-sheet-title"));
        QWidget* body = window ? static_cast<QWidget*>(new AccessPanel(*window, target, false)) : new QWidget;
        if (!sheet)
            body = new AccessSheetFixedBody(body, accessSheetPanelHeight(windowHeight));
        auto* panel = new AdaptivePanel(title, body, {}, kAccessSheetWidth, 0.7, false, true);
        panel->setObjectName(QStringLiteral("access-sheet"));
        return panel;
    };
    QCoro::Task<std::optional<bool>> shown = showAdaptivePanel<bool>(context, std::move(builder));
    co_await shown;
}

AccessPaneTabs::AccessPaneTabs(std::function<void()> onLinkedWork, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("access-pane-tabs"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setWidgetResizable(true);
    _tabs = new AppTabs;
    _tabs->setVariant(AppTabsVariant::line);
    _tabs->setTabs({AppTabItem{QStringLiteral("linked"), QStringLiteral("Linked work"), nullptr},
                    AppTabItem{QStringLiteral("access"), QStringLiteral("Access"), nullptr}});
    _tabs->setValue(QStringLiteral("access"));
    connect(_tabs, &AppTabs::valueChosen, this, [onLinkedWork](const QVariant& value) {
        if (value.toString() == QLatin1String("linked") && onLinkedWork)
            onLinkedWork();
    });
    scroller->setWidget(_tabs);
    scroller->setFixedHeight(_tabs->sizeHint().height());
    row->addWidget(scroller);
}

} // namespace tolvik
