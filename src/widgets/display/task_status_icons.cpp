#include "widgets/display/task_status_icons.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"
#include "models/tasks/list/task_colors.h"

#include <QEvent>
#include <QHashFunctions>
#include <QPainter>
#include <QPen>
#include <QtMath>

#include <cmath>

namespace tolvik {

namespace {

constexpr double kDashedCircleStrokeFactor = 0.11;
constexpr double kDashedCircleStepDegrees = 45;
constexpr double kDashedCircleSweepDegrees = 33.75; // 3π/16: 11.25° gaps between the dashes

Brightness taskIconsBrightness()
{
    return currentTokens().brightness;
}

bool taskIconsThemeEvent(const QEvent* event)
{
    return event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange;
}

} // namespace

char32_t linearStatusGlyph(TaskStatus status)
{
    switch (status) {
    case TaskStatus::backlog:
    case TaskStatus::todo: return task_glyphs::kStatusCircle;
    case TaskStatus::inProgress: return task_glyphs::kStatusInProgress;
    case TaskStatus::done: return task_glyphs::kStatusDone;
    case TaskStatus::cancelled: return task_glyphs::kStatusCancelled;
    case TaskStatus::testing: break;
    }
    return 0;
}

char32_t linearPriorityGlyph(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::urgent: return task_glyphs::kPriorityUrgent;
    case TaskPriority::high: return task_glyphs::kPriorityHigh;
    case TaskPriority::medium: return task_glyphs::kPriorityMedium;
    case TaskPriority::low: return task_glyphs::kPriorityLow;
    case TaskPriority::none: break;
    }
    return 0;
}

QColor linearStatusColor(TaskStatus status, Brightness brightness)
{
    return taskStatusColor(status, brightness);
}

QColor linearPriorityColor(TaskPriority priority, Brightness brightness)
{
    return taskPriorityColor(priority, brightness);
}

DashedCircleGeometry dashedCircleGeometry(double width)
{
    DashedCircleGeometry geometry;
    geometry.strokeWidth = kDashedCircleStrokeFactor * width;
    geometry.radius = std::max(0.0, width / 2 - geometry.strokeWidth);
    geometry.centre = QPointF(width / 2, width / 2);
    if (geometry.radius > 0) {
        const double inset = qRadiansToDegrees(geometry.strokeWidth / 2 / geometry.radius);
        geometry.capInsetDegrees = std::min(inset, kDashedCircleSweepDegrees / 2);
    }
    for (std::size_t i = 0; i < geometry.arcs.size(); ++i)
        geometry.arcs[i] = {static_cast<double>(i) * kDashedCircleStepDegrees - 90, kDashedCircleSweepDegrees};
    return geometry;
}

QPainterPath dashedCirclePath(double width)
{
    const DashedCircleGeometry geometry = dashedCircleGeometry(width);
    const double r = geometry.radius;
    const QRectF circle(geometry.centre.x() - r, geometry.centre.y() - r, 2 * r, 2 * r);
    QPainterPath path;
    for (const DashedCircleArc& arc : geometry.arcs) {
        // Qt's arc angles grow counter-clockwise on screen.
        const double start = arc.startDegrees + geometry.capInsetDegrees;
        const double sweep = arc.sweepDegrees - 2 * geometry.capInsetDegrees;
        path.arcMoveTo(circle, -start);
        path.arcTo(circle, -start, -sweep);
    }
    return path;
}

TaskIconPainter::TaskIconPainter() = default;
TaskIconPainter::~TaskIconPainter() = default;

const QFont& TaskIconPainter::fontOf(int pixelSize)
{
    auto it = _fonts.find(pixelSize);
    if (it == _fonts.end()) {
        ThemeFonts::ensureLoaded();
        QFont font(ThemeFonts::iconFamily());
        font.setPixelSize(std::max(1, pixelSize));
        font.setStyleStrategy(QFont::NoFontMerging);
        ++_fontsCreated;
        it = _fonts.insert(pixelSize, font);
    }
    return *it;
}

const QPainterPath& TaskIconPainter::dashedPathOf(double width)
{
    const qint64 key = std::llround(width * 64);
    auto it = _paths.find(key);
    if (it == _paths.end()) {
        ++_pathsCreated;
        it = _paths.insert(key, dashedCirclePath(width));
    }
    return *it;
}

const QString& TaskIconPainter::textOf(char32_t codePoint)
{
    auto it = _texts.find(codePoint);
    if (it == _texts.end())
        it = _texts.insert(codePoint, QString::fromUcs4(&codePoint, 1));
    return *it;
}

size_t qHash(const TaskIconPainter::PictureKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.glyph, key.size64, key.color, key.ratio64);
}

void TaskIconPainter::drawDirect(QPainter& painter, const QRectF& square, char32_t glyph, double size,
                                 const QColor& color)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (glyph != 0) {
        painter.setFont(fontOf(qRound(size)));
        painter.setPen(color);
        painter.drawText(square, Qt::AlignCenter, textOf(glyph));
        return;
    }
    painter.translate(square.topLeft());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, kDashedCircleStrokeFactor * size, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(dashedPathOf(size));
}

void TaskIconPainter::drawPicture(QPainter& painter, const QRectF& box, char32_t glyph, double size,
                                  const QColor& color)
{
    const QPointF centre = box.center();
    const QRectF square(centre.x() - size / 2, centre.y() - size / 2, size, size);
    const QPaintDevice* device = painter.device();
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    // A scaled or turned painter would blur a picture made for the device's pixels.
    if (painter.worldTransform().type() > QTransform::TxTranslate || size <= 0) {
        painter.save();
        drawDirect(painter, square, glyph, size, color);
        painter.restore();
        return;
    }
    const PictureKey key{glyph, std::llround(size * 64), color.rgba(), std::llround(ratio * 64)};
    auto it = _pictures.find(key);
    if (it == _pictures.end()) {
        const int side = std::max(1, int(std::ceil(size * ratio)));
        QPixmap picture(side, side);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter draw(&picture);
        drawDirect(draw, QRectF(0, 0, size, size), glyph, size, color);
        draw.end();
        it = _pictures.insert(key, picture);
    }
    painter.drawPixmap(square.topLeft(), *it);
}

void TaskIconPainter::paintGlyph(QPainter& painter, const QRectF& box, char32_t codePoint, double size,
                                 const QColor& color)
{
    if (codePoint == 0)
        return;
    drawPicture(painter, box, codePoint, size, color);
}

void TaskIconPainter::paintStatus(QPainter& painter, const QRectF& square, TaskStatus status, Brightness brightness)
{
    const double side = std::min(square.width(), square.height());
    drawPicture(painter, square, linearStatusGlyph(status), side, linearStatusColor(status, brightness));
}

void TaskIconPainter::paintPriority(QPainter& painter, const QRectF& square, TaskPriority priority,
                                    Brightness brightness)
{
    const char32_t glyph = linearPriorityGlyph(priority);
    if (glyph == 0)
        return;
    drawPicture(painter, square, glyph, std::min(square.width(), square.height()),
                linearPriorityColor(priority, brightness));
}

LinearStatusIcon::LinearStatusIcon(TaskStatus status, int size, QWidget* parent)
    : QWidget(parent), _status(status), _size(size)
{
    setObjectName(QStringLiteral("linearStatusIcon"));
    setFixedSize(size, size);
    // Taps and the cursor belong to whatever holds the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

LinearStatusIcon::~LinearStatusIcon() = default;

void LinearStatusIcon::setStatus(TaskStatus status)
{
    if (status == _status)
        return;
    const bool sameDrawing = linearStatusGlyph(status) == linearStatusGlyph(_status) && color() ==
                             linearStatusColor(status, taskIconsBrightness());
    _status = status;
    if (!sameDrawing)
        update();
}

void LinearStatusIcon::setIconPainter(std::shared_ptr<TaskIconPainter> painter)
{
    _painter = std::move(painter);
    update();
}

QColor LinearStatusIcon::color() const
{
    return linearStatusColor(_status, taskIconsBrightness());
}

void LinearStatusIcon::paintEvent(QPaintEvent*)
{
    if (!_painter)
        _painter = std::make_shared<TaskIconPainter>();
    QPainter painter(this);
    _painter->paintStatus(painter, QRectF(0, 0, _size, _size), _status, taskIconsBrightness());
}

void LinearStatusIcon::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (taskIconsThemeEvent(event))
        update();
}

LinearPriorityIcon::LinearPriorityIcon(TaskPriority priority, int size, QWidget* parent)
    : QWidget(parent), _priority(priority), _size(size)
{
    setObjectName(QStringLiteral("linearPriorityIcon"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    applySize();
}

LinearPriorityIcon::~LinearPriorityIcon() = default;

QSize LinearPriorityIcon::sizeHint() const
{
    return linearPriorityGlyph(_priority) == 0 ? QSize(0, 0) : QSize(_size, _size);
}

void LinearPriorityIcon::applySize()
{
    setFixedSize(sizeHint());
    updateGeometry();
}

void LinearPriorityIcon::setPriority(TaskPriority priority)
{
    if (priority == _priority)
        return;
    _priority = priority;
    applySize();
    update();
}

void LinearPriorityIcon::setIconPainter(std::shared_ptr<TaskIconPainter> painter)
{
    _painter = std::move(painter);
    update();
}

QColor LinearPriorityIcon::color() const
{
    return linearPriorityColor(_priority, taskIconsBrightness());
}

void LinearPriorityIcon::paintEvent(QPaintEvent*)
{
    if (linearPriorityGlyph(_priority) == 0)
        return;
    if (!_painter)
        _painter = std::make_shared<TaskIconPainter>();
    QPainter painter(this);
    _painter->paintPriority(painter, QRectF(0, 0, _size, _size), _priority, taskIconsBrightness());
}

void LinearPriorityIcon::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (taskIconsThemeEvent(event))
        update();
}

TaskPriorityCell::TaskPriorityCell(TaskPriority priority, QWidget* parent)
    : QWidget(parent), _icon(new LinearPriorityIcon(priority, kIcon, this))
{
    setObjectName(QStringLiteral("taskPriorityCell"));
    setFixedSize(kBox, kBox);
    setPriority(priority);
}

void TaskPriorityCell::setPriority(TaskPriority priority)
{
    _icon->setPriority(priority);
    const QSize size = _icon->sizeHint();
    _icon->move((kBox - size.width()) / 2, (kBox - size.height()) / 2);
    setToolTip(linearPriorityGlyph(priority) == 0 ? QString() : displayName(priority));
}

} // namespace tolvik
