#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

class QMouseEvent;
class QPaintEvent;
class QPainterPath;
class QResizeEvent;

namespace tolvik {

class CallControlButton;
class SheetGrabHandle;

// The frame of the call's panels (people, chat, transcript): beside the call on wide windows
// (the column surface, a thin border on its left edge) and as a bottom sheet over it on narrow
// ones (a grab handle, a border along the top, the sheet's top corners). A header with the title,
// the panel's actions (each followed by 12 points) and a close button labelled "Close " + the
// title in lower case; without the header (the chat brings its own) closing is the body's
// business. Every pointer event over the panel stays in it: nothing reaches the stage behind.
class CallSidePanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 52;
    static constexpr int kActionGap = 12;
    static constexpr double kSheetHeightShare = 0.7;

    CallSidePanel(QString title, QWidget* content, bool showHeader = true, QWidget* parent = nullptr);

    const QString& title() const { return _title; }
    QWidget* content() const { return _content; }
    CallControlButton* closeButton() const { return _close; }
    SheetGrabHandle* grabHandle() const { return _handle; }
    // The panel takes them; they stand before the close button, in order.
    void setActions(const QList<QWidget*>& actions);
    const QList<QWidget*>& actions() const { return _actions; }
    // Drawn over the call (narrow windows): the bottom sheet form.
    void setCovering(bool covering);
    bool covering() const { return _covering; }
    // Where the sheet stands in the area it is given: at the bottom, at most 70 % of its height.
    static QRect sheetGeometry(const QRect& area);

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void place();
    QPainterPath shape() const;

    QString _title;
    QWidget* _content;
    CallControlButton* _close = nullptr;
    SheetGrabHandle* _handle;
    QList<QWidget*> _actions;
    bool _withHeader;
    bool _covering = false;
    int _headerTop = 0;
    int _titleRight = 0;
};

} // namespace tolvik
