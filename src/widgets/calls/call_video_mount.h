#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QPaintEvent;
class QResizeEvent;

namespace tolvik {

class CallVideoGeneration;
class CallVideoSource;
class CallVideoSurface;

// One person's video in a call card: the latest frame of its source (painted from the source's
// image, never copied), a camera filling the card (cropped), a screen share fitted whole (never
// cropped), the theme's scrim over black behind it; the tile draws its label over it. It follows the application's state: hidden or
// suspended it is paused and paints nothing new (nothing animates unseen); back in the
// foreground after a pause it starts a new generation, a new surface. Kept by callVideoKey.
class CallVideoMount : public QWidget
{
    Q_OBJECT

public:
    explicit CallVideoMount(QWidget* parent = nullptr);
    ~CallVideoMount() override;

    // The frames it shows; nullptr (or a source that went away) shows the scrim alone.
    void setSource(CallVideoSource* source);
    CallVideoSource* source() const;
    // callVideoKey of the source's identity and feed; empty without a source.
    QString key() const;
    int generation() const;
    bool paused() const;
    // The inner surface of this generation.
    QWidget* surface() const;
    // Frames painted by the surfaces so far.
    quint64 framesPainted() const { return _framesPainted; }

public Q_SLOTS:
    // The application's state (connected to QGuiApplication at construction).
    void applicationStateChanged(Qt::ApplicationState state);

Q_SIGNALS:
    void generationChanged(int generation);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CallVideoSurface;
    void makeSurface();
    void onFrame();

    QPointer<CallVideoSource> _source;
    QMetaObject::Connection _frameConnection;
    QMetaObject::Connection _goneConnection;
    std::unique_ptr<CallVideoGeneration> _generation;
    CallVideoSurface* _surface = nullptr;
    quint64 _framesPainted = 0;
};

} // namespace tolvik
