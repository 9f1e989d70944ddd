#pragma once

#include "models/community/community_post.h"
#include "models/community/pulse_entry.h"
#include "utils/async/alive_token.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class AllCommunityNotifier;
class AppIconButton;
class DashboardHeader;
class NotificationTray;
class PulseKindChips;
class PulseNewPostRow;
class PulseStreamList;
class ResizablePane;
class RouterView;
class FailedReadRetry;
class StateContainer;
struct CommunityFeedState;

// The Pulse tab: the active workspace's stream (the public one in the personal space), a list
// beside a reader on wide windows, cards with an entry as its own page on narrow ones. Pages while
// the user reads on, finds linked entries that are not loaded, marks the feed seen, starts posts.
class PulseScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideWidth = 768;
    static constexpr int kListWidth = 360;
    static constexpr int kSeekLimit = 100;

    // `entryId`: empty (the stream), a post's id, an update's ("update:..."), or "new".
    PulseScreen(StateContainer& state, QString entryId, QWidget* parent = nullptr);
    ~PulseScreen() override;

    // The route of the same screen with another entry: the state stays.
    void setEntryId(QString entryId);
    const QString& entryId() const { return _entryId; }

    // The entry in the reader (wide: the first one when the route names none), or empty.
    QString shownId() const { return _shownId; }
    // "3 of 40+", or empty when nothing loaded is shown.
    QString positionText() const { return _position; }
    // "gone", "failed", "loading" or empty: what stands in for an open id without its entry.
    QString placeholderKind() const { return _placeholderKind; }
    // What the body shows instead of the stream, or empty.
    QString emptyTitle() const { return _emptyTitle; }
    bool composing() const { return _entryId == QLatin1String("new"); }
    bool sheetOpen() const { return _sheetOpen; }
    // The workspace whose feed this screen marked seen; none in the personal space.
    const std::optional<QString>& markedSeen() const { return _seenTeamId; }
    bool chipsShown() const;
    PulseStreamList* stream() const;
    QWidget* readerWidget() const { return _reader; }
    PulseKindChips* chips() const { return _chips; }
    PulseNewPostRow* newPostRow() const { return _newPost; }
    DashboardHeader* header() const { return _header; }

    // Moves to an entry (none: back to the stream), as J, K and the navigation do.
    void go(const QString& entryId);
    void open(const PulseEntry& entry);
    void compose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Resolved
    {
        std::optional<PulseEntry> shown;
        qsizetype index = -1;
        std::optional<PulseEntry> next;
        std::optional<PulseEntry> previous;
    };

    bool wide() const;
    Instant now() const;
    void placePane();
    std::optional<QString> scope() const;
    AllCommunityNotifier& feed() const;
    QString openId() const { return composing() ? QString() : _entryId; }
    Resolved resolve(const CommunityFeedState& feed) const;
    std::pair<std::optional<PulseEntry>, std::optional<PulseEntry>> neighbours() const;
    void follow();
    void rebuild();
    void seek(const CommunityFeedState& feed);
    void markSeen();
    void readLinked(const QString& id);
    void retryLinked();
    void showRight(const QString& key, const Resolved& resolved);
    QWidget* readerFor(const PulseEntry& entry, const Resolved& resolved, bool withNav);
    QWidget* placeholder(const QString& id);
    QWidget* emptyState(const CommunityFeedState& feed);
    void openComposerSheet();
    void later(std::function<void()> step);
    // Puts the window's assistant bar aside while a post is in the reader.
    void markBarAside(bool aside);

    StateContainer* _state;
    QString _entryId;
    std::optional<QString> _seenTeamId;
    std::optional<CommunityPost> _linked;
    std::optional<QString> _goneId;
    // The linked post whose read failed, and its read-again (keyed by post).
    struct FailedLink
    {
        std::optional<QString> id;
        std::unique_ptr<FailedReadRetry> retry;
    };
    FailedLink _failed;
    std::optional<QString> _readingId;
    bool _sheetOpen = false;
    bool _claimed = false;
    bool _redirecting = false;
    std::optional<std::optional<QString>> _followed; // the scope whose feed is followed
    QMetaObject::Connection _feedWatch;
    QPointer<QObject> _barAside;
    bool _postInReader = false;
    QString _shownId;
    QString _position;
    QString _placeholderKind;
    QString _emptyTitle;
    QString _rightKey;
    QString _emptyKey;
    DashboardHeader* _header = nullptr;
    NotificationTray* _tray = nullptr;
    AppIconButton* _newPostButton = nullptr;
    QWidget* _body = nullptr;
    QWidget* _column = nullptr;
    ResizablePane* _pane = nullptr;
    PulseKindChips* _chips = nullptr;
    PulseNewPostRow* _newPost = nullptr;
    QWidget* _empty = nullptr;
    PulseStreamList* _wideList = nullptr;
    PulseStreamList* _phoneList = nullptr;
    QWidget* _divider = nullptr;
    QWidget* _right = nullptr;
    QPointer<QWidget> _reader;
    QWidget* _openedPage = nullptr;
    QWidget* _openedNav = nullptr;
    QPointer<QWidget> _navRow;
    AliveToken _alive;
    Instant _fixedNow; // a window without a process context (fixtures) tells ages against this

public:
    // The time ages are told against in a window without a process context.
    void setFixedNowForFixtures(Instant now) { _fixedNow = now; }
};

// Puts the screen behind "PulseScreen" ("/home/pulse", "/home/pulse/new", "/home/pulse/:entryId").
void installPulseScreen(RouterView& router, StateContainer& state);

} // namespace tolvik
