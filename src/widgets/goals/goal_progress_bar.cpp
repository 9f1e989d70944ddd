#include "widgets/goals/goal_progress_bar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/goals/goal_status_look.h"
#include "widgets/common/tabular_figures.h"
#include "widgets/display/cycle_progress_track.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace tolvik {

namespace {

// Lays its items left to right and wraps them onto further lines.
class GoalPillWrapLayout final : public QLayout
{
public:
    explicit GoalPillWrapLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~GoalPillWrapLayout() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { _items.push_back(item); }
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override
    {
        return index >= 0 && index < count() ? _items[std::size_t(index)] : nullptr;
    }
    QLayoutItem* takeAt(int index) override
    {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem* item = _items[std::size_t(index)];
        _items.erase(_items.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        QSize size;
        for (QLayoutItem* item : _items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    static constexpr int kGap = 4;

    int place(const QRect& rect, bool apply) const
    {
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        for (QLayoutItem* item : _items) {
            const QSize hint = item->sizeHint();
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += lineHeight + kGap;
                lineHeight = 0;
            }
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + kGap;
            lineHeight = std::max(lineHeight, hint.height());
        }
        return y + lineHeight - rect.y();
    }

    std::vector<QLayoutItem*> _items;
};

QLabel* goalDimCaption(const QString& text, bool tabular = false)
{
    QLabel* label = tabular ? new TabularFigureLabel : new QLabel;
    label->setText(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppleTypography::captionStyle().toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().ink(50));
    label->setPalette(palette);
    return label;
}

} // namespace

StagePill::StagePill(const QString& text, bool muted, QWidget* parent) : QWidget(parent), _text(text), _muted(muted)
{
    setObjectName(QStringLiteral("stage-pill"));
    setAccessibleName(text);
}

QFont StagePill::pillFont() const
{
    return AppleTypography::captionStyle().toFont();
}

QSize StagePill::sizeHint() const
{
    const QFontMetricsF metrics(pillFont());
    return {int(std::ceil(tabularFiguresWidth(metrics, _text))) + 16, int(std::ceil(metrics.height())) + 4};
}

void StagePill::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.ink(5));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(pillFont());
    painter.setPen(tokens.ink(_muted ? 40 : 70));
    drawTabularFigures(painter, QRectF(rect()), Qt::AlignCenter, _text);
}

GoalProgressBar::GoalProgressBar(const GoalProgress& progress, bool truncated, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("goal-progress-bar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    _track = new CycleProgressTrack(double(progress.percent.value_or(0)));
    top->addWidget(_track, 1);
    _percent = goalDimCaption(progress.percent ? QStringLiteral("%1%").arg(*progress.percent) : QStringLiteral("—"), true);
    _percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _percent->setFixedWidth(40);
    top->addWidget(_percent);
    column->addLayout(top);
    _summary = goalDimCaption(progressSummaryLine(progress, truncated));
    _summary->setObjectName(QStringLiteral("goal-progress-summary"));
    column->addWidget(_summary);
    for (const GoalStageGroup& group : stageCountsByGroup(progress)) {
        auto* line = new QWidget;
        auto* wrap = new GoalPillWrapLayout(line);
        wrap->addWidget(goalDimCaption(group.groupName));
        for (const GoalStageCount& count : group.stages)
            wrap->addWidget(new StagePill(QStringLiteral("%1 %2").arg(count.stage).arg(count.count), true));
        column->addWidget(line);
    }
}

QList<StagePill*> GoalProgressBar::pills() const
{
    QList<StagePill*> out;
    for (QObject* child : findChildren<QWidget*>()) {
        if (auto* pill = dynamic_cast<StagePill*>(child))
            out.append(pill);
    }
    return out;
}

} // namespace tolvik
