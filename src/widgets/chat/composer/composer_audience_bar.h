#pragma once

#include "models/chat/composer/composer_audience.h"
#include "models/mail/room_audience.h"
#include "models/chat/composer/composer_audience_view.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tolvik {

class OptionPicker;

// The line of the last failed e-mail send: an alert icon and the text in the
// error colour.
class ComposerErrorLine : public QWidget
{
public:
    explicit ComposerErrorLine(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    QLabel* _text = nullptr;
};

// The card above the composer's field while External is chosen outside embed
// rooms: it resolves the address the message is sent from (through the loader
// it is given), offers a choice when there is one, and takes the e-mail's subject.
class ComposerAudienceBar : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString roomId;
        // A new-chat draft room's workspace: its addresses are asked for instead.
        std::optional<QString> teamId;
        ComposerAudience effective = ComposerAudience::internal;
        std::optional<ComposerEmbedNames> embedNames;
        // The room's existing mail subject (non-empty), shown instead of the field.
        std::optional<QString> mailSubject;
        bool mailAttachmentsBlocked = false;
        bool enabled = true;

        bool operator==(const Inputs&) const = default;
    };
    // The room's sending addresses (a new-chat draft room's: its workspace's);
    // a refusal throws ExternalPublishException.
    using AddressLoader =
        std::function<QCoro::Task<SendAddressResolution>(QString roomId, std::optional<QString> teamId)>;

    explicit ComposerAudienceBar(AddressLoader load, QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return _inputs; }
    // Shows the state's subject (after a send clears it).
    void setSubjectText(const QString& subject);

    // External outside embed rooms: the bar has something to show.
    bool showsContent() const;

    const std::optional<SendAddressResolution>& resolution() const { return _resolution; }
    const std::optional<QString>& chosenAddressId() const { return _chosen; }
    bool isLoading() const { return _loading; }
    const std::optional<QString>& errorText() const { return _error; }
    const std::optional<QString>& resolvedForRoom() const { return _resolvedFor; }

    // Asks for the room's sending addresses unless one is running or (unforced) this room's was asked for.
    void resolveAddresses(bool force = false);
    void selectAddress(const EligibleAddress& address);

    QLineEdit* subjectField() const { return _subjectField; }
    OptionPicker* addressMenu() const { return _addressMenu; }
    QPushButton* retryButton() const { return _retry; }
    // The sending line's text as shown (the note, the problem or the progress text).
    QString fromLineText() const;

Q_SIGNALS:
    void subjectEdited(const QString& subject);
    // The resolution's outcome and the address chosen (none until one is known).
    void fromChanged(std::optional<FromAddressOutcome> outcome, std::optional<QString> addressId);

private:
    static QCoro::Task<void> runResolution(QPointer<ComposerAudienceBar> bar, AddressLoader load, QString roomId,
                                           std::optional<QString> teamId);
    void finishResolution(const QString& roomId, std::optional<SendAddressResolution> resolution,
                          std::optional<QString> error);
    bool wantsResolution() const;
    void scheduleResolution();
    void report(std::optional<FromAddressOutcome> outcome, std::optional<QString> addressId);
    void rebuild();
    void clearFromLine();
    QWidget* problem(const QString& text, bool withRetry, QWidget* parent);

    AddressLoader _load;
    Inputs _inputs;
    bool _hasInputs = false;
    std::optional<SendAddressResolution> _resolution;
    std::optional<QString> _chosen;
    bool _loading = false;
    bool _scheduled = false;
    std::optional<QString> _error;
    std::optional<QString> _resolvedFor;

    QWidget* _card = nullptr;
    QWidget* _blocked = nullptr;
    QWidget* _fromLine = nullptr;
    QString _fromText;
    OptionPicker* _addressMenu = nullptr;
    QPushButton* _retry = nullptr;
    QWidget* _subjectRow = nullptr;
    QLabel* _subjectText = nullptr;
    QLineEdit* _subjectField = nullptr;
};

} // namespace tolvik
