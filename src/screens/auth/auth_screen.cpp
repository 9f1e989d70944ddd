#include "screens/auth/auth_screen.h"

#include "core/auth/password_validator.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_theme.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "screens/auth/password_field.h"
#include "screens/auth/password_strength_indicator.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/text/app_label_checklist.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kAuthScreenPersonGlyph = 0xE19F;
constexpr char32_t kAuthScreenMailGlyph = 0xE10F;
constexpr char32_t kAuthScreenShieldGlyph = 0xE1FF;
constexpr char32_t kAuthScreenBackGlyph = 0xE048;
constexpr char32_t kAuthScreenMailSentGlyph = 0xE361;
constexpr char32_t kAuthScreenAlertGlyph = 0xE077;
constexpr char32_t kAuthScreenCloseGlyph = 0xE1B2;

const ColorScheme& authScreenScheme()
{
    return ThemeController::instance().theme().colorScheme;
}

// Addresses never hold white space: typed or pasted spaces are dropped.
class AuthScreenNoSpaceValidator final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        QString kept;
        kept.reserve(input.size());
        int newPos = pos;
        for (int i = 0; i < input.size(); ++i) {
            if (input.at(i).isSpace()) {
                if (i < pos)
                    --newPos;
                continue;
            }
            kept.append(input.at(i));
        }
        input = kept;
        pos = newPos;
        return Acceptable;
    }
};

} // namespace

namespace auth_screen_detail {

// One half of the "Sign In" / "Sign Up" switch.
class AuthScreenModeButton final : public AppInteraction
{
public:
    AuthScreenModeButton(const QString& text, QWidget* parent) : AppInteraction(parent), _text(text)
    {
        setFillWidth(true);
        setAccessibleName(text);
    }
    void setSelected(bool selected)
    {
        _selected = selected;
        update();
    }
    bool isSelected() const { return _selected; }

protected:
    QSize contentSize() const override { return {120, 40}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const ColorScheme& scheme = authScreenScheme();
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        if (_selected)
            painter.setBrush(scheme.primaryContainer);
        else if (state.hot())
            painter.setBrush(tokens.ink(5));
        else
            painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 20, 20);
        painter.setPen(_selected ? scheme.onPrimaryContainer : scheme.primary);
        painter.setFont(AppleTypography::role(600, 14).toFont());
        painter.drawText(box, Qt::AlignCenter, _text);
    }

private:
    QString _text;
    bool _selected = false;
};

// A rounded box filled with one colour and an optional border.
class AuthScreenBox final : public QWidget
{
public:
    explicit AuthScreenBox(QWidget* parent) : QWidget(parent) {}
    std::function<QColor()> fill;
    std::function<QColor()> border;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor lineColour = border ? border() : QColor();
        painter.setPen(lineColour.isValid() ? QPen(lineColour, 1) : QPen(Qt::NoPen));
        painter.setBrush(fill ? fill() : QColor());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace auth_screen_detail

namespace {

QLabel* authScreenLabel(const QString& name, const QString& text, QWidget* parent,
                        Qt::Alignment alignment = Qt::AlignHCenter)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    return label;
}

void authScreenPaint(QLabel* label, const TextStyle& style, const QColor& colour, bool bold = false)
{
    QFont font = style.toFont();
    if (bold)
        font.setWeight(QFont::Bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void authScreenNoSpaces(AppInput* input)
{
    if (auto* line = qobject_cast<QLineEdit*>(input->editor())) {
        line->setValidator(new AuthScreenNoSpaceValidator(line));
        line->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    }
}

[[nodiscard]]
QCoro::Task<void> authScreenRunReset(QPointer<AuthScreen> screen, QPointer<AuthNotifier> auth, QString email,
                                     std::function<void(bool)> done)
{
    bool sent = false;
    try {
        auto request = auth->resetPassword(email);
        co_await std::move(request);
        sent = auth && !auth->state().error.has_value();
    } catch (...) {
        sent = false;
    }
    if (screen)
        done(sent);
}

} // namespace

struct AuthScreen::Private
{
    StateContainer* state = nullptr;
    QPointer<AuthNotifier> auth;
    Navigate navigate;
    bool left = false;

    bool forgotOpen = false;
    bool resetSent = false;
    bool resetSending = false;
    QString sentTo;
    TimerHandle noticeTimer;

    // Shared head.
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;

    // Sign-in view.
    QWidget* signInView = nullptr;
    auth_screen_detail::AuthScreenModeButton* signInMode = nullptr;
    auth_screen_detail::AuthScreenModeButton* signUpMode = nullptr;
    QWidget* displayNameBlock = nullptr;
    AppInput* displayName = nullptr;
    AppInput* email = nullptr;
    PasswordField* password = nullptr;
    QWidget* forgotRow = nullptr;
    AppButton* forgotButton = nullptr;
    QWidget* signUpExtras = nullptr;
    PasswordStrengthIndicator* strength = nullptr;
    PasswordField* confirm = nullptr;
    AppButton* submit = nullptr;
    auth_screen_detail::AuthScreenBox* secureBox = nullptr;
    GlyphLabel* shield = nullptr;
    QLabel* secureTitle = nullptr;
    QLabel* secureBody = nullptr;

    // Reset view.
    QWidget* resetView = nullptr;
    AppIconButton* resetBack = nullptr;
    QLabel* resetTitle = nullptr;
    QWidget* requestPane = nullptr;
    QLabel* resetIntro = nullptr;
    AppInput* resetEmail = nullptr;
    AppButton* sendReset = nullptr;
    QWidget* sentPane = nullptr;
    QLabel* sentTitle = nullptr;
    QLabel* sentIntro = nullptr;
    QLabel* sentEmail = nullptr;
    AppButton* backToSignIn = nullptr;

    // Layout: the column hangs from a top margin that only the window's
    // height decides, so nothing above the fields moves when errors come and go.
    QScrollArea* scroll = nullptr;
    QHBoxLayout* centre = nullptr;
    QWidget* column = nullptr;
    int restingHeight = 0;

    // Error banner, in a slot of fixed height above the form.
    QWidget* bannerSlot = nullptr;
    auth_screen_detail::AuthScreenBox* banner = nullptr;
    QLabel* bannerText = nullptr;

    QLabel* notice = nullptr;
};

AuthScreen::AuthScreen(StateContainer& state, Navigate navigate, QWidget* parent)
    : QWidget(parent), _d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("authScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    _d->state = &state;
    _d->auth = &state.read(authProvider);
    _d->navigate = std::move(navigate);

    auto* scroll = new QScrollArea(this);
    _d->scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget();
    page->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(page);
    _d->centre = centre;
    centre->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(page);
    _d->column = column;
    column->setMaximumWidth(400);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addStretch(0);
    centre->addWidget(column, 1, Qt::AlignTop);
    centre->addStretch(0);
    scroll->setWidget(page);
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { placeColumn(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new BrandMark(80, 20, column), 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    _d->title = authScreenLabel(QStringLiteral("authTitle"), QStringLiteral("Tolvik"), column);
    layout->addWidget(_d->title);
    layout->addSpacing(8);
    _d->subtitle = authScreenLabel(QStringLiteral("authSubtitle"),
                                   QStringLiteral("Your comprehensive productivity platform"), column);
    layout->addWidget(_d->subtitle);
    _d->bannerSlot = new QWidget(column);
    _d->bannerSlot->setObjectName(QStringLiteral("authErrorSlot"));
    auto* slotLayout = new QVBoxLayout(_d->bannerSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->setSpacing(0);
    layout->addWidget(_d->bannerSlot);

    // Sign-in view.
    _d->signInView = new QWidget(column);
    auto* signIn = new QVBoxLayout(_d->signInView);
    signIn->setContentsMargins(0, 0, 0, 0);
    signIn->setSpacing(0);
    auto* modes = new QHBoxLayout();
    modes->setSpacing(8);
    _d->signInMode = new auth_screen_detail::AuthScreenModeButton(QStringLiteral("Sign In"), _d->signInView);
    _d->signInMode->setObjectName(QStringLiteral("authSignInModeButton"));
    _d->signUpMode = new auth_screen_detail::AuthScreenModeButton(QStringLiteral("Sign Up"), _d->signInView);
    _d->signUpMode->setObjectName(QStringLiteral("authSignUpModeButton"));
    modes->addWidget(_d->signInMode, 1);
    modes->addWidget(_d->signUpMode, 1);
    signIn->addLayout(modes);
    signIn->addSpacing(32);

    _d->displayNameBlock = new QWidget(_d->signInView);
    auto* nameLayout = new QVBoxLayout(_d->displayNameBlock);
    nameLayout->setContentsMargins(0, 0, 0, 16);
    _d->displayName = new AppInput(AppInputVariant::standard, 1, _d->displayNameBlock);
    _d->displayName->setObjectName(QStringLiteral("authDisplayNameField"));
    _d->displayName->setLabel(QStringLiteral("Display Name"));
    _d->displayName->setSupportText(QStringLiteral("How you'd like to be addressed"));
    _d->displayName->setPrefixIcon(kAuthScreenPersonGlyph);
    nameLayout->addWidget(_d->displayName);
    signIn->addWidget(_d->displayNameBlock);

    _d->email = new AppInput(AppInputVariant::standard, 1, _d->signInView);
    _d->email->setObjectName(QStringLiteral("authEmailField"));
    _d->email->setLabel(QStringLiteral("Email"));
    _d->email->setPrefixIcon(kAuthScreenMailGlyph);
    authScreenNoSpaces(_d->email);
    signIn->addWidget(_d->email);
    signIn->addSpacing(16);

    _d->password = new PasswordField(QStringLiteral("Password"), _d->signInView);
    _d->password->setObjectName(QStringLiteral("authPasswordField"));
    signIn->addWidget(_d->password);

    _d->forgotRow = new QWidget(_d->signInView);
    auto* forgot = new QHBoxLayout(_d->forgotRow);
    forgot->setContentsMargins(0, 8, 0, 0);
    forgot->addStretch(1);
    _d->forgotButton = new AppButton(QStringLiteral("Forgot Password?"), _d->forgotRow);
    _d->forgotButton->setObjectName(QStringLiteral("authForgotPasswordButton"));
    _d->forgotButton->setVariant(AppButtonVariant::link);
    _d->forgotButton->setSize(AppButtonSize::sm);
    forgot->addWidget(_d->forgotButton);
    signIn->addWidget(_d->forgotRow);

    _d->signUpExtras = new QWidget(_d->signInView);
    auto* extras = new QVBoxLayout(_d->signUpExtras);
    extras->setContentsMargins(0, 8, 0, 0);
    extras->setSpacing(0);
    _d->strength = new PasswordStrengthIndicator(_d->signUpExtras);
    extras->addWidget(_d->strength);
    extras->addSpacing(16);
    _d->confirm = new PasswordField(QStringLiteral("Confirm Password"), _d->signUpExtras);
    _d->confirm->setObjectName(QStringLiteral("authConfirmPasswordField"));
    extras->addWidget(_d->confirm);
    signIn->addWidget(_d->signUpExtras);

    signIn->addSpacing(24);
    _d->submit = new AppButton(QStringLiteral("Sign In"), _d->signInView);
    _d->submit->setObjectName(QStringLiteral("authSubmitButton"));
    _d->submit->setFullWidth(true);
    _d->submit->setSize(AppButtonSize::lg);
    signIn->addWidget(_d->submit);
    signIn->addSpacing(24);

    _d->secureBox = new auth_screen_detail::AuthScreenBox(_d->signInView);
    _d->secureBox->setObjectName(QStringLiteral("authSecureNotice"));
    _d->secureBox->fill = [] { return authScreenScheme().surfaceContainerHighest; };
    auto* secure = new QVBoxLayout(_d->secureBox);
    secure->setContentsMargins(16, 16, 16, 16);
    secure->setSpacing(0);
    _d->shield = new GlyphLabel(kAuthScreenShieldGlyph, 24, [] { return authScreenScheme().primary; }, _d->secureBox);
    secure->addWidget(_d->shield, 0, Qt::AlignHCenter);
    secure->addSpacing(8);
    _d->secureTitle = authScreenLabel(QStringLiteral("authSecureTitle"), QStringLiteral("Secure Authentication"),
                                      _d->secureBox);
    secure->addWidget(_d->secureTitle);
    secure->addSpacing(4);
    _d->secureBody = authScreenLabel(
        QStringLiteral("authSecureBody"),
        QStringLiteral("Your data is protected with industry-standard encryption and security practices."),
        _d->secureBox);
    secure->addWidget(_d->secureBody);
    signIn->addWidget(_d->secureBox);
    layout->addWidget(_d->signInView);

    // Reset view.
    _d->resetView = new QWidget(column);
    auto* reset = new QVBoxLayout(_d->resetView);
    reset->setContentsMargins(0, 0, 0, 0);
    reset->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    _d->resetBack = new AppIconButton(kAuthScreenBackGlyph, QStringLiteral("Back"), _d->resetView);
    _d->resetBack->setObjectName(QStringLiteral("authResetBackButton"));
    header->addWidget(_d->resetBack);
    _d->resetTitle = authScreenLabel(QStringLiteral("authResetTitle"), QStringLiteral("Reset Password"),
                                     _d->resetView, Qt::AlignLeft | Qt::AlignVCenter);
    header->addWidget(_d->resetTitle, 1);
    reset->addLayout(header);
    reset->addSpacing(24);

    _d->requestPane = new QWidget(_d->resetView);
    auto* request = new QVBoxLayout(_d->requestPane);
    request->setContentsMargins(0, 0, 0, 0);
    request->setSpacing(0);
    _d->resetIntro = authScreenLabel(
        QStringLiteral("authResetIntro"),
        QStringLiteral("Enter your email address and we'll send you a link to reset your password."), _d->requestPane,
        Qt::AlignLeft);
    request->addWidget(_d->resetIntro);
    request->addSpacing(24);
    _d->resetEmail = new AppInput(AppInputVariant::standard, 1, _d->requestPane);
    _d->resetEmail->setObjectName(QStringLiteral("authResetEmailField"));
    _d->resetEmail->setLabel(QStringLiteral("Email"));
    _d->resetEmail->setPrefixIcon(kAuthScreenMailGlyph);
    authScreenNoSpaces(_d->resetEmail);
    request->addWidget(_d->resetEmail);
    request->addSpacing(24);
    _d->sendReset = new AppButton(QStringLiteral("Send Reset Link"), _d->requestPane);
    _d->sendReset->setObjectName(QStringLiteral("authSendResetButton"));
    _d->sendReset->setFullWidth(true);
    _d->sendReset->setSize(AppButtonSize::lg);
    request->addWidget(_d->sendReset);
    reset->addWidget(_d->requestPane);

    _d->sentPane = new QWidget(_d->resetView);
    auto* sent = new QVBoxLayout(_d->sentPane);
    sent->setContentsMargins(0, 0, 0, 0);
    sent->setSpacing(0);
    sent->addWidget(new GlyphLabel(kAuthScreenMailSentGlyph, 32, [] { return authScreenScheme().primary; },
                                   _d->sentPane),
                    0, Qt::AlignHCenter);
    sent->addSpacing(24);
    _d->sentTitle = authScreenLabel(QStringLiteral("authCheckEmailTitle"), QStringLiteral("Check Your Email"),
                                    _d->sentPane);
    sent->addWidget(_d->sentTitle);
    sent->addSpacing(12);
    _d->sentIntro = authScreenLabel(QStringLiteral("authCheckEmailIntro"),
                                    QStringLiteral("We sent a password reset link to:"), _d->sentPane);
    sent->addWidget(_d->sentIntro);
    sent->addSpacing(8);
    _d->sentEmail = authScreenLabel(QStringLiteral("authResetSentEmail"), QString(), _d->sentPane);
    sent->addWidget(_d->sentEmail);
    sent->addSpacing(32);
    _d->backToSignIn = new AppButton(QStringLiteral("Back to Sign In"), _d->sentPane);
    _d->backToSignIn->setObjectName(QStringLiteral("authBackToSignInButton"));
    _d->backToSignIn->setFullWidth(true);
    _d->backToSignIn->setSize(AppButtonSize::lg);
    sent->addWidget(_d->backToSignIn);
    reset->addWidget(_d->sentPane);
    layout->addWidget(_d->resetView);

    // Error banner, above whichever view shows.
    _d->banner = new auth_screen_detail::AuthScreenBox(_d->bannerSlot);
    _d->banner->setObjectName(QStringLiteral("authErrorBanner"));
    _d->banner->fill = [] { return withOpacity(currentTokens().colors.destructive, 0.08); };
    _d->banner->border = [] { return withOpacity(currentTokens().colors.destructive, 0.30); };
    auto* bannerRow = new QHBoxLayout(_d->banner);
    bannerRow->setContentsMargins(12, 12, 12, 12);
    bannerRow->setSpacing(8);
    bannerRow->addWidget(
        new GlyphLabel(kAuthScreenAlertGlyph, 20, [] { return currentTokens().colors.destructive; }, _d->banner),
        0, Qt::AlignTop);
    _d->bannerText = authScreenLabel(QStringLiteral("authErrorText"), QString(), _d->banner,
                                     Qt::AlignLeft | Qt::AlignVCenter);
    bannerRow->addWidget(_d->bannerText, 1);
    auto* close = new AppIconButton(kAuthScreenCloseGlyph, QStringLiteral("Dismiss"), _d->banner);
    close->setObjectName(QStringLiteral("authErrorClose"));
    close->setIconSize(20);
    close->setIdleColor(currentTokens().colors.destructive);
    connect(close, &AppInteraction::tapped, this, [this] {
        if (_d->auth)
            _d->auth->clearError();
    });
    bannerRow->addWidget(close, 0, Qt::AlignTop);
    slotLayout->addStretch(1);
    slotLayout->addWidget(_d->banner);
    slotLayout->addStretch(1);

    _d->notice = new QLabel(this);
    _d->notice->setObjectName(QStringLiteral("authOfflineNotice"));
    _d->notice->setTextFormat(Qt::PlainText);
    _d->notice->setAlignment(Qt::AlignCenter);
    _d->notice->setMargin(14);
    _d->notice->hide();

    // Actions.
    connect(_d->signInMode, &AppInteraction::tapped, this, [this] {
        if (_d->auth && _d->auth->state().mode != AuthMode::login)
            switchAuthMode();
    });
    connect(_d->signUpMode, &AppInteraction::tapped, this, [this] {
        if (_d->auth && _d->auth->state().mode != AuthMode::registration)
            switchAuthMode();
    });
    connect(_d->submit, &AppInteraction::tapped, this, [this] {
        if (_d->auth && _d->auth->state().mode == AuthMode::registration)
            handleSignUp();
        else
            handleSignIn();
    });
    connect(_d->forgotButton, &AppInteraction::tapped, this, [this] { showForgotPassword(); });
    connect(_d->resetBack, &AppInteraction::tapped, this, [this] { hideForgotPassword(); });
    connect(_d->backToSignIn, &AppInteraction::tapped, this, [this] { hideForgotPassword(); });
    connect(_d->sendReset, &AppInteraction::tapped, this, [this] { handleResetPassword(); });

    connect(_d->displayName, &AppInput::submitted, this, [this] { _d->email->editor()->setFocus(); });
    connect(_d->email, &AppInput::submitted, this, [this] { _d->password->input()->editor()->setFocus(); });
    connect(_d->password, &PasswordField::submitted, this, [this] {
        if (_d->auth && _d->auth->state().mode == AuthMode::registration)
            _d->confirm->input()->editor()->setFocus();
        else
            handleSignIn();
    });
    connect(_d->password, &PasswordField::textChanged, this, [this](const QString& text) {
        _d->strength->setPassword(text);
    });
    connect(_d->confirm, &PasswordField::submitted, this, [this] { handleSignUp(); });
    connect(_d->resetEmail, &AppInput::submitted, this, [this] { handleResetPassword(); });
    // A message about the address goes as soon as the address is right.
    for (AppInput* field : {_d->email, _d->resetEmail}) {
        connect(field, &AppInput::textChanged, this, [field](const QString& text) {
            if (field->isInvalid() && !PasswordValidator::getEmailErrorMessage(text.trimmed()))
                field->setErrorText(QString());
        });
    }
    connect(_d->displayName, &AppInput::textChanged, this, [this](const QString& text) {
        if (!text.trimmed().isEmpty())
            _d->displayName->setErrorText(QString());
    });

    _d->password->setValidator([this](const QString& text) -> std::optional<QString> {
        if (_d->auth && _d->auth->state().mode == AuthMode::registration)
            return PasswordValidator::getPasswordErrorMessage(text);
        if (text.isEmpty())
            return QStringLiteral("Please enter your password");
        return std::nullopt;
    });
    _d->confirm->setValidator([this](const QString& text) -> std::optional<QString> {
        if (text.isEmpty())
            return QStringLiteral("Please confirm your password");
        if (text != _d->password->text())
            return QStringLiteral("Passwords do not match");
        return std::nullopt;
    });

    listen(*_d->auth, this, [this](const AppAuthState& s) {
        render();
        leaveIfSignedIn(s);
    });
    // A session restored before the page showed: leave after the first frame.
    QTimer::singleShot(0, this, [this] {
        if (_d->auth)
            leaveIfSignedIn(_d->auth->state());
    });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        restyle();
        update();
    });
    restyle();
    render();
}

AuthScreen::~AuthScreen() = default;

bool AuthScreen::isForgotPasswordOpen() const
{
    return _d->forgotOpen;
}

bool AuthScreen::isResetLinkSent() const
{
    return _d->resetSent;
}

bool AuthScreen::isResetSending() const
{
    return _d->resetSending;
}

QString AuthScreen::noticeText() const
{
    return _d->notice->isVisible() ? _d->notice->text() : QString();
}

void AuthScreen::showErrorsForPreview(const QString& banner, const QString& emailError)
{
    _d->email->setErrorText(emailError);
    _d->bannerText->setText(banner);
    _d->banner->setVisible(!banner.isEmpty());
}

void AuthScreen::leaveIfSignedIn(const AppAuthState& state)
{
    if (!state.isAuthenticated || _d->left)
        return;
    _d->left = true;
    if (_d->navigate)
        _d->navigate(QStringLiteral("/post-login-sync"));
}

bool AuthScreen::isOnline()
{
    return _d->state->read(connectivityProvider).state();
}

void AuthScreen::showOfflineSnackBar()
{
    _d->notice->setText(QStringLiteral("Turn on internet"));
    _d->notice->show();
    _d->notice->raise();
    placeNotice();
    QPointer<QLabel> notice(_d->notice);
    _d->noticeTimer = Scheduler::instance().singleShot(kOfflineNoticeMs, [notice] {
        if (notice)
            notice->hide();
    });
}

bool AuthScreen::validateForm()
{
    bool ok = true;
    auto check = [&ok](AppInput* input, const std::optional<QString>& message) {
        input->setErrorText(message.value_or(QString()));
        ok = ok && !message.has_value();
    };
    if (_d->forgotOpen) {
        check(_d->resetEmail, PasswordValidator::getEmailErrorMessage(_d->resetEmail->text().trimmed()));
        return ok;
    }
    const bool registering = _d->auth && _d->auth->state().mode == AuthMode::registration;
    if (registering) {
        check(_d->displayName, _d->displayName->text().trimmed().isEmpty()
                                   ? std::optional<QString>(QStringLiteral("Please enter your display name"))
                                   : std::nullopt);
    }
    check(_d->email, PasswordValidator::getEmailErrorMessage(_d->email->text().trimmed()));
    ok = _d->password->validate() && ok;
    if (registering)
        ok = _d->confirm->validate() && ok;
    return ok;
}

void AuthScreen::resetForm()
{
    for (AppInput* input : {_d->displayName, _d->email, _d->resetEmail})
        input->setErrorText(QString());
    _d->password->clearValidation();
    _d->confirm->clearValidation();
}

void AuthScreen::handleSignIn()
{
    if (!isOnline()) {
        showOfflineSnackBar();
        return;
    }
    if (!validateForm() || !_d->auth)
        return;
    spawn(_d->auth->signInWithPassword(_d->email->text().trimmed(), _d->password->text()), "sign in");
}

void AuthScreen::handleSignUp()
{
    if (!isOnline()) {
        showOfflineSnackBar();
        return;
    }
    if (!validateForm() || !_d->auth)
        return;
    spawn(_d->auth->signUpWithPassword(_d->email->text().trimmed(), _d->password->text(),
                                       _d->displayName->text().trimmed()),
          "sign up");
}

void AuthScreen::switchAuthMode()
{
    if (!_d->auth)
        return;
    const AuthMode next =
        _d->auth->state().mode == AuthMode::login ? AuthMode::registration : AuthMode::login;
    _d->auth->switchAuthMode(next);
    resetForm();
    _d->password->setText(QString());
    _d->confirm->setText(QString());
    _d->displayName->setText(QString());
    _d->strength->setPassword(QString());
    render();
}

void AuthScreen::showForgotPassword()
{
    if (_d->auth)
        _d->auth->clearError();
    _d->resetEmail->setText(_d->email->text());
    _d->resetEmail->setErrorText(QString());
    _d->forgotOpen = true;
    _d->resetSent = false;
    render();
}

void AuthScreen::hideForgotPassword()
{
    if (_d->auth)
        _d->auth->clearError();
    _d->forgotOpen = false;
    _d->resetSent = false;
    render();
}

void AuthScreen::handleResetPassword()
{
    if (_d->resetSending || !_d->auth || !validateForm())
        return;
    _d->resetSending = true;
    const QString email = _d->resetEmail->text().trimmed();
    render();
    QPointer<AuthScreen> self(this);
    spawn(authScreenRunReset(self, _d->auth, email,
                             [self, email](bool sent) {
                                 self->_d->resetSending = false;
                                 if (sent) {
                                     self->_d->resetSent = true;
                                     self->_d->sentTo = email;
                                 }
                                 self->render();
                             }),
          "password reset");
}

void AuthScreen::render()
{
    const AppAuthState state = _d->auth ? _d->auth->state() : AppAuthState{};
    const bool registering = state.mode == AuthMode::registration;
    const bool busy = state.isSigningIn || state.isRegistering;

    _d->signInView->setVisible(!_d->forgotOpen);
    _d->resetView->setVisible(_d->forgotOpen);

    _d->signInMode->setSelected(!registering);
    _d->signUpMode->setSelected(registering);
    _d->signInMode->setInteractionEnabled(!busy);
    _d->signUpMode->setInteractionEnabled(!busy);
    _d->displayNameBlock->setVisible(registering);
    _d->displayName->setFieldEnabled(!state.isRegistering);
    _d->email->setFieldEnabled(!busy);
    _d->password->setFieldEnabled(!busy);
    _d->forgotRow->setVisible(!registering);
    _d->forgotButton->setInteractionEnabled(!state.isSigningIn);
    _d->signUpExtras->setVisible(registering);
    _d->confirm->setFieldEnabled(!state.isRegistering);
    if (busy)
        _d->submit->setLabel(registering ? QStringLiteral("Creating Account...") : QStringLiteral("Signing In..."));
    else
        _d->submit->setLabel(registering ? QStringLiteral("Create Account") : QStringLiteral("Sign In"));
    _d->submit->setLoading(busy);
    _d->submit->setInteractionEnabled(!busy);

    _d->requestPane->setVisible(!_d->resetSent);
    _d->sentPane->setVisible(_d->resetSent);
    _d->resetBack->setInteractionEnabled(!_d->resetSending);
    _d->resetEmail->setFieldEnabled(!_d->resetSending);
    _d->sendReset->setLabel(_d->resetSending ? QStringLiteral("Sending...") : QStringLiteral("Send Reset Link"));
    _d->sendReset->setLoading(_d->resetSending);
    _d->sendReset->setInteractionEnabled(!_d->resetSending);
    _d->sentEmail->setText(_d->sentTo);

    const bool hasError = state.error.has_value();
    _d->bannerText->setText(state.error.value_or(QString()));
    _d->banner->setVisible(hasError);
}

void AuthScreen::restyle()
{
    const ToolkitTheme& theme = ThemeController::instance().theme();
    const ColorScheme& scheme = theme.colorScheme;
    const TextTheme& text = theme.textTheme;
    authScreenPaint(_d->title, text.headlineLarge, scheme.primary, true);
    authScreenPaint(_d->subtitle, text.bodyLarge, scheme.onSurfaceVariant);
    authScreenPaint(_d->secureTitle, text.titleSmall, scheme.onSurface, true);
    authScreenPaint(_d->secureBody, text.bodySmall, scheme.onSurface);
    authScreenPaint(_d->resetTitle, text.headlineSmall, scheme.onSurface, true);
    authScreenPaint(_d->resetIntro, text.bodyMedium, scheme.onSurfaceVariant);
    authScreenPaint(_d->sentTitle, text.headlineSmall, scheme.onSurface, true);
    authScreenPaint(_d->sentIntro, text.bodyLarge, scheme.onSurfaceVariant);
    authScreenPaint(_d->sentEmail, text.bodyLarge, scheme.onSurface, true);
    const QColor destructive = currentTokens().colors.destructive;
    authScreenPaint(_d->bannerText, text.bodyMedium, destructive);
    // Room for a banner of two lines with a gap above and below; longer texts
    // are cut at two lines rather than pushing the form down.
    const int line = QFontMetrics(_d->bannerText->font()).lineSpacing();
    _d->bannerText->setMaximumHeight(2 * line);
    _d->bannerSlot->setFixedHeight(12 + 12 + 2 * std::max(line, 20) + 12 + 12);
    _d->restingHeight = 0;
    if (auto* close = _d->banner->findChild<AppIconButton*>(QStringLiteral("authErrorClose")))
        close->setIdleColor(destructive);
    _d->forgotButton->setForegroundColor(scheme.primary);
    authScreenPaint(_d->notice, text.bodyMedium, scheme.onInverseSurface);
    _d->notice->setAutoFillBackground(true);
    QPalette palette = _d->notice->palette();
    palette.setColor(QPalette::Window, currentTokens().colors.accentGray);
    _d->notice->setPalette(palette);
}

void AuthScreen::placeNotice()
{
    if (!_d->notice->isVisible())
        return;
    _d->notice->adjustSize();
    const int w = std::min(width() - 32, std::max(_d->notice->sizeHint().width(), 240));
    const int h = _d->notice->sizeHint().height();
    _d->notice->setGeometry((width() - w) / 2, height() - h - 24, w, h);
}

void AuthScreen::placeColumn()
{
    // The column's height as it first rests (sign in, no messages) decides
    // the top margin; messages, the sign-up fields and the reset view then
    // grow downwards only.
    if (_d->restingHeight <= 0)
        _d->restingHeight = _d->column->sizeHint().height();
    const int top = std::max(24, (height() - _d->restingHeight) / 2);
    // The column is centred as if the scroll bar always showed, so its
    // coming and going (a longer form) moves nothing sideways either.
    QScrollBar* bar = _d->scroll->verticalScrollBar();
    const int barWidth = bar->maximum() > 0 ? 0 : _d->scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    _d->centre->setContentsMargins(24, top, 24 + barWidth, 24);
}

void AuthScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeColumn();
    placeNotice();
}

void AuthScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), authScreenScheme().surface);
}

} // namespace tolvik
