#pragma once

#include "models/time_tracking/tracker_wendo_line.h"
#include "utils/time/clock.h"
#include "utils/time/instant.h"
#include "models/tasks/records/task_link_option.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace tolvik {

class AppIconButton;
class AtomTextEdit;
class MentionsOverlay;

// An answer flattened to one line: link labels kept, emphasis, code marks and
// heading marks dropped, white space folded.
QString trackerPlainText(const QString& markdown);

// What the tracker screen shows the drawer; the drawer owns none of it.
struct TrackerWendoDrawerInputs
{
    QList<TrackerWendoLine> lines; // oldest first
    bool working = false;
    bool open = false;
    std::optional<Instant> readAt;
    // None while the view has no thread.
    std::function<void()> onOpenThread;
};

// Where the drawer's requests go; the screen turns them into actions.
struct TrackerWendoDrawerCallbacks
{
    std::function<void(bool open)> onToggle;
    // True when the question was taken.
    std::function<QCoro::Task<bool>(QString text, QList<TrackerChip> chips)> onAsk;
    std::function<QCoro::Task<QList<TaskLinkOption>>(QString query)> onSearch;
    std::function<QCoro::Task<void>(TrackerWendoLine line, TrackerWendoAction action)> onDecide;
    std::function<void(Instant at)> onRead;
};

// The tracker window's assistant drawer: a one-line bar when collapsed; open,
// the day's thread with its approval buttons and a composer that references
// tracked rows and tasks.
class TrackerWendoDrawer : public QWidget
{
public:
    static constexpr qint64 kSearchDebounceMs = 200;
    static constexpr int kMaxQueryLength = 60;
    static constexpr int kMaxComposerLines = 4;

    explicit TrackerWendoDrawer(TrackerWendoDrawerCallbacks callbacks, QWidget* parent = nullptr);
    ~TrackerWendoDrawer() override;

    void setInputs(TrackerWendoDrawerInputs inputs);
    const TrackerWendoDrawerInputs& inputs() const { return _inputs; }

    // A reference to a clicked row, at the selection or the end; the same row twice gives one.
    void insert(const TrackerChip& chip);
    // Sends the composer's question; nothing while sending or when empty.
    [[nodiscard]] QCoro::Task<void> send();
    // Decides an approval unless its decision is in flight.
    void decide(const TrackerWendoLine& line, const TrackerWendoAction& action);

    // The last line when it is the assistant's, timed and newer than the read marker.
    std::optional<TrackerWendoLine> unreadLine() const;

    AtomTextEdit* composer() const { return _composer; }
    MentionsOverlay* picker() const { return _picker; }
    bool pickerOpen() const { return !_options.isEmpty(); }
    const QList<TaskLinkOption>& options() const { return _options; }
    const QString& query() const { return _query; }
    bool sending() const { return _sending; }
    const QSet<QString>& busyApprovals() const { return _busyApprovals; }
    const QHash<QString, TrackerChip>& chips() const { return _chips; }
    // The collapsed bar's text as shown.
    QString barText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildBar();
    void buildOpen();
    void render();
    void renderBar();
    void renderMessages();
    void placePicker();
    void markRead();
    void onComposerChanged();
    [[nodiscard]] QCoro::Task<void> search(QString query, int generation);
    [[nodiscard]] QCoro::Task<void> runDecision(TrackerWendoLine line, TrackerWendoAction action);
    void setOptions(QList<TaskLinkOption> options, QString query);
    void pick(const QString& taskId);
    QList<TrackerChip> chipsInText() const;
    void focusComposer();
    void updateComposerHeight();

    TrackerWendoDrawerCallbacks _callbacks;
    TrackerWendoDrawerInputs _inputs;

    QStackedLayout* _stack = nullptr;
    QWidget* _bar = nullptr;
    QLabel* _barText = nullptr;
    QWidget* _barDot = nullptr;
    QWidget* _panel = nullptr;
    QLabel* _headerCaption = nullptr;
    QLabel* _openThread = nullptr;
    QWidget* _body = nullptr;
    QLabel* _hint = nullptr;
    QScrollArea* _messages = nullptr;
    QVBoxLayout* _messageColumn = nullptr;
    AtomTextEdit* _composer = nullptr;
    AppIconButton* _sendButton = nullptr;
    MentionsOverlay* _picker = nullptr;

    bool _sending = false;
    QList<TaskLinkOption> _options;
    QString _query;
    TimerHandle _debounce;
    int _searchGeneration = 0;
    QSet<QString> _busyApprovals;
    QHash<QString, TrackerChip> _chips;
    int _refCounter = 0;
    std::optional<Instant> _lastMarked;
    AliveToken _alive;
};

} // namespace tolvik
