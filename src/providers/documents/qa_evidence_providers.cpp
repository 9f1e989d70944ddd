#include "providers/documents/qa_evidence_providers.h"

#include "core/features/app_feature.h"
#include "providers/documents/documents_state.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/documents/document_service.h"
#include "services/media/public_image_fetch.h"

#include <QMetaMethod>
#include <QPointer>
#include <QUrl>

#include <utility>

namespace tolvik {

namespace {

bool qaEvidenceWatchSignal(const QMetaMethod& signal)
{
    return signal == QMetaMethod::fromSignal(&StateNotifierBase::changed)
        || signal == QMetaMethod::fromSignal(&StateNotifierBase::dirtied);
}

} // namespace

QaEvidenceNotifier::QaEvidenceNotifier(DocumentService& service, QString documentId, AccountSlots* slots)
    : _service(&service), _documentId(std::move(documentId))
{
    QPointer<QaEvidenceNotifier> self(this);
    AccountSlots& target = slots ? *slots : AccountSlots::instance();
    _removeReset = target.add(AccountSlot::QaEvidenceInvalidate, [self](AccountSlotContext) -> QCoro::Task<void> {
        if (!self || self->isDisposed())
            co_return;
        // Another account's evidence is never shown: watched lists load again,
        // the others go.
        self->clear();
        if (self->isKeptAlive())
            self->release();
        else
            self->reload();
    });
    reload();
}

QaEvidenceNotifier::~QaEvidenceNotifier()
{
    if (!isDisposed())
        dispose();
}

void QaEvidenceNotifier::onDispose()
{
    _releaseTimer.cancel();
    if (auto remove = std::exchange(_removeReset, nullptr))
        remove();
}

QCoro::Task<QList<QaEvidenceScreenshot>> QaEvidenceNotifier::load()
{
    auto fetch = _service->getQaEvidence(_documentId);
    QList<QaEvidenceScreenshot> screenshots = co_await std::move(fetch);
    co_return screenshots;
}

void QaEvidenceNotifier::connectNotify(const QMetaMethod& signal)
{
    TeamLoadNotifier::connectNotify(signal);
    if (_adjusting || !qaEvidenceWatchSignal(signal) || !_keeper)
        return;
    // A watcher came back before the release.
    _releaseTimer.cancel();
    _adjusting = true;
    delete std::exchange(_keeper, nullptr);
    _adjusting = false;
}

void QaEvidenceNotifier::disconnectNotify(const QMetaMethod& signal)
{
    if (!_adjusting && qaEvidenceWatchSignal(signal) && !isDisposed() && !_keeper) {
        // Counted on the next turn, as the container does: a watcher being
        // destroyed is still connected now. Posted before the container's own
        // check, so the keeper is in place when that one runs.
        QPointer<QaEvidenceNotifier> self(this);
        QMetaObject::invokeMethod(this, [self] {
            if (self && !self->isDisposed() && !self->_keeper && self->listenerCount() == 0
                && self->state().value && !self->state().isLoading)
                self->keep();
        }, Qt::QueuedConnection);
    }
    TeamLoadNotifier::disconnectNotify(signal);
}

void QaEvidenceNotifier::keep()
{
    _adjusting = true;
    _keeper = new QObject(this);
    connect(this, &StateNotifierBase::changed, _keeper, [] {});
    _adjusting = false;
    QPointer<QaEvidenceNotifier> self(this);
    _releaseTimer = Scheduler::instance().singleShot(kKeepAliveMs, [self] {
        if (self && !self->isDisposed())
            self->release();
    });
}

void QaEvidenceNotifier::release()
{
    _releaseTimer.cancel();
    // Dropping the keeper's connection lets the container dispose the holder.
    _adjusting = true;
    delete std::exchange(_keeper, nullptr);
    _adjusting = false;
}

const FamilyProvider<QaEvidenceNotifier, QString> qaEvidenceProvider{
    "qaEvidenceProvider",
    [](StateContainer& c, const QString& documentId) {
        return std::make_unique<QaEvidenceNotifier>(c.read(documentServiceProvider).service(), documentId);
    },
    FamilyOptions{.autoDispose = true}};

const Computed<bool> qaEvidenceVisibleProvider{"qaEvidenceVisibleProvider", [](Watch& w) {
    return w.watch(featurePolicyDecisionProvider(AppFeature::wendoOrchestration)).available;
}};

std::optional<QString> qaEvidenceFileName(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    const QString path = parsed.path(QUrl::FullyDecoded);
    const QString last = path.section(QLatin1Char('/'), -1);
    if (last.isEmpty())
        return std::nullopt;
    return last;
}

std::function<QCoro::Task<QImage>(QString url, int decodeWidth)> qaEvidenceNetworkImages()
{
    return [](QString url, int decodeWidth) { return fetchPublicImage(std::move(url), decodeWidth); };
}

} // namespace tolvik
