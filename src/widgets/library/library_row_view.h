#pragma once

#include "core/documents/document_kinds.h"
#include "models/library/library_rows.h"
#include "widgets/library/library_drag.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AnchoredMenu;
class DocumentKindPill;
class SpinnerRotation;

// One entry of a row's menu; the menu closes before `run` runs.
struct LibraryRowMenuEntry
{
    QString label;
    char32_t glyph = 0;
    bool danger = false;
    std::function<void()> run;
};

// What a library row shows. The flags stand for the callbacks its owner gives: a menu for
// unlocked document rows, drops outside the archive and trash, saving for room items.
struct LibraryRowInputs
{
    LibraryNodeRow row;
    bool selected = false; // the row's page is open in the main pane
    bool busy = false;     // a write is pending for the row
    bool showAccess = false;
    bool showProcessPill = false;
    bool hasMenu = false;
    // Present only for document rows while the sidebar selects in bulk.
    std::optional<bool> checked;
    bool acceptsDrop = false;
    bool canSave = false;
    // The level assumed for a page that carries none.
    std::optional<DocumentAccessLevel> presumedAccess;
    bool operator==(const LibraryRowInputs&) const = default;
};

enum class LibraryRowLeading {
    none,      // sections and meetings
    lock,      // a locked page
    checkBox,  // a page other than a collection while selecting in bulk
    checked,   // the same, selected
    folder,    // a collapsed collection
    openFolder,
    page,
    room,
    image,
    video,
    audio,
    link,
    file,
};

enum class LibraryRowTrailing { spinner, save, saved, draft, label, processPill, pin };

// What a row draws, from its inputs alone (painting and tests read the same).
struct LibraryRowParts
{
    bool chevron = false;
    bool chevronDown = false;
    LibraryRowLeading leading = LibraryRowLeading::none;
    // The lock beside the icon, with what it says; none when not drawn.
    std::optional<QString> accessLock;
    QString title;
    QString subtitle; // room items only; empty: one line
    QList<LibraryRowTrailing> trailing;
    QString label; // the page's label when `trailing` holds one
    bool actionsButton = false;
    bool dragSource = false; // on a desktop-width window
    bool dropTarget = false;
    bool operator==(const LibraryRowParts&) const = default;
};
LibraryRowParts libraryRowParts(const LibraryRowInputs& inputs);

// The title as spoken and shown: the node's, "Untitled" when empty (a section keeps its own).
QString libraryRowTitle(const LibraryNodeRow& row);

// One row of the library sidebar: indentation, chevron, the kind icon (or a lock, or a check
// box), title, trailing marks and the actions button. Painted in one pass; a tap on the row is
// tapped(), on the chevron toggleRequested(). Unlocked pages are dragged from it (never on a
// touch-sized window or while selecting) and dropped onto it (never onto themselves); a drop
// with Alt held asks to also add the page there. A secondary click or a long press opens the
// menu at the pointer.
class LibraryRowView : public AppInteraction
{
    Q_OBJECT

public:
    static constexpr int kDesktopHeight = 32;
    static constexpr int kTouchHeight = 44;
    static constexpr int kIndentStep = 12;
    static constexpr double kMenuWidth = 224;

    explicit LibraryRowView(QWidget* parent = nullptr);
    ~LibraryRowView() override;

    void setInputs(LibraryRowInputs inputs);
    const LibraryRowInputs& inputs() const { return _inputs; }
    const LibraryRowParts& parts() const { return _parts; }
    // Called each time the menu opens.
    void setMenuBuilder(std::function<QList<LibraryRowMenuEntry>()> builder);

    // "Collapse " or "Expand " and the title.
    QString chevronLabel() const;
    // The tooltip of the save button: "Save <title or it> to library".
    QString saveTooltip() const;
    bool isDragSource() const;
    bool isHovering() const { return _hovering; }
    AnchoredMenu* actionsMenu() const { return _actions; }
    AnchoredMenu* contextMenu() const { return _context; }
    // Where the chevron and the save button sit, in the row's coordinates (empty when absent).
    QRectF chevronRect() const;
    QRectF saveRect() const;

    // What a drop of `data` with `modifiers` would tell; none when the row refuses it.
    std::optional<LibraryDrag> acceptedDrop(const QMimeData* data) const;
    static bool alsoAddFrom(Qt::KeyboardModifiers modifiers);

    // Paints the feedback shown under the pointer while dragging `title`.
    static QPixmap dragFeedback(const QString& title, double devicePixelRatio);

Q_SIGNALS:
    void toggleRequested();
    void saveRequested();
    void dropped(const tolvik::LibraryDrag& drag, bool alsoAdd);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Zone { row, chevron, save };
    Zone zoneAt(QPointF pos) const;
    void refreshChildren();
    void placeChildren();
    void setHovering(bool hovering);
    void openContextMenu(QPoint windowPos);
    QList<QWidget*> menuRows(AnchoredMenu& menu);
    void startDrag();

    LibraryRowInputs _inputs;
    LibraryRowParts _parts;
    std::function<QList<LibraryRowMenuEntry>()> _menuBuilder;
    AnchoredMenu* _actions = nullptr;
    AnchoredMenu* _context = nullptr;
    DocumentKindPill* _processPill = nullptr;
    std::unique_ptr<SpinnerRotation> _spinner;
    bool _hovering = false;
    Zone _pressZone = Zone::row;
    std::optional<QPointF> _pressPos;
};

} // namespace tolvik
