#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace tolvik {

struct AppTokens;

// "M" for any Meet, "T" for any Teams, else the first letter upper-cased; "?" for no name.
QString meetingAppInitial(const QString& name);
// The app's brand colour where one is known; the product's own meetings take the primary colour
// and any other app its participant colour, so one app keeps one colour everywhere.
QColor meetingAppHue(const AppTokens& tokens, const QString& name);

enum class MeetingAppTileSize { inline_, heading };
int meetingAppTileEdge(MeetingAppTileSize size);
// The tile drawn into `box` (painted lists draw it without a widget per row).
void paintMeetingAppTile(QPainter& painter, const QRectF& box, const QString& appName, MeetingAppTileSize size);

// The coloured square with an app's initial that stands for a meeting app in lists and headers.
class MeetingAppTile : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingAppTile(QString appName, MeetingAppTileSize size = MeetingAppTileSize::inline_,
                            QWidget* parent = nullptr);

    void setAppName(const QString& appName);
    const QString& appName() const { return _appName; }
    QString initial() const { return meetingAppInitial(_appName); }
    MeetingAppTileSize tileSize() const { return _size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _appName;
    MeetingAppTileSize _size;
};

// The red "Record" pill that starts an in-person recording; half opaque and inert while disabled.
class RecordPill : public AppInteraction
{
    Q_OBJECT

public:
    explicit RecordPill(QWidget* parent = nullptr);

    // Whether a tap starts a recording (false while something records).
    void setRecordable(bool recordable);
    bool recordable() const { return interactionEnabled(); }
    double paintedOpacity() const { return recordable() ? 1.0 : 0.5; }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
};

} // namespace tolvik
