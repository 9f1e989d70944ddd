#pragma once

#include "core/theme/brightness.h"
#include "models/tasks/subtask_progress.h"
#include "models/tasks/task.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

class QPainter;

namespace tolvik {

struct AppTokens;

// Paints the subtask count and the assignee stack of any number of painted rows
// from fonts and texts it keeps (per size, per person), so a long list builds
// none of them again while it paints. Share one among the rows of a list. People
// are drawn as their initials on their hue (photos are the avatar widget's).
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

private:
    struct Person
    {
        QString initials;
        QColor fill[2]; // light, dark
        bool filled[2] = {false, false};
    };
    const QFont& discFontOf(const QString& initials);
    const Person& personOf(const TaskAssignment& assignee, Brightness brightness);

    QFont _metaIcon;
    QFont _metaText;
    QFont _bubbleText;
    QFont _agentGlyph;
    QString _subtaskGlyph;
    QString _agentGlyphText;
    QHash<QString, QFont> _discFonts;
    QHash<QString, Person> _people;
    QHash<qint64, QString> _overflowTexts;
    int _fontsCreated = 0;
};

// Shared with the widgets, so rows and painted lists draw the same way.
void paintTaskMetaLabel(QPainter& painter, const QRectF& box, const QFont& iconFont, const QString& glyph,
                        const QFont& textFont, const QString& text, const QColor& color);
void paintTaskAssigneeOverflow(QPainter& painter, const QRectF& circle, const QFont& font, const QString& text,
                               const AppTokens& tokens);

} // namespace tolvik
