#pragma once

#include "models/library/library_tree_data.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppEmptyState;
class AppSpinner;

// What a library list page shows besides its rows.
struct LibraryListPageInputs
{
    // None: the level was never loaded (the page asks for it once shown).
    std::optional<TreeLevel> level;
    char32_t emptyIcon = 0;
    QString emptyText;
    QString failedText;
    // Free room under the last row on windows narrower than the desktop width (the floating
    // controls' room); 16 from the desktop width on.
    int narrowBottomClearance = 0;
};

// The frame of the Library's list views: an optional filter row, then a spinner while nothing is
// loaded, the rows, or the empty or failed state, and "Show more" while the level has a further
// page (busy while it loads). Rows are built by the caller; the page owns them once given.
class LibraryListPage : public QWidget
{
    Q_OBJECT

public:
    explicit LibraryListPage(QWidget* filterRow = nullptr, QWidget* parent = nullptr);
    ~LibraryListPage() override;

    void setContent(LibraryListPageInputs inputs, QList<QWidget*> rows);
    const LibraryListPageInputs& inputs() const { return _inputs; }

    bool showsSpinner() const;
    // The empty state's text while it shows, else empty.
    QString shownEmptyText() const;
    // Null while the level has no further page.
    AppButton* showMoreButton() const;
    const QList<QWidget*>& rows() const { return _rows; }
    int bottomClearance() const;

Q_SIGNALS:
    void loadRequested();
    void showMoreRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void askForLevel();

    LibraryListPageInputs _inputs;
    QList<QWidget*> _rows;
    QPointer<QWidget> _filterRow;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* _column = nullptr;
    AppSpinner* _spinner = nullptr;
    AppEmptyState* _empty = nullptr;
    AppButton* _more = nullptr;
    bool _askQueued = false;
};

} // namespace tolvik
