#include "widgets/media_viewer/png_export.h"

#include "utils/async/cpu_pool.h"

#include <QBuffer>
#include <QFile>

#include <functional>
#include <stdexcept>

namespace tolvik {

QCoro::Task<void> writePngOnPool(QImage image, QString path)
{
    std::function<void()> job = [image, path] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "PNG") || bytes.isEmpty())
            throw std::runtime_error("encode failed");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            throw std::runtime_error(file.errorString().toStdString());
    };
    co_await runOnPool(std::move(job));
}

} // namespace tolvik
