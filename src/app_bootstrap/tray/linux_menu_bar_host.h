#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace tolvik {

class HostChannels;

// The Linux answer to "tolvik/menu_bar": the one tray icon of the process and its menu. Rows are
// actions carrying their ids, a triggered one is told back as "clicked"; the title goes into the
// tooltip (the badge text while it is empty); template images are drawn in the label colour.
// Without a tray (`tray` none) "show" fails.
class LinuxMenuBarHost final : public QObject
{
    Q_OBJECT

public:
    LinuxMenuBarHost(HostChannels& channels, QSystemTrayIcon* tray, QObject* parent = nullptr);
    ~LinuxMenuBarHost() override;

    // The tooltip while no title is set (the icon badge's words).
    void setFallbackTip(const QString& tip);
    QMenu* menu() const { return _menu; }

private:
    void applyTip();

    HostChannels& _channels;
    QPointer<QSystemTrayIcon> _tray;
    QMenu* _menu = nullptr;
    QString _title;
    QString _fallbackTip;
};

} // namespace tolvik
