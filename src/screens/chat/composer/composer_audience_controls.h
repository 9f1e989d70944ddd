#pragma once

#include "models/chat/composer/composer_audience_view.h"
#include "providers/mail/room_audience_calls.h"
#include "widgets/chat/composer/composer_audience_bar.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class ComposerAudienceBar;
class ComposerAudiencePicker;
class ComposerErrorLine;
class MessageInput;
class StateContainer;

// The audience bar's sending addresses through `mail`, as the account it speaks for at each resolution.
ComposerAudienceBar::AddressLoader composerAddressLoader(RoomAudienceCalls mail);

// The audience of a room composer's draft: computes the view from the
// window's state on every change, hands the send paths what follows from it,
// and places the picker under the field, the audience bar and the last
// e-mail error above it.
class ComposerAudienceControls : public QObject
{
public:
    // `mail` none: the window's account's.
    ComposerAudienceControls(MessageInput& input, StateContainer& state, std::optional<RoomAudienceCalls> mail = std::nullopt);
    ~ComposerAudienceControls() override;

    // The reply target is a private message: no audience choice.
    void setPrivateReply(bool privateReply);
    // False in a room that exists only here.
    void setPrivateComposeAllowed(bool allowed);
    // Agent ids the mention search reported as the user's own.
    void setSearchedOwnAgentIds(QSet<QString> ids);

    void refresh();

    const std::optional<ComposerAudienceView>& view() const { return _view; }
    ComposerAudiencePicker* picker() const { return _picker; }
    // Present while External is chosen and the bar stands (shown or not).
    ComposerAudienceBar* bar() const;
    ComposerErrorLine* errorLine() const { return _error; }

private:
    void watchPick(const QString& roomId);

    MessageInput& _input;
    QPointer<StateContainer> _state;
    RoomAudienceCalls _mail;
    bool _privateReply = false;
    bool _privateComposeAllowed = true;
    QSet<QString> _searchedOwnAgentIds;
    // The open room's pick only: a room left lets its pick's holder go.
    QString _watchedPick;
    std::unique_ptr<QObject> _pickWatch;
    bool _refreshing = false;
    std::optional<ComposerAudienceView> _view;
    ComposerAudiencePicker* _picker = nullptr;
    QPointer<ComposerAudienceBar> _bar;
    ComposerErrorLine* _error = nullptr;
};

} // namespace tolvik
