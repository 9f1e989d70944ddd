#include "widgets/chat/agents/agent_usage_chip.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/agent_turns/agent_usage_text.h"
#include "widgets/chat/agents/agent_block_parts.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/pressable.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tolvik {

namespace {

// A label column of 88, a gap of 6 and the value at the right.
class AgentUsageRow final : public QWidget
{
public:
    AgentUsageRow(const QString& label, const QString& value)
    {
        setObjectName(QStringLiteral("agent-usage-row"));
        const AppTokens& tokens = currentTokens();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 3, 12, 3);
        row->setSpacing(6);
        QLabel* name = agentBlockText(label, 12, tokens.colors.secondaryLabel, 400, false);
        name->setFixedWidth(88);
        row->addWidget(name, 0, Qt::AlignTop);
        QLabel* shown = agentBlockText(value, 12, tokens.colors.label);
        shown->setAlignment(Qt::AlignRight | Qt::AlignTop);
        shown->setMaximumHeight(shown->fontMetrics().lineSpacing() * 2);
        row->addWidget(shown, 1);
    }
};

// The capsule: 10-point name in ink 40 on ink 5.
class AgentUsagePill final : public Pressable
{
public:
    AgentUsagePill(const QString& name, std::function<void()> open) : _open(std::move(open))
    {
        setObjectName(QStringLiteral("agent-usage-pill"));
        setAccessibleName(name);
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(8, 2, 8, 2);
        _label = agentBlockText(name, 10, currentTokens().ink(40), 400, false);
        row->addWidget(_label);
        setContent(content);
        setPaint([](QPainter& p, const QRectF& box, const AppInteractionState&) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(currentTokens().ink(5));
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        });
        connect(this, &Pressable::tapped, this, [this] { _open(); });
    }

    QString text() const { return _label->text(); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        _open();
        event->accept();
    }

private:
    std::function<void()> _open;
    QLabel* _label;
};

} // namespace

QList<QPair<QString, QString>> agentUsageRows(const AgentUsage& usage)
{
    QList<QPair<QString, QString>> rows{
        {QStringLiteral("Model"), usage.model},
        {QStringLiteral("Uncached input"), QString::number(usage.inputTokens)},
        {QStringLiteral("Cached input"), QString::number(usage.cachedTokens)},
        {QStringLiteral("Output"), QString::number(usage.outputTokens)},
        {QStringLiteral("Total"), QString::number(usage.cachedTokens + usage.inputTokens + usage.outputTokens)},
    };
    if (usage.latencyMs)
        rows.append({QStringLiteral("Latency"), agentUsageLatencyText(*usage.latencyMs)});
    if (usage.costUsd)
        rows.append({QStringLiteral("Cost"), agentUsageCostText(*usage.costUsd)});
    return rows;
}

AgentUsageChip::AgentUsageChip(const AgentUsage& usage, const std::optional<QString>& runId, QWidget* parent)
    : QWidget(parent), _usage(usage), _runId(runId)
{
    setObjectName(QStringLiteral("agent-usage-chip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    AnchoredMenuOptions options;
    options.side = MenuSide::top;
    options.align = MenuAlign::start;
    options.width = 208;
    const QString name = shortModelName(usage.model);
    _menu = new AnchoredMenu(
        [name](AnchoredMenuController& controller) -> QWidget* {
            AnchoredMenuController* menu = &controller;
            return new AgentUsagePill(name, [menu] { menu->toggle(); });
        },
        [this](AnchoredMenuController&) { return menuRows(); }, options, this);
    _menu->setObjectName(QStringLiteral("agent-usage-menu"));
    row->addWidget(_menu, 0, Qt::AlignLeft);
    row->addStretch(1);
}

QString AgentUsageChip::text() const
{
    if (auto* pill = dynamic_cast<AgentUsagePill*>(_menu->trigger()))
        return pill->text();
    return QString();
}

QList<QWidget*> AgentUsageChip::menuRows() const
{
    QList<QWidget*> rows{new MenuLabel(QStringLiteral("Usage"))};
    for (const auto& [label, value] : agentUsageRows(_usage))
        rows.append(new AgentUsageRow(label, value));
    if (_runId) {
        rows.append(new MenuSeparator);
        QLabel* run = agentBlockText(*_runId, 10, withOpacity(currentTokens().colors.secondaryLabel, 0.6));
        run->setObjectName(QStringLiteral("agent-usage-run-id"));
        run->setContentsMargins(12, 2, 12, 4);
        run->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows.append(run);
    }
    return rows;
}

} // namespace tolvik
