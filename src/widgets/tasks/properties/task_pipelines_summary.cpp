#include "widgets/tasks/properties/task_pipelines_summary.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QLabel* pipelineCardText(const QString& text, int weight, int ink, QWidget* parent)
{
    return new ThemedLabel(
        text, [weight] { return AppleTypography::role(weight, AppFontSizes::caption()).toFont(); },
        [ink] { return currentTokens().ink(ink); }, parent);
}

} // namespace

TaskPipelinesSummary::TaskPipelinesSummary(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Pipelines"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 12, 0, 0);
    _column->setSpacing(8);
    hide();
}

QString TaskPipelinesSummary::cardTitle(const TaskPipelineRow& row)
{
    if (row.singleTask) {
        const QString& title = (*row.singleTask)->title;
        return title.isEmpty() ? QStringLiteral("Untitled") : title;
    }
    return row.group.name;
}

QString TaskPipelinesSummary::cardSideText(const TaskPipelineRow& row)
{
    return row.singleTask ? row.group.name : QString::number(row.total());
}

AppCard* TaskPipelinesSummary::card(const QString& groupKey) const
{
    for (AppCard* card : _cards) {
        if (card->objectName() == QStringLiteral("task-pipeline-") + groupKey)
            return card;
    }
    return nullptr;
}

void TaskPipelinesSummary::setRows(QList<TaskPipelineRow> rows)
{
    _rows = std::move(rows);
    for (AppCard* card : _cards) {
        card->hide();
        card->deleteLater();
    }
    _cards.clear();
    for (const TaskPipelineRow& row : _rows)
        _column->addWidget(buildCard(row));
    setVisible(!_rows.isEmpty());
}

QWidget* TaskPipelinesSummary::buildCard(const TaskPipelineRow& row)
{
    const AppTokens& tokens = currentTokens();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    QLabel* title = pipelineCardText(cardTitle(row), AppleTypography::semibold(), 90, body);
    title->setObjectName(QStringLiteral("task-pipeline-title"));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setMinimumWidth(40);
    titleLine->addWidget(title, 1);
    QLabel* side = pipelineCardText(cardSideText(row), AppleTypography::regular(), 50, body);
    side->setObjectName(QStringLiteral("task-pipeline-side"));
    titleLine->addWidget(side, 0, Qt::AlignBaseline);
    column->addLayout(titleLine);

    auto* badges = new WrapRow(4, body);
    QColor highlight = tokens.colors.mePrimary;
    highlight.setAlphaF(0.15);
    for (int i = 0; i < row.group.stages.size(); ++i) {
        const bool filled = row.counts.value(i) > 0;
        AppBadgeConfig config;
        config.label = taskPipelineBadgeLabel(row, i);
        config.foreground = filled ? tokens.ink(90) : tokens.ink(40);
        config.background = filled ? highlight : tokens.ink(5);
        auto* badge = new AppBadge(config);
        badge->setObjectName(QStringLiteral("task-pipeline-stage-") + row.group.stages[i].key);
        badges->add(badge);
    }
    badges->fillWidth(240);
    column->addWidget(badges);

    auto* card = new AppCard(body, this);
    card->setObjectName(QStringLiteral("task-pipeline-") + row.group.key);
    card->setPadding(QMargins(14, 10, 14, 10));
    card->setTappable(true);
    const QString key = row.group.key;
    connect(card, &AppInteraction::tapped, this, [this, key] { Q_EMIT pipelineOpened(key); });
    _cards.append(card);
    return card;
}

} // namespace tolvik
