#include "app_bootstrap/screenshot.h"

#include "app_bootstrap/screen_registry.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLayout>
#include <QWidget>

namespace tolvik {

QImage renderScreen(const ScreenRegistry& registry, const QString& name, QSize size, QString* error)
{
    std::unique_ptr<QWidget> widget = registry.create(name);
    if (!widget) {
        if (error)
            *error = QStringLiteral("unknown screen: %1 (known: %2)").arg(name, registry.names().join(QStringLiteral(", ")));
        return {};
    }
    QSize target = widget->size();
    if (size.width() > 0)
        target.setWidth(size.width());
    if (size.height() > 0)
        target.setHeight(size.height());
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(target);
    widget->show();
    // Let layouts, resizes and deferred deletes settle before grabbing.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QImage image = widget->grab().toImage();
    widget->hide();
    if (image.isNull() && error)
        *error = QStringLiteral("rendering %1 gave an empty image").arg(name);
    return image;
}

bool saveScreenshot(const ScreenRegistry& registry, const QString& name, QSize size, const QString& path, QString* error)
{
    const QImage image = renderScreen(registry, name, size, error);
    if (image.isNull())
        return false;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    QImageWriter writer(path, "png");
    if (!writer.write(image)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, writer.errorString());
        return false;
    }
    return true;
}

} // namespace tolvik
