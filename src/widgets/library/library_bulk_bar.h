#pragma once

#include "models/library/library_bulk.h"

#include <QStringList>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppIconButton;
class AppSpinner;
class ThemedLabel;

// The foot of the library sidebar while pages are selected: "N selected", Move to…, Archive,
// Move to trash, a spinner while a run goes, and Clear. Nothing (zero size) with no selection;
// every button is disabled while a run goes. Tells what was pressed; its owner runs it.
class LibraryBulkBar : public QWidget
{
    Q_OBJECT

public:
    explicit LibraryBulkBar(QWidget* parent = nullptr);
    ~LibraryBulkBar() override;

    void setSelected(QStringList ids);
    void setRunning(std::optional<LibraryBulkAction> running);
    const QStringList& selected() const { return _selected; }
    const std::optional<LibraryBulkAction>& running() const { return _running; }

    AppIconButton* moveButton() const { return _move; }
    AppIconButton* archiveButton() const { return _archive; }
    AppIconButton* trashButton() const { return _trash; }
    AppIconButton* clearButton() const { return _clear; }
    bool showsSpinner() const;
    QString countText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void moveRequested(const QStringList& ids);
    void runRequested(tolvik::LibraryBulkAction action, const QStringList& ids);
    void clearRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QStringList _selected;
    std::optional<LibraryBulkAction> _running;
    QWidget* _content = nullptr;
    ThemedLabel* _count = nullptr;
    AppIconButton* _move = nullptr;
    AppIconButton* _archive = nullptr;
    AppIconButton* _trash = nullptr;
    AppIconButton* _clear = nullptr;
    AppSpinner* _spinner = nullptr;
};

} // namespace tolvik
