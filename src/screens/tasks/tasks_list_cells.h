// The cells the tasks list shows between its rows (TasksListView): the cell that holds an entry's
// widget, the list's box and gaps, a chat or document under an expanded task, what hangs under
// an expanded document, a subtasks load's status, an entry's composer and the drop marks of a drag.
#pragma once

#include "providers/tasks/store/task_satellites.h"

#include <QMetaObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppSpinner;
class DocChildRows;
class DocCommentsNotifier;
class GlyphLabel;

// One entry's widget: the line above it when separated, then its content at full width.
class TlvCell final : public QWidget
{
public:
    explicit TlvCell(QWidget* parent);

    void setContent(QWidget* content);
    QWidget* content() const { return _content; }
    void setSeparated(bool separated);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _content;
    bool _separated = false;
};

// Holds the list and paints its padding in the list's colour.
class TlvListBox final : public QWidget
{
public:
    explicit TlvListBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override;
};

// A fixed-height empty space.
class TlvSpacer final : public QWidget
{
public:
    TlvSpacer(int height, QWidget* parent);
    QSize sizeHint() const override { return {0, _height}; }

private:
    int _height;
};

// A chat room or document hanging under an expanded task: caret, icon and title in one paint.
class TlvSatelliteRow final : public QWidget
{
public:
    explicit TlvSatelliteRow(QWidget* parent);

    void bind(const TaskSatellite& satellite, int depth, bool selectionMode, bool hasChildren, bool expanded);

    std::function<void()> onOpen;
    std::function<void()> onToggle;

    QSize sizeHint() const override { return {0, 36}; }

protected:
    QRect caretBox() const;
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TaskSatellite _satellite;
    int _depth = 0;
    bool _selectionMode = false;
    bool _hasChildren = false;
    bool _expanded = false;
    bool _hoverCaret = false;
};

// What hangs under an expanded document: its comment threads, then what its text mentions, as
// the page's child rows in the list look; any of them opens the document. The cell follows the
// document's threads itself, so threads arriving rebind only it.
class TlvDocChildren final : public QWidget
{
public:
    explicit TlvDocChildren(QWidget* parent);
    ~TlvDocChildren() override;

    // `refresh` recomputes the rows; it runs again whenever the document's threads change.
    void bind(const QString& documentId, DocCommentsNotifier& comments, double indent, std::function<void()> refresh);

    DocChildRows* rows() const { return _rows; }
    std::function<void()> onOpen;

private:
    DocChildRows* _rows;
    QString _documentId;
    QMetaObject::Connection _comments;
    std::function<void()> _refresh;
};

// "Loading subtasks…", or "Couldn't load subtasks" with "Retry".
class TlvStatusRow final : public QWidget
{
public:
    explicit TlvStatusRow(QWidget* parent);

    void bind(int depth, bool loading, const QString& title);

    QString text() const;
    AppButton* retry() const { return _retry; }
    std::function<void()> onRetry;

private:
    QHBoxLayout* _line = nullptr;
    AppSpinner* _spinner = nullptr;
    GlyphLabel* _error = nullptr;
    QLabel* _text = nullptr;
    AppButton* _retry = nullptr;
};

// The composer of one entry key: its open state and text follow the key, so a cell the list
// hands to another composer entry gets a composer of its own.
class TlvComposerCell final : public QWidget
{
public:
    explicit TlvComposerCell(QWidget* parent);

    // The content made for `key`, when it is the one shown.
    QWidget* contentFor(const QString& key) const { return _key == key ? _content.data() : nullptr; }
    void setContent(const QString& key, QWidget* content);
    QWidget* content() const { return _content; }

    QSize sizeHint() const override;

private:
    QVBoxLayout* _layout = nullptr;
    QString _key;
    QPointer<QWidget> _content;
};

// Drawn over the rows while a dragged row hovers: the insertion line of the edge it is over,
// or the faint fill of the row it would nest under. Takes no pointer input.
class TlvDropOverlay final : public QWidget
{
public:
    explicit TlvDropOverlay(QWidget* viewport);

    void showMarks(std::optional<QRectF> line, std::optional<QRectF> fill);
    const std::optional<QRectF>& line() const { return _line; }
    const std::optional<QRectF>& fill() const { return _fill; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QRectF> _line;
    std::optional<QRectF> _fill;
};

} // namespace tolvik
