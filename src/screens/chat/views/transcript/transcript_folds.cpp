#include "screens/chat/views/transcript/transcript_folds.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QPainter>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

namespace {

constexpr int kFoldsPanelTop = 2;
constexpr int kFoldsPanelBottom = 4;

ThemedLabel* foldsPanelItem(const QString& text)
{
    auto* label = new ThemedLabel(
        text, [] { return AppleTypography::role(400, 12).toFont(); },
        [] { return currentTokens().colors.secondaryLabel; });
    label->setObjectName(QStringLiteral("activity-details-item"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Clears the loading mark while the list is there.
void foldsClearLoading(const std::weak_ptr<TranscriptFolds>& folds)
{
    if (auto held = folds.lock())
        held->setLoadingSource(std::nullopt);
}

} // namespace

void TranscriptFolds::toggle(const QString& messageId)
{
    if (!_expanded.remove(messageId))
        _expanded.insert(messageId);
    if (_redraw)
        _redraw();
}

void TranscriptFolds::setLoadingSource(std::optional<QString> causeId)
{
    _loadingSource = std::move(causeId);
    if (_redraw)
        _redraw();
}

void TranscriptFolds::setPanelOpen(const QString& messageId, bool open)
{
    if (open)
        _openPanels.insert(messageId);
    else
        _openPanels.remove(messageId);
}

TranscriptRowStack::TranscriptRowStack(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("transcriptRowStack"));
}

void TranscriptRowStack::add(QWidget* part)
{
    part->setParent(this);
    part->show();
    _parts.append(part);
    place();
}

void TranscriptRowStack::partHeightChanged()
{
    place();
    if (_onHeightChanged)
        _onHeightChanged();
}

int TranscriptRowStack::heightForWidth(int width) const
{
    int height = 0;
    for (const QWidget* part : _parts) {
        const int own = part->hasHeightForWidth() ? part->heightForWidth(width) : -1;
        height += own >= 0 ? own : part->sizeHint().height();
    }
    return height;
}

void TranscriptRowStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void TranscriptRowStack::place()
{
    int y = 0;
    for (QWidget* part : std::as_const(_parts)) {
        const int own = part->hasHeightForWidth() ? part->heightForWidth(width()) : -1;
        const int height = own >= 0 ? own : part->sizeHint().height();
        int partWidth = width();
        if (part->maximumWidth() < partWidth)
            partWidth = part->maximumWidth();
        part->setGeometry(0, y, partWidth, height);
        y += height;
    }
}

QCoro::Task<void> showSourceMessage(std::weak_ptr<TranscriptFolds> folds, QString causeId, SourceMessageSteps steps)
{
    if (auto held = folds.lock())
        held->setLoadingSource(causeId);
    std::optional<ChatMessage> message;
    try {
        if (steps.fetch)
            message = co_await steps.fetch(causeId);
    } catch (const std::exception&) {
        message.reset(); // a failed load reads as a missing message
    }
    if (folds.expired())
        co_return;
    if (!message || !message->roomId || message->roomId->isEmpty()) {
        if (steps.snack)
            steps.snack(QStringLiteral("Source message is unavailable"));
        foldsClearLoading(folds);
        co_return;
    }
    const QString roomId = *message->roomId;
    const QString messageId = message->id;
    try {
        if (steps.selectRoom)
            co_await steps.selectRoom(roomId);
        if (steps.jump)
            steps.jump(JumpToMessageTarget{roomId, messageId});
    } catch (...) {
        foldsClearLoading(folds);
        throw;
    }
    foldsClearLoading(folds);
}

ActivityDetailsPanel::ActivityDetailsPanel(MessageCoordination coordination, std::optional<QString> loadingSourceId,
                                           bool open, Actions actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("activity-details"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kFoldsPanelTop, 0, kFoldsPanelBottom);
    column->setSpacing(0);

    auto* content = new QWidget;
    auto* inset = new QVBoxLayout(content);
    inset->setContentsMargins(16, 0, 16, 10);
    auto* run = new WrapRow(12);
    run->setObjectName(QStringLiteral("activity-details-run"));
    _items.append(QString(coordination.kind).replace(QLatin1Char('_'), QLatin1Char(' ')));
    _items.append(coordination.priority + QStringLiteral(" priority"));
    if (coordination.depth >= 1)
        _items.append(QStringLiteral("depth ") + QString::number(coordination.depth));
    for (const QString& item : std::as_const(_items))
        run->add(foldsPanelItem(item));

    _openTask = new AppButton(QStringLiteral("Open task"));
    _openTask->setObjectName(QStringLiteral("activity-open-task"));
    _openTask->setVariant(AppButtonVariant::link);
    _openTask->setSize(AppButtonSize::xs);
    const QString taskId = coordination.taskId;
    auto openTask = actions.openTask;
    QObject::connect(_openTask, &AppInteraction::tapped, _openTask, [openTask, taskId] {
        if (openTask)
            openTask(taskId);
    });
    run->add(_openTask);

    if (coordination.causeMessageId) {
        const QString causeId = *coordination.causeMessageId;
        _source = new AppButton(QStringLiteral("Show source message"));
        _source->setObjectName(QStringLiteral("activity-show-source"));
        _source->setVariant(AppButtonVariant::link);
        _source->setSize(AppButtonSize::xs);
        // One load at a time: every panel waits while any cause is loading.
        _source->setLoading(loadingSourceId == causeId);
        _source->setInteractionEnabled(!loadingSourceId.has_value());
        auto showSource = actions.showSource;
        QObject::connect(_source, &AppInteraction::tapped, _source, [showSource, causeId] {
            if (showSource)
                showSource(causeId);
        });
        run->add(_source);
    }
    inset->addWidget(run);

    _section = new CollapsibleSection(QStringLiteral("Activity details"), std::nullopt, open, content);
    auto openChanged = actions.openChanged;
    connect(_section, &CollapsibleSection::openChanged, this, [this, openChanged](bool isOpen) {
        updateGeometry();
        if (openChanged)
            openChanged(isOpen);
    });
    column->addWidget(_section);
    setMaximumWidth(kMaxWidth);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

int ActivityDetailsPanel::heightForWidth(int width) const
{
    const int inner = std::min(width, kMaxWidth);
    const int section = _section->heightForWidth(inner);
    return kFoldsPanelTop + kFoldsPanelBottom + (section >= 0 ? section : _section->sizeHint().height());
}

QSize ActivityDetailsPanel::sizeHint() const
{
    return {kMaxWidth, heightForWidth(kMaxWidth)};
}

void ActivityDetailsPanel::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(tokens.color(ColorRole::Border), 0.35), 1));
    painter.setBrush(Qt::NoBrush);
    const QRectF box = QRectF(rect()).adjusted(0.5, kFoldsPanelTop + 0.5, -0.5, -kFoldsPanelBottom - 0.5);
    painter.drawRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
}

} // namespace tolvik
