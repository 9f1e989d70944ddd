#include "widgets/tasks/sections/task_terminal_panels.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kWorkInTerminalGlyph = 0xE181;   // terminal-square
constexpr char32_t kWorkInRepositoryGlyph = 0xE0E2; // git-branch

} // namespace

TerminalWorkInBody::TerminalWorkInBody(QList<WorkInRow> rows, QWidget* parent)
    : QWidget(parent)
    , _rows(std::move(rows))
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("terminal-work-in"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(2);
    rebuild();
}

void TerminalWorkInBody::setRows(QList<WorkInRow> rows)
{
    if (rows == _rows)
        return;
    _rows = std::move(rows);
    rebuild();
}

void TerminalWorkInBody::choose(int index)
{
    if (index >= 0 && index < _rows.size())
        Q_EMIT rowChosen(_rows.at(index));
}

void TerminalWorkInBody::rebuild()
{
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < _rows.size(); ++i) {
        const WorkInRow& row = _rows.at(i);
        TaskEntityRowInputs inputs;
        inputs.title = row.label;
        inputs.icon = row.kind == WorkInRow::Kind::ownFolder ? kWorkInTerminalGlyph : kWorkInRepositoryGlyph;
        inputs.titleSize = 14;
        inputs.opens = true;
        auto* entity = new TaskEntityRow(inputs, this);
        entity->setObjectName(QStringLiteral("work-in-row"));
        connect(entity, &TaskEntityRow::tapped, this, [this, i] { choose(i); });
        _column->addWidget(entity);
    }
}

TerminalCapacityBody::TerminalCapacityBody(TerminalCapacityRefusal refusal, QWidget* parent)
    : QWidget(parent)
    , _refusal(std::move(refusal))
{
    setObjectName(QStringLiteral("terminal-capacity"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* explanation = new ThemedLabel(capacityExplanation(_refusal.heldByOthers),
                                        [] { return AppleTypography::bodyStyle().toFont(); },
                                        [] { return currentTokens().ink(70); }, this);
    explanation->setObjectName(QStringLiteral("capacity-explanation"));
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    for (const TerminalCapacityHolder& holder : _refusal.holders) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("capacity-holder"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new ThemedLabel(holder.taskTitle.value_or(QStringLiteral("Terminal with no task")),
                                      [] { return AppleTypography::bodyStyle().toFont(); },
                                      [] { return currentTokens().ink(90); }, row);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(title);
        if (const std::optional<QString> started = capacityHolderStarted(holder.startedAt))
            texts->addWidget(new ThemedLabel(*started, [] { return AppleTypography::captionStyle().toFont(); },
                                             [] { return currentTokens().ink(50); }, row));
        rowLayout->addLayout(texts, 1);
        auto* close = new AppButton(QStringLiteral("Close"), row);
        close->setObjectName(QStringLiteral("capacity-close"));
        close->setVariant(AppButtonVariant::outline);
        close->setSize(AppButtonSize::xs);
        const QString executionId = holder.executionId;
        connect(close, &AppInteraction::tapped, this, [this, executionId] {
            if (!_closing)
                Q_EMIT closeRequested(executionId);
        });
        _buttons.append(close);
        rowLayout->addWidget(close, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }
}

void TerminalCapacityBody::setClosing(std::optional<QString> executionId)
{
    _closing = std::move(executionId);
    for (int i = 0; i < _buttons.size(); ++i) {
        const bool mine = _closing && _refusal.holders.at(i).executionId == *_closing;
        _buttons.at(i)->setLoading(mine);
        _buttons.at(i)->setInteractionEnabled(!_closing);
    }
    Q_EMIT closingChanged(_closing.has_value());
}

} // namespace tolvik
