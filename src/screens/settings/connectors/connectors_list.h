#pragma once

#include "models/connectors/connector_rows.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class ConnectorIcon;
class ConnectorTextLine;
class GlyphLabel;
class KeyedList;
class SettingsText;

// The end of a connector row: "Reconnect", "Needs attention", the connected
// mark, "Soon" or "Connect". Bound again in place, so a focused button keeps
// the focus while its row turns busy.
class ConnectorStatusCell : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { reconnect, needsAttention, connected, soon, connect };

    explicit ConnectorStatusCell(QWidget* parent = nullptr);

    void bind(const ConnectorRow& row, bool busy);
    Kind kind() const { return _kind; }
    // The shown button, or null when the cell shows none.
    AppButton* button() const;
    bool isBusy() const { return _busy; }

Q_SIGNALS:
    void connectRequested();

private:
    Kind _kind = Kind::connect;
    bool _busy = false;
    AppButton* _button = nullptr;
    SettingsText* _caption = nullptr;
    GlyphLabel* _mark = nullptr;
};

// One row of the list; the whole row opens the connector (a click, Enter or
// Space), Up and Down step to the rows around it.
class ConnectorRowTile : public AppInteraction
{
    Q_OBJECT

public:
    explicit ConnectorRowTile(bool narrow, QWidget* parent = nullptr);

    void bind(const ConnectorRow& row, bool busy, bool first, bool last);
    const ConnectorRow& row() const { return _row; }
    ConnectorStatusCell* statusCell() const { return _status; }
    // The "Web"/"Desktop" line with its origin pill.
    QWidget* typeLine() const { return _typeLine; }
    QWidget* titleLine() const;
    QWidget* subtitleLine() const;
    QWidget* icon() const;
    QWidget* alphaTag() const { return _alpha; }
    // Where the type line sits: under the subtitle (narrow) or in its own column.
    bool typeUnderSubtitle() const { return _narrow; }

Q_SIGNALS:
    void openRequested();
    void connectRequested();
    // -1 up, +1 down.
    void stepRequested(int step);
    // Escape: back to what leads into the list.
    void leaveRequested();

protected:
    QSize contentSize() const override;
    QSize minimumSizeHint() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ConnectorRow _row;
    bool _narrow;
    bool _first = true;
    bool _last = true;
    QHBoxLayout* _line = nullptr;
    QWidget* _iconSlot = nullptr;
    ConnectorIcon* _icon = nullptr;
    ConnectorTextLine* _title = nullptr;
    QWidget* _alpha = nullptr;
    ConnectorTextLine* _subtitle = nullptr;
    SettingsText* _surface = nullptr;
    QWidget* _pill = nullptr;
    QHBoxLayout* _typeLayout = nullptr;
    ConnectorStatusCell* _status = nullptr;
    QWidget* _typeLine = nullptr;
};

// The page's rows, virtualised: a header row on wide windows, a notice when the
// catalog could not be read, the rows in a card, or the empty text when there
// are none, then the block under the list. The list is the page's scroller; its
// rows sit in a centred column of at most `maxWidth`.
class ConnectorsList : public QWidget
{
    Q_OBJECT

public:
    // What stands above the rows when the catalog could not be read.
    enum class Notice { none, failed, offline };

    struct Inputs
    {
        QList<ConnectorRow> rows;
        QString emptyText;
        bool narrow = false;
        Notice notice = Notice::none;
        std::function<bool(const ConnectorRow&)> busy;
    };

    explicit ConnectorsList(int maxWidth, QWidget* parent = nullptr);
    ~ConnectorsList() override;

    void setInputs(Inputs inputs);
    // The block under the rows (the list takes it); null: none.
    void setTail(QWidget* tail);
    void setEndPadding(int pixels);

    // The rows that have a tile now, in list order (the shown ones and a margin around them).
    QList<ConnectorRowTile*> tiles() const;
    ConnectorRowTile* tileFor(const QString& rowId) const;
    QWidget* headerRow() const;
    QWidget* noticeRow() const;
    QString emptyText() const { return _in.rows.isEmpty() ? _in.emptyText : QString(); }
    const QList<ConnectorRow>& rows() const { return _in.rows; }
    KeyedList* view() const { return _list; }
    // Brings the row into view and gives it the keyboard's focus.
    bool focusRow(int index);

Q_SIGNALS:
    void openRequested(const ConnectorRow& row);
    void connectRequested(const ConnectorRow& row);
    void retryRequested();
    // Up from the first row, or Escape on a row.
    void leftRows();

private:
    class Rows;

    QString keyOf(const ConnectorRow& row) const;
    int rowIndexOfKey(const QString& key) const;
    void step(const QString& fromKey, int step);
    void chainTabOrder();

    Inputs _in;
    int _maxWidth;
    QHash<QString, int> _rowAt;
    KeyedList* _list = nullptr;
    QPointer<QWidget> _tail;
};

} // namespace tolvik
