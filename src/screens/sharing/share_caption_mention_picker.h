#pragma once

#include "providers/sharing/share_caption_mentions.h"
#include "models/search/search_result.h"
#include "utils/async/next_turn_call.h"
#include "utils/time/clock.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QVBoxLayout;

namespace tolvik {

// Keeps a caption field and the caption's mentions in step: the user's edits
// and cursor moves go to the mentions, the mentions' own changes (an insert,
// plain names after a target change) come back to the field.
void bindShareCaptionField(QPlainTextEdit* field, ShareCaptionMentions* mentions);

class StateContainer;

// Where the picker's people come from: the screen's account's rosters (see shareMentionRostersOf)
// and a search of the picker's own (makeShareMentionSearch). Unset, there are none to offer.
struct ShareMentionSources
{
    std::function<QCoro::Task<std::optional<ShareMentionRosters>>(QStringList roomIds)> rosters;
    std::function<QCoro::Task<QList<SearchResult>>(QString query, std::optional<QString> workspaceId,
                                                   SearchOptions options)>
        search;
    std::function<void()> cancelSearch;
};

// The fresh rosters of the window's account signed in when they are asked for; none while signed
// out or once the window is gone.
std::function<QCoro::Task<std::optional<ShareMentionRosters>>(QStringList roomIds)>
shareMentionRostersOf(StateContainer& state);

// Shown above a share screen's caption field while a mention is typed: the
// people who may be mentioned in every chosen chat. A tap inserts the person.
class ShareCaptionMentionPicker : public QWidget
{
public:
    static constexpr qint64 kTypedDebounceMs = 150;
    static constexpr int kMaxHeight = 180;

    struct Inputs
    {
        ShareCaptionMentions* mentions = nullptr;
        QStringList targetRoomIds; // in selection order
        std::optional<QString> workspaceId;
        std::optional<QString> currentUserId;
        bool allowsPeople = false;
        bool isThreadTarget = false;
    };

    ShareCaptionMentionPicker(Inputs inputs, ShareMentionSources sources, QWidget* parent = nullptr);
    ~ShareCaptionMentionPicker() override;

    // New inputs from the host screen; looked at again after this turn.
    void setInputs(Inputs inputs);
    // Re-evaluates what to show and whether to load.
    void reevaluate();

    const QList<ShareMentionCandidate>& candidates() const { return _candidates; }
    bool loading() const { return _loading; }
    bool failed() const { return _failed; }
    // The one-row notice shown instead of candidates, or empty.
    QString notice() const;
    // Inserts a listed person (what a tap does).
    void pick(const ShareMentionCandidate& candidate);
    QWidget* rowAt(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<void> load(QStringList sortedTargets, QString query, quint64 generation);
    void finishLoad(quint64 generation, std::optional<QList<ShareMentionCandidate>> candidates);
    void render();
    void watch(ShareCaptionMentions* mentions);
    void scheduleReevaluate();

    Inputs _inputs;
    ShareMentionSources _sources;
    QPointer<ShareCaptionMentions> _watched;
    TimerHandle _debounce;
    quint64 _generation = 0;
    std::optional<QString> _lastKey;
    QList<ShareMentionCandidate> _candidates;
    bool _loading = false;
    bool _failed = false;
    NextTurnCall _reevaluateLater{this, [this] { reevaluate(); }};
    AliveToken _alive;

    QVBoxLayout* _column;
    QProgressBar* _progress;
    QLabel* _notice;
    QWidget* _rows;
    QWidget* _scroll = nullptr;
    QVBoxLayout* _rowsColumn;
};

} // namespace tolvik
