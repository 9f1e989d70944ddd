#pragma once

#include "models/library/library_rows.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QResizeEvent;
class QShowEvent;

namespace tolvik {

class AnchoredMenu;
class AppButton;
class AppIconButton;
class AppSearchField;
class AppSpinner;
class FilterPillRow;
class KeyedList;
class LibraryBulkBar;
class LibraryFiltersPanel;
class PanelFiltersToggle;
class LibrarySidebarSearch;
class LibraryTreeNotifier;
class SidebarButton;
class StateContainer;
struct LibraryRowInputs;

// The Library in the documents section's sidebar: the header with the new-page button and the
// more menu, the document search, the lens pills, the tree of the lens (or the search's results)
// in one KeyedList of rows and tails, the empty and set-up states, Archive and Trash, and, while
// selecting, the bulk bar. Levels the rows reach are loaded once per tree; expansion is kept per
// workspace in "library.expanded-folders"; the lens follows "library.lens".
class DocumentsSecondarySidebar : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kNoFunctionsText =
        "No functions yet. Start with a function for each part of the company.";

    // One entry of the more menu (and, on narrow windows, of the New menu after the new page).
    struct MoreEntry
    {
        char32_t glyph = 0;
        QString label;
        bool alpha = false;
        std::function<void()> run;
    };

    explicit DocumentsSecondarySidebar(StateContainer& state, QWidget* parent = nullptr);
    ~DocumentsSecondarySidebar() override;

    KeyedList* list() const { return _list; }
    AppSearchField* searchField() const { return _searchField; }
    FilterPillRow* lensPills() const { return _pills; }
    AppIconButton* newPageButton() const { return _newPage; }
    AnchoredMenu* moreMenu() const { return _more; }
    // The narrow windows' New menu (shown instead of the plus button and the more menu).
    AnchoredMenu* newMenu() const { return _newMenu; }
    SidebarButton* photosButton() const;
    LibraryBulkBar* bulkBar() const { return _bulk; }
    // The footer fixed under the list (desktop widths); on narrow windows the list ends with a
    // copy of it instead.
    SidebarButton* archiveButton() const;
    SidebarButton* trashButton() const;
    QWidget* fixedFooter() const;
    // Whether the footer scrolls as the list's last row (windows under 768 points).
    bool footerInList() const { return _footInList; }
    AppButton* setUpButton() const { return _setUp; }
    // Shown while a search awaits its first answer.
    bool showsSearchSpinner() const;
    LibrarySidebarSearch* search() const { return _search.get(); }
    PanelFiltersToggle* filtersToggle() const { return _filtersToggle; }
    // The inline panel (desktop widths) while open, else null.
    LibraryFiltersPanel* filtersPanel() const;
    bool filtersOpen() const { return _filtersOpen; }

    // "New page", or "New page in <collection>" while a collection is open.
    QString newPageLabel() const;
    // The message shown instead of (or above) the rows; empty when none.
    QString messageText() const;
    // The section label above the rows ("Results", "Archived: …", "Trash: …"); empty when none.
    QString sectionLabelText() const;
    const QStringList& keys() const { return _keys; }
    bool isSelecting() const { return _selecting; }
    const QStringList& selectedIds() const { return _selected; }
    void setSelecting(bool selecting);
    // The more menu's entries as they stand now.
    QList<MoreEntry> moreEntries();
    // The expanded row ids the tree is drawn with.
    QSet<QString> expandedIds() const;

private:
    class Delegate;
    friend class Delegate;
    class Footer;
    friend class Footer;

    void scheduleRender();
    void render();
    void renderTree(const LibraryRows& rows);
    void loadReachedLevels(const QStringList& levelKeys);
    void handleExpandRequest();
    void toggleExpand(const QString& nodeId);
    void tap(const LibraryNodeRow& row);
    void openRoomItem(const class LibraryRoomItemNode& item);
    void setLens(int lens);
    void scaffold();
    void createPage(std::optional<QString> kind, std::optional<QString> role);
    void newFromTemplate();
    void organise();
    void say(const QString& text, bool failure = false, int durationMs = -1);
    void toggleFilters();
    void openFiltersSheet();
    void refreshFiltersPanel(LibraryFiltersPanel& panel) const;
    QList<QWidget*> moreRows();
    QList<QWidget*> newMenuRows();
    void createInFocus();
    void newPrototype();
    void newProcess();
    bool featureOn(int feature) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LibraryRowInputs inputsFor(const LibraryNodeRow& row) const;

    QPointer<StateContainer> _state;
    std::unique_ptr<LibrarySidebarSearch> _search;
    AppIconButton* _newPage = nullptr;
    AnchoredMenu* _more = nullptr;
    AnchoredMenu* _newMenu = nullptr;
    Footer* _footer = nullptr;
    bool _footInList = false;
    PanelFiltersToggle* _filtersToggle = nullptr;
    LibraryFiltersPanel* _filters = nullptr;
    bool _filtersOpen = false;
    AppSearchField* _searchField = nullptr;
    FilterPillRow* _pills = nullptr;
    QLabel* _section = nullptr;
    QWidget* _messageBox = nullptr;
    QLabel* _message = nullptr;
    AppButton* _setUp = nullptr;
    AppSpinner* _searchSpinner = nullptr;
    KeyedList* _list = nullptr;
    LibraryBulkBar* _bulk = nullptr;

    QStringList _keys;
    QHash<QString, LibraryRow> _rows;
    bool _selecting = false;
    QStringList _selected;
    bool _settingUp = false;
    QSet<QString> _localExpanded;
    int _lastExpandSeq = 0;
    QSet<QString> _requestedLevels;
    QPointer<LibraryTreeNotifier> _requestedFor;
    QPointer<QWidget> _watchedWindow; // its resizes move the header between its two forms
    bool _renderQueued = false;
};

// Puts the Library in the sidebar column of the "documents" section.
void installDocumentsSecondarySidebar(StateContainer& state);

} // namespace tolvik
