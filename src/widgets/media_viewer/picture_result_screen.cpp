#include "widgets/media_viewer/picture_result_screen.h"

#include "utils/async/async_errors.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/files/temp_files.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/media_viewer/route_fade.h"

#include <QBuffer>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <functional>
#include <stdexcept>

namespace tolvik {

PictureResultScreen::PictureResultScreen(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

QCoro::Task<std::optional<QString>> PictureResultScreen::present(QWidget* window, PictureResultScreen* screen)
{
    RouteFade* fade = presentOverWindow(screen, window);
    QPointer<PictureResultScreen> guard(screen);
    const QString path = co_await awaitPageResult(screen, &PictureResultScreen::finished);
    dismissFromWindow(guard, fade);
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

void PictureResultScreen::cancel()
{
    finish(QString());
}

void PictureResultScreen::finish(const QString& path)
{
    if (_finished)
        return;
    _finished = true;
    Q_EMIT finished(path);
}

void PictureResultScreen::saveResult(QImage picture, const QString& prefix, const QString& failureLead)
{
    if (_saving || _finished)
        return;
    _saving = true;
    savingChanged();
    spawn(writeResult(std::move(picture), prefix, failureLead), "picture result");
}

QCoro::Task<void> PictureResultScreen::writeResult(QImage picture, QString prefix, QString failureLead)
{
    QPointer<PictureResultScreen> self(this);
    QPointer<SnackBarHost> snacks = SnackBarHost::forWidget(this);
    std::exception_ptr failure;
    QString path;
    try {
        const QString name = prefix + QStringLiteral("_%1.png").arg(Clock::instance().now().millis());
        // Among the temporary files, whose sweep removes them after a week.
        path = newTemporaryFile(name, name);
        std::function<void()> write = [picture, path] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (picture.isNull() || !picture.save(&buffer, "PNG") || bytes.isEmpty())
                throw std::runtime_error("encode failed");
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
                throw std::runtime_error(file.errorString().toStdString());
        };
        co_await runOnPool(std::move(write));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        self->finish(path);
        co_return;
    }
    self->_saving = false;
    self->savingChanged();
    if (snacks)
        snacks->show({failureLead + exceptionText(failure), {}, {}, 4000});
}

void PictureResultScreen::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void PictureResultScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tolvik
