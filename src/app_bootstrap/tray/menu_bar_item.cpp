#include "app_bootstrap/tray/menu_bar_item.h"

#include "platform/host_channels.h"

#include <nlohmann/json.hpp>

#include <QFile>

#include <stdexcept>

namespace tolvik {

namespace {

QString menuBarChannel()
{
    return QString::fromLatin1(MenuBarItem::kChannel);
}

} // namespace

MenuBarItem::MenuBarItem(HostChannels& channels)
    : _channels(channels)
{
    _channels.setAppHandler(menuBarChannel(), [this](QString method, Json args) { return onCall(std::move(method), std::move(args)); });
}

MenuBarItem::~MenuBarItem()
{
    _alive.invalidate();
    _channels.removeAppHandler(menuBarChannel());
}

QCoro::Task<Json> MenuBarItem::call(QString method, Json args)
{
    co_return co_await _channels.invoke(menuBarChannel(), std::move(method), std::move(args));
}

QByteArray MenuBarItem::pngOf(const TrayImage& image)
{
    if (const auto cached = _pngCache.constFind(image.key); cached != _pngCache.constEnd())
        return *cached;
    QByteArray bytes;
    if (image.kind == TrayImage::Kind::png) {
        bytes = image.bytes;
    } else {
        QFile file(image.kind == TrayImage::Kind::asset && !image.key.startsWith(u':') ? QStringLiteral(":/") + image.key : image.key);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("no tray image at " + image.key.toStdString());
        bytes = file.readAll();
        ++_imageReads;
    }
    if (bytes.isEmpty())
        throw std::runtime_error("empty tray image " + image.key.toStdString());
    _pngCache.insert(image.key, bytes);
    return bytes;
}

QCoro::Task<void> MenuBarItem::show(TrayImage icon, bool isTemplate, QString tooltip)
{
    // PNG bytes travel as base64 text: the channel carries JSON.
    const QByteArray png = pngOf(icon);
    Json shown{{"icon", png.toBase64().toStdString()}, {"template", isTemplate}, {"tooltip", tooltip.toStdString()}};
    (void)co_await call(QStringLiteral("show"), std::move(shown));
}

QCoro::Task<void> MenuBarItem::setIcon(TrayImage icon, bool isTemplate)
{
    const QByteArray png = pngOf(icon);
    Json iconed{{"icon", png.toBase64().toStdString()}, {"template", isTemplate}};
    (void)co_await call(QStringLiteral("setIcon"), std::move(iconed));
}

QCoro::Task<void> MenuBarItem::setTitle(QString title)
{
    Json titled{{"title", title.toStdString()}};
    (void)co_await call(QStringLiteral("setTitle"), std::move(titled));
}

QCoro::Task<void> MenuBarItem::setMenu(std::vector<TrayRow> rows)
{
    std::vector<std::optional<int>> ids;
    QHash<int, std::function<QCoro::Task<void>()>> handlers;
    Json list = Json::array();
    for (TrayRow& row : rows) {
        if (row.label.isEmpty()) {
            ids.emplace_back(std::nullopt);
            list.push_back(Json{{"separator", true}});
            continue;
        }
        const int id = _nextId++;
        ids.emplace_back(id);
        const bool enabled = bool(row.onTap);
        if (enabled)
            handlers.insert(id, std::move(row.onTap));
        list.push_back(Json{{"id", id}, {"label", row.label.toStdString()}, {"enabled", enabled},
                            {"checked", row.checked ? Json(*row.checked) : Json()}});
    }
    const AliveGuard alive = _alive.guard();
    Json menu{{"rows", std::move(list)}};
    (void)co_await call(QStringLiteral("setMenu"), std::move(menu));
    if (!alive.isAlive())
        co_return;
    // Swapped only once the host shows the new menu: a click on the old one still finds its row.
    _previousHandlers = std::exchange(_handlers, std::move(handlers));
    _rowIds = std::move(ids);
}

QCoro::Task<void> MenuBarItem::relabel(int index, QString label)
{
    if (index < 0 || index >= int(_rowIds.size()) || !_rowIds[size_t(index)])
        co_return;
    Json relabel{{"id", *_rowIds[size_t(index)]}, {"label", label.toStdString()}};
    (void)co_await call(QStringLiteral("relabel"), std::move(relabel));
}

QCoro::Task<void> MenuBarItem::remove()
{
    _rowIds.clear();
    _handlers.clear();
    _previousHandlers.clear();
    const AliveGuard alive = _alive.guard();
    (void)co_await call(QStringLiteral("remove"), Json::object());
    if (alive.isAlive())
        _channels.removeAppHandler(menuBarChannel());
}

QCoro::Task<Json> MenuBarItem::onCall(QString method, Json args)
{
    if (method != QLatin1String("clicked"))
        co_return Json();
    const Json id = args.is_object() ? args.value("id", Json()) : args;
    if (!id.is_number_integer())
        co_return Json();
    const int row = id.get<int>();
    std::function<QCoro::Task<void>()> handler = _handlers.value(row);
    if (!handler)
        handler = _previousHandlers.value(row);
    if (handler)
        co_await handler();
    co_return Json();
}

} // namespace tolvik
