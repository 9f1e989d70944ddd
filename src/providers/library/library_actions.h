#pragma once

#include "models/documents/document.h"
#include "models/library/library_move_targets.h"
#include "models/library/library_records.h"
#include "providers/state/provider.h"
#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class Clock;
class LibraryDocNode;
class PendingDocumentCreates;
class Scheduler;
class StateContainer;

// A page being made: the optimistic page shown at once and the creation,
// which completes with the stored page or none when it failed.
struct LibraryPageCreation
{
    Document page;
    Completer<std::optional<Document>> created;
};

// A banner of the window's message area with its buttons.
struct LibraryBanner
{
    struct Action
    {
        QString label;
        std::function<void()> run;
    };
    QString text;
    QList<Action> actions;
};

// One row of a page's menu; the menu closes before `run` runs.
struct LibraryMenuRow
{
    QString label;
    QString icon;
    bool danger = false;
    std::function<void()> run;
};

// What the view that builds the actions lends them: the message area, confirmations, panels
// and whether it is still shown. Each is copied into work that outlives the actions (a
// background create), so it must stay safe to call after the view is gone. Unset: nothing
// happens (a confirmation reads as declined).
struct LibraryActionsHost
{
    std::function<void(const QString& text)> say;
    std::function<void(const LibraryBanner& banner)> showBanner;
    std::function<void()> hideBanner;
    std::function<QCoro::Task<bool>(QString title, QString body, QString confirmLabel)> confirm;
    std::function<bool()> mounted; // unset: mounted
    std::function<void(const Document& page)> openDocument;
    // None: the panel was dismissed.
    std::function<QCoro::Task<std::optional<LibraryDestination>>(QStringList ids, bool alsoAdd, QString title)>
        pickDestination;
    std::function<void(const LibraryDocNode& row)> openAccess;
    std::function<void(const LibraryDocNode& row, QString title)> showKindLabel;
    std::function<void(std::optional<QString> parentId, QString starter)> createWithAssistant;

    // Time for the page and the waits between attempts; unset: the window's process's.
    const Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
    // Account pieces; unset: the window's sign-in and account session's.
    std::function<std::optional<QString>()> signedInUserId;
    PendingDocumentCreates* creates = nullptr;
    std::function<QCoro::Task<void>(QString documentId, QString userId)> removeDraft;
};

// The library's page actions for one view: made whenever needed, holding nothing between calls.
// Every failure ends as a message; nothing throws to the caller. The work a call starts runs on a
// copy of the actions it keeps, so a view may spawn it from a local that ends at once.
class LibraryActions
{
public:
    // The waits between the attempts of a background create (seven attempts at most).
    static constexpr std::array<int, 6> kCreateRetryDelaysMs{1000, 2000, 4000, 8000, 16000, 30000};

    explicit LibraryActions(StateContainer& state, LibraryActionsHost host = {});
    virtual ~LibraryActions();

    // None without a signed-in user; otherwise the page shown at once (a new UUID v4, in the
    // tree and the documents list) and its creation, saved in the background with retries.
    virtual std::optional<LibraryPageCreation> createNow(std::optional<QString> kind = {},
                                                         std::optional<QString> lifecycle = {},
                                                         std::optional<QString> parentId = {},
                                                         std::optional<QString> role = {},
                                                         std::optional<QString> content = {}, QString title = {});
    // createNow, then the stored page opened while the view is shown; none when it failed.
    [[nodiscard]] QCoro::Task<std::optional<Document>> create(std::optional<QString> content = {},
                                                              std::optional<QString> kind = {},
                                                              std::optional<QString> parentId = {},
                                                              std::optional<QString> role = {}, QString title = {});

    // Moves pages (or also adds the first one) to `destinationId`, none: the top of the library,
    // asking first when more people would read them.
    [[nodiscard]] QCoro::Task<void> relocate(QStringList ids, std::optional<QString> destinationId, bool alsoAdd,
                                             QString title);
    [[nodiscard]] QCoro::Task<void> pickDestination(QStringList ids, bool alsoAdd, QString title);
    [[nodiscard]] QCoro::Task<void> trash(QString id);
    [[nodiscard]] QCoro::Task<void> restore(QString id);
    [[nodiscard]] QCoro::Task<void> archive(QString id);
    [[nodiscard]] QCoro::Task<void> unarchive(QString id);
    [[nodiscard]] QCoro::Task<void> unplace(QString id, QString parentId);
    // Not optimistic: the list takes the server's page.
    [[nodiscard]] QCoro::Task<void> togglePin(LibraryDocNode row);

    // The row menu by lens and the page's state.
    QList<LibraryMenuRow> menuRows(bool offerCreateInside, LibraryLens lens, const LibraryDocNode& row,
                                   const std::optional<QString>& shownUnder);

protected:
    StateContainer& state() const;

private:
    template <typename Start>
    [[nodiscard]] QCoro::Task<void> onKeptCopy(Start start) const;
    [[nodiscard]] QCoro::Task<void> relocateHere(QStringList ids, std::optional<QString> destinationId, bool alsoAdd,
                                                 QString title);
    [[nodiscard]] QCoro::Task<void> pickDestinationHere(QStringList ids, bool alsoAdd, QString title);
    [[nodiscard]] QCoro::Task<void> trashHere(QString id);
    [[nodiscard]] QCoro::Task<void> restoreHere(QString id);
    [[nodiscard]] QCoro::Task<void> archiveHere(QString id);
    [[nodiscard]] QCoro::Task<void> unarchiveHere(QString id);
    [[nodiscard]] QCoro::Task<void> unplaceHere(QString id, QString parentId);
    [[nodiscard]] QCoro::Task<void> togglePinHere(LibraryDocNode row);
    [[nodiscard]] QCoro::Task<void> confirmMoved(QStringList ids, std::optional<QString> destinationId,
                                                 QString destinationName);
    QString titleOf(const QString& id) const;
    void say(const QString& text) const;
    bool mounted() const;

    // Ends with the window while a kept copy's work is still out.
    QPointer<StateContainer> _state;
    LibraryActionsHost _host;
};

} // namespace tolvik
