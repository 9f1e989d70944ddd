#pragma once

#include "core/theme/brightness.h"
#include "models/tasks/records/task_status.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class QPainter;

namespace tolvik {

// Glyphs of the line-icon font the task controls draw, by code point.
namespace task_glyphs {
inline constexpr char32_t kStatusCircle = 0xE076; // backlog and todo: one glyph, two hues
inline constexpr char32_t kStatusInProgress = 0xE345;
inline constexpr char32_t kStatusDone = 0xE07C;
inline constexpr char32_t kStatusCancelled = 0xE084;
inline constexpr char32_t kPriorityUrgent = 0xE193;
inline constexpr char32_t kPriorityHigh = 0xE04A;
inline constexpr char32_t kPriorityMedium = 0xE11C;
inline constexpr char32_t kPriorityLow = 0xE042;
inline constexpr char32_t kAgent = 0xE412;
inline constexpr char32_t kTimer = 0xE1E0;
} // namespace task_glyphs

// The glyph of a status icon; 0 where the dashed circle is drawn instead (testing).
char32_t linearStatusGlyph(TaskStatus status);
// The glyph of a priority icon; 0 for none, which draws nothing.
char32_t linearPriorityGlyph(TaskPriority priority);

// One dash of the dashed circle, in screen degrees: 0 points right, angles grow clockwise.
struct DashedCircleArc
{
    double startDegrees = 0;
    double sweepDegrees = 0;
};

// The dashed circle of a square of side `width`: eight dashes of 33.75° with 11.25° gaps, the
// first starting at the top, stroked 0.11 × width wide with round caps. A round cap reaches half
// the stroke past the end of its arc, which at this stroke would close the gaps, so each stroked
// arc is inset by `capInsetDegrees` at both ends and the drawn dash, caps included, covers its
// 33.75° exactly.
struct DashedCircleGeometry
{
    double strokeWidth = 0;
    double radius = 0;
    QPointF centre;
    double capInsetDegrees = 0;
    // Where each dash is seen, caps included.
    std::array<DashedCircleArc, 8> arcs{};
};

DashedCircleGeometry dashedCircleGeometry(double width);
// The eight dashes as one path of eight open subpaths, around the square's centre.
QPainterPath dashedCirclePath(double width);

// Draws status and priority icons for any number of rows from pictures it keeps per glyph,
// size, colour (so per brightness) and pixel ratio, drawn once from fonts and paths it keeps per
// size: painting a long list builds none of them again. Share one among the rows of a list.
class TaskIconPainter
{
public:
    TaskIconPainter();
    ~TaskIconPainter();
    TaskIconPainter(const TaskIconPainter&) = delete;
    TaskIconPainter& operator=(const TaskIconPainter&) = delete;

    // The status's glyph (or the dashed circle) filling `square`, in the status colour.
    void paintStatus(QPainter& painter, const QRectF& square, TaskStatus status, Brightness brightness);
    // The priority's glyph filling `square`; nothing for none.
    void paintPriority(QPainter& painter, const QRectF& square, TaskPriority priority, Brightness brightness);
    // Any icon-font glyph of `size` points centred in `box`.
    void paintGlyph(QPainter& painter, const QRectF& box, char32_t codePoint, double size, const QColor& color);

    // How many fonts, paths and pictures it has built so far: they grow with the sizes and
    // colours drawn, never with the number of paints.
    int fontsCreated() const { return _fontsCreated; }
    int pathsCreated() const { return _pathsCreated; }
    int picturesCreated() const { return int(_pictures.size()); }

    // What a cached picture shows: a glyph (0: the dashed circle) at a size, colour and pixel ratio.
    struct PictureKey
    {
        char32_t glyph = 0;
        qint64 size64 = 0;
        QRgb color = 0;
        qint64 ratio64 = 0;
        bool operator==(const PictureKey&) const = default;
    };

private:
    const QFont& fontOf(int pixelSize);
    const QPainterPath& dashedPathOf(double width);
    const QString& textOf(char32_t codePoint);
    // Draws the key's picture centred in `box`, building it on first use.
    void drawPicture(QPainter& painter, const QRectF& box, char32_t glyph, double size, const QColor& color);
    void drawDirect(QPainter& painter, const QRectF& square, char32_t glyph, double size, const QColor& color);

    QHash<int, QFont> _fonts;
    QHash<qint64, QPainterPath> _paths;
    QHash<char32_t, QString> _texts;
    QHash<PictureKey, QPixmap> _pictures;
    int _fontsCreated = 0;
    int _pathsCreated = 0;
};

size_t qHash(const TaskIconPainter::PictureKey& key, size_t seed = 0) noexcept;

// The status colour for a brightness, from the task colour tables.
QColor linearStatusColor(TaskStatus status, Brightness brightness);
QColor linearPriorityColor(TaskPriority priority, Brightness brightness);

// A task status drawn in a square of `size` points: the status's glyph, or eight dashes on a
// circle for testing, in the status colour of the current theme. It takes no taps: presses on
// any part of the square, corners included, reach the parent, and the cursor stays the parent's.
class LinearStatusIcon : public QWidget
{
    Q_OBJECT

public:
    LinearStatusIcon(TaskStatus status, int size, QWidget* parent = nullptr);
    ~LinearStatusIcon() override;

    TaskStatus status() const { return _status; }
    int iconSize() const { return _size; }
    // Repaints only when the drawing changes: another glyph or another colour.
    void setStatus(TaskStatus status);
    // Paints through `painter` (shared among rows); none: the icon keeps one of its own.
    void setIconPainter(std::shared_ptr<TaskIconPainter> painter);

    bool drawsDashedCircle() const { return linearStatusGlyph(_status) == 0; }
    QColor color() const;

    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TaskStatus _status;
    int _size;
    std::shared_ptr<TaskIconPainter> _painter;
};

// A task priority's glyph in a square of `size` points, in the priority colour; priority none
// draws nothing and takes no space. Takes no taps, like the status icon.
class LinearPriorityIcon : public QWidget
{
    Q_OBJECT

public:
    LinearPriorityIcon(TaskPriority priority, int size, QWidget* parent = nullptr);
    ~LinearPriorityIcon() override;

    TaskPriority priority() const { return _priority; }
    void setPriority(TaskPriority priority);
    void setIconPainter(std::shared_ptr<TaskIconPainter> painter);
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applySize();

    TaskPriority _priority;
    int _size;
    std::shared_ptr<TaskIconPainter> _painter;
};

// The priority cell of a task row: a 28-point box with the 14-point priority icon centred and
// the priority's label as its tooltip; for priority none an empty box without a tooltip.
class TaskPriorityCell : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBox = 28;
    static constexpr int kIcon = 14;

    explicit TaskPriorityCell(TaskPriority priority, QWidget* parent = nullptr);

    void setPriority(TaskPriority priority);
    TaskPriority priority() const { return _icon->priority(); }
    LinearPriorityIcon* icon() const { return _icon; }
    void setIconPainter(std::shared_ptr<TaskIconPainter> painter) { _icon->setIconPainter(std::move(painter)); }

    QSize sizeHint() const override { return {kBox, kBox}; }

private:
    LinearPriorityIcon* _icon;
};

} // namespace tolvik
