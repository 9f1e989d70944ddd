#include "widgets/computers/computer_setup_checklist.h"

#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/ui/text/app_label_checklist.h"

#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tolvik {

ComputerSetupChecklist::ComputerSetupChecklist(std::optional<SetupProgress> progress, QString stepText, QWidget* parent)
    : QWidget(parent), _progress(std::move(progress)), _stepText(std::move(stepText)), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("computerSetupChecklist"));
    setAccessibleName(QStringLiteral("Setting up"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(6);
    rebuild();
}

void ComputerSetupChecklist::setProgress(std::optional<SetupProgress> progress)
{
    _progress = std::move(progress);
    rebuild();
}

void ComputerSetupChecklist::rebuild()
{
    discardLayoutItems(_column);
    if (_progress) {
        for (const QString& milestone : _progress->done)
            _column->addWidget(new ChecklistRow(milestone, ChecklistRowState::done, this));
    }
    _column->addWidget(new ChecklistRow(_progress ? _progress->step : _stepText, ChecklistRowState::current, this));
}

ExecutionSetupChecklist::ExecutionSetupChecklist(QString executionId, ExecutionSetupSource source, QWidget* parent)
    : QWidget(parent)
    , _executionId(std::move(executionId))
    , _source(std::move(source))
    , _checklist(new ComputerSetupChecklist(std::nullopt, QStringLiteral("Reaching the computer"), this))
{
    setObjectName(QStringLiteral("executionSetupChecklist"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_checklist);
}

ExecutionSetupChecklist::~ExecutionSetupChecklist()
{
    if (_unsubscribe)
        _unsubscribe();
}

void ExecutionSetupChecklist::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    if (_source.subscribe) {
        QPointer<ExecutionSetupChecklist> self(this);
        _unsubscribe = _source.subscribe([self](const QString& kind, const Json& data) {
            if (self)
                self->onEvent(kind, data);
        });
    }
    spawn(read(), "reading an execution's set-up");
}

void ExecutionSetupChecklist::onEvent(const QString& kind, const Json& data)
{
    if (kind != QLatin1String("execution.changed") || JsonRead::text(data, "execution_id") != _executionId)
        return;
    const std::optional<qint64> sequence = JsonRead::integer(data, "last_sequence");
    if (sequence && *sequence <= _lastSequence)
        return;
    spawn(read(), "reading an execution's set-up");
}

QCoro::Task<void> ExecutionSetupChecklist::read()
{
    if (_reading) {
        _again = true;
        co_return;
    }
    _reading = true;
    ++_readsStarted;
    QPointer<ExecutionSetupChecklist> self(this);
    try {
        if (!_source.events)
            throw std::runtime_error("no timeline");
        QCoro::Task<QList<ExecutionEvent>> reading = _source.events(_executionId, _lastSequence);
        const QList<ExecutionEvent> events = co_await std::move(reading);
        if (!self)
            co_return;
        std::optional<SetupProgress> found;
        for (const ExecutionEvent& event : events) {
            _lastSequence = std::max(_lastSequence, event.sequence);
            if (event.eventType != QLatin1String("milestone"))
                continue;
            const Json* setup = JsonRead::field(event.payload, "setup");
            if (std::optional<SetupProgress> parsed = setup ? SetupProgress::fromJson(*setup) : std::nullopt)
                found = std::move(parsed);
        }
        if (found)
            _checklist->setProgress(std::move(found));
    } catch (...) {
        // The next event reads again.
        logCaughtFailure(logCategory("computers.setup"), "reading an execution's set-up", QtInfoMsg);
    }
    if (!self)
        co_return;
    _reading = false;
    if (_again) {
        _again = false;
        co_await read();
    }
}

} // namespace tolvik
