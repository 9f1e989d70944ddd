#pragma once

#include "models/user/user_presence.h"
#include "utils/time/instant.h"
#include "widgets/ui/text/themed_label.h"

#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// One line of presence under a person's name: the status in its colour, or
// for an offline person the last-seen text in the secondary text colour. The
// signed-in user's own line follows the own status instead.
class PresenceLine : public ThemedLabel
{
    Q_OBJECT
public:
    PresenceLine(StateContainer& state, const QString& userId, std::optional<Instant> fallbackLastSeen = {},
                 std::function<QFont()> font = {}, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                 QWidget* parent = nullptr);

    // The whole text before eliding.
    QString lineText() const { return _full; }

    // As wide as the whole text and able to shrink to nothing, so a layout that
    // honours hints never keeps an elided or squeezed-out line.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void applyText();

    StateContainer& _state;
    QString _userId;
    std::optional<Instant> _fallback;
    QString _full;
};

} // namespace tolvik
