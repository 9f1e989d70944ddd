#include "screens/history/task_history_panel.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kHistoryPanelGlyph = 0xE1F5;      // history
constexpr char32_t kHistoryPanelCloseGlyph = 0xE1B2; // x

class HistoryPanelHeader final : public QWidget
{
public:
    explicit HistoryPanelHeader(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("task-history-header"));
        setFixedHeight(TaskHistoryPanel::kHeaderHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AppTokens& tokens = currentTokens();
        painter.fillRect(QRectF(0, height() - 1, width(), 1), tokens.color(ColorRole::Border));
        paintAppGlyph(painter, QRectF(14, (height() - 16) / 2.0, 16, 16), kHistoryPanelGlyph, 16,
                      tokens.color(ColorRole::TextSecondary));
    }
};

} // namespace

TaskHistoryPanel::TaskHistoryPanel(StateContainer& state, TaskHistoryPanelConfig config, QWidget* parent)
    : QWidget(parent), _docked(config.docked)
{
    setObjectName(QStringLiteral("task-history-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(_docked ? 1 : 0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new HistoryPanelHeader(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(38, 0, 8, 1);
    row->setSpacing(8);
    auto* title = new ThemedLabel(QStringLiteral("Version history"),
                                  [] { return AppleTypography::bodyStyle().withWeight(600).toFont(); },
                                  [] { return currentTokens().color(ColorRole::TextPrimary); }, header);
    title->setObjectName(QStringLiteral("task-history-title"));
    title->setTextFormat(Qt::PlainText);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    _close = new AppIconButton(kHistoryPanelCloseGlyph, QStringLiteral("Close version history"), header);
    _close->setObjectName(QStringLiteral("task-history-close"));
    std::function<void()> onClose = config.onClose;
    connect(_close, &AppInteraction::tapped, this, [onClose] {
        if (onClose)
            onClose();
    });
    row->addWidget(_close, 0, Qt::AlignVCenter);
    column->addWidget(header);

    DocHistoryPanelConfig list;
    list.entityKey = config.entityKey;
    list.onPreview = std::move(config.onPreview);
    list.onRestored = std::move(config.onRestored);
    list.reloadCounter = 0; // reloads only for another entity
    list.calls = std::move(config.calls);
    list.confirm = std::move(config.confirm);
    _history = new DocHistoryPanel(state, std::move(list), this);
    column->addWidget(_history, 1);
}

void TaskHistoryPanel::setEntityKey(const QString& entityKey)
{
    _history->setSource(entityKey, 0);
}

void TaskHistoryPanel::setDocked(bool docked)
{
    if (docked == _docked)
        return;
    _docked = docked;
    layout()->setContentsMargins(_docked ? 1 : 0, 0, 0, 0);
    update();
}

void TaskHistoryPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppTokens& tokens = currentTokens();
    painter.fillRect(rect(), tokens.color(ColorRole::Surface));
    if (_docked)
        painter.fillRect(QRectF(0, 0, 1, height()), tokens.color(ColorRole::Border));
}

} // namespace tolvik
