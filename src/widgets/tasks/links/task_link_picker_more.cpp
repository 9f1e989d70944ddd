#include "widgets/tasks/links/task_link_picker_more.h"

#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>

#include <algorithm>

namespace tolvik {

TaskLinkPickerMoreRow::TaskLinkPickerMoreRow(bool failed, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), _failed(failed)
{
    auto* row = new QHBoxLayout(this);
    if (!failed) {
        row->setContentsMargins(12, 12, 12, 12);
        _spinner = new AppSpinner(AppSpinnerSize::xs);
        _spinner->setColor(currentTokens().ink(30));
        connect(&ThemeController::instance(), &ThemeController::changed, _spinner,
                [spinner = _spinner] { spinner->setColor(currentTokens().ink(30)); });
        row->addWidget(_spinner, 0, Qt::AlignCenter);
        return;
    }
    row->setContentsMargins(0, 0, 0, 0);
    _retry = new MenuRow(QStringLiteral("Couldn't load more \u00B7 Retry"));
    _retry->setObjectName(kRetryKey);
    // The caret's chevron, sized and inked by the row.
    _retry->setLeading(MenuMark::ofGlyph(glyphs::kChevronDown));
    connect(_retry, &AppInteraction::tapped, this, [onRetry] {
        if (onRetry)
            onRetry();
    });
    row->addWidget(_retry);
}

TaskLinkPickerPaging::TaskLinkPickerPaging(FetchPage fetch, std::function<void()> changed)
    : _fetch(std::move(fetch)), _changed(std::move(changed))
{
}

TaskLinkPickerPaging::~TaskLinkPickerPaging()
{
    _alive.invalidate();
}

void TaskLinkPickerPaging::notify()
{
    if (_changed)
        _changed();
}

void TaskLinkPickerPaging::search(const QString& query)
{
    _query = query;
    _options.clear();
    _ids.clear();
    _cursor.reset();
    _moreFailed = false;
    _loadingMore = false;
    _firstFailed = false;
    _loadingFirst = true;
    const int generation = ++_generation;
    notify();
    spawn(run(query, std::nullopt, generation), "task link picker page");
}

void TaskLinkPickerPaging::nearEnd()
{
    // After a failure only the retry row asks again.
    if (_moreFailed)
        return;
    loadMore();
}

void TaskLinkPickerPaging::retryMore()
{
    if (!_moreFailed)
        return;
    _moreFailed = false;
    notify();
    loadMore();
}

void TaskLinkPickerPaging::loadMore()
{
    if (!_cursor || _loadingMore || _loadingFirst || _moreFailed)
        return;
    _loadingMore = true;
    spawn(run(_query, _cursor, _generation), "task link picker page");
}

QCoro::Task<void> TaskLinkPickerPaging::run(QString query, std::optional<QString> cursor, int generation)
{
    const AliveGuard alive = _alive.guard();
    std::optional<Page> page;
    try {
        page = co_await _fetch(std::move(query), cursor);
    } catch (...) {
        // No page: the retry row shows below.
        logCaughtFailure(logCategory("tasks.links"), "fetching a page of tasks", QtDebugMsg);
    }
    if (!alive || generation != _generation)
        co_return;
    const bool first = !cursor.has_value();
    if (first)
        _loadingFirst = false;
    else
        _loadingMore = false;
    if (!page) {
        if (first)
            _firstFailed = true;
        else
            _moreFailed = true;
        notify();
        co_return;
    }
    // A page that repeats listed options adds only the new ones.
    if (first)
        _ids.clear();
    for (const TaskLinkOption& option : page->options) {
        if (_ids.contains(option.id))
            continue;
        _ids.insert(option.id);
        _options.append(option);
    }
    _cursor = page->nextCursor && !page->nextCursor->isEmpty() ? page->nextCursor : std::nullopt;
    notify();
}

} // namespace tolvik
