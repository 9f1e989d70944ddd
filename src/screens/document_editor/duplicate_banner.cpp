#include "screens/document_editor/duplicate_banner.h"

#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/document_editor/document_page_banners.h"
#include "widgets/panels/confirm_adaptive.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(duplicateBannerLog, "tolvik.duplicate_banner")

QString duplicateQuoted(const QString& title)
{
    return QStringLiteral("\"") + title + QStringLiteral("\"");
}

// Undoes a merge and opens the merged page again; works after the banner has gone, but speaks
// only while it is there.
QCoro::Task<void> undoDuplicateMerge(LibraryMergeCalls calls, QString documentId,
                                     std::function<void(const QString&)> open,
                                     std::function<void(SnackBarRequest)> tell, AliveGuard shown)
{
    try {
        auto undoing = calls.undoMerge(documentId);
        co_await std::move(undoing);
    } catch (...) {
        logCaughtFailure(duplicateBannerLog(), "undoing a merge");
        if (shown && tell) {
            SnackBarRequest request;
            request.text = DuplicateBanner::kUndoFailed;
            request.tone = SnackBarTone::failure;
            tell(std::move(request));
        }
        co_return;
    }
    if (open)
        open(documentId);
}

} // namespace

DuplicateBannerDeps DuplicateBannerDeps::forWindow(StateContainer& state, QWidget* anchor)
{
    DuplicateBannerDeps deps;
    deps.calls = LibraryMergeCalls::forWindow(state);
    deps.clock = windowProcessClock(state);
    QPointer<QWidget> context(anchor);
    deps.confirm = [context](QString title, QString message, QString confirmLabel) -> QCoro::Task<bool> {
        if (!context)
            co_return false;
        ConfirmAdaptiveOptions options;
        co_return co_await confirmAdaptive(context, std::move(title), std::move(message), std::move(confirmLabel),
                                           std::move(options));
    };
    deps.tell = [context](SnackBarRequest request) {
        SnackBarHost* host = context ? SnackBarHost::forWidget(context) : nullptr;
        if (!host)
            return;
        host->dismissCurrent();
        host->show(std::move(request));
    };
    return deps;
}

bool duplicateBannerSubstantive(const QString& title, const std::optional<QString>& content)
{
    const QString trimmed = title.trimmed();
    if (!trimmed.isEmpty() && trimmed != QLatin1String("Untitled"))
        return true;
    return !content.value_or(QString()).trimmed().isEmpty();
}

DuplicateBanner::DuplicateBanner(DuplicateBannerDeps deps, DuplicateBannerInputs inputs, QWidget* parent)
    : QWidget(parent), _deps(std::move(deps)), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("document-duplicate"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _view = new DuplicateBannerView(this);
    column->addWidget(_view);
    connect(_view, &DuplicateBannerView::openRequested, this, [this] {
        if (_match && _inputs.open)
            _inputs.open(_match->documentId);
    });
    connect(_view, &DuplicateBannerView::openMergedRequested, this, [this] {
        if (_inputs.mergedInto && _inputs.open)
            _inputs.open(*_inputs.mergedInto);
    });
    connect(_view, &DuplicateBannerView::mergeRequested, this, [this] {
        if (_match && !_merging)
            spawn(merge(*_match), "merge a page into its duplicate");
    });
    connect(_view, &DuplicateBannerView::keepBothRequested, this, [this] {
        if (_match && !_merging)
            spawn(keepBoth(*_match), "keep a page beside its duplicate");
    });
    present();
    maybeCheck();
}

DuplicateBanner::~DuplicateBanner()
{
    _alive.invalidate();
}

void DuplicateBanner::setInputs(DuplicateBannerInputs inputs)
{
    if (inputs.documentId != _inputs.documentId) {
        _searched = false;
        _match.reset();
    }
    _inputs = std::move(inputs);
    present();
    maybeCheck();
}

void DuplicateBanner::maybeCheck()
{
    if (_searched || _inputs.mergedInto || !_inputs.canEdit || !_inputs.saved || !_deps.clock
        || !_deps.calls.findSimilar)
        return;
    if (_deps.clock->now().microsSince(_inputs.createdAt) >= kRecentMicros)
        return;
    if (!duplicateBannerSubstantive(_inputs.title, _inputs.content))
        return;
    _searched = true;
    spawn(search(_inputs.documentId), "look for pages like this one");
}

QCoro::Task<void> DuplicateBanner::search(QString documentId)
{
    const AliveGuard alive = _alive.guard();
    QList<SimilarDocument> found;
    try {
        auto asking = _deps.calls.findSimilar(documentId);
        found = co_await std::move(asking);
    } catch (...) {
        // A failed search offers nothing.
        logCaughtFailure(duplicateBannerLog(), "looking for similar pages");
        co_return;
    }
    if (!alive || documentId != _inputs.documentId)
        co_return;
    _match.reset();
    for (const SimilarDocument& similar : found)
        if (similar.likely && !similar.settled) {
            _match = similar;
            break;
        }
    present();
}

QCoro::Task<void> DuplicateBanner::keepBoth(SimilarDocument match)
{
    const AliveGuard alive = _alive.guard();
    // Gone at once, so it cannot be asked twice.
    _match.reset();
    present();
    try {
        auto keeping = _deps.calls.keepBoth(_inputs.documentId, match.documentId);
        co_await std::move(keeping);
    } catch (...) {
        logCaughtFailure(duplicateBannerLog(), "keeping both pages");
        if (!alive)
            co_return;
        _match = match;
        present();
        tell(kKeepBothFailed);
    }
}

QCoro::Task<void> DuplicateBanner::merge(SimilarDocument match, bool confirm)
{
    const AliveGuard alive = _alive.guard();
    const QString documentId = _inputs.documentId;
    _merging = true;
    present();
    std::optional<DisclosureRequired> refusal;
    bool failed = false;
    try {
        auto merging = _deps.calls.merge(documentId, match.documentId, confirm);
        co_await std::move(merging);
    } catch (const DisclosureRequired& disclosure) {
        refusal = disclosure;
    } catch (...) {
        logCaughtFailure(duplicateBannerLog(), "merging a page into its duplicate");
        failed = true;
    }
    if (!alive)
        co_return;
    if (refusal) {
        _merging = false;
        present();
        bool confirmed = false;
        if (_deps.confirm) {
            const QString title = QStringLiteral("Merge into ") + duplicateQuoted(match.title) + QStringLiteral("?");
            auto asking = _deps.confirm(title, refusal->message(), QStringLiteral("Merge anyway"));
            confirmed = co_await std::move(asking);
        }
        if (confirmed && alive) {
            auto again = merge(match, true);
            co_await std::move(again);
        }
        co_return;
    }
    if (failed) {
        tell(kMergeFailed);
    } else {
        _match.reset();
        if (_inputs.open)
            _inputs.open(match.documentId);
        if (_deps.tell) {
            SnackBarRequest request;
            request.text = QStringLiteral("Merged into ") + duplicateQuoted(match.title)
                           + QStringLiteral(". This page is archived.");
            request.actionLabel = QStringLiteral("Undo");
            request.durationMs = 0; // until dismissed or used
            request.tone = SnackBarTone::success;
            request.onAction = [calls = _deps.calls, documentId, open = _inputs.open, tell = _deps.tell,
                                shown = _alive.guard()] {
                spawn(undoDuplicateMerge(calls, documentId, open, tell, shown), "undo a merge");
            };
            _deps.tell(std::move(request));
        }
    }
    // The open callback may have replaced the page, and this banner with it.
    if (!alive)
        co_return;
    _merging = false;
    present();
}

void DuplicateBanner::present()
{
    DuplicateBannerLook look;
    look.mergedInto = _inputs.mergedInto.has_value();
    if (_match) {
        look.matchTitle = _match->title;
        look.matchArchived = _match->archived;
    }
    look.merging = _merging;
    _view->setLook(look);
    setHidden(_view->isHidden());
}

void DuplicateBanner::tell(const QString& text)
{
    if (!_deps.tell)
        return;
    SnackBarRequest request;
    request.text = text;
    request.tone = SnackBarTone::failure;
    _deps.tell(std::move(request));
}

} // namespace tolvik
