#pragma once

#include "utils/time/clock.h"
#include "utils/time/instant.h"

#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;

// What the secret notice of one embed is given by its card.
struct EmbedSecretInputs
{
    bool hasSecret = false;
    std::optional<Instant> previousUntil; // until when the previous secret still works
    bool revealing = false;
    bool revokingPrevious = false;
    bool busy = false; // a lifecycle action of the card runs
    bool operator==(const EmbedSecretInputs&) const = default;
};

// "3:05 PM": the local time of day of an instant.
QString embedSecretTimeOfDay(Instant at);

// The state of an embed's secret over the card's fields: asks for a reveal
// while there is no working secret, and says until when the previous secret
// works with a way to end it early. That line goes on its own when its time
// passes. Holds no secret.
class EmbedSecretNotice : public QWidget
{
    Q_OBJECT

public:
    // The clock tells whether the previous secret still works; the scheduler ends its line.
    EmbedSecretNotice(EmbedSecretInputs inputs, Clock& clock, Scheduler& scheduler, QWidget* parent = nullptr);
    ~EmbedSecretNotice() override;

    void setInputs(EmbedSecretInputs inputs);
    bool previousWorks() const;

    AppButton* revealButton() const { return _reveal; }
    AppButton* revokeButton() const { return _revoke; }
    QStringList lines() const { return _lines; }

Q_SIGNALS:
    void revealRequested();
    void revokePreviousRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void schedule();

    EmbedSecretInputs _inputs;
    Clock& _clock;
    Scheduler& _scheduler;
    QVBoxLayout* _column;
    AppButton* _reveal = nullptr;
    AppButton* _revoke = nullptr;
    QStringList _lines;
    TimerHandle _timer;
    bool _selfHidden = false;
};

} // namespace tolvik
