#pragma once

#include "models/meeting_capture/pending_capture.h"
#include "widgets/menus/menu_row.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

class AppButton;
class AppIconButton;
class AppSpinner;
class AnchoredMenu;
class LibraryMeetingNode;
class LibraryRowTime;
struct AppTokens;

// "N min" for a duration (rounded, at least 1); empty without one.
QString meetingMinutesLabel(std::optional<qint64> seconds);
// "Tolvik call", "In person", "Uploaded", else the outside app's name, or "Call" without one.
QString meetingSourceLabel(const QString& source, const std::optional<QString>& captureApp);
// The source, workspace, duration and analysis note of a meeting, the present ones joined by " · ".
QString meetingRowSubtitle(const LibraryMeetingNode& node);
// Where an on-device recording stands.
QString onDeviceRowSubtitle(const PendingCapture& capture);
// Whether a recording of `kind` shows under the filter "all", "calls", "in_person" or "upload".
bool onDeviceMatchesFilter(const QString& kind, const QString& filter);
// The name whose hue and initial stand for a meeting of another source.
QString meetingSourceTileName(const QString& source, const QString& appName);

// The leading tile of a meeting row: a dot for in person, an upload mark for uploads, else the app's
// coloured initial.
class MeetingSourceTile : public QWidget
{
    Q_OBJECT

public:
    MeetingSourceTile(QString source, QString appName, QWidget* parent = nullptr);
    const QString& source() const { return _source; }
    // A recycled row's tile takes the next meeting's source in place.
    void setSource(QString source, QString appName);
    // The fill: fixed for in person and uploads, the app's hue otherwise.
    QColor fill(const AppTokens& tokens) const;
    // The app initial drawn; empty for in person and uploads.
    QString initial() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _source;
    QString _appName;
};
QWidget* meetingSourceTile(const QString& source, const QString& appName);

// One meeting of the library: tile, title, one-line subtitle and start time; taps tell open().
// With menu items it ends with a "Meeting actions" menu and shows the meeting's last write error
// on a line of its own.
class LibraryMeetingRowView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 52;
    static constexpr int kHeightWithError = 68;

    explicit LibraryMeetingRowView(QWidget* parent = nullptr);

    // `timeText` empty: no time; `openable`: a tap opens the meeting's room.
    void bind(const QString& title, const QString& subtitle, const QString& source, const QString& appName,
              const QString& timeText, bool openable);
    QString title() const;
    QString subtitle() const;
    bool openable() const { return _openable; }
    // No items: no menu and no error line (the error only shows beside a menu).
    void setMenu(QList<MenuChoice> items, const QString& error);
    const QList<MenuChoice>& menuItems() const { return _menuItems; }
    AnchoredMenu* menu() const { return _menu; }
    // Empty unless the row has a menu and the meeting's last write failed.
    QString errorText() const;
    // kHeight, or kHeightWithError while an error shows.
    static int heightFor(bool withError) { return withError ? kHeightWithError : kHeight; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void open();
    void menuItemChosen(const QString& id);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    MeetingSourceTile* _tile = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    QLabel* _time = nullptr;
    QLabel* _error = nullptr;
    AnchoredMenu* _menu = nullptr;
    QList<MenuChoice> _menuItems;
    bool _openable = false;
};

// One recording still on this device: a held one offers Pick and Delete, one being sent a spinner.
class OnDeviceRowView : public QWidget
{
    Q_OBJECT

public:
    explicit OnDeviceRowView(QWidget* parent = nullptr);

    void bind(const PendingCapture& capture);
    const QString& recordingId() const { return _recordingId; }
    QString title() const;
    QString subtitle() const;
    // Null unless the recording is held.
    AppButton* pickButton() const;
    AppIconButton* deleteButton() const;
    bool showsSpinner() const;
    bool waiting() const { return _waiting; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void pickRequested(const QString& recordingId);
    void deleteRequested(const QString& recordingId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _recordingId;
    MeetingSourceTile* _tile = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    AppButton* _pick = nullptr;
    AppIconButton* _delete = nullptr;
    AppSpinner* _spinner = nullptr;
    bool _waiting = false;
};

} // namespace tolvik
