#pragma once

#include "core/features/app_feature.h"
#include "models/connectors/connector_rows.h"
#include "screens/settings/connectors/connect_actions.h"
#include "screens/settings/connectors/connectors_list.h"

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
    ConnectorsList::Notice notice() const;
    bool isNarrow() const;
    ConnectorsList* list() const { return _list; }
    AppButton* addButton() const { return _add; }
    AppSearchField* searchField() const { return _search; }
    AppTabs* tabs() const { return _tabs; }
    QWidget* mailBlock() const { return _mail; }

    void openRow(const ConnectorRow& row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    StateContainer* _state;
    Options _options;
    Tab _tab = Tab::yours;
    bool _builtNarrow = false;
    AppTabs* _tabs = nullptr;
    AppSearchField* _search = nullptr;
    AppButton* _add = nullptr;
    ConnectorsList* _list = nullptr;
    QWidget* _mail = nullptr;
};

} // namespace tolvik
