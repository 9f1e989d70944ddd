#pragma once

#include "models/common/save_state.h"
#include "models/documents/document.h"
#include "models/sharing/access_level.h"
#include "screens/work/linked_column_state.h"
#include "widgets/document_editor/export_menu.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AnchoredMenu;
class AppIconButton;
class DocumentFollowButton;
class DocumentViewerAvatars;
class EntityEditorBar;
class SaveStatusIndicator;
class ShareChip;
class StateContainer;
struct ChatRoom;

// The unread replies under the document's discussion room (the first top-level room of the
// document); the room's own unread messages do not count.
qint64 documentDiscussionUnread(const QList<ChatRoom>& rooms, const QString& documentId);
// "Discussion", or "Discussion (<n> open comments)" (the plural also for one).
QString documentDiscussionTooltip(int openComments);

// What the page shows its header; the header reads the rooms, comments and policy itself.
struct DocumentPageHeaderInputs
{
    Document document;
    QString title;
    bool persisted = false;
    // A version previewed or a pending draft shown: that title, dimmed, and fewer controls.
    std::optional<QString> snapshotTitle;
    bool hasSession = false;
    SaveState saveState;
    bool historyOpen = false;
    bool openingDiscussion = false;
    bool commentsOn = false;
    LinkedColumnState linked;
    std::optional<AccessTarget> accessTarget;
    std::function<void()> onClose;
    // The host's extra controls; the header shows them and gives them back when it rebuilds.
    QList<QPointer<QWidget>> hostActions;
};

// What the header's controls ask the page for.
struct DocumentPageHeaderActions
{
    std::function<void()> retrySave;
    std::function<void()> toggleHistory;
    std::function<void()> openDiscussion;
    std::function<void()> share;
    // The title and text an export takes, read when it starts.
    std::function<std::pair<QString, QString>()> exportSource;
    std::function<void()> duplicate;
    std::function<void()> remove;
    ExportMenuDeps exportDeps;
};

// The document page's 48-point header: back, the title, the plan badge and the share chip,
// who else is viewing, the save state with its retry, version history, following, the
// discussion (or the linked-work toggle), the host's controls and the page menu with exports,
// "Make a copy" and "Delete". The viewers, share chip and follow button live as long as the
// header, so a rebuild neither leaves the viewers topic nor asks for access again.
class DocumentPageHeader : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideFrom = 520;
    static constexpr int kMenuWidth = 192;

    struct MenuEntry
    {
        QString value; // "history", "md", "html", "txt", "pdf", "copy", "delete"; "" for a label
        QString label;
        bool separatorBefore = false;
        bool destructive = false;
        bool selected = false;
    };

    DocumentPageHeader(StateContainer& state, DocumentPageHeaderInputs inputs, DocumentPageHeaderActions actions,
                       QWidget* parent = nullptr);
    ~DocumentPageHeader() override;

    void setInputs(DocumentPageHeaderInputs inputs);
    // The save state alone changes in place.
    void setSaveState(const SaveState& state);
    const DocumentPageHeaderInputs& inputs() const { return _inputs; }

    bool snapshot() const { return _inputs.snapshotTitle.has_value(); }
    bool desktop() const;
    bool wide() const { return width() >= kWideFrom; }
    // The menu is compact (history inside) for a stored page on a narrow window.
    bool compactMenu() const;
    QList<MenuEntry> menuEntries() const;
    // Runs an entry as choosing it does.
    void runEntry(const QString& value);

    EntityEditorBar* bar() const;
    QString shownTitle() const;
    qint64 unread() const { return _unread; }
    int openComments() const { return _openComments; }
    // The controls on show, null when absent.
    ShareChip* shareChip() const;
    DocumentViewerAvatars* viewers() const;
    SaveStatusIndicator* saveIndicator() const;
    DocumentFollowButton* followButton() const;
    AppIconButton* historyButton() const;
    AppIconButton* discussionButton() const;
    QWidget* unreadMarker() const { return _marker; }
    QWidget* linkedToggle() const { return _linkedToggle; }
    AnchoredMenu* menu() const;
    QWidget* planBadge() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void keepParts();
    QWidget* buildDiscussion();
    QWidget* buildMenu();
    void recount();
    void runExport(const QString& kind);

    StateContainer& _state;
    DocumentPageHeaderInputs _inputs;
    DocumentPageHeaderActions _actions;
    QPointer<EntityEditorBar> _bar;
    QPointer<ShareChip> _share;
    QPointer<DocumentViewerAvatars> _viewers;
    QPointer<DocumentFollowButton> _follow;
    QPointer<SaveStatusIndicator> _save;
    QPointer<QWidget> _badge;
    QPointer<AppIconButton> _historyButton;
    QPointer<AppIconButton> _discussionButton;
    QPointer<QWidget> _marker;
    QPointer<QWidget> _linkedToggle;
    QPointer<AnchoredMenu> _menu;
    ExportMenu* _exporter = nullptr;
    qint64 _unread = 0;
    int _openComments = 0;
    bool _builtDesktop = false;
    bool _builtWide = false;
    bool _built = false;
};

} // namespace tolvik
