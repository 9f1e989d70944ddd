#include "widgets/tasks/editor/task_linked_sections.h"

#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/tasks/sections/task_section_buttons.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/text/themed_label.h"

#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>
#include <QHBoxLayout>
#include <QVBoxLayout>


namespace tolvik {
namespace {


void fillWith(QWidget* host, QWidget* child)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

} // namespace

// The screenshot itself on a dark backdrop, scaled to fit without cropping; the whole box opens it.
class TaskScreenshotBox : public QWidget
{
public:
    explicit TaskScreenshotBox(QString alt, QWidget* parent = nullptr) : QWidget(parent), _alt(std::move(alt))
    {
        setObjectName(QStringLiteral("task-screenshot-box"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(_alt);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    void setImage(const QImage& image)
    {
        _image = image;
        _failed = false;
        updateGeometry();
        update();
    }
    void setFailed()
    {
        _image = QImage();
        _failed = true;
        updateGeometry();
        update();
    }
    bool hasImage() const { return !_image.isNull(); }
    bool failed() const { return _failed; }
    QString text() const { return _failed ? QStringLiteral("Screenshot failed to load") : QString(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (_image.isNull())
            return _failed ? 96 : 160;
        const double ratio = double(_image.height()) / std::max(1, _image.width());
        const double natural = std::min<double>(width, _image.width() / _image.devicePixelRatio()) * ratio;
        return int(std::clamp(natural, 48.0, double(TaskScreenshotSection::kMaxImageHeight)));
    }
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }

    std::function<void()> onOpen;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(frame, tokens.radii.medium, tokens.radii.medium);
        painter.fillPath(path, QColor(0, 0, 0, 77));
        if (!_image.isNull()) {
            painter.save();
            painter.setClipPath(path);
            QSizeF fitted = QSizeF(_image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
            const QSizeF own = QSizeF(_image.size()) / _image.devicePixelRatio();
            if (own.width() < fitted.width() && own.height() < fitted.height())
                fitted = own; // never blown up past its own size
            const QRectF target(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            painter.drawImage(target, _image);
            painter.restore();
        } else if (_failed) {
            painter.setFont(AppleTypography::role(AppleTypography::regular(), 12).toFont());
            painter.setPen(tokens.ink(40));
            painter.drawText(frame, Qt::AlignCenter, text());
        }
        painter.setPen(QPen(tokens.ink(10), 1));
        painter.drawPath(path);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen)
            onOpen();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onOpen) {
            onOpen();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QString _alt;
    QImage _image;
    bool _failed = false;
};

TaskScreenshotSection::TaskScreenshotSection(const QString& url, const QString& alt, QWidget* parent)
    : QWidget(parent), _url(url), _caption(alt.trimmed().isEmpty() ? QStringLiteral("Reported screenshot") : alt)
{
    setObjectName(QStringLiteral("task-section-screenshot"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _box = new TaskScreenshotBox(_caption, content);
    _box->onOpen = [this] { Q_EMIT openRequested(_url); };
    column->addWidget(_box);
    auto* caption = new ThemedLabel(
        QStringLiteral("Attached by the reporter \u00B7 click to open full size"),
        [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
        [] { return currentTokens().ink(30); }, content);
    caption->setObjectName(QStringLiteral("task-screenshot-caption"));
    caption->setWordWrap(true);
    column->addWidget(caption);
    auto* section = new TaskSection(QStringLiteral("Screenshot"), content);
    fillWith(this, section);
}

QString TaskScreenshotSection::caption() const
{
    return _caption;
}

void TaskScreenshotSection::setImage(const QImage& image)
{
    _box->setImage(image);
}

void TaskScreenshotSection::setLoadFailed()
{
    _box->setFailed();
}

bool TaskScreenshotSection::hasImage() const
{
    return _box->hasImage();
}

bool TaskScreenshotSection::loadFailed() const
{
    return _box->failed();
}

QString TaskScreenshotSection::boxText() const
{
    return _box->text();
}

TaskAddSectionMenu::TaskAddSectionMenu(QStringList hiddenKeys, QWidget* parent)
    : QWidget(parent), _keys(std::move(hiddenKeys))
{
    setObjectName(QStringLiteral("task-add-section"));
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::start;
    options.width = 192;
    _menu = new AnchoredMenu(
        [](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new TaskAddSectionButton;
            trigger->setObjectName(QStringLiteral("task-add-section-button"));
            QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller] { controller.toggle(); });
            return trigger;
        },
        [this](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const QString& key : _keys) {
                const QString label =
                    key == QLatin1String("subtasks") ? QStringLiteral("Subtasks") : QStringLiteral("Key results");
                auto* row = new MenuRow(label);
                row->setObjectName(QStringLiteral("task-add-section-") + key);
                QObject::connect(row, &AppInteraction::tapped, row, [this, &controller, key] {
                    controller.close();
                    Q_EMIT sectionChosen(key);
                });
                rows.append(row);
            }
            return rows;
        },
        options, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_menu, 0, Qt::AlignLeft);
    layout->addStretch(1);
}

} // namespace tolvik

#include "moc_task_linked_sections.cpp"
