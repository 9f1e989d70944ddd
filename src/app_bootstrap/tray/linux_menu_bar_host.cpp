#include "app_bootstrap/tray/linux_menu_bar_host.h"

#include "app_bootstrap/tray/menu_bar_item.h"
#include "app_bootstrap/tray/tray_png.h"
#include "platform/host_channels.h"
#include "utils/async/spawn.h"

#include <nlohmann/json.hpp>

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace tolvik {

namespace {

QString menuBarHostChannel()
{
    return QString::fromLatin1(MenuBarItem::kChannel);
}

QString menuBarText(const Json& args, const char* key)
{
    const Json value = args.is_object() ? args.value(key, Json()) : Json();
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// A template image keeps its shape and takes the label colour, as a menu bar would tint it.
QIcon menuBarIconOf(const Json& args)
{
    const QByteArray png = QByteArray::fromBase64(menuBarText(args, "icon").toLatin1());
    QImage image = trayImageFromPng(png);
    if (image.isNull())
        throw HostChannelError(QStringLiteral("bad_icon"), QStringLiteral("the tray icon is not a PNG image"));
    if (args.value("template", Json(false)) == Json(true)) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), QGuiApplication::palette().color(QPalette::WindowText));
    }
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

LinuxMenuBarHost::LinuxMenuBarHost(HostChannels& channels, QSystemTrayIcon* tray, QObject* parent)
    : QObject(parent)
    , _channels(channels)
    , _tray(tray)
{
    _menu = new QMenu();
    _menu->setObjectName(QStringLiteral("trayMenu"));
    connect(this, &QObject::destroyed, _menu, &QObject::deleteLater);
    if (_tray)
        _tray->setContextMenu(_menu);
    QPointer<LinuxMenuBarHost> self(this);
    _channels.setHandler(menuBarHostChannel(), [self](QString method, Json args) -> QCoro::Task<Json> {
        if (!self)
            throw HostChannelNotImplementedError(menuBarHostChannel(), method);
        QSystemTrayIcon* tray = self->_tray.data();
        if (method == QLatin1String("show")) {
            // No tray on this desktop: the item is not available here (quitting stays in the window).
            if (!tray || !QSystemTrayIcon::isSystemTrayAvailable())
                throw HostChannelNotImplementedError(menuBarHostChannel(), method);
            tray->setIcon(menuBarIconOf(args));
            self->_fallbackTip = self->_fallbackTip.isEmpty() ? menuBarText(args, "tooltip") : self->_fallbackTip;
            self->applyTip();
            tray->show();
            co_return Json();
        }
        if (method == QLatin1String("setIcon")) {
            if (tray)
                tray->setIcon(menuBarIconOf(args));
            co_return Json();
        }
        if (method == QLatin1String("setTitle")) {
            self->_title = menuBarText(args, "title");
            self->applyTip();
            co_return Json();
        }
        if (method == QLatin1String("setMenu")) {
            QMenu* menu = self->_menu;
            menu->clear();
            const Json rows = args.is_object() ? args.value("rows", Json::array()) : Json::array();
            for (const Json& row : rows.is_array() ? rows : Json::array()) {
                if (!row.is_object())
                    continue;
                if (row.value("separator", Json(false)) == Json(true)) {
                    menu->addSeparator();
                    continue;
                }
                const Json id = row.value("id", Json());
                if (!id.is_number_integer())
                    continue;
                QAction* action = menu->addAction(menuBarText(row, "label"));
                action->setData(id.get<int>());
                action->setEnabled(row.value("enabled", Json(false)) == Json(true));
                const Json checked = row.value("checked", Json());
                if (checked.is_boolean()) {
                    action->setCheckable(true);
                    action->setChecked(checked.get<bool>());
                }
                HostChannels* channels = &self->_channels;
                const int rowId = id.get<int>();
                connect(action, &QAction::triggered, self.data(), [channels, rowId] {
                    spawn([](HostChannels* to, int clicked) -> QCoro::Task<void> {
                        Json click{{"id", clicked}};
                        (void)co_await to->callApp(menuBarHostChannel(), QStringLiteral("clicked"), std::move(click));
                    }(channels, rowId),
                          "Tray: click");
                });
            }
            co_return Json();
        }
        if (method == QLatin1String("relabel")) {
            const Json id = args.is_object() ? args.value("id", Json()) : Json();
            for (QAction* action : self->_menu->actions())
                if (id.is_number_integer() && action->data().toInt() == id.get<int>() && !action->isSeparator())
                    action->setText(menuBarText(args, "label"));
            co_return Json();
        }
        if (method == QLatin1String("remove")) {
            self->_menu->clear();
            if (tray)
                tray->hide();
            co_return Json();
        }
        throw HostChannelNotImplementedError(menuBarHostChannel(), method);
    });
}

LinuxMenuBarHost::~LinuxMenuBarHost()
{
    _channels.removeHandler(menuBarHostChannel());
}

void LinuxMenuBarHost::setFallbackTip(const QString& tip)
{
    _fallbackTip = tip;
    applyTip();
}

void LinuxMenuBarHost::applyTip()
{
    if (_tray)
        _tray->setToolTip(_title.isEmpty() ? _fallbackTip : _title);
}

} // namespace tolvik
