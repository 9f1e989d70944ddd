// The tray's PNG bytes: what they decode to, and that writing and reading them loads no image
// format plugin (each test runs in a process of its own under ctest).
#include "app_bootstrap/tray/linux_menu_bar_host.h"
#include "app_bootstrap/tray/menu_bar_item.h"
#include "app_bootstrap/tray/system_tray.h"
#include "app_bootstrap/tray/tray_png.h"

#include "platform/host_channels.h"
#include "support/wait_for_task.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QPainter>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tolvik {
namespace {

// The image format plugins this process has mapped, by file name.
QStringList trayPngMappedFormatPlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(unreadable)")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf("/imageformats/");
        if (at < 0)
            continue;
        const QString name = QString::fromUtf8(line.mid(at + 14));
        if (!found.contains(name))
            found.append(name);
    }
    return found;
}

bool trayPngPluginsInstalled()
{
    const QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats"));
    return !dir.entryList({QStringLiteral("*.so")}, QDir::Files).isEmpty();
}

QByteArray trayPngByQtsWriter(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage trayPngTranslucent(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 40, 90, 120));
    painter.drawEllipse(QRectF(QPointF(0, 0), QSizeF(size) * 0.8));
    painter.setBrush(QColor(10, 180, 250, 33));
    painter.drawRect(QRectF(size.width() * 0.3, 0, size.width() * 0.5, size.height()));
    return image;
}

TEST(TrayPng, ThePicturesReadBackPixelForPixelAsQtsOwnWriterWroteThem)
{
    struct Case
    {
        const char* name;
        QImage image;
    };
    QImage opaque(7, 3, QImage::Format_RGB32);
    opaque.fill(QColor(12, 34, 56));
    opaque.setPixel(6, 2, qRgb(255, 0, 128));
    QImage single(1, 1, QImage::Format_ARGB32);
    single.setPixel(0, 0, qRgba(255, 255, 255, 1));
    const std::vector<Case> cases{
        {"template, light", trayDotImage(TrackerDot::none, false)},
        {"tracking dot, dark", trayDotImage(TrackerDot::tracking, true)},
        {"needs-you ring, light", trayDotImage(TrackerDot::needsYou, false)},
        {"waves, dark", trayWavesImage(true)},
        {"translucent, odd width", trayPngTranslucent(QSize(37, 5))},
        {"opaque, no alpha", opaque},
        {"one nearly clear pixel", single},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        const QByteArray ours = trayPngBytes(one.image);
        ASSERT_TRUE(ours.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage expected = QImage::fromData(trayPngByQtsWriter(one.image), "PNG").convertToFormat(QImage::Format_ARGB32);
        const QImage read = trayImageFromPng(ours);
        ASSERT_FALSE(read.isNull());
        EXPECT_EQ(read.size(), one.image.size());
        EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), expected);
        // Any PNG reader takes them: Qt's reader left to guess the format from the bytes.
        EXPECT_EQ(QImage::fromData(ours).convertToFormat(QImage::Format_ARGB32), expected);
    }
}

TEST(TrayPng, NothingIsWrittenForANullImageAndOtherBytesReadAsNoImage)
{
    EXPECT_TRUE(trayPngBytes(QImage()).isEmpty());
    EXPECT_TRUE(trayImageFromPng(QByteArray()).isNull());
    EXPECT_TRUE(trayImageFromPng(QByteArray("GIF89a not a png at all")).isNull());
    QByteArray cut = trayPngBytes(trayWavesImage(false));
    cut.truncate(cut.size() / 2);
    EXPECT_TRUE(trayImageFromPng(cut).isNull());
}

TEST(TrayPng, TheTrayIconTravelsToTheHostWithoutLoadingAnImageFormatPlugin)
{
    if (!trayPngPluginsInstalled())
        GTEST_SKIP() << "no image format plugins are installed here to be loaded";
    // Once loaded, a plugin stays mapped for the life of the process, and the tests before this
    // one may have loaded them: the check runs in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const QStringList before = trayPngMappedFormatPlugins();
            HostChannels channels;
            QSystemTrayIcon tray;
            LinuxMenuBarHost host(channels, &tray);
            MenuBarItem item(channels);
            // The item writes the PNG, the host reads it back into the tray's icon.
            test::waitForTask(item.setIcon(
                TrayImage::png(QStringLiteral("template"), trayPngBytes(trayDotImage(TrackerDot::none, false))), true));
            const bool iconSet = !tray.icon().isNull();
            test::waitForTask(item.setIcon(TrayImage::png(QStringLiteral("waves"), trayPngBytes(trayWavesImage(false))), false));
            const QStringList after = trayPngMappedFormatPlugins();
            // Qt's own writer, as the tray used before, loads them: the check can see a plugin.
            (void)trayPngByQtsWriter(trayWavesImage(false));
            const QStringList control = trayPngMappedFormatPlugins();
            std::fprintf(stderr, "icon set %d; plugins before: [%s] after: [%s] after Qt's writer: %d\n", int(iconSet),
                         qPrintable(before.join(u',')), qPrintable(after.join(u',')), int(control.size()));
            std::_Exit(iconSet && before.isEmpty() && after.isEmpty() && !control.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "icon set");
}

} // namespace
} // namespace tolvik
