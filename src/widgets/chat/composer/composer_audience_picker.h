#pragma once

#include "models/chat/composer/composer_audience.h"
#include "models/chat/composer/composer_audience_view.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class ComposerStatusTrigger;
class OptionPicker;

// The audience chooser under the composer's field: the effective audience and
// a sentence on who will see the message; choosing one stores the room's pick.
class ComposerAudiencePicker : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString roomId;
        ComposerAudience effective = ComposerAudience::internal;
        QList<ComposerAudience> offered;
        ComposerAudience roomDefault = ComposerAudience::internal;
        QStringList privateNames;
        std::optional<ComposerEmbedNames> embedNames;
        bool enabled = true;

        bool operator==(const Inputs&) const = default;
    };

    explicit ComposerAudiencePicker(QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return _inputs; }

    // "Internal", "External", "Private"; in embed rooms "Only <staff>" and "To <company>".
    static QString label(ComposerAudience audience, const std::optional<ComposerEmbedNames>& embedNames);
    // The sentence beside the trigger.
    static QString describe(const Inputs& inputs);
    // An option's description (none in embed rooms).
    static QString optionDescription(ComposerAudience audience, ComposerAudience roomDefault);

    ComposerStatusTrigger* trigger() const { return _trigger; }
    OptionPicker* picker() const { return _picker; }

Q_SIGNALS:
    // The picker's room and the chosen audience.
    void chosen(const QString& roomId, ComposerAudience audience);

private:
    void rebuild();
    QWidget* buildTrigger(std::function<void()> toggle);

    Inputs _inputs;
    bool _built = false;
    OptionPicker* _picker = nullptr;
    ComposerStatusTrigger* _trigger = nullptr;
};

} // namespace tolvik
