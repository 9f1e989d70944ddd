#include "widgets/documents/task_detection_dialog.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kTaskDetectionGlyph = 0xE0CC; // file-text
constexpr int kDetectionListMaxHeight = 360;

ThemedLabel* detectionLabel(const QString& text, TextStyle style, std::function<QColor()> color, QWidget* parent)
{
    auto* label = new ThemedLabel(text, [style] { return style.toFont(); }, std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QColor detectionPrimaryInk()
{
    return currentTokens().colors.mePrimary;
}

class TaskDetectionGlyph final : public QWidget
{
public:
    explicit TaskDetectionGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, QRectF(rect()), kTaskDetectionGlyph, 20, detectionPrimaryInk());
    }
};

QWidget* taskDetectionTitle()
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new TaskDetectionGlyph(row), 0, Qt::AlignVCenter);
    auto* text = detectionLabel(QStringLiteral("Tasks Detected in Document"), AppleTypography::headingStyle(),
                                [] { return currentTokens().color(ColorRole::TextPrimary); }, row);
    text->setObjectName(QStringLiteral("task-detection-title"));
    line->addWidget(text, 1);
    return row;
}

} // namespace

QString taskDetectionSummary(const QList<DetectedTask>& tasks, const QString& documentTitle)
{
    qsizetype subtasks = 0;
    for (const DetectedTask& task : tasks)
        subtasks += task.subtasks ? task.subtasks->size() : 0;
    QString text = QStringLiteral("Found ") + QString::number(tasks.size()) + QStringLiteral(" task(s)");
    if (subtasks > 0)
        text += QStringLiteral(" with ") + QString::number(subtasks) + QStringLiteral(" subtask(s)");
    return text + QStringLiteral(" in \"") + documentTitle + QStringLiteral("\".");
}

QString detectedDueDateText(const QDate& date)
{
    return QString::number(date.day()) + QLatin1Char('/') + QString::number(date.month()) + QLatin1Char('/')
        + QString::number(date.year());
}

TaskDetectionCard::TaskDetectionCard(const DetectedTask& task, int index, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-detection-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    auto* badges = new QHBoxLayout;
    badges->setSpacing(6);
    const AppTokens& tokens = currentTokens();
    const ColorScheme scheme = AppleColors::createColorScheme(tokens.colors, QStringLiteral("me"), tokens.brightness);
    AppBadgeConfig number;
    number.label = QStringLiteral("Task ") + QString::number(index + 1);
    number.background = scheme.primaryContainer;
    number.foreground = scheme.onPrimaryContainer;
    _number = new AppBadge(number, this);
    badges->addWidget(_number);
    if (task.priority != QLatin1String("medium")) {
        const QColor tint = task.priority == QLatin1String("high") ? tokens.colors.destructive : tokens.colors.success;
        AppBadgeConfig priority;
        priority.label = task.priority.toUpper();
        priority.background = withOpacity(tint, 0.2);
        priority.foreground = tint;
        _priority = new AppBadge(priority, this);
        _priority->setObjectName(QStringLiteral("task-detection-priority"));
        badges->addWidget(_priority);
    }
    badges->addStretch(1);
    column->addLayout(badges);

    const TextStyle small = AppleTypography::bodySmStyle();
    auto* title = detectionLabel(task.title, AppleTypography::bodyStyle().withWeight(700),
                                 [] { return currentTokens().color(ColorRole::TextPrimary); }, this);
    title->setObjectName(QStringLiteral("task-detection-task-title"));
    column->addWidget(title);
    _lines << task.title;
    if (!task.description.isEmpty()) {
        auto* description = new ClampedText(
            task.description, [small] { return small.toFont(); },
            [] { return currentTokens().color(ColorRole::TextSecondary); }, 2, this);
        description->setObjectName(QStringLiteral("task-detection-description"));
        column->addWidget(description);
        _lines << task.description;
    }
    if (task.dueDate) {
        const QString due = QStringLiteral("Due: ") + detectedDueDateText(*task.dueDate);
        column->addWidget(detectionLabel(due, small, detectionPrimaryInk, this));
        _lines << due;
    }
    if (task.subtasks && !task.subtasks->isEmpty()) {
        TextStyle italic = small;
        const QString count = QString::number(task.subtasks->size()) + QStringLiteral(" subtask(s)");
        auto* label = new ThemedLabel(
            count,
            [italic] {
                QFont font = italic.toFont();
                font.setItalic(true);
                return font;
            },
            [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
        label->setTextFormat(Qt::PlainText);
        column->addWidget(label);
        _lines << count;
    }
}

QStringList TaskDetectionCard::lines() const
{
    return _lines;
}

void TaskDetectionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
    painter.fillPath(path, tokens.ink(3));
    painter.setPen(QPen(tokens.colors.separator, 1));
    painter.drawPath(path);
}

TaskDetectionDialogBody::TaskDetectionDialogBody(const QList<DetectedTask>& tasks, const QString& documentTitle,
                                                 QWidget* parent)
    : QWidget(parent), _summary(taskDetectionSummary(tasks, documentTitle))
{
    setObjectName(QStringLiteral("task-detection-body"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* summary = detectionLabel(_summary, AppleTypography::bodyStyle(),
                                   [] { return currentTokens().color(ColorRole::TextPrimary); }, this);
    summary->setObjectName(QStringLiteral("task-detection-summary"));
    column->addWidget(summary);
    column->addSpacing(16);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(scroll);
    auto* list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        auto* card = new TaskDetectionCard(tasks[i], int(i), inner);
        list->addWidget(card);
        _cards.append(card);
    }
    list->addStretch(1);
    scroll->setWidget(inner);
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    scroll->setMaximumHeight(kDetectionListMaxHeight);
    scroll->setMinimumHeight(qMin(kDetectionListMaxHeight, inner->sizeHint().height()));
    column->addWidget(scroll, 1);
    column->addSpacing(16);
    auto* question = detectionLabel(QStringLiteral("Would you like to add these to your tasks?"),
                                    AppleTypography::bodyStyle().withWeight(500),
                                    [] { return currentTokens().color(ColorRole::TextPrimary); }, this);
    question->setObjectName(QStringLiteral("task-detection-question"));
    column->addWidget(question);
}

AdaptivePanel* makeTaskDetectionPanel(const QList<DetectedTask>& tasks, const QString& documentTitle,
                                      std::function<void(bool added)> answer)
{
    auto* cancel = new AppButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("task-detection-cancel"));
    cancel->setVariant(AppButtonVariant::ghost);
    QObject::connect(cancel, &AppInteraction::tapped, cancel, [answer] {
        if (answer)
            answer(false);
    });
    auto* add = new AppButton(QStringLiteral("Add to Tasks"));
    add->setObjectName(QStringLiteral("task-detection-add"));
    add->setVariant(AppButtonVariant::primary);
    QObject::connect(add, &AppInteraction::tapped, add, [answer] {
        if (answer)
            answer(true);
    });
    return new AdaptivePanel(taskDetectionTitle(), new TaskDetectionDialogBody(tasks, documentTitle), {cancel, add},
                             480, 0, false, true);
}

QCoro::Task<std::optional<bool>> showTaskDetectionDialog(QWidget* context, QList<DetectedTask> tasks,
                                                         QString documentTitle)
{
    PanelBuilder builder = [tasks, documentTitle](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> guard(&route);
        return makeTaskDetectionPanel(tasks, documentTitle, [guard](bool added) {
            if (guard)
                guard->close(added);
        });
    };
    QCoro::Task<std::optional<bool>> shown = showAdaptivePanel<bool>(context, std::move(builder));
    co_return co_await shown;
}

} // namespace tolvik
