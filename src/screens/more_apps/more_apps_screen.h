#pragma once

#include "providers/connectors/google_connection_provider.h"
#include "utils/async/alive_token.h"
#include "widgets/ui/controls/app_interaction.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace tolvik {

class GhostIconButton;
class StateContainer;
struct ConnectorsState;

// One app of the More Apps grid.
struct MoreAppsApp
{
    QString id;
    QString name;
    QString description;
    char32_t fallbackGlyph = 0;
    QString imageAsset; // our own art; the fallback icon shows when it cannot be loaded
};

// Gmail and Calendar always, then Notion when vendor connectors are allowed
// or the user already has a Notion account.
QList<MoreAppsApp> moreAppsAppsFor(bool vendorConnectors, bool hasNotionAccount);
// An account of the connectors state whose provider is "notion_mcp".
bool moreAppsHasNotionAccount(const ConnectorsState& connectors);

// One square tile: the app's icon on its tint, a connected badge over the
// icon's corner when connected, the name and the description.
class MoreAppsTile final : public AppInteraction
{
    Q_OBJECT

public:
    MoreAppsTile(MoreAppsApp app, std::function<QColor()> tint, QWidget* parent = nullptr);

    const MoreAppsApp& app() const { return _app; }
    void setConnected(bool connected);
    bool isConnected() const { return _connected; }

protected:
    QSize contentSize() const override { return QSize(200, 200); }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    MoreAppsApp _app;
    std::function<QColor()> _tint;
    QWidget* _badge = nullptr;
    bool _connected = false;
};

// The page at "/more-apps": the apps the user can connect with their marks,
// one button that connects Gmail and Calendar through the user's Google
// account, and "Disconnect all" behind a confirmation once both are.
class MoreAppsScreen final : public QWidget
{
    Q_OBJECT

public:
    struct Routes
    {
        std::function<void(const QString&)> go;   // replaces the location
        std::function<void(const QString&)> push; // lays a page over this one
        std::function<bool()> canPop;
        std::function<void()> pop;
    };

    MoreAppsScreen(StateContainer& state, Routes routes, QWidget* parent = nullptr);
    ~MoreAppsScreen() override;

    bool isConnecting() const { return _connecting; }
    bool isDisconnecting() const { return _disconnecting; }
    QList<MoreAppsTile*> tiles() const { return _tiles; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void renderControl();
    void renderTiles();
    void placeBack();
    void openApp(const QString& id);
    void connectAll();
    void disconnectAll();
    [[nodiscard]] QCoro::Task<void> runConnectAll();
    [[nodiscard]] QCoro::Task<void> runDisconnectAll();

    StateContainer& _state;
    Routes _routes;
    GhostIconButton* _back = nullptr;
    QHBoxLayout* _controlSlot = nullptr;
    QWidget* _control = nullptr;
    QWidget* _grid = nullptr;
    QList<MoreAppsTile*> _tiles;
    std::optional<GoogleConnectionState> _lastKnown;
    bool _connecting = false;
    bool _disconnecting = false;
    AliveToken _alive;
};

} // namespace tolvik
