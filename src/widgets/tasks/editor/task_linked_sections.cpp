#include "widgets/tasks/editor/task_linked_sections.h"

#include "core/layout/breakpoints.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/ui/text/themed_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {
namespace {

constexpr char32_t kSubtaskGlyph = 0xE076;    // circle
constexpr char32_t kScreenshotGlyph = 0xE0F6; // image
constexpr char32_t kOpenGlyph = 0xE0B9;       // external-link

QFont linkedSectionFont()
{
    return AppleTypography::role(AppleTypography::regular(), 14).toFont();
}

void fillWith(QWidget* host, QWidget* child)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

} // namespace

TaskKeyResultsSection::TaskKeyResultsSection(const QString& text, bool editable, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-section-keyResults"));
    _editor = new QPlainTextEdit;
    _editor->setObjectName(QStringLiteral("task-key-results-field"));
    _editor->setFrameShape(QFrame::NoFrame);
    _editor->setPlaceholderText(QStringLiteral("Add key results"));
    _editor->setFont(linkedSectionFont());
    _editor->setReadOnly(!editable);
    _editor->setPlainText(text);
    _editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    _editor->viewport()->setAutoFillBackground(false);
    _editor->document()->setDocumentMargin(0);
    _editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const auto fitHeight = [this] {
        const int lines = std::max(2, int(_editor->document()->size().height()));
        _editor->setFixedHeight(lines * QFontMetrics(linkedSectionFont()).lineSpacing() + 8);
    };
    connect(_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            fitHeight);
    fitHeight();
    connect(_editor, &QPlainTextEdit::textChanged, this, [this] { Q_EMIT changed(_editor->toPlainText()); });
    _editor->installEventFilter(this);
    fillWith(this, new TaskSection(QStringLiteral("Key results"), _editor));
}

void TaskKeyResultsSection::setText(const QString& text)
{
    if (_editor->toPlainText() != text)
        _editor->setPlainText(text);
}

QString TaskKeyResultsSection::text() const
{
    return _editor->toPlainText();
}

bool TaskKeyResultsSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _editor && event->type() == QEvent::FocusOut && !_editor->isReadOnly())
        Q_EMIT commitRequested(_editor->toPlainText());
    return QWidget::eventFilter(watched, event);
}

TaskScreenshotSection::TaskScreenshotSection(const QString& url, const QString& alt, QWidget* parent)
    : QWidget(parent), _url(url), _caption(alt.trimmed().isEmpty() ? QStringLiteral("Reported screenshot") : alt)
{
    setObjectName(QStringLiteral("task-section-screenshot"));
    TaskEntityRowInputs inputs;
    inputs.title = _caption;
    inputs.icon = kScreenshotGlyph;
    inputs.subtitle = url;
    inputs.opens = true;
    auto* row = new TaskEntityRow(inputs);
    row->setObjectName(QStringLiteral("task-screenshot-row"));
    connect(row, &TaskEntityRow::tapped, this, [this] { Q_EMIT openRequested(_url); });
    auto* section = new TaskSection(QStringLiteral("Screenshot"), row);
    auto* open = new TaskSectionSoftButton(QStringLiteral("Open"));
    open->setObjectName(QStringLiteral("task-screenshot-open"));
    open->setIcon(kOpenGlyph);
    connect(open, &AppInteraction::tapped, this, [this] { Q_EMIT openRequested(_url); });
    section->setTrailing(open);
    fillWith(this, section);
}

QString TaskScreenshotSection::caption() const
{
    return _caption;
}

TaskSubtasksSection::TaskSubtasksSection(QList<TaskSubtaskRow> rows, QList<QWidget*> footer, QWidget* parent)
    : QWidget(parent), _rows(std::move(rows))
{
    setObjectName(QStringLiteral("task-section-subtasks"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const TaskSubtaskRow& row : _rows) {
        TaskEntityRowInputs inputs;
        inputs.title = row.title.isEmpty() ? QStringLiteral("Untitled task") : row.title;
        inputs.icon = kSubtaskGlyph;
        if (!row.status.isEmpty())
            inputs.status = row.status;
        inputs.opens = true;
        auto* view = new TaskEntityRow(inputs, body);
        view->setObjectName(QStringLiteral("task-subtask-") + row.id);
        const QString id = row.id;
        connect(view, &TaskEntityRow::tapped, this, [this, id] { Q_EMIT openRequested(id); });
        _rowViews.append(view);
        column->addWidget(view);
    }
    if (_rows.isEmpty()) {
        auto* none = new ThemedLabel(QStringLiteral("No subtasks yet"), linkedSectionFont,
                                     [] { return currentTokens().ink(40); }, body);
        none->setObjectName(QStringLiteral("task-subtasks-empty"));
        column->addWidget(none);
    }
    if (!footer.isEmpty()) {
        _footer = new QWidget(body);
        _footer->setObjectName(QStringLiteral("task-subtasks-footer"));
        auto* stack = new QVBoxLayout(_footer);
        stack->setContentsMargins(0, 8, 0, 0);
        for (QWidget* item : footer)
            stack->addWidget(item, 0, Qt::AlignLeft);
        column->addWidget(_footer);
    }
    const std::optional<int> count = _rows.isEmpty() ? std::nullopt : std::optional<int>(int(_rows.size()));
    fillWith(this, new TaskSection(QStringLiteral("Subtasks"), body, count));
    placeFooter();
}

int TaskSubtasksSection::footerSpacing(double windowWidth)
{
    return isDesktopWidth(windowWidth) ? 4 : 12;
}

void TaskSubtasksSection::placeFooter()
{
    if (!_footer)
        return;
    const double width = window() ? window()->width() : this->width();
    static_cast<QVBoxLayout*>(_footer->layout())->setSpacing(footerSpacing(width));
}

void TaskSubtasksSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeFooter();
}

void TaskSubtasksSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFooter();
}

TaskAddSectionMenu::TaskAddSectionMenu(QStringList hiddenKeys, QWidget* parent)
    : QWidget(parent), _keys(std::move(hiddenKeys))
{
    setObjectName(QStringLiteral("task-add-section"));
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::start;
    options.width = 192;
    _menu = new AnchoredMenu(
        [](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new TaskAddSectionButton;
            trigger->setObjectName(QStringLiteral("task-add-section-button"));
            QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller] { controller.toggle(); });
            return trigger;
        },
        [this](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const QString& key : _keys) {
                const QString label =
                    key == QLatin1String("subtasks") ? QStringLiteral("Subtasks") : QStringLiteral("Key results");
                auto* row = new MenuRow(label);
                row->setObjectName(QStringLiteral("task-add-section-") + key);
                QObject::connect(row, &AppInteraction::tapped, row, [this, &controller, key] {
                    controller.close();
                    Q_EMIT sectionChosen(key);
                });
                rows.append(row);
            }
            return rows;
        },
        options, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_menu, 0, Qt::AlignLeft);
    layout->addStretch(1);
}

} // namespace tolvik

#include "moc_task_linked_sections.cpp"
