#include "widgets/tasks/sections/task_key_results_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/editor/key_results.h"
#include "models/tasks/editor/task_stage_sections.h"
#include "widgets/tasks/sections/subtask_progress_bar.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/text/themed_label.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace key_results_detail {

constexpr char32_t kOpenMark = 0xE167; // square
constexpr char32_t kDoneMark = 0xE559; // square-check

QFont keyResultsFont()
{
    return AppleTypography::role(AppleTypography::regular(), 14).toFont();
}

// "Edit" / "Done" in small text.
class EditToggle : public AppInteraction
{
public:
    explicit EditToggle(QWidget* parent) : AppInteraction(parent)
    {
        setObjectName(QStringLiteral("task-key-results-edit"));
    }
    void setLabel(const QString& label)
    {
        _label = label;
        setAccessibleName(label);
        updateGeometry();
        update();
    }
    QString label() const { return _label; }

protected:
    QSize contentSize() const override
    {
        const QFontMetricsF metrics(AppleTypography::role(AppleTypography::medium(), 12).toFont());
        return {int(std::ceil(metrics.horizontalAdvance(_label))) + 12, 22};
    }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        if (state.hot()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(5));
            painter.drawRoundedRect(box, 6, 6);
        }
        painter.setPen(tokens.ink(state.hot() ? 60 : 30));
        painter.setFont(AppleTypography::role(AppleTypography::medium(), 12).toFont());
        painter.drawText(box, Qt::AlignCenter, _label);
    }

private:
    QString _label;
};

} // namespace key_results_detail
using namespace key_results_detail;

// One checklist line: its mark and its text, pressable while the page may edit.
class KeyResultRow : public AppInteraction
{
public:
    KeyResultRow(KeyResultLine line, bool pressable, QWidget* parent) : AppInteraction(parent), _line(std::move(line))
    {
        setObjectName(QStringLiteral("task-key-result-row"));
        setFillWidth(true);
        setTapAvailable(pressable);
        setAccessibleName(_line.text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    const KeyResultLine& line() const { return _line; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return textHeight(width) + 8; }

protected:
    QSize contentSize() const override { return {200, textHeight(std::max(width(), 200)) + 8}; }
    // A line the page may not tick is no disabled control: full strength.
    double paintOpacity() const override { return 1.0; }
    std::optional<Qt::CursorShape> disabledCursor() const override { return std::nullopt; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        if (state.hot()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(5));
            painter.drawRoundedRect(box, 6, 6);
        }
        paintAppGlyph(painter, QRectF(box.left() + 4, box.top() + 4, 14, 20), _line.done ? kDoneMark : kOpenMark, 14,
                      _line.done ? tokens.colors.success : tokens.ink(40));
        painter.setPen(tokens.ink(80));
        painter.setFont(keyResultsFont());
        painter.drawText(QRectF(box.left() + 26, box.top() + 4, box.width() - 30, box.height() - 8),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, _line.text);
    }

private:
    int textHeight(int width) const
    {
        const QFontMetricsF metrics(keyResultsFont());
        const QRectF bound = metrics.boundingRect(QRectF(0, 0, std::max(1, width - 30), 10000),
                                                  Qt::TextWordWrap | Qt::AlignLeft, _line.text);
        return std::max(20, int(std::ceil(bound.height())));
    }

    KeyResultLine _line;
};

TaskKeyResultsSection::TaskKeyResultsSection(const QString& text, bool editable, QWidget* parent)
    : QWidget(parent), _editable(editable), _lastCommitted(text)
{
    setObjectName(QStringLiteral("task-section-keyResults"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _checklist = new QWidget(body);
    _checklistColumn = new QVBoxLayout(_checklist);
    _checklistColumn->setContentsMargins(0, 0, 0, 0);
    _checklistColumn->setSpacing(2);
    _bar = new SubtaskProgressBar(_checklist);
    _checklistColumn->addWidget(_bar);
    _checklistColumn->addSpacing(12);
    column->addWidget(_checklist);

    _editor = new QPlainTextEdit(body);
    _editor->setTabChangesFocus(true);
    _editor->setObjectName(QStringLiteral("task-key-results-field"));
    _editor->setFrameShape(QFrame::NoFrame);
    _editor->setPlaceholderText(
        QStringLiteral("Define measurable outcomes… Tip: prefix lines with - [ ] to make them toggleable."));
    _editor->setFont(keyResultsFont());
    _editor->setReadOnly(!editable);
    _editor->setEnabled(editable);
    _editor->setPlainText(text);
    _editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    _editor->viewport()->setAutoFillBackground(false);
    _editor->document()->setDocumentMargin(0);
    _editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const auto fitHeight = [this] {
        const int minLines = parseKeyResults(_editor->toPlainText()).isEmpty() ? 3 : 5;
        const int lines = std::max(minLines, int(_editor->document()->size().height()));
        _editor->setFixedHeight(int(lines * QFontMetricsF(keyResultsFont()).height() * 1.625) + 8);
    };
    connect(_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, fitHeight);
    fitHeight();
    connect(_editor, &QPlainTextEdit::textChanged, this, [this] {
        Q_EMIT changed(_editor->toPlainText());
        if (!_editing)
            refresh();
    });
    _editor->installEventFilter(this);
    column->addWidget(_editor);

    _frame = new TaskSection(QStringLiteral("Key results"), body);
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _progress = new ThemedLabel(QString(), [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
                                [] { return currentTokens().ink(40); }, trailing);
    _progress->setObjectName(QStringLiteral("task-key-results-progress"));
    row->addWidget(_progress);
    if (editable) {
        auto* toggle = new EditToggle(trailing);
        connect(toggle, &AppInteraction::tapped, this, [this] { pressEditToggle(); });
        _toggle = toggle;
        row->addWidget(_toggle);
    }
    _frame->setTrailing(trailing);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_frame);
    refresh();
}

TaskKeyResultsSection::~TaskKeyResultsSection() = default;

void TaskKeyResultsSection::setText(const QString& text)
{
    if (_editing || _editor->toPlainText() == text)
        return;
    _editor->setPlainText(text);
    _lastCommitted = text;
    refresh();
}

QString TaskKeyResultsSection::text() const
{
    return _editor->toPlainText();
}

bool TaskKeyResultsSection::checklistShown() const
{
    return !_checklist->isHidden();
}

AppInteraction* TaskKeyResultsSection::editToggle() const
{
    return _toggle;
}

QString TaskKeyResultsSection::editToggleText() const
{
    return _toggle ? static_cast<EditToggle*>(_toggle)->label() : QString();
}

QString TaskKeyResultsSection::progressText() const
{
    const QList<KeyResultLine> lines = parseKeyResults(text());
    if (lines.isEmpty())
        return {};
    const qsizetype done = std::count_if(lines.cbegin(), lines.cend(), [](const KeyResultLine& l) { return l.done; });
    return QStringLiteral("%1/%2 · %3%").arg(done).arg(lines.size()).arg(roundedPercent(done, lines.size()));
}

void TaskKeyResultsSection::toggleLine(int index)
{
    if (!_editable)
        return;
    const QList<KeyResultLine> lines = parseKeyResults(text());
    if (index < 0 || index >= lines.size())
        return;
    const QString next = toggleKeyResult(text(), index, !lines.at(index).done);
    _editor->setPlainText(next); // tells changed()
    commit();
}

void TaskKeyResultsSection::pressEditToggle()
{
    if (!_editable)
        return;
    if (_editing)
        commit();
    _editing = !_editing;
    refresh();
}

void TaskKeyResultsSection::commit()
{
    const QString current = text();
    // Leaving the field and pressing "Done" right after ask for the same text: it goes once.
    if (current == _lastCommitted)
        return;
    _lastCommitted = current;
    Q_EMIT commitRequested(current);
}

bool TaskKeyResultsSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _editor && event->type() == QEvent::FocusOut && _editable)
        commit();
    return QWidget::eventFilter(watched, event);
}

void TaskKeyResultsSection::refresh()
{
    const QList<KeyResultLine> lines = parseKeyResults(text());
    const qsizetype done = std::count_if(lines.cbegin(), lines.cend(), [](const KeyResultLine& l) { return l.done; });
    _frame->setCount(lines.isEmpty() ? std::nullopt : std::optional<int>(int(lines.size())));
    _progress->setText(progressText());
    _progress->setVisible(!lines.isEmpty());
    if (_toggle)
        static_cast<EditToggle*>(_toggle)->setLabel(_editing ? QStringLiteral("Done") : QStringLiteral("Edit"));
    const bool checklist = !lines.isEmpty() && !_editing;
    _checklist->setVisible(checklist);
    _editor->setVisible(!checklist);
    // Later: the row that was pressed may still be on the stack.
    for (KeyResultRow* row : _rows) {
        _checklistColumn->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    _rows.clear();
    if (!checklist)
        return;
    _bar->setFraction(double(done) / double(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto* row = new KeyResultRow(lines.at(i), _editable, _checklist);
        const int index = int(i);
        connect(row, &AppInteraction::tapped, this, [this, index] { toggleLine(index); });
        _checklistColumn->addWidget(row);
        _rows.append(row);
    }
}

} // namespace tolvik
