#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace tolvik {

class AppButton;
class KeyedList;
class StateContainer;

// The header actions of the library's meetings view: none until meeting capture can upload a
// recording from here.
QList<QWidget*> libraryMeetingsHeaderActions(StateContainer& state, bool wide);

// The meetings of the library: the rows of the meetings level of the library tree, loaded when
// the view opens; a page among them opens in the documents panes.
class LibraryMeetingsView : public QWidget
{
    Q_OBJECT

public:
    explicit LibraryMeetingsView(StateContainer& state, QWidget* parent = nullptr);
    ~LibraryMeetingsView() override;

    KeyedList* list() const { return _list; }
    QStringList rowTitles() const { return _titles; }
    // "Loading…", the failure or "No meetings yet"; empty while rows show.
    QString noticeText() const;
    AppButton* retryButton() const { return _retry; }

private:
    class Rows;
    void render();

    QPointer<StateContainer> _state;
    KeyedList* _list = nullptr;
    QLabel* _notice = nullptr;
    AppButton* _retry = nullptr;
    QStringList _ids;
    QStringList _titles;
    QStringList _pages;
};

} // namespace tolvik
