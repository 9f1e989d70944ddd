#include "widgets/tasks/editor/task_version_preview.h"

#include "core/chat/mention_tokens.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/row/task_colors.h"
#include "widgets/tasks/row/task_status_controls.h"
#include "widgets/display/task_status_icons.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {
namespace {

constexpr char32_t kPreviewExitGlyph = 0xE1B2; // x

QColor previewWarning(double alpha)
{
    QColor color = AppleColors::getWarning(currentTokens().brightness);
    color.setAlphaF(alpha);
    return color;
}

ThemedLabel* previewLabel(const QString& text, TextStyle style, std::function<QColor()> color, QWidget* parent)
{
    auto* label = new ThemedLabel(text, [style] { return style.toFont(); }, std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

class PreviewPriorityIcon final : public QWidget
{
public:
    PreviewPriorityIcon(TaskPriority priority, QWidget* parent) : QWidget(parent), _priority(priority)
    {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        _painter.paintPriority(painter, QRectF(rect()), _priority, currentTokens().brightness);
    }

private:
    TaskPriority _priority;
    TaskIconPainter _painter;
};

} // namespace

TaskVersionPreviewBar::TaskVersionPreviewBar(std::optional<qint64> versionNumber, QWidget* parent)
    : QWidget(parent), _text(taskVersionViewingText(versionNumber))
{
    setObjectName(QStringLiteral("task-preview-bar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    auto* text = new ThemedLabel(_text, [] { return AppleTypography::bodySmStyle().withWeight(500).toFont(); },
                                 [] { return previewWarning(0.8); }, this);
    text->setObjectName(QStringLiteral("task-preview-text"));
    text->setTextFormat(Qt::PlainText);
    row->addWidget(text, 1);
    _exit = new AppButton(QStringLiteral("Back to editing"), this);
    _exit->setObjectName(QStringLiteral("task-preview-exit"));
    _exit->setVariant(AppButtonVariant::secondary);
    _exit->setSize(AppButtonSize::xs);
    _exit->setIcon(kPreviewExitGlyph);
    connect(_exit, &AppInteraction::tapped, this, &TaskVersionPreviewBar::exitRequested);
    row->addWidget(_exit, 0, Qt::AlignVCenter);
}

QString TaskVersionPreviewBar::text() const
{
    return _text;
}

void TaskVersionPreviewBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), previewWarning(0.05));
    painter.fillRect(QRectF(0, height() - 1, width(), 1), previewWarning(0.2));
}

TaskVersionPreview::TaskVersionPreview(const HistoryEntry& entry, QWidget* parent)
    : QScrollArea(parent), _snapshot(TaskVersionSnapshot::read(entry.snapshot))
{
    setObjectName(QStringLiteral("task-version-preview"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(this);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    const TextStyle bodyStyle = AppleTypography::bodyStyle().withLineHeight(1.6);
    const auto muted = [] { return currentTokens().ink(70); };
    // A block: its label and lines close together, blocks 16 points apart.
    QWidget* block = nullptr;
    QVBoxLayout* blockColumn = nullptr;
    auto section = [&](const QString& title) {
        block = new QWidget(inner);
        blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        blockColumn->setSpacing(6);
        column->addWidget(block);
        auto* label = previewLabel(title, AppleTypography::captionStyle().withWeight(600),
                                   [] { return currentTokens().color(ColorRole::TextSecondary); }, block);
        label->setObjectName(QStringLiteral("task-preview-section"));
        blockColumn->addWidget(label);
        _sections.append(title);
        _texts.append(title);
    };
    auto text = [&](const QString& value, TextStyle style, const char* name) {
        auto* label = previewLabel(value, style, muted, block);
        label->setObjectName(QString::fromLatin1(name));
        blockColumn->addWidget(label);
        _texts.append(value);
    };

    if (_snapshot.hasStatusLine()) {
        _statusLine = true;
        auto* line = new QWidget(inner);
        line->setObjectName(QStringLiteral("task-preview-status"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        if (_snapshot.status) {
            auto* chip = new TaskStatusChip(*_snapshot.status, TaskStatusChipSize::sm, line);
            row->addWidget(chip);
            _texts.append(chip->label());
        }
        if (_snapshot.priority != TaskPriority::none) {
            const TaskPriority priority = _snapshot.priority;
            row->addWidget(new PreviewPriorityIcon(priority, line));
            auto* label = previewLabel(displayName(priority), AppleTypography::captionStyle().withWeight(500),
                                       [priority] { return taskPriorityColor(priority); }, line);
            label->setWordWrap(false);
            row->addWidget(label);
            _texts.append(displayName(priority));
        }
        row->addStretch(1);
        column->addWidget(line);
    }
    if (!_snapshot.description.isEmpty()) {
        section(QStringLiteral("Description"));
        text(_snapshot.description, bodyStyle, "task-preview-description");
    }
    if (_snapshot.hasRelations()) {
        section(QStringLiteral("Relations"));
        for (const QString& relation : _snapshot.relationLines())
            text(relation, AppleTypography::captionStyle(), "task-preview-relation");
    }
    if (!_snapshot.content.isEmpty()) {
        section(QStringLiteral("Content"));
        text(cleanMentionTokens(_snapshot.content), bodyStyle, "task-preview-content");
    }
    if (_snapshot.isEmpty()) {
        const QString empty = QStringLiteral("(no content captured for this version)");
        auto* label = previewLabel(empty, AppleTypography::bodySmStyle(), [] { return currentTokens().ink(40); }, inner);
        label->setObjectName(QStringLiteral("task-preview-empty"));
        column->addWidget(label);
        _texts.append(empty);
    }
    column->addStretch(1);
    setWidget(inner);
    viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
}

} // namespace tolvik
