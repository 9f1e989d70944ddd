#pragma once

#include "widgets/panels/adaptive_layout.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class SheetGrabHandle;
class WindowResizeFollower;

// The panel nearly every feature uses for its dialogs: a dialog `width` wide on
// windows of 768 and more, a bottom sheet below. It decides its form from its
// own viewport and changes it when the window is resized.
class AdaptivePanel : public QWidget
{
    Q_OBJECT

public:
    // Takes over title, body and actions (any may be null / empty).
    AdaptivePanel(QWidget* title, QWidget* body, QList<QWidget*> actions, double width, double minHeightFraction,
                  bool fullHeight, bool showHandle, QWidget* parent = nullptr);
    ~AdaptivePanel() override;

    // A heading of plain text for the title slot.
    static QWidget* titleText(const QString& text);
    // A plain-text paragraph for the body slot.
    static QWidget* messageText(const QString& text);

    bool isSheetForm() const { return _sheet; }
    double contentWidth() const { return _width; }
    double minHeightFraction() const { return _minHeightFraction; }
    bool fullHeight() const { return _fullHeight; }
    bool showsHandle() const { return _showHandle; }

    QWidget* titleWidget() const { return _title; }
    QWidget* bodyWidget() const { return _body; }
    const QList<QWidget*>& actions() const { return _actions; }
    SheetGrabHandle* handle() const { return _handle; }

    // The height the content asks for at `width`, before any clamp.
    int preferredHeight(int width) const;
    // The sheet form's bounds in this panel's window.
    SheetHeightBounds sheetBounds() const;
    // Where the panel sits in a host of `area` as a sheet (bottom, full width)
    // or a dialog (aligned within the insets).
    QRect placement(const QRect& area, Qt::Alignment wideAlignment, const QMargins& wideInset) const;

    // Re-reads the form from the viewport; done on show and window resizes.
    void refreshForm();

Q_SIGNALS:
    void formChanged(bool sheet);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyForm();

    QWidget* _title;
    QWidget* _body;
    QList<QWidget*> _actions;
    double _width;
    double _minHeightFraction;
    bool _fullHeight;
    bool _showHandle;
    bool _sheet = false;
    bool _formKnown = false;
    SheetGrabHandle* _handle = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _bodyHolder = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _actionsRow = nullptr;
    QHBoxLayout* _actionsLayout = nullptr;
    WindowResizeFollower* _follower = nullptr;
};

} // namespace tolvik
