#pragma once

#include "models/community/pulse_entry.h"
#include "utils/time/instant.h"
#include "widgets/community/community_boost.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AppButton;
class FilterPillRow;
class KeyedList;
class PulseSourcesButtons;

// "All", "Company" and "Market": the shared filter's kind as chips; a tap tells the chosen kind.
class PulseKindChips : public QWidget
{
    Q_OBJECT

public:
    explicit PulseKindChips(std::optional<PulseKind> kind, QWidget* parent = nullptr);
    void setKind(std::optional<PulseKind> kind);
    std::optional<PulseKind> kind() const { return _kind; }
    FilterPillRow* pills() const { return _pills; }

Q_SIGNALS:
    void kindChosen(std::optional<PulseKind> kind);

private:
    std::optional<PulseKind> _kind;
    FilterPillRow* _pills = nullptr;
};

// The label of the new-post row: the draft's trimmed title, else its trimmed body up to the first
// line feed; empty for an empty draft.
QString pulseDraftLabel(const QString& title, const QString& body);

// The row that starts a new post: the draft's label with a "Draft" tag, or "New post".
class PulseNewPostRow : public QWidget
{
    Q_OBJECT

public:
    explicit PulseNewPostRow(QWidget* parent = nullptr);
    void setDraft(const QString& title, const QString& body);
    void setActive(bool active);
    const QString& label() const { return _label; }
    bool isActive() const { return _active; }
    QSize sizeHint() const override { return {280, 44}; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString _label;
    bool _active = false;
};

// The answer of `url` as a web page: the URL when its scheme is http or https (any case).
std::optional<QString> pulseWebPage(const std::optional<QString>& url);
// The discussion button's text: "Discuss", or "1 reply" / "N replies", then " in " and the room.
QString pulseDiscussLabel(const PulseUpdate& update);
// The room a discussion opens: the update's thread, else its room.
QString pulseDiscussRoom(const PulseUpdate& update);

// Under every reader: what comes next, or that everything is read.
class PulseUpNext : public QWidget
{
    Q_OBJECT

public:
    // `nextTitle` none: "That is everything in Pulse for now."
    PulseUpNext(std::optional<QString> nextTitle, bool narrow, QWidget* parent = nullptr);
    const std::optional<QString>& nextTitle() const { return _next; }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QString> _next;
};

// The next entry's title as the up-next block shows it.
QString pulseEntryTitle(const PulseEntry& entry);

// The reader of an update: mark and byline, title, summary, "Read the original" for a web page and
// the discussion button, then the up-next block. Remote text is plain text.
class PulseUpdateReader : public QWidget
{
    Q_OBJECT

public:
    // Takes over `nav` (may be none) and `upNext`; the age is told against `now`.
    PulseUpdateReader(PulseEntry entry, Instant now, QWidget* nav, QWidget* upNext, QWidget* parent = nullptr);
    const PulseEntry& entry() const { return _entry; }
    AppButton* originalButton() const { return _original; }
    AppButton* discussButton() const { return _discuss; }

Q_SIGNALS:
    void originalRequested(const QString& url);
    void discussRequested(const QString& roomId);

private:
    PulseEntry _entry;
    AppButton* _original = nullptr;
    AppButton* _discuss = nullptr;
};

// "This isn't here", with "Back to Pulse".
class PulseGone : public QWidget
{
    Q_OBJECT

public:
    explicit PulseGone(QWidget* parent = nullptr);

Q_SIGNALS:
    void backRequested();
};

// What the stream needs besides its entries.
struct PulseStreamValues
{
    QList<PulseEntry> entries;
    std::optional<QString> workspaceTeamId;
    QHash<QString, QString> teamNames;
    bool isPublic = true;
    bool hasNext = false;
    bool showGamification = false;
    QString selectedId; // wide only
    Instant now;        // what ages are told against
};

// The scope badge's name for a post in a feed of `workspaceTeamId`: none when no badge shows (a post
// of the workspace itself), else the team's name from `names` ("Workspace" or "Public" by the badge).
std::optional<std::optional<QString>> pulseScopeBadgeFor(const CommunityPost& post,
                                                         const std::optional<QString>& workspaceTeamId,
                                                         const QHash<QString, QString>& names);

// The stream in its two forms: the wide selectable list of rows or the narrow list of cards, keyed
// by entry id, built lazily; its tail pages on (a spinner) or invites sources (in a workspace).
class PulseStreamList : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kTailKey = "pulse:tail";

    PulseStreamList(bool narrow, QWidget* parent = nullptr);
    ~PulseStreamList() override;

    void setValues(PulseStreamValues values);
    void setSelectedId(const QString& id);
    const PulseStreamValues& values() const { return _values; }
    bool isNarrow() const { return _narrow; }
    KeyedList* list() const { return _list; }
    // The boost of a card's post; set by the host.
    std::function<CommunityBoostAction(const QString& postId)> boostFor;
    // The sources buttons of the tail while it shows the invitation.
    PulseSourcesButtons* sourcesButtons() const;

Q_SIGNALS:
    void entryOpened(const PulseEntry& entry);
    void likeRequested(const QString& postId);
    // The tail came into view with more to load.
    void moreWanted();
    // The invitation's sources buttons were made.
    void sourcesButtonsMade(PulseSourcesButtons* buttons);
    // Overscroll at the top (wheel or drag) on a narrow list.
    void refreshWanted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Rows;
    friend class Rows;
    const PulseEntry* entryFor(const QString& key) const;

    bool _narrow;
    PulseStreamValues _values;
    QHash<QString, int> _positions; // key -> its place in the list
    QList<qsizetype> _entryAt;      // place -> the entry's index
    KeyedList* _list = nullptr;
};

} // namespace tolvik
