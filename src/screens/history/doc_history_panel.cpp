#include "screens/history/doc_history_panel.h"

#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "utils/logging/logging.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/history/doc_history_list.h"
#include "widgets/panels/confirm_adaptive.h"

#include <QVBoxLayout>

namespace tolvik {
namespace {

const QLoggingCategory& docHistoryPanelLog()
{
    return logCategory("history.panel");
}

} // namespace

DocHistoryPanel::DocHistoryPanel(StateContainer& state, DocHistoryPanelConfig config, QWidget* parent)
    : QWidget(parent), _state(&state), _config(std::move(config)),
      _calls(_config.calls ? *_config.calls : EntityHistoryCalls::forWindow(state))
{
    setObjectName(QStringLiteral("doc-history-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _list = new DocHistoryList(this);
    column->addWidget(_list, 1);
    connect(_list, &DocHistoryList::retryRequested, this, &DocHistoryPanel::reload);
    connect(_list, &DocHistoryList::restoreRequested, this, &DocHistoryPanel::restore);
    connect(_list, &DocHistoryList::previewRequested, this, [this](const HistoryEntry& entry) {
        if (_config.onPreview)
            _config.onPreview(entry);
    });
    show();
    reload();
}

DocHistoryPanel::~DocHistoryPanel() = default;

void DocHistoryPanel::setSource(const QString& entityKey, int reloadCounter)
{
    if (entityKey == _config.entityKey && reloadCounter == _config.reloadCounter)
        return;
    const bool otherEntity = entityKey != _config.entityKey;
    _config.entityKey = entityKey;
    _config.reloadCounter = reloadCounter;
    if (otherEntity) {
        // Another entity's rows are not a reload of these.
        _entries.clear();
        _restoringId.reset();
    }
    reload();
}

void DocHistoryPanel::reload()
{
    _loading = _entries.isEmpty() ? true : _loading;
    _failed = false;
    show();
    spawn(load(QPointer<DocHistoryPanel>(this), ++_generation), "load an entity's history");
}

QCoro::Task<void> DocHistoryPanel::load(QPointer<DocHistoryPanel> self, quint64 generation)
{
    if (!self)
        co_return;
    std::optional<QList<HistoryEntry>> entries;
    try {
        QCoro::Task<QList<HistoryEntry>> reading = self->_calls.history(self->_config.entityKey);
        entries = co_await std::move(reading);
    } catch (...) {
        logCaughtFailure(docHistoryPanelLog(), "loading an entity's history");
    }
    // A newer load (another key, a retry) answers for the panel.
    if (!self || generation != self->_generation)
        co_return;
    self->_loading = false;
    if (entries)
        self->_entries = std::move(*entries);
    else
        self->_failed = true;
    self->show();
}

void DocHistoryPanel::restore(const HistoryEntry& entry)
{
    if (!entry.versionNumber || _restoringId)
        return;
    spawn(runRestore(QPointer<DocHistoryPanel>(this), entry), "restore a version");
}

QCoro::Task<void> DocHistoryPanel::runRestore(QPointer<DocHistoryPanel> self, HistoryEntry entry)
{
    const Instant now = self->now();
    const QString title = QStringLiteral("Restore version?");
    const QString message = QStringLiteral("Restore to version ") + QString::number(*entry.versionNumber)
        + QStringLiteral(" from ") + entry.timeAgo(now) + QStringLiteral("?");
    bool confirmed = false;
    if (self->_config.confirm) {
        QCoro::Task<bool> asking = self->_config.confirm(self, title, message);
        confirmed = co_await std::move(asking);
    } else {
        QCoro::Task<bool> asking = confirmAdaptive(self, title, message, QStringLiteral("Restore"));
        confirmed = co_await std::move(asking);
    }
    if (!confirmed || !self)
        co_return;
    QPointer<SnackBarHost> notices = SnackBarHost::forWidget(self);
    self->_restoringId = entry.id;
    self->show();
    QCoro::Task<bool> restoring = self->_calls.restore(self->_config.entityKey, *entry.versionNumber);
    const bool restored = co_await std::move(restoring);
    if (!self)
        co_return;
    self->_restoringId.reset();
    self->show();
    if (restored) {
        if (self->_config.onRestored)
            self->_config.onRestored();
        if (self)
            self->reload();
    }
    if (notices) {
        SnackBarRequest notice;
        notice.text = restored ? QStringLiteral("Version restored") : QStringLiteral("Couldn't restore that version");
        notice.durationMs = 4000;
        notices->show(std::move(notice));
    }
}

Instant DocHistoryPanel::now() const
{
    if (_calls.now)
        return _calls.now();
    return _state ? windowNow(*_state) : Instant();
}

void DocHistoryPanel::show()
{
    DocHistoryListInputs inputs;
    inputs.entries = _entries;
    inputs.loading = _loading;
    inputs.failed = _failed;
    inputs.restoringId = _restoringId;
    inputs.offersPreview = bool(_config.onPreview);
    inputs.now = now();
    _list->setInputs(std::move(inputs));
}

} // namespace tolvik
