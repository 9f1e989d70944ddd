#pragma once

#include "core/calls/call_roster.h"

#include <QList>
#include <QString>
#include <QWidget>

class QPaintEvent;
class QResizeEvent;

namespace tolvik {

class CallControlButton;

// A panel beside (or over) the call: the column surface with a thin border on its inner edge,
// a header with the title and a close button labelled "Close " + the title in lower case, and the
// content below. It takes its content.
class CallSidePanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 52;

    CallSidePanel(QString title, QWidget* content, bool withHeader = true, QWidget* parent = nullptr);

    const QString& title() const { return _title; }
    QWidget* content() const { return _content; }
    CallControlButton* closeButton() const { return _close; }
    // Drawn over the call (narrow windows): rounded top, no inner border.
    void setCovering(bool covering);
    bool covering() const { return _covering; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QString _title;
    QWidget* _content;
    CallControlButton* _close = nullptr;
    bool _withHeader;
    bool _covering = false;
};

// The people of the call, one row each: avatar, name and badges.
class CallPeopleListView : public QWidget
{
public:
    static constexpr int kRowHeight = 48;

    explicit CallPeopleListView(QWidget* parent = nullptr);
    void setPeople(const QList<CallPerson>& people);
    const QList<CallPerson>& people() const { return _people; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<CallPerson> _people;
};

} // namespace tolvik
