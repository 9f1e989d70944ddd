#include "galleries/shell/three_panel_fixture.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/display/clamped_text.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "widgets/feature_layout/save_status_indicator.h"
#include "widgets/feature_layout/scroll_hiding_header.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/feature_layout/three_panel_layout.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/show_list_button.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QWidget* threePanelFixtureList()
{
    auto* search = new QWidget();
    auto* searchLayout = new QVBoxLayout(search);
    searchLayout->setContentsMargins(12, 8, 12, 8);
    auto* field = new QLineEdit(search);
    field->setPlaceholderText(QStringLiteral("Search tasks"));
    searchLayout->addWidget(field);

    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget(scroll);
    rows->setAutoFillBackground(false);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(8, 8, 8, 8);
    const QStringList titles{
        QStringLiteral("Ship the onboarding checklist"), QStringLiteral("Review pricing page copy"),
        QStringLiteral("Fix calendar sync for recurring events"), QStringLiteral("Draft Q3 goals"),
        QStringLiteral("Interview follow-ups"), QStringLiteral("Migrate billing webhooks"),
        QStringLiteral("Clean up stale feature flags"), QStringLiteral("Prepare the all-hands deck"),
        QStringLiteral("Audit workspace permissions"), QStringLiteral("Release notes for 2.4")};
    QList<QWidget*> inProgress;
    QList<QWidget*> todo;
    for (int i = 0; i < titles.size(); ++i) {
        SidebarButtonConfig config;
        config.label = titles[i];
        config.subtitle = QStringLiteral("TSK-%1").arg(40 + i);
        config.selected = i == 2;
        config.minHeight = 44;
        config.badgeCount = i == 4 ? 3 : 0;
        (i < 4 ? inProgress : todo).append(new SidebarButton(config));
    }
    rowsLayout->addWidget(new SectionNavGroup(QStringLiteral("In progress"), inProgress));
    rowsLayout->addWidget(new SectionNavGroup(QStringLiteral("To do"), todo));
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    auto* header = new ScrollHidingHeader(search, scroll);
    QObject::connect(header, &ScrollHidingHeader::insetChanged, rows,
                     [rowsLayout](double inset) { rowsLayout->setContentsMargins(8, 8 + int(inset), 8, 8); });
    rowsLayout->setContentsMargins(8, 8 + int(header->contentInset()), 8, 8);
    return header;
}

QWidget* threePanelFixtureDetail()
{
    auto* pane = new QWidget();
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    EntityEditorBarConfig bar;
    bar.title = QStringLiteral("Fix calendar sync for recurring events");
    bar.titleKey = QStringLiteral("task-editor-title");
    bar.caption = QStringLiteral("TSK-42");
    bar.leadingActions = {new ShowListButton()};
    auto* status = new SaveStatusIndicator({SaveStatus::error, QStringLiteral("The server did not answer")});
    status->setRetryable(true);
    bar.status = status;
    auto* more = new AppIconButton(0xE0B6, QStringLiteral("More actions"));
    more->setInteractionEnabled(false);
    bar.actions = {more};
    layout->addWidget(new EntityEditorBar(bar, pane));
    auto* body = new QWidget(pane);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 20, 24, 20);
    auto* text = new ClampedText(
        QStringLiteral("Recurring events created on the web lose their exceptions after a sync. Reproduce with a "
                       "weekly meeting, move one occurrence, then sync from a second device."),
        [] { return AppleTypography::bodyStyle().toFont(); }, [] { return currentTokens().ink(70); }, 6, body);
    bodyLayout->addWidget(text);
    bodyLayout->addStretch(1);
    layout->addWidget(body, 1);
    return pane;
}

} // namespace

ThreePanelFixture::ThreePanelFixture(QWidget* parent) : QWidget(parent)
{
    resize(1100, 680);
    ThreePanelConfig config;
    config.title = QStringLiteral("Tasks");
    config.navigator = threePanelFixtureList();
    config.surface = new QWidget();
    config.detail = threePanelFixtureDetail();
    config.emptyState = new QWidget();
    config.activeFilterCount = 2;
    config.filtersSheetTitle = QStringLiteral("Task filters");
    auto* newTask = new AppIconButton(0xE13D, QStringLiteral("New task"));
    newTask->setInteractionEnabled(false);
    config.actions = {newTask};
    _layout = new ThreePanelLayout(std::move(config), this);
    new OverlayHost(this);
}

void ThreePanelFixture::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _layout->setGeometry(rect());
}

} // namespace tolvik
