#pragma once

#include "utils/json/json.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

class HostChannels;

// An image for the menu-bar item, known by its key: an asset or file path, or a name with the
// PNG bytes held in memory.
struct TrayImage
{
    enum class Kind { asset, file, png };
    Kind kind = Kind::file;
    QString key;
    QByteArray bytes; // `png` only

    static TrayImage asset(QString path) { return {Kind::asset, std::move(path), {}}; }
    static TrayImage file(QString path) { return {Kind::file, std::move(path), {}}; }
    static TrayImage png(QString name, QByteArray data) { return {Kind::png, std::move(name), std::move(data)}; }
};

// One row of the item's menu; an empty label is a separator, a row without callback is disabled.
struct TrayRow
{
    QString label;
    std::function<QCoro::Task<void>()> onTap;
    std::optional<bool> checked;
};

// The application's item in the menu bar or tray, driven over "tolvik/menu_bar": the host draws
// it and its menu, this side decides the icon, the title, the rows and what a click does. Row ids
// only grow across menus, and a click on the menu just replaced still counts (the host may have
// sent it before the new menu arrived). Channel failures reach the caller.
class MenuBarItem
{
public:
    static constexpr const char* kChannel = "tolvik/menu_bar";

    explicit MenuBarItem(HostChannels& channels);
    ~MenuBarItem();
    MenuBarItem(const MenuBarItem&) = delete;
    MenuBarItem& operator=(const MenuBarItem&) = delete;

    [[nodiscard]] QCoro::Task<void> show(TrayImage icon, bool isTemplate, QString tooltip);
    [[nodiscard]] QCoro::Task<void> setIcon(TrayImage icon, bool isTemplate);
    [[nodiscard]] QCoro::Task<void> setTitle(QString title);
    [[nodiscard]] QCoro::Task<void> setMenu(std::vector<TrayRow> rows);
    // Nothing when the index is past the rows or names a separator.
    [[nodiscard]] QCoro::Task<void> relabel(int index, QString label);
    [[nodiscard]] QCoro::Task<void> remove();

    // How often an image's bytes were read (once per key).
    int imageReads() const { return _imageReads; }

private:
    [[nodiscard]] QCoro::Task<Json> call(QString method, Json args);
    QByteArray pngOf(const TrayImage& image);
    [[nodiscard]] QCoro::Task<Json> onCall(QString method, Json args);

    HostChannels& _channels;
    int _nextId = 1;
    std::vector<std::optional<int>> _rowIds;
    QHash<int, std::function<QCoro::Task<void>()>> _handlers;
    QHash<int, std::function<QCoro::Task<void>()>> _previousHandlers;
    QHash<QString, QByteArray> _pngCache;
    int _imageReads = 0;
    AliveToken _alive;
};

} // namespace tolvik
