#pragma once

#include "models/library/library_records.h"
#include "providers/library/library_merge_calls.h"
#include "utils/async/alive_token.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class Clock;
class DuplicateBannerView;
class StateContainer;
struct SnackBarRequest;

// What the document page tells the banner about itself.
struct DuplicateBannerInputs
{
    QString documentId;
    QString title;                  // the open editor's, else the stored one
    std::optional<QString> content; // likewise
    bool saved = false;             // the last save state is "saved"
    Instant createdAt;
    bool canEdit = false;
    std::optional<QString> mergedInto; // the metadata "merged_into" id
    std::function<void(const QString& documentId)> open; // opens a page in this page's pane
};

// What the banner reaches beyond itself.
struct DuplicateBannerDeps
{
    LibraryMergeCalls calls;
    const Clock* clock = nullptr;
    // Asks before a merge that lets more people read; true when confirmed.
    std::function<QCoro::Task<bool>(QString title, QString message, QString confirmLabel)> confirm;
    // Shows a message after hiding the one shown.
    std::function<void(SnackBarRequest request)> tell;

    // The window's account, clock, adaptive confirmation and snack bars (`anchor`'s host).
    static DuplicateBannerDeps forWindow(StateContainer& state, QWidget* anchor);
};

// A page worth comparing with others: a real title, else some content.
bool duplicateBannerSubstantive(const QString& title, const std::optional<QString>& content);

// The strip that catches a page just written although one like it exists: shortly after its
// first saves (while under ten minutes old) it asks the library once for similar pages and offers
// the likely, unsettled one to open, merge into or keep beside; a merged page points to the page
// that took it over.
class DuplicateBanner : public QWidget
{
public:
    static constexpr qint64 kRecentMicros = 600'000'000;
    static inline const QString kKeepBothFailed = QStringLiteral("Could not save your answer. Please try again.");
    static inline const QString kMergeFailed = QStringLiteral("Could not merge. Please try again.");
    static inline const QString kUndoFailed = QStringLiteral("Could not undo the merge.");

    DuplicateBanner(DuplicateBannerDeps deps, DuplicateBannerInputs inputs, QWidget* parent = nullptr);
    ~DuplicateBanner() override;

    // Runs the check again; a new document id forgets the last page's search and match.
    void setInputs(DuplicateBannerInputs inputs);
    const DuplicateBannerInputs& inputs() const { return _inputs; }

    const std::optional<SimilarDocument>& match() const { return _match; }
    bool merging() const { return _merging; }
    bool searched() const { return _searched; }
    DuplicateBannerView* view() const { return _view; }

    [[nodiscard]] QCoro::Task<void> merge(SimilarDocument match, bool confirm = false);
    [[nodiscard]] QCoro::Task<void> keepBoth(SimilarDocument match);

private:
    void maybeCheck();
    [[nodiscard]] QCoro::Task<void> search(QString documentId);
    void present();
    void tell(const QString& text);

    DuplicateBannerDeps _deps;
    DuplicateBannerInputs _inputs;
    std::optional<SimilarDocument> _match;
    bool _merging = false;
    bool _searched = false;
    DuplicateBannerView* _view = nullptr;
    AliveToken _alive;
};

} // namespace tolvik
