#include "widgets/tasks/editor/task_overview.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr int kOverviewLabelWidth = 104;
const QColor kStageDoneGreen(0x34, 0xC7, 0x59);

// The bordered box of the summary lines.
class OverviewBox : public QWidget
{
public:
    explicit OverviewBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.medium,
                                tokens.radii.medium);
    }
};

class StageStrip : public QWidget
{
public:
    StageStrip(StageProgress progress, QWidget* parent) : QWidget(parent), _progress(progress) { setFixedHeight(4); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        QColor fill;
        switch (_progress) {
        case StageProgress::done:
            fill = kStageDoneGreen;
            break;
        case StageProgress::current:
            fill = tokens.color(ColorRole::Accent);
            break;
        case StageProgress::waiting:
            fill = tokens.ink(10);
            break;
        case StageProgress::notReached:
            fill = tokens.ink(5);
            break;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    StageProgress _progress;
};

// The stage's name under its strip, cut with an ellipsis.
class StageName : public QWidget
{
public:
    StageName(QString name, StageProgress progress, QWidget* parent)
        : QWidget(parent), _name(std::move(name)), _progress(progress)
    {
        setMinimumWidth(8);
        setFixedHeight(QFontMetrics(nameFont()).height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(nameFont());
        const int ink = _progress == StageProgress::current ? 90 : _progress == StageProgress::notReached ? 40 : 50;
        painter.setPen(currentTokens().ink(ink));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(painter.font()).elidedText(_name, Qt::ElideRight, width()));
    }

private:
    QFont nameFont() const
    {
        return AppleTypography::role(_progress == StageProgress::current ? 600 : AppleTypography::regular(),
                                     AppFontSizes::caption())
            .toFont();
    }

    QString _name;
    StageProgress _progress;
};

} // namespace

QString TaskStageBar::progressWord(StageProgress progress)
{
    switch (progress) {
    case StageProgress::done:
        return QStringLiteral("Done");
    case StageProgress::current:
        return QStringLiteral("In progress");
    case StageProgress::waiting:
        return QStringLiteral("Waiting");
    case StageProgress::notReached:
        return QStringLiteral("Not reached");
    }
    return {};
}

TaskStageBar::TaskStageBar(const SubjectStage& stage, QWidget* parent)
    : QWidget(parent), _progress(stageProgress(stage))
{
    setObjectName(QStringLiteral("task-stage-bar"));
    setAccessibleName(stage.group.name + QStringLiteral(" stages"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QList<StageDefinition>& defs = stage.group.stages;
    for (int i = 0; i < defs.size(); ++i) {
        const StageProgress progress = _progress.value(i, StageProgress::notReached);
        auto* segment = new QWidget(this);
        segment->setObjectName(QStringLiteral("task-stage-bar-") + defs[i].key);
        segment->setAccessibleName(defs[i].name + QStringLiteral(": ") + progressWord(progress));
        auto* column = new QVBoxLayout(segment);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(new StageStrip(progress, segment));
        column->addWidget(new StageName(defs[i].name, progress, segment));
        row->addWidget(segment, 1);
    }
}

TaskOverview::TaskOverview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-overview"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 16, 0, 0);
    _column->setSpacing(12);
}

void TaskOverview::setPlan(const TaskOverviewPlan& plan)
{
    if (_built && plan == _plan)
        return;
    _plan = plan;
    _built = true;
    rebuild();
}

QString TaskOverview::valueOf(const QString& label) const
{
    for (const auto& [name, value] : _values)
        if (name == label)
            return value->text();
    return {};
}

void TaskOverview::rebuild()
{
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    _values.clear();
    _approve = nullptr;
    _bar = nullptr;

    auto* box = new OverviewBox(this);
    box->setObjectName(QStringLiteral("task-overview-summary"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, kOverviewLabelWidth);
    grid->setColumnStretch(1, 1);
    const auto addLine = [this, box, grid](const QString& label, const QString& value, bool warning) {
        const int row = grid->rowCount();
        auto* name = new ThemedLabel(
            label, [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
            [] { return currentTokens().ink(40); }, box);
        name->setTextFormat(Qt::PlainText);
        name->setFixedWidth(kOverviewLabelWidth);
        auto* shown = new ThemedLabel(
            value, [] { return AppleTypography::role(AppleTypography::regular(), 13).toFont(); },
            [warning] {
                const AppTokens& tokens = currentTokens();
                return warning ? tokens.colors.warning : tokens.ink(80);
            },
            box);
        shown->setTextFormat(Qt::PlainText);
        shown->setWordWrap(true);
        grid->addWidget(name, row, 0, Qt::AlignTop);
        grid->addWidget(shown, row, 1, Qt::AlignTop);
        _values.append({label, shown});
        return row;
    };
    addLine(QStringLiteral("Latest update"), _plan.latestUpdate, false);
    addLine(QStringLiteral("Next step"), _plan.nextStep, false);
    if (_plan.blocker) {
        const int row = addLine(QStringLiteral("Blocker"), *_plan.blocker, true);
        if (_plan.offersApproval) {
            _approve = new AppButton(QStringLiteral("Answer · Approve"), box);
            _approve->setObjectName(QStringLiteral("task-overview-approve"));
            _approve->setVariant(AppButtonVariant::link);
            _approve->setSize(AppButtonSize::xs);
            connect(_approve, &AppInteraction::tapped, this, &TaskOverview::approveRequested);
            grid->addWidget(_approve, row, 2, Qt::AlignTop);
        }
    }
    _column->addWidget(box);
    if (_plan.stage) {
        _bar = new TaskStageBar(*_plan.stage, this);
        _column->addWidget(_bar);
    }
}

} // namespace tolvik
