#pragma once

#include "models/calls/transcript_view_texts.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QString>

namespace tolvik {

// The pill in front of a transcript line naming who spoke, in the tone of what it knows (the
// viewer, a name, the backend's guess, a placeholder). A tap asks for the speaker picker; while
// a rename of its voice is sent it shows a spinner and takes no taps.
class SpeakerPill : public AppInteraction
{
    Q_OBJECT

public:
    static constexpr double kMenuWidth = 320;

    // `renameKey`: the voice, else the label; it names the pill "speaker-pill-<key>".
    explicit SpeakerPill(QString renameKey, QWidget* parent = nullptr);
    ~SpeakerPill() override;

    void setShown(const SpeakerShown& shown);
    void setBusy(bool busy);
    void setRenameKey(const QString& key);

    const SpeakerShown& shown() const { return _shown; }
    bool isBusy() const { return _busy; }
    const QString& renameKey() const { return _renameKey; }

Q_SIGNALS:
    // Open the picker: as a sheet below 768 points (`asSheet`), else as the anchored menu.
    void pickerRequested(bool asSheet);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    void refresh();

    QString _renameKey;
    SpeakerShown _shown;
    bool _busy = false;
};

} // namespace tolvik
