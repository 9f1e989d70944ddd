#include "widgets/computers/run_timeline.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/computers/terminal_pane.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

ThemedLabel* timelineText(const QString& text, int weight, int ink, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [weight] { return AppleTypography::role(weight, AppFontSizes::caption()).toFont(); },
        [ink] { return currentTokens().ink(ink); }, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

RunTimeline::RunTimeline(QString executionId, ExecutionSetupSource source, QWidget* parent)
    : QWidget(parent), _executionId(std::move(executionId)), _source(std::move(source))
{
    setObjectName(QStringLiteral("runTimeline"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(timelineText(QStringLiteral("Timeline"), AppleTypography::semibold(), 90, this));
    _rows = new QWidget(this);
    _rowsLayout = new QVBoxLayout(_rows);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(2);
    column->addWidget(_rows);
    if (_source.subscribe) {
        QPointer<RunTimeline> self(this);
        _unsubscribe = _source.subscribe([self](const QString& kind, const Json& data) {
            if (self)
                self->onEvent(kind, data);
        });
    }
    rebuild();
    spawn(read(), "reading an execution's timeline");
}

RunTimeline::~RunTimeline()
{
    if (_unsubscribe)
        _unsubscribe();
}

void RunTimeline::onEvent(const QString& kind, const Json& data)
{
    if (kind != QLatin1String("execution.changed") || JsonRead::text(data, "execution_id") != _executionId)
        return;
    const std::optional<qint64> sequence = JsonRead::integer(data, "last_sequence");
    if (!sequence || *sequence <= _seen)
        return;
    spawn(read(), "reading an execution's timeline");
}

QCoro::Task<void> RunTimeline::read()
{
    if (_reading) {
        _again = true;
        co_return;
    }
    QPointer<RunTimeline> self(this);
    _reading = true;
    ++_readsStarted;
    try {
        if (!_source.events)
            throw std::runtime_error("no timeline");
        QCoro::Task<QList<ExecutionEvent>> reading = _source.events(_executionId, _seen);
        const QList<ExecutionEvent> events = co_await std::move(reading);
        if (self && !events.isEmpty()) {
            for (const ExecutionEvent& event : events) {
                _seen = std::max(_seen, event.sequence);
                _entries.append(event);
            }
            // Only the last ones show; the sequence is all the next read needs.
            if (_entries.size() > kShown)
                _entries.remove(0, _entries.size() - kShown);
            rebuild();
        }
    } catch (...) {
        // The next "execution.changed" reads again from the same sequence.
        logCaughtFailure(logCategory("computers.timeline"), "reading an execution's timeline", QtInfoMsg);
    }
    if (!self)
        co_return;
    _reading = false;
    if (_again) {
        _again = false;
        spawn(read(), "reading an execution's timeline");
    }
}

void RunTimeline::rebuild()
{
    discardLayoutItems(_rowsLayout);
    if (_entries.isEmpty()) {
        auto* none = timelineText(QStringLiteral("Nothing yet."), AppleTypography::regular(), 50, _rows);
        none->setObjectName(QStringLiteral("runTimeline.empty"));
        _rowsLayout->addWidget(none);
        return;
    }
    for (const ExecutionEvent& event : _entries) {
        auto* row = new QWidget(_rows);
        row->setObjectName(QStringLiteral("runTimeline.row"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        auto* sequence = timelineText(QString::number(event.sequence), AppleTypography::regular(), 50, row);
        sequence->setFixedWidth(32);
        line->addWidget(sequence);
        line->addWidget(timelineText(event.eventType, AppleTypography::medium(), 90, row));
        line->addSpacing(8);
        auto* description = new TerminalElidedText(
            event.description(), [] { return AppleTypography::captionStyle().toFont(); },
            [] { return currentTokens().ink(60); }, row);
        description->setObjectName(QStringLiteral("runTimeline.description"));
        line->addWidget(description, 1);
        _rowsLayout->addWidget(row);
    }
}

} // namespace tolvik
