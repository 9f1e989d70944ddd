#pragma once

#include "models/documents/qa_evidence_screenshot.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/team_load_state.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

namespace tolvik {

class AccountSlots;
class DocumentService;

// The screenshots of one browser test report. A loaded list stays
// kKeepAliveMs after its last watcher left (a watcher coming back first keeps
// it); a failed or unfinished load goes with its last watcher, so the next
// one loads again.
class QaEvidenceNotifier final : public TeamLoadNotifier<QList<QaEvidenceScreenshot>>
{
public:
    static constexpr qint64 kKeepAliveMs = 600 * 1000;

    // `slots` none: the process's.
    QaEvidenceNotifier(DocumentService& service, QString documentId, AccountSlots* slots = nullptr);
    ~QaEvidenceNotifier() override;

    bool isKeptAlive() const { return _keeper != nullptr; }

protected:
    QCoro::Task<QList<QaEvidenceScreenshot>> load() override;
    void onDispose() override;
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    void keep();
    void release();

    DocumentService* _service;
    QString _documentId;
    QObject* _keeper = nullptr;
    TimerHandle _releaseTimer;
    bool _adjusting = false;
    std::function<void()> _removeReset;
};

extern const FamilyProvider<QaEvidenceNotifier, QString> qaEvidenceProvider;

// Saved QA evidence shows where the orchestration feature may be used.
extern const Computed<bool> qaEvidenceVisibleProvider;

// Evidence pictures from the web: fetchPublicImage (no token, the backend's own hosts or public
// ones only), decoded at the width asked (0: the picture's own size).
std::function<QCoro::Task<QImage>(QString url, int decodeWidth)> qaEvidenceNetworkImages();

// The last segment of the address's path; none when the address does not
// parse or its path names no file.
std::optional<QString> qaEvidenceFileName(const QString& url);

} // namespace tolvik
