#include "widgets/tasks/properties/task_relations_strip.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/editor/task_relations.h"
#include "widgets/task_editor/task_section_error.h"
#include "widgets/tasks/row/relation_chip.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QFont relationsStripSmallFont()
{
    return AppleTypography::role(AppleTypography::medium(), AppFontSizes::caption()).toFont();
}

// A plus and a label, faint until hovered.
class RelationAddTrigger final : public AppInteraction
{
public:
    RelationAddTrigger(QString label, QWidget* parent) : AppInteraction(parent), _label(std::move(label))
    {
        setTouchTarget(false);
    }

protected:
    QSize contentSize() const override
    {
        const QFontMetrics metrics(relationsStripSmallFont());
        return {metrics.horizontalAdvance(_label) + 12 + 4 + 12, std::max(24, metrics.height() + 6)};
    }

    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        if (state.hot()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(5));
            painter.drawRoundedRect(box, 6, 6);
        }
        const QColor ink = tokens.ink(state.hot() ? 50 : 25);
        QRectF inner = box.adjusted(6, 0, -6, 0);
        paintAppGlyph(painter, QRectF(inner.left(), inner.center().y() - 6, 12, 12), glyphs::kPlus, 12, ink);
        painter.setFont(relationsStripSmallFont());
        painter.setPen(ink);
        painter.drawText(inner.adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, _label);
    }

private:
    QString _label;
};

} // namespace

TaskRelationsStrip::TaskRelationsStrip(QWidget* parent) : QWidget(parent)
{
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void TaskRelationsStrip::setInputs(TaskRelationsStripInputs inputs)
{
    if (_built && inputs == _inputs)
        return;
    _inputs = std::move(inputs);
    rebuild();
}

QList<RelationChip*> TaskRelationsStrip::chips(const QString& wireKey) const
{
    return _chips.value(wireKey);
}

void TaskRelationsStrip::removeLink(const QString& wireKey, const QString& id)
{
    if (!_inputs.editable)
        return;
    const QStringList& ids = wireKey == QLatin1String("blocks") ? _inputs.blocks : _inputs.dependsOn;
    Q_EMIT relationChanged(wireKey, relationWithout(ids, id));
}

AppInteraction* TaskRelationsStrip::makeTrigger(const QString& wireKey, const QString& label,
                                                const QString& relationLabel, QWidget* parent)
{
    auto* trigger = new RelationAddTrigger(label, parent);
    trigger->setObjectName(QStringLiteral("task-relation-add-") + wireKey);
    trigger->setAccessibleName(QStringLiteral("Add to ") + relationLabel);
    connect(trigger, &AppInteraction::tapped, this, [this, wireKey, trigger] { Q_EMIT addRequested(wireKey, trigger); });
    _triggers.insert(wireKey, trigger);
    return trigger;
}

void TaskRelationsStrip::rebuild()
{
    _built = true;
    if (_body) {
        // A chip's tap may be what led here.
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    _body = new QWidget(this);
    _column->addWidget(_body);
    _error = nullptr;
    _chips.clear();
    _triggers.clear();

    const bool empty = _inputs.dependsOn.isEmpty() && _inputs.blocks.isEmpty();
    if (empty) {
        auto* row = new QHBoxLayout(_body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        if (_inputs.editable) {
            for (const TaskRelation& relation : taskRelations())
                row->addWidget(makeTrigger(relation.wireKey, relation.label, relation.label, _body));
        }
        row->addStretch(1);
        setVisible(_inputs.editable);
        return;
    }
    setVisible(true);

    const int itemGap = _inputs.desktop ? 4 : 8;
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(_inputs.desktop ? 4 : 12);
    if (_inputs.failed) {
        _error = new TaskSectionError(QStringLiteral("Couldn't load linked tasks"), _inputs.loading, _body);
        connect(_error, &TaskSectionError::retryRequested, this, &TaskRelationsStrip::retryRequested);
        column->addWidget(_error);
    }
    for (const TaskRelation& relation : taskRelations()) {
        const QStringList& ids = relation.wireKey == QLatin1String("blocks") ? _inputs.blocks : _inputs.dependsOn;
        auto* line = new WrapRow(itemGap, _body);
        line->add(new ThemedLabel(relation.label, relationsStripSmallFont, [] { return currentTokens().ink(40); }));
        QList<RelationChip*> chips;
        for (const QString& id : ids) {
            const auto title = _inputs.titles.constFind(id);
            const QString text = relationChipText(
                title != _inputs.titles.cend() ? std::optional<QString>(*title) : std::nullopt, _inputs.loading);
            auto* chip = new RelationChip(text, _inputs.editable, relation.warn);
            chip->setProperty("taskId", id);
            const QString key = relation.wireKey;
            connect(chip, &RelationChip::tapped, this, [this, id] { Q_EMIT taskOpenRequested(id); });
            connect(chip, &RelationChip::removeRequested, this, [this, key, id] { removeLink(key, id); });
            line->add(chip);
            chips.append(chip);
        }
        _chips.insert(relation.wireKey, chips);
        if (_inputs.editable)
            line->add(makeTrigger(relation.wireKey, QStringLiteral("Add task"), relation.label, line));
        line->fillWidth(480);
        column->addWidget(line);
    }
}

} // namespace tolvik
