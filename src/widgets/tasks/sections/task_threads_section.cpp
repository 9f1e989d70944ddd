#include "widgets/tasks/sections/task_threads_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/ui/text/themed_label.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kThreadCallGlyph = 0xE133;    // phone
constexpr char32_t kThreadMailGlyph = 0xE10F;    // mail
constexpr char32_t kThreadChatGlyph = 0xE116;    // message-circle

char32_t threadGlyph(const TaskThreadRow& row)
{
    if (row.kind == QLatin1String("call"))
        return kThreadCallGlyph;
    if (row.kind == QLatin1String("email"))
        return kThreadMailGlyph;
    return kThreadChatGlyph;
}

} // namespace

TaskThreadsSection::TaskThreadsSection(TaskThreadsSectionInputs inputs, QWidget* parent)
    : TaskSection(QStringLiteral("Threads & rooms"), new QWidget, std::nullopt, parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("task-section-threads"));
    _body = child();
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    _add = new TaskSectionAddPill(QStringLiteral("Add thread"));
    _add->setObjectName(QStringLiteral("task-threads-add"));
    _add->setSemanticLabel(QStringLiteral("Add or remove threads"));
    connect(_add, &AppInteraction::tapped, this, [this] {
        if (!_inputs.opening)
            Q_EMIT addRequested(_add);
    });
    setTrailing(_add);
    rebuild();
}

TaskThreadsSection::~TaskThreadsSection() = default;

void TaskThreadsSection::setInputs(TaskThreadsSectionInputs inputs)
{
    if (inputs == _inputs)
        return;
    _inputs = std::move(inputs);
    rebuild();
}

void TaskThreadsSection::setOpening(bool opening)
{
    if (_inputs.opening == opening)
        return;
    _inputs.opening = opening;
    rebuild();
}

int TaskThreadsSection::count() const
{
    return int(_inputs.rows.size() + std::max<qsizetype>(0, _inputs.hiddenCount));
}

QString TaskThreadsSection::caption() const
{
    return _caption;
}

TaskEntityRow* TaskThreadsSection::row(const QString& roomId) const
{
    return _rows.value(roomId);
}

void TaskThreadsSection::rebuild()
{
    QLayout* column = _body->layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    _rows.clear();
    setCount(count());
    _add->setBusy(_inputs.opening);

    for (const TaskThreadRow& thread : _inputs.rows) {
        const bool busy = _inputs.busy.contains(thread.roomId);
        TaskEntityRowInputs row;
        row.title = thread.label;
        row.titleSize = 12;
        row.icon = threadGlyph(thread);
        if (thread.isThread)
            row.meta = QStringLiteral("Thread");
        if (!thread.preview.isEmpty())
            row.status = thread.preview;
        row.unreadCount = int(thread.unread);
        if (!thread.subtitle.isEmpty())
            row.subtitle = thread.subtitle;
        if (const auto error = _inputs.moveErrors.constFind(thread.roomId); error != _inputs.moveErrors.cend())
            row.error = *error;
        row.opens = !_inputs.opening;
        row.busy = _inputs.opening && thread.ownRoom;
        row.removable = !thread.locked;
        row.removeLabel = QStringLiteral("Disconnect ") + thread.label;
        row.removing = busy;
        row.movable = thread.canMove();
        row.moveLabel = QStringLiteral("Move ") + thread.label + QStringLiteral(" to another task");
        auto* widget = new TaskEntityRow(row, _body);
        widget->setObjectName(QStringLiteral("task-room-") + thread.roomId);
        if (TaskRowControl* remove = widget->removeControl())
            remove->setInteractionEnabled(!busy);
        if (TaskRowControl* move = widget->moveControl())
            move->setInteractionEnabled(!busy);
        const ChatRoom room = thread.room;
        const QString id = thread.roomId;
        connect(widget, &TaskEntityRow::tapped, this, [this, room] {
            if (!_inputs.opening)
                Q_EMIT openRequested(room);
        });
        connect(widget, &TaskEntityRow::removeRequested, this, [this, id] {
            if (!_inputs.busy.contains(id))
                Q_EMIT disconnectRequested(id);
        });
        connect(widget, &TaskEntityRow::moveRequested, this, [this, id, widget] {
            if (!_inputs.busy.contains(id))
                Q_EMIT moveRequested(id, widget);
        });
        column->addWidget(widget);
        _rows.insert(thread.roomId, widget);
    }

    _caption.clear();
    if (_inputs.hiddenCount > 0)
        _caption = taskThreadHiddenCaption(_inputs.hiddenCount);
    else if (_inputs.rows.isEmpty())
        _caption = QStringLiteral("Keep a focused conversation with this task.");
    if (!_caption.isEmpty()) {
        auto* caption = new ThemedLabel(
            _caption, [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
            [] { return currentTokens().ink(35); }, _body);
        caption->setObjectName(QStringLiteral("task-threads-caption"));
        caption->setWordWrap(true);
        column->addWidget(caption);
    }
}

} // namespace tolvik
