#pragma once

#include "core/features/app_feature.h"
#include "models/connectors/connector_rows.h"
#include "screens/settings/connectors/connect_actions.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>

class QHBoxLayout;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppSearchField;
class AppTabs;
class StateContainer;

// The features gating a built-in provider that the policy does not allow now.
std::set<AppFeature> watchUnavailableConnectorFeatures(StateContainer& state);
// What the connector lists are built from, as the window's state holds it now.
ConnectorSources watchConnectorSources(StateContainer& state);

// The end of a connector row: "Reconnect", "Needs attention", the connected
// mark, "Soon" or "Connect".
class ConnectorStatusCell : public QWidget
{
public:
    enum class Kind { reconnect, needsAttention, connected, soon, connect };

    ConnectorStatusCell(const ConnectorRow& row, bool busy, std::function<void()> connect, QWidget* parent = nullptr);

    Kind kind() const { return _kind; }
    AppButton* button() const { return _button; }
    bool isBusy() const { return _busy; }

private:
    Kind _kind = Kind::connect;
    bool _busy = false;
    AppButton* _button = nullptr;
};

// One row of the list; the whole row opens the connector.
class ConnectorRowTile : public QWidget
{
public:
    ConnectorRowTile(const ConnectorRow& row, bool narrow, bool busy, std::function<void()> open,
                     std::function<void()> connect, QWidget* parent = nullptr);

    const ConnectorRow& row() const { return _row; }
    ConnectorStatusCell* statusCell() const { return _status; }
    // The "Web"/"Desktop" line with its origin pill.
    QWidget* typeLine() const { return _typeLine; }
    // Where the type line sits: under the subtitle (narrow) or in its own column.
    bool typeUnderSubtitle() const { return _narrow; }
    void activate();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ConnectorRow _row;
    bool _narrow;
    std::function<void()> _open;
    ConnectorStatusCell* _status = nullptr;
    QWidget* _typeLine = nullptr;
};

// The rows in a connector card, with a header row on wide windows, or the
// empty text when there are none.
class ConnectorsList : public QWidget
{
public:
    struct Inputs
    {
        QList<ConnectorRow> rows;
        QString emptyText;
        bool narrow = false;
        std::function<bool(const ConnectorRow&)> busy;
        std::function<void(const ConnectorRow&)> open;
        std::function<void(const ConnectorRow&)> connect;
    };

    explicit ConnectorsList(Inputs inputs, QWidget* parent = nullptr);

    QList<ConnectorRowTile*> tiles() const { return _tiles; }
    QWidget* headerRow() const { return _header; }
    QString emptyText() const { return _in.rows.isEmpty() ? _in.emptyText : QString(); }

private:
    Inputs _in;
    QList<ConnectorRowTile*> _tiles;
    QWidget* _header = nullptr;
};

// Settings > Connectors: "Yours" and "Discover", a search, "Add" for a custom
// MCP server, and the user's mail addresses under Yours.
class ConnectorsSection : public QWidget
{
public:
    enum class Tab { yours, discover };

    struct Options
    {
        ConnectActionServices services;
        // The block under Yours; none: the mail addresses block.
        std::function<QWidget*(StateContainer&)> mailBlock;
    };

    explicit ConnectorsSection(StateContainer& state, QWidget* parent = nullptr);
    ConnectorsSection(StateContainer& state, Options options, QWidget* parent = nullptr);

    Tab tab() const { return _tab; }
    void setTab(Tab tab);
    void setSearchText(const QString& text);
    QString searchText() const;

    QList<ConnectorRow> shownRows() const;
    QString emptyText() const;
    bool isNarrow() const;
    ConnectorsList* list() const { return _list; }
    AppButton* addButton() const { return _add; }
    AppTabs* tabs() const { return _tabs; }
    QWidget* mailBlock() const { return _mail; }

    void openRow(const ConnectorRow& row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    StateContainer* _state;
    QHBoxLayout* _centre = nullptr;
    Options _options;
    Tab _tab = Tab::yours;
    bool _builtNarrow = false;
    AppTabs* _tabs = nullptr;
    AppSearchField* _search = nullptr;
    AppButton* _add = nullptr;
    QVBoxLayout* _listSlot = nullptr;
    ConnectorsList* _list = nullptr;
    QWidget* _mail = nullptr;
};

} // namespace tolvik
