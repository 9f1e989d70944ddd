#pragma once

#include "models/library/library_move_targets.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>


class QVBoxLayout;

namespace tolvik {

class AppSearchField;

// One place of the move panel: a folder, the path in a light ink and the title.
class LibraryDestinationRow : public AppInteraction
{
    Q_OBJECT

public:
    LibraryDestinationRow(QString title, QStringList path, QWidget* parent = nullptr);

    const QString& title() const { return _title; }
    const QStringList& path() const { return _path; }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    QString _title;
    QStringList _path;
};

// The move panel's body: a search field and the places given. Tells what is typed and what is
// chosen; the owner filters and closes.
class LibraryMoveToPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kEmptyNote =
        "Open a collection in the Library to move things into it, or drag a document onto any row.";

    explicit LibraryMoveToPanel(QWidget* parent = nullptr);
    ~LibraryMoveToPanel() override;

    // "Also add <label> to" or "Move <label>".
    static QString titleFor(const QString& label, bool alsoAdd);

    void setTargets(const LibraryMoveTargets& targets);
    AppSearchField* searchField() const { return _search; }
    // "Top of the Library" first when offered, then the collections.
    const QList<LibraryDestinationRow*>& rows() const { return _rows; }
    bool showsEmptyNote() const;

Q_SIGNALS:
    void queryChanged(const QString& query);
    void destinationChosen(const LibraryDestination& destination);

private:
    AppSearchField* _search = nullptr;
    QVBoxLayout* _list = nullptr;
    QWidget* _note = nullptr;
    QList<LibraryDestinationRow*> _rows;
    LibraryMoveTargets _shown;
    bool _everSet = false;
};

} // namespace tolvik
