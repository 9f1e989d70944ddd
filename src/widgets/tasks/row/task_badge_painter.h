#pragma once

#include "core/theme/brightness.h"
#include "models/tasks/list/subtask_progress.h"
#include "models/tasks/records/task.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QString>

class QPainter;

namespace tolvik {

struct AppTokens;

// Paints the subtask count and the assignee stack of any number of painted rows
// from pictures it keeps (per person, count, brightness and pixel ratio), so a
// long list builds no font, text or path again while it paints: each badge is one
// pixmap drawn. Share one among the rows of a list. People are drawn as their
// initials on their hue (photos are the avatar widget's).
class TaskBadgePainter
{
public:
    TaskBadgePainter();
    ~TaskBadgePainter();
    TaskBadgePainter(const TaskBadgePainter&) = delete;
    TaskBadgePainter& operator=(const TaskBadgePainter&) = delete;

    // The label with its top-left at `origin`; returns its width.
    double paintSubtaskCount(QPainter& painter, const QPointF& origin, const SubtaskProgress& progress,
                             const AppTokens& tokens);
    // The stack with its top-left at `origin`; returns its width (0 without assignees).
    double paintAssigneeStack(QPainter& painter, const QPointF& origin, const QList<TaskAssignment>& assignees,
                              const AppTokens& tokens);

    // Fonts built so far: they grow with sizes and initials, never with paints.
    int fontsCreated() const { return _fontsCreated; }
    // Pictures kept so far: one per person, count, brightness and pixel ratio drawn.
    int picturesCreated() const { return _picturesCreated; }

    // What one kept picture shows: a person (by id and name), an agent, a "+n" or a count.
    struct PictureKey
    {
        int kind = 0;
        QString id;
        QString name;
        qint64 a = 0;
        qint64 b = 0;
        int shade = 0;
        int dprPercent = 100;
        bool operator==(const PictureKey&) const = default;
    };

private:
    const QFont& discFontOf(const QString& initials);
    // The picture of `key` at `logical` size, drawn once by `draw` (sized by `size` on a miss).
    template <typename Size, typename Draw>
    const QPixmap& pictureOf(const PictureKey& key, double dpr, Size size, Draw draw);

    QFont _metaIcon;
    QFont _metaText;
    QFont _bubbleText;
    QFont _agentGlyph;
    QString _subtaskGlyph;
    QString _agentGlyphText;
    QHash<QString, QFont> _discFonts;
    QHash<PictureKey, QPixmap> _pictures;
    int _fontsCreated = 0;
    int _picturesCreated = 0;
};

size_t qHash(const TaskBadgePainter::PictureKey& key, size_t seed = 0);

// Shared with the widgets, so rows and painted lists draw the same way.
void paintTaskMetaLabel(QPainter& painter, const QRectF& box, const QFont& iconFont, const QString& glyph,
                        const QFont& textFont, const QString& text, const QColor& color);
void paintTaskAssigneeOverflow(QPainter& painter, const QRectF& circle, const QFont& font, const QString& text,
                               const AppTokens& tokens);

} // namespace tolvik
