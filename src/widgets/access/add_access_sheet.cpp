#include "widgets/access/add_access_sheet.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/access/access_candidate_tile.h"
#include "widgets/access/access_ui.h"
#include "widgets/access/add_access_step.h"
#include "widgets/display/clamped_text.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/responsive_sheet.h"

#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

AddAccessSheet::AddAccessSheet(AddAccessSheetConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("access-add-sheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    AddAccessStepConfig step;
    step.subjectName = _config.subjectName;
    step.search = _config.search;
    step.levelOptions = _config.levelOptions;
    step.addControls = _config.addControls;
    QPointer<AddAccessSheet> self(this);
    const auto add = _config.add;
    const QList<AccessLevelOption> options = _config.levelOptions;
    step.onPick = [self, add, options](AccessCandidate candidate) -> QCoro::Task<void> {
        if (!add)
            co_return;
        co_await add(candidate, usualLevel(candidate, options));
        if (self) {
            self->_lastAdded = candidate;
            self->_lastAddedListed = false;
            self->refresh();
        }
    };
    _step = new AddAccessStep(step, this);
    column->addWidget(_step);
    refresh();
    if (_config.attach)
        _config.attach(*this);
}

void AddAccessSheet::setRows(QList<AccessRow> rows)
{
    if (_config.rows == rows)
        return;
    _config.rows = std::move(rows);
    refresh();
}

std::optional<AccessRow> AddAccessSheet::addedRow() const
{
    if (!_lastAdded)
        return std::nullopt;
    for (const AccessRow& row : _config.rows) {
        if (row.id == _lastAdded->id)
            return row;
    }
    return std::nullopt;
}

void AddAccessSheet::refresh()
{
    QSet<QString> taken;
    for (const AccessRow& row : _config.rows)
        taken.insert(row.id);
    _step->setTakenIds(taken);
    // The person added here was listed and is gone again (undone from the card's notice): nothing
    // is added any more.
    if (_lastAdded && taken.contains(_lastAdded->id))
        _lastAddedListed = true;
    else if (_lastAdded && _lastAddedListed)
        _lastAdded.reset();
    if (!_lastAdded) {
        _lastAddedListed = false;
        _step->setBanner(nullptr);
        return;
    }
    const std::optional<AccessRow> row = addedRow();
    QPointer<AddAccessSheet> self(this);
    AccessAddedBannerConfig banner;
    banner.name = _lastAdded->name;
    banner.row = row;
    banner.options = _config.levelOptions;
    banner.busy = _busy;
    // Queued: the write redraws the banner that calls.
    banner.onLevel = [self](AccessLevel level) {
        QMetaObject::invokeMethod(
            self, [self, level] { spawn(self->changeLevel(level), "access.sheetLevel"); }, Qt::QueuedConnection);
    };
    if (row && row->canRemove) {
        banner.onUndo = [self] {
            QMetaObject::invokeMethod(self, [self] { spawn(self->undo(), "access.sheetUndo"); }, Qt::QueuedConnection);
        };
    }
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new AccessAddedBanner(banner, box));
    if (_error) {
        auto* error = new ClampedText(
            *_error,
            [] {
                TextStyle style = AppleTypography::bodyStyle();
                style.size = 12;
                return style.toFont();
            },
            [] { return currentTokens().color(ColorRole::Error); }, 3, box);
        error->setObjectName(QStringLiteral("access-add-sheet-error"));
        column->addWidget(error);
    }
    _step->setBanner(box);
}

QCoro::Task<void> AddAccessSheet::write(std::function<QCoro::Task<void>()> operation, bool forgetAfter)
{
    _busy = true;
    _error.reset();
    refresh();
    QPointer<AddAccessSheet> self(this);
    const std::optional<QString> failure = co_await accessAttempt(std::move(operation));
    if (!self)
        co_return;
    if (failure)
        self->_error = failure;
    else if (forgetAfter)
        self->_lastAdded.reset();
    self->_busy = false;
    self->refresh();
}

QCoro::Task<void> AddAccessSheet::changeLevel(AccessLevel level)
{
    const std::optional<AccessRow> row = addedRow();
    if (!row || !_config.setLevel)
        co_return;
    const auto setLevel = _config.setLevel;
    const std::function<QCoro::Task<void>()> operation = [setLevel, row, level]() { return setLevel(*row, level); };
    co_await write(operation, false);
}

QCoro::Task<void> AddAccessSheet::undo()
{
    const std::optional<AccessRow> row = addedRow();
    if (!row || !row->canRemove || !_config.remove)
        co_return;
    const auto remove = _config.remove;
    const std::function<QCoro::Task<void>()> operation = [remove, row]() { return remove(*row); };
    co_await write(operation, true);
}

QCoro::Task<void> showAddAccessSheet(QWidget* context, AddAccessSheetConfig config)
{
    PanelRoute* route = openResponsiveSheet(
        context, [config](PanelRoute&) { return new AddAccessSheet(config); },
        QStringLiteral("Add people, groups or agents"));
    if (route)
        co_await route->result();
}

} // namespace tolvik
