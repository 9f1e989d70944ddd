#include "screens/meetings/meeting_join_screen.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "models/meetings/meeting_lobby.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

ThemedLabel* joinScreenText(const QString& text, const TextStyle& style, ColorRole role, const QString& key)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [role] { return currentTokens().color(role); });
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(key);
    return label;
}

} // namespace

MeetingJoinScreen::MeetingJoinScreen(QString code, MeetingJoinPorts ports, QWidget* parent)
    : QWidget(parent), _code(std::move(code)), _ports(std::move(ports))
{
    setObjectName(QStringLiteral("meetingJoinScreen"));
    _column = new QVBoxLayout(this);
    _column->setAlignment(Qt::AlignCenter);
    // Signed out the page stands without the rail: Escape is its way back from every view, as its buttons are.
    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    back->setContext(Qt::WindowShortcut);
    connect(back, &QShortcut::activated, this, [this] {
        if (isVisible())
            leave();
    });
    rebuild();
}

MeetingJoinScreen::~MeetingJoinScreen()
{
    _alive.invalidate();
    stopFollowing();
}

void MeetingJoinScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    // After the first frame: the page shows before the knock leaves.
    QPointer<MeetingJoinScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->_joining && !self->_joined)
            spawn(self->joinMeeting(), "join a meeting by code");
    });
}

QString MeetingJoinScreen::heading() const
{
    return _heading;
}

QCoro::Task<void> MeetingJoinScreen::joinMeeting()
{
    if (_joining || _joined || !_ports.join)
        co_return;
    _started = true;
    _joined = true;
    _joining = true;
    _error.reset();
    _conflict = false;
    _inLobby = false;
    rebuild();
    const AliveGuard alive = _alive.guard();
    std::optional<Json> answer;
    std::exception_ptr failure;
    try {
        answer = co_await _ports.join(_code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        fail(failure);
        co_return;
    }
    if (const std::optional<MeetingLobbyWait> wait = MeetingLobbyWait::fromJoinAnswer(*answer)) {
        _joining = false;
        _inLobby = true;
        _requestId = wait->requestId;
        _meetingTitle = wait->meetingTitle;
        rebuild();
        follow();
        co_return;
    }
    // Let in: the call opens with this answer's session; a second join would knock again.
    try {
        if (!_ports.handOver)
            throw std::runtime_error("calls are not available");
        co_await withTimeout(_ports.handOver(*answer, _code), kHandOverMs);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        fail(failure);
        co_return;
    }
    // The call page has it from here: left standing under the call, this screen would still say
    // the meeting was joined after the person had left it. Stays joined, so no second join starts.
    _joining = false;
    leave();
}

void MeetingJoinScreen::fail(std::exception_ptr failure)
{
    const MeetingJoinFailure shown = meetingJoinFailure(failure);
    _joining = false;
    _joined = false;
    _error = shown.sentence;
    _conflict = shown.conflict;
    rebuild();
}

void MeetingJoinScreen::follow()
{
    stopFollowing();
    if (!_requestId)
        return;
    QPointer<MeetingJoinScreen> self(this);
    // Applying may drop the follower mid-call; the catch-up keeps what its run uses.
    _lobby = std::make_unique<MeetingLobbyFollower>(*_requestId, _ports, [self](QString status) {
        if (self)
            self->applyStatus(status);
    });
}

void MeetingJoinScreen::stopFollowing()
{
    _lobby.reset();
}

void MeetingJoinScreen::applyStatus(const QString& status)
{
    if (!_inLobby)
        return;
    const std::optional<MeetingLobbyDecision> decision = meetingLobbyDecisionOf(status);
    if (decision == MeetingLobbyDecision::approved) {
        stopFollowing();
        _inLobby = false;
        _joined = false;
        rebuild();
        spawn(joinMeeting(), "join an approved meeting");
    } else if (decision == MeetingLobbyDecision::rejected) {
        stopFollowing();
        _inLobby = false;
        _joined = false;
        _error = QStringLiteral("The host declined your request to join.");
        _conflict = false;
        rebuild();
    }
}

void MeetingJoinScreen::retry()
{
    _joined = false;
    spawn(joinMeeting(), "join a meeting again");
}

void MeetingJoinScreen::leave()
{
    stopFollowing();
    if (_ports.close)
        _ports.close();
}

void MeetingJoinScreen::rebuild()
{
    if (_view) {
        _view->hide();
        _view->setParent(nullptr);
        _view->deleteLater();
    }
    _view = new QWidget(this);
    auto* column = new QVBoxLayout(_view);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(12);
    QPointer<MeetingJoinScreen> self(this);
    const TextStyle title = AppleTypography::headingLgStyle();
    const TextStyle body = AppleTypography::bodyStyle();
    auto button = [&](const QString& label, const QString& key, AppButtonVariant variant,
                      void (MeetingJoinScreen::*action)()) {
        auto* made = new AppButton(label);
        made->setObjectName(key);
        made->setVariant(variant);
        connect(made, &AppButton::tapped, this, [self, action] {
            if (self)
                (self.data()->*action)();
        });
        column->addWidget(made, 0, Qt::AlignCenter);
    };
    if (_inLobby) {
        _heading = _meetingTitle && !_meetingTitle->isEmpty() ? *_meetingTitle : QStringLiteral("Meeting Lobby");
        column->addWidget(joinScreenText(QStringLiteral("\u23F3"), title, ColorRole::TextSecondary, QStringLiteral("joinLobbyGlyph")));
        column->addWidget(joinScreenText(_heading, title, ColorRole::TextPrimary, QStringLiteral("joinHeading")));
        column->addWidget(joinScreenText(QStringLiteral("Waiting for the host to let you in..."), body, ColorRole::TextSecondary,
                                         QStringLiteral("joinWaiting")));
        button(QStringLiteral("Leave"), QStringLiteral("joinLeave"), AppButtonVariant::outline, &MeetingJoinScreen::leave);
    } else if (_joining) {
        _heading = QStringLiteral("Joining meeting...");
        column->addWidget(joinScreenText(_heading, title, ColorRole::TextPrimary, QStringLiteral("joinHeading")));
        auto* code = joinScreenText(QStringLiteral("Code: ") + _code, body, ColorRole::TextSecondary, QStringLiteral("joinCode"));
        QFont mono = code->font();
        mono.setStyleHint(QFont::Monospace);
        mono.setFamily(QStringLiteral("monospace"));
        code->setFont(mono);
        column->addWidget(code);
    } else if (!_error) {
        _heading = _joined ? QStringLiteral("Meeting Joined") : QStringLiteral("Loading...");
        column->addWidget(joinScreenText(_heading, title, ColorRole::TextPrimary, QStringLiteral("joinHeading")));
        if (_joined) {
            column->addWidget(joinScreenText(QStringLiteral("You can close this window or navigate away"), body,
                                             ColorRole::TextSecondary, QStringLiteral("joinDone")));
            button(QStringLiteral("Close"), QStringLiteral("joinClose"), AppButtonVariant::outline, &MeetingJoinScreen::leave);
        }
    } else {
        _heading = QStringLiteral("Error");
        column->addWidget(joinScreenText(_heading, title, ColorRole::Error, QStringLiteral("joinHeading")));
        column->addWidget(joinScreenText(*_error, body, ColorRole::TextPrimary, QStringLiteral("joinError")));
        button(QStringLiteral("Retry"), QStringLiteral("joinRetry"),
               _conflict ? AppButtonVariant::primary : AppButtonVariant::secondary, &MeetingJoinScreen::retry);
        // A failure always has a way back, not only the conflict's.
        if (_conflict)
            button(QStringLiteral("Cancel"), QStringLiteral("joinCancel"), AppButtonVariant::outline, &MeetingJoinScreen::leave);
        else
            button(QStringLiteral("Go Back"), QStringLiteral("joinBack"), AppButtonVariant::outline, &MeetingJoinScreen::leave);
    }
    _column->addWidget(_view);
    _view->show();
}

} // namespace tolvik
