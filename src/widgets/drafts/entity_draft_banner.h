#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class VisibilityToggle;

// What the banner shows; the screen fills it from the entity's drafts state and the room list.
struct EntityDraftBannerInputs
{
    bool hasDraft = false; // without one the banner takes no space
    bool isTask = true;
    QString roomLabel = QStringLiteral("this conversation"); // draftRoomLabel
    bool showingLive = false;
    std::optional<QString> summary;
    std::optional<QStringList> conflictFields; // field keys
    std::optional<QString> error;
    bool unsent = false; // edits the backend did not take; filing resends them
    bool canEdit = false;
    bool publishing = false;
    bool discarding = false; // or restoring: an action holds the slot
    bool actionPending = false;

    bool operator==(const EntityDraftBannerInputs&) const = default;
};

// The room name trimmed between typographic quotes, else "this conversation".
QString draftRoomLabel(const std::optional<QString>& roomName);
// The lines the banner shows for `inputs`, in order (for the views that say the same).
QString entityDraftHeadline(const EntityDraftBannerInputs& inputs);
std::optional<QString> entityDraftConflictLine(const EntityDraftBannerInputs& inputs);

// The strip above a task's or document's body while it has a draft: whose draft it is, its
// summary and conflicts, "File" / "Keep as draft", "Discard", and the switch between the draft and
// the live entity. It only tells what the user chose.
class EntityDraftBanner : public QWidget
{
    Q_OBJECT

public:
    explicit EntityDraftBanner(QWidget* parent = nullptr);

    void setInputs(const EntityDraftBannerInputs& inputs);
    const EntityDraftBannerInputs& inputs() const { return _inputs; }

    QString headlineText() const;
    QString summaryText() const;  // empty when hidden
    QString conflictText() const; // empty when hidden
    QString errorText() const;    // empty when hidden
    VisibilityToggle* toggle() const { return _toggle; }
    AppButton* discardButton() const { return _discard; }
    // "See live", or "See draft" while the live entity is shown.
    AppButton* liveButton() const;

Q_SIGNALS:
    void fileRequested();
    void discardRequested();
    void showLiveRequested(bool live);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    EntityDraftBannerInputs _inputs;
    QVBoxLayout* _column = nullptr;
    QWidget* _headRow = nullptr;
    QWidget* _glyph = nullptr;
    QLabel* _headline = nullptr;
    QLabel* _summary = nullptr;
    QLabel* _conflict = nullptr;
    QLabel* _error = nullptr;
    QWidget* _controls = nullptr;
    QHBoxLayout* _controlsRow = nullptr;
    VisibilityToggle* _toggle = nullptr;
    AppButton* _discard = nullptr;
    AppButton* _live = nullptr;
    AppButton* _seeDraft = nullptr;
};

} // namespace tolvik
