#include "screens/onboarding/onboarding_screen.h"

#include "core/config/app_constants.h"
#include "core/onboarding/onboarding_chat_controller.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/auth/auth_notifier.h"
#include "providers/onboarding/onboarding_notifier.h"
#include "providers/onboarding/onboarding_steps.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "utils/async/scheduler_wait.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/onboarding/ascii_animation_panel.h"
#include "widgets/onboarding/onboarding_chat_parts.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

Q_LOGGING_CATEGORY(lcOnboardingScreen, "tolvik.onboarding.screen")

namespace {

constexpr char32_t kOnboardingSendGlyph = 0xE152; // send

QColor onboardingScreenWhite(double alpha)
{
    QColor white(Qt::white);
    white.setAlphaF(alpha);
    return white;
}

QString onboardingRgba(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 2));
}

// The chat half's own backdrop: white at 2 % over the page's black.
class OnboardingChatPanel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), AppTokens::compositeOver(Qt::black, Qt::white, 0.02));
        painter.fillRect(QRectF(0, height() - _inputTop, width(), 1), onboardingScreenWhite(0.1));
    }

public:
    int _inputTop = 0;
};

} // namespace

struct OnboardingScreen::Parts
{
    std::shared_ptr<OnboardingSteps> steps;
    std::unique_ptr<OnboardingChatController> controller;
    OnboardingChatPanel* chat = nullptr;
    QWidget* divider = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* column = nullptr;
    QVBoxLayout* lines = nullptr;
    OnboardingTypingRow* typing = nullptr;
    WrapRow* optionsRow = nullptr;
    QVBoxLayout* chatLayout = nullptr;
    QWidget* inputBar = nullptr;
    QLineEdit* field = nullptr;
    AppButton* send = nullptr;
    AppButton* emailLogin = nullptr;
    QPointer<QPropertyAnimation> scrolling;
    ReducedMotion* motion = nullptr;
    QList<OnboardingChatLine*> shown;
};

OnboardingScreen::OnboardingScreen(StateContainer& state, Navigate replace, Deps deps, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _replace(std::move(replace))
    , _deps(std::move(deps))
    , _p(std::make_unique<Parts>())
{
    setObjectName(QStringLiteral("onboardingScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!_deps.scheduler)
        _deps.scheduler = &windowScheduler(state);
    if (!_deps.clock)
        _deps.clock = &windowClock(state);
    if (!_deps.backendUrl)
        _deps.backendUrl = [] { return AppConstants::backendUrl(); };
    if (!_deps.signIn) {
        QPointer<StateContainer> window(&state);
        _deps.signIn = [window](QString accessToken, std::optional<QString> refreshToken) -> QCoro::Task<void> {
            if (window)
                co_await window->read(authProvider).signInWithCustomToken(std::move(accessToken), std::move(refreshToken));
        };
    }
    _p->steps = std::make_shared<OnboardingSteps>(state, _deps.passkeys, _deps.backendUrl);
    _p->controller = std::make_unique<OnboardingChatController>(*_deps.scheduler);

    _p->motion = &ReducedMotion::instance();
    _art = new AsciiAnimationPanel(*_deps.scheduler, *_deps.clock, *_p->motion, this);
    _p->divider = new QWidget(this);
    _p->divider->setObjectName(QStringLiteral("onboardingDivider"));
    _p->divider->setAutoFillBackground(true);
    QPalette dividerPalette = _p->divider->palette();
    dividerPalette.setColor(QPalette::Window, AppTokens::compositeOver(Qt::black, Qt::white, 0.1));
    _p->divider->setPalette(dividerPalette);

    _p->chat = new OnboardingChatPanel(this);
    _p->chat->setObjectName(QStringLiteral("onboardingChatPanel"));
    auto* chatLayout = new QVBoxLayout(_p->chat);
    _p->chatLayout = chatLayout;
    chatLayout->setContentsMargins(0, 0, 0, 0);
    chatLayout->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(12, 8, 12, 0);
    top->addStretch(1);
    _p->emailLogin = new AppButton(QStringLiteral("Login with email"), _p->chat);
    _p->emailLogin->setObjectName(QStringLiteral("onboardingEmailLogin"));
    _p->emailLogin->setVariant(AppButtonVariant::ghost);
    _p->emailLogin->setSize(AppButtonSize::sm);
    _p->emailLogin->setForegroundColor(onboardingScreenWhite(0.7));
    top->addWidget(_p->emailLogin);
    chatLayout->addLayout(top);

    _p->scroll = new QScrollArea(_p->chat);
    _p->scroll->setObjectName(QStringLiteral("onboardingChatScroll"));
    _p->scroll->setFrameShape(QFrame::NoFrame);
    _p->scroll->setWidgetResizable(true);
    _p->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _p->scroll->viewport()->setAutoFillBackground(false);
    _p->column = new QWidget;
    _p->column->setAutoFillBackground(false);
    _p->lines = new QVBoxLayout(_p->column);
    _p->lines->setContentsMargins(0, 8, 0, 8);
    _p->lines->setSpacing(0);
    _p->typing = new OnboardingTypingRow(*_p->motion, _p->column);
    _p->typing->hide();
    _p->lines->addWidget(_p->typing);
    _p->lines->addStretch(1);
    _p->scroll->setWidget(_p->column);
    // The scroll area fills its widget by default: the panel's own backdrop shows through instead.
    _p->column->setAutoFillBackground(false);
    _p->scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    chatLayout->addWidget(_p->scroll, 1);

    _p->optionsRow = new WrapRow(8, _p->chat);
    _p->optionsRow->setObjectName(QStringLiteral("onboardingOptions"));
    _p->optionsRow->setContentsMargins(16, 8, 16, 8);
    _p->optionsRow->hide();
    chatLayout->addWidget(_p->optionsRow);

    _p->inputBar = new QWidget(_p->chat);
    _p->inputBar->setObjectName(QStringLiteral("onboardingInputBar"));
    auto* bar = new QHBoxLayout(_p->inputBar);
    bar->setContentsMargins(16, 12, 16, 12);
    bar->setSpacing(8);
    _p->field = new QLineEdit(_p->inputBar);
    _p->field->setObjectName(QStringLiteral("onboardingField"));
    _p->field->setMinimumHeight(44);
    QFont fieldFont = currentTokens().bodyFont;
    fieldFont.setPixelSize(14);
    _p->field->setFont(fieldFont);
    _p->send = new AppButton(QString(), _p->inputBar);
    _p->send->setObjectName(QStringLiteral("onboardingSend"));
    _p->send->setIcon(kOnboardingSendGlyph);
    _p->send->setSize(AppButtonSize::icon);
    _p->send->setTooltip(QStringLiteral("Send"));
    bar->addWidget(_p->field, 1);
    bar->addWidget(_p->send);
    chatLayout->addWidget(_p->inputBar);

    const QColor accent = currentTokens().color(ColorRole::Accent);
    QColor focused = accent;
    focused.setAlphaF(0.5);
    _p->field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: white; border: 1px solid %2; "
                                            "border-radius: 22px; padding: 0 16px; }"
                                            "QLineEdit:focus { border-color: %3; }"
                                            "QLineEdit:disabled { color: %4; }")
                                 .arg(onboardingRgba(onboardingScreenWhite(0.05)), onboardingRgba(onboardingScreenWhite(0.1)),
                                      onboardingRgba(focused), onboardingRgba(onboardingScreenWhite(0.4))));

    OnboardingChatController* controller = _p->controller.get();
    connect(controller, &OnboardingChatController::messageAdded, this, &OnboardingScreen::onMessage);
    connect(controller, &OnboardingChatController::typingChanged, this, &OnboardingScreen::setTyping);
    connect(controller, &OnboardingChatController::waitingForInputChanged, this,
            [this](const std::optional<QString>& hint) { setInputHint(hint); });
    connect(controller, &OnboardingChatController::optionsChanged, this,
            [this](const std::optional<QStringList>& options) { setOptions(options); });
    connect(controller, &OnboardingChatController::phaseReached, _art, &AsciiAnimationPanel::showPhase);
    connect(_p->field, &QLineEdit::returnPressed, this, &OnboardingScreen::submitField);
    connect(_p->send, &AppButton::tapped, this, &OnboardingScreen::submitField);
    connect(_p->emailLogin, &AppButton::tapped, this, [this] {
        if (_replace)
            _replace(QStringLiteral("/auth"));
    });
    refreshInput();
}

OnboardingScreen::~OnboardingScreen()
{
    // The script stops; work already under way finishes without the page.
    _p->controller->dispose();
}

OnboardingChatController& OnboardingScreen::controller() const
{
    return *_p->controller;
}

QStringList OnboardingScreen::shownLines() const
{
    QStringList texts;
    for (OnboardingChatLine* line : _p->shown)
        if (OnboardingChatLine::isDrawn(line->line()))
            texts << line->line().text;
    return texts;
}

void OnboardingScreen::showForPreview()
{
    _started = true;
    OnboardingChatController& controller = *_p->controller;
    controller.addZimoMessage(QStringLiteral("Hello."));
    controller.addZimoMessage(QStringLiteral("I am Zimo."));
    controller.addZimoMessage(QStringLiteral("Choose a name for yourself."));
    controller.submitOption(QStringLiteral("alice"));
    controller.addZimoMessage(QStringLiteral("Welcome, alice."));
    controller.addZimoMessage(QStringLiteral("Let's secure your identity."));
    controller.addZimoMessage(QString::fromLatin1(kNoPasskeys));
    controller.addZimoMessage(QString::fromLatin1(kUseEmail));
    QCoreApplication::processEvents();
    setTyping(true);
    _art->showPhase(OnboardingPhase::zimo_present);
}

void OnboardingScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeParts();
    if (_started)
        return;
    _started = true;
    spawn(startOnboarding(), "starting the onboarding chat");
}

void OnboardingScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeParts();
}

void OnboardingScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void OnboardingScreen::placeParts()
{
    const bool stacked = width() <= kStackedWidth;
    if (_placed && stacked != _stacked)
        _art->reset(); // the panel of the other layout starts from nothing
    _stacked = stacked;
    _placed = true;
    if (stacked) {
        _art->setGeometry(0, 0, width(), kStackedArtHeight);
        _p->divider->setGeometry(0, kStackedArtHeight, width(), 1);
        _p->chat->setGeometry(0, kStackedArtHeight + 1, width(), std::max(0, height() - kStackedArtHeight - 1));
    } else {
        const int chatWidth = (width() - 1) * 5 / 9;
        _p->chat->setGeometry(0, 0, chatWidth, height());
        _p->divider->setGeometry(chatWidth, 0, 1, height());
        _art->setGeometry(chatWidth + 1, 0, width() - chatWidth - 1, height());
    }
    _p->chat->_inputTop = _p->inputBar->height();
}

QCoro::Task<void> OnboardingScreen::pause(qint64 ms)
{
    return waitOn(*_deps.scheduler, ms);
}

QCoro::Task<void> OnboardingScreen::startOnboarding()
{
    QPointer<OnboardingScreen> self(this);
    std::shared_ptr<OnboardingSteps> steps = _p->steps;
    // Without a ceremony no passkey could be recognised: straight to the intro.
    if (steps->canUsePasskeys()) {
        const bool known = co_await steps->hasExistingCredential();
        if (!self)
            co_return;
        if (known) {
            const std::optional<QString> saved = co_await steps->savedUsername();
            if (!self)
                co_return;
            if (saved) {
                co_await handleReturningUser(*saved);
                co_return;
            }
        }
    }
    co_await _p->controller->runIntroScript();
}

QCoro::Task<void> OnboardingScreen::handleReturningUser(QString username)
{
    QPointer<OnboardingScreen> self(this);
    QPointer<StateContainer> state(&_state);
    std::shared_ptr<OnboardingSteps> steps = _p->steps;
    setBusy(true);
    _p->controller->addZimoMessage(QStringLiteral("Verifying..."));
    const std::optional<OnboardingPasskeyTokens> signedIn = co_await steps->authenticate(username);
    if (!self || !state)
        co_return;
    if (!signedIn) {
        _p->controller->addZimoMessage(QStringLiteral("I don't recognize that identity on this device."));
        _p->controller->addZimoMessage(QStringLiteral("Choose a name for yourself."));
        setBusy(false);
        setInputHint(QString::fromLatin1(OnboardingScripts::kUsernameHint));
        co_return;
    }
    try {
        auto signIn = _deps.signIn;
        co_await signIn(signedIn->accessToken, signedIn->refreshToken);
    } catch (const std::exception& error) {
        // The sign-in holder keeps its own error text.
        qCWarning(lcOnboardingScreen) << "passkey sign-in by token failed:" << error.what();
    }
    if (!self)
        co_return;
    spawn(_p->controller->runReturningUser(username), "greeting a returning user");
    co_await pause(kReturningUserPauseMs);
    if (self && _replace)
        _replace(QStringLiteral("/tasks"));
}

void OnboardingScreen::submitField()
{
    if (_busy)
        return;
    spawn(handleSubmit(_p->field->text()), "answering the onboarding chat");
}

QCoro::Task<void> OnboardingScreen::handleSubmit(QString text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    QPointer<OnboardingScreen> self(this);
    QPointer<StateContainer> state(&_state);
    _p->field->clear();
    QPointer<OnboardingNotifier> holder(&_state.read(onboardingStateProvider));
    OnboardingChatController& controller = *_p->controller;

    if (!_username && _inputHint == QLatin1String(OnboardingScripts::kUsernameHint)) {
        const QString username = trimmed.toLower();
        _username = username;
        controller.submitInput(trimmed);
        setInputHint(std::nullopt);
        std::shared_ptr<OnboardingSteps> steps = _p->steps;
        const bool available = co_await steps->isUsernameAvailable(username);
        if (!self)
            co_return;
        if (available) {
            co_await _p->controller->runAfterUsername(username);
        } else {
            _p->controller->addZimoMessage(QStringLiteral("That name is taken. Choose another."));
            _username.reset();
            setInputHint(QString::fromLatin1(OnboardingScripts::kUsernameHint));
        }
        co_return;
    }

    if (_username && !_companionName && controller.isWaiting()) {
        const QString name = trimmed;
        _companionName = name;
        _art->setCompanionName(name);
        controller.submitInput(name);
        setInputHint(std::nullopt);
        // The name and the seed go out even if the page closes meanwhile.
        if (holder && !holder->isDisposed())
            co_await holder->nameCompanion(name);
        std::shared_ptr<OnboardingSteps> steps = _p->steps;
        co_await steps->requestSeed();
        if (!self)
            co_return;
        co_await _p->controller->runAfterNaming(name);
        if (!self)
            co_return;
        co_await _p->controller->runWendoIntro(name);
        if (!self)
            co_return;
        co_await pause(kFinalPauseMs);
        if (self && _replace)
            _replace(QStringLiteral("/tasks"));
        co_return;
    }

    controller.submitInput(trimmed);
}

QCoro::Task<void> OnboardingScreen::handlePasskeyPrompt()
{
    if (!_username)
        co_return;
    const QString username = *_username;
    QPointer<OnboardingScreen> self(this);
    QPointer<StateContainer> state(&_state);
    std::shared_ptr<OnboardingSteps> steps = _p->steps;
    auto signIn = _deps.signIn; // kept: the sign-in runs on if the page closes
    if (!steps->canUsePasskeys()) {
        // Nothing is registered: a name no passkey can secure would stay taken.
        _p->controller->addZimoMessage(QString::fromLatin1(kNoPasskeys));
        _p->controller->addZimoMessage(QString::fromLatin1(kUseEmail));
        _username.reset();
        co_return;
    }
    setBusy(true);
    const std::optional<OnboardingPasskeyTokens> registered = co_await steps->registerPasskey(username);
    if (!registered) {
        if (!self)
            co_return;
        _p->controller->addZimoMessage(QStringLiteral("Something went wrong. Try again."));
        setBusy(false);
        _username.reset();
        setInputHint(QString::fromLatin1(OnboardingScripts::kUsernameHint));
        co_return;
    }
    // Signed in and recorded even when the page has gone meanwhile.
    {
        try {
            co_await signIn(registered->accessToken, registered->refreshToken);
        } catch (const std::exception& error) {
            qCWarning(lcOnboardingScreen) << "passkey sign-in by token failed:" << error.what();
        }
    }
    if (state) {
        QPointer<OnboardingNotifier> holder(&state->read(onboardingStateProvider));
        co_await holder->createState();
    }
    if (!self)
        co_return;
    _p->controller->addSystemMessage();
    setBusy(false);
    co_await _p->controller->runEggScript();
    if (!self)
        co_return;
    co_await _p->controller->runHatchScript();
}

void OnboardingScreen::handleOptionSelected(const QString& option)
{
    _p->controller->submitOption(option);
    setOptions(std::nullopt);
}

void OnboardingScreen::onMessage(const OnboardingChatMessage& line)
{
    auto* row = new OnboardingChatLine(line, _p->column);
    _p->lines->insertWidget(_p->lines->indexOf(_p->typing), row);
    _p->shown.append(row);
    QPointer<OnboardingScreen> self(this);
    QTimer::singleShot(0, this, [this] { scrollToEnd(); });
    if (line.speaker == Speaker::system && !line.isUser && line.text == QLatin1String(OnboardingScripts::kPasskeyPrompt))
        spawn(handlePasskeyPrompt(), "the onboarding passkey step");
}

void OnboardingScreen::scrollToEnd()
{
    QScrollBar* bar = _p->scroll->verticalScrollBar();
    if (!_p->scroll->isVisible())
        return;
    if (_p->scrolling)
        _p->scrolling->stop();
    if (_p->motion->enabled()) {
        bar->setValue(bar->maximum());
        return;
    }
    auto* slide = new QPropertyAnimation(bar, "value", this);
    slide->setDuration(300);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(bar->maximum());
    _p->scrolling = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void OnboardingScreen::setTyping(bool typing)
{
    _typing = typing;
    _p->typing->setVisible(typing);
    if (typing)
        QTimer::singleShot(0, this, [this] { scrollToEnd(); });
}

void OnboardingScreen::setInputHint(std::optional<QString> hint)
{
    _inputHint = std::move(hint);
    refreshInput();
}

void OnboardingScreen::setOptions(std::optional<QStringList> options)
{
    _options = std::move(options);
    // A fresh row each time: the chip being pressed may be the one that asked for this.
    auto* row = new WrapRow(8, _p->chat);
    row->setObjectName(QStringLiteral("onboardingOptions"));
    row->setContentsMargins(16, 8, 16, 8);
    if (_options) {
        for (const QString& option : *_options) {
            auto* chip = new OnboardingOptionChip(option);
            connect(chip, &OnboardingOptionChip::chosen, this, &OnboardingScreen::handleOptionSelected,
                    Qt::QueuedConnection);
            row->add(chip);
        }
    }
    row->setVisible(_options.has_value());
    WrapRow* old = std::exchange(_p->optionsRow, row);
    delete _p->chatLayout->replaceWidget(old, row);
    old->hide();
    old->deleteLater();
    refreshInput();
}

void OnboardingScreen::setBusy(bool busy)
{
    _busy = busy;
    refreshInput();
}

void OnboardingScreen::refreshInput()
{
    _p->field->setPlaceholderText(_inputHint.value_or(QStringLiteral("Type a message...")));
    const bool fieldOpen = !_busy && !(_options && !_inputHint);
    _p->field->setEnabled(fieldOpen);
    _p->send->setInteractionEnabled(!_busy);
    _p->send->setLoading(_busy);
    if (fieldOpen && _inputHint && isVisible())
        _p->field->setFocus();
}

void installOnboardingScreen(RouterView& router, StateContainer& state)
{
    QPointer<RouterView> view(&router);
    router.setPageBuilder(QStringLiteral("OnboardingScreen"), [&state, view](const RouteMatch&) -> QWidget* {
        return new OnboardingScreen(state, [view](const QString& location) {
            if (view)
                view->replace(location);
        });
    });
}

} // namespace tolvik

#include "moc_onboarding_screen.cpp"
