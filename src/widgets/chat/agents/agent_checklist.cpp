#include "widgets/chat/agents/agent_checklist.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/agents/agent_status_line.h"
#include "widgets/chat/transcript/chat_card_frame.h"
#include "widgets/common/shown_once_placed.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/pressable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kChecklistChevronDown = 0xE06D;
constexpr char32_t kChecklistChevronRight = 0xE06F;

} // namespace

AgentChecklist::AgentChecklist(const QList<AgentTodo>& todos, bool live, QWidget* parent)
    : QWidget(parent), _todos(todos), _live(live)
{
    setObjectName(QStringLiteral("agent-checklist"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    _header = new Pressable;
    _header->setObjectName(QStringLiteral("agent_checklist_header"));
    auto* headContent = new QWidget;
    auto* head = new QHBoxLayout(headContent);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(0);
    _chevron = new GlyphLabel(kChecklistChevronDown, 12, [] { return currentTokens().ink(40); });
    _chevron->setBoxSize(QSize(12, 12));
    head->addWidget(_chevron, 0, Qt::AlignVCenter);
    head->addSpacing(6);
    // The working glyph and its gap show only in a folded live header.
    auto* turning = new QWidget;
    auto* turningRow = new QHBoxLayout(turning);
    turningRow->setContentsMargins(0, 0, 6, 0);
    turningRow->setSpacing(0);
    _glyph = new AgentStatusGlyph(AgentPhase::working);
    turningRow->addWidget(_glyph, 0, Qt::AlignVCenter);
    head->addWidget(turning, 0, Qt::AlignVCenter);
    _count = new QLabel;
    _count->setTextFormat(Qt::PlainText);
    _count->setFont(AgentStatusLine::textStyle().toFont());
    QPalette palette = _count->palette();
    palette.setColor(QPalette::WindowText, currentTokens().ink(40));
    _count->setPalette(palette);
    head->addWidget(_count, 0, Qt::AlignVCenter);
    head->addStretch(1);
    _header->setContent(headContent);
    connect(_header, &Pressable::tapped, this, [this] {
        _openOverride = !isOpen();
        rebuild();
        Q_EMIT choiceChanged(_openOverride, _live);
    });

    _rows = new QWidget;
    _rows->setObjectName(QStringLiteral("agent_checklist_rows"));
    auto* rowColumn = new QVBoxLayout(_rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);

    outer->addWidget(new ChatCardFrame({_header, _rows}, 8));
    rebuild();
}

void AgentChecklist::setInputs(const QList<AgentTodo>& todos, bool live)
{
    const bool ended = _live && !live;
    if (ended)
        _openOverride.reset();
    _todos = todos;
    _live = live;
    rebuild();
    if (ended)
        Q_EMIT choiceChanged(std::nullopt, false);
}

void AgentChecklist::restoreChoice(std::optional<bool> open, bool chosenWhileLive)
{
    // A choice made while the reply ran ends with the run.
    if (!open || (chosenWhileLive && !_live))
        return;
    _openOverride = open;
    rebuild();
}

bool AgentChecklist::isOpen() const
{
    return _openOverride.value_or(_live);
}

QString AgentChecklist::headerText() const
{
    return _count->text();
}

QList<ChecklistRowState> AgentChecklist::rowStates() const
{
    QList<ChecklistRowState> states;
    if (!isOpen())
        return states;
    for (const ChecklistRow* row : _rows->findChildren<ChecklistRow*>(Qt::FindDirectChildrenOnly))
        states.append(row->rowState());
    return states;
}

void AgentChecklist::rebuild()
{
    setShownOncePlaced(*this, !_todos.isEmpty());
    const bool open = isOpen();
    _chevron->setGlyph(open ? kChecklistChevronDown : kChecklistChevronRight);
    _glyph->parentWidget()->setVisible(_live && !open);
    const QString count = QString::number(agentTodoDoneCount(_todos)) + QStringLiteral(" of ")
                          + QString::number(_todos.size()) + QStringLiteral(" done");
    _count->setText(count);
    _header->setAccessibleName(count);
    _header->setAccessibleDescription(open ? QStringLiteral("expanded") : QStringLiteral("collapsed"));

    for (QWidget* old : _rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete old;
    if (open) {
        for (const AgentTodo& todo : _todos) {
            ChecklistRowState state = ChecklistRowState::pending;
            if (todo.status == AgentTodoStatus::completed)
                state = ChecklistRowState::done;
            else if (todo.status == AgentTodoStatus::inProgress && _live)
                state = ChecklistRowState::current;
            _rows->layout()->addWidget(new ChecklistRow(todo.content, state, _rows));
        }
    }
    _rows->setVisible(open);
    updateGeometry();
}

} // namespace tolvik
