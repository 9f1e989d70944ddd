#include "widgets/computers/needs_input_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/computers/computer_commands.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/computers/computer_parts.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kNeedsInputWarningGlyph = 0xE193; // alert-triangle

// The box that warns that the agent may have acted already.
class NeedsInputWarning : public QWidget
{
public:
    explicit NeedsInputWarning(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("needsInput.warning"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);
        auto* icon = new AppIconButton(kNeedsInputWarningGlyph, QString(), this);
        icon->setInteractionEnabled(false);
        icon->setShowTooltip(false);
        icon->setBoxSize(16);
        icon->setIconSize(16);
        icon->setIdleInk(80);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(computerText(QStringLiteral("Something may already have happened out there — check before "
                                                   "repeating it."),
                                    12, AppleTypography::regular(), 80, this),
                       1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tokens.colors.warning, tokens.isDark() ? 0.22 : 0.16));
        painter.drawRoundedRect(QRectF(rect()), tokens.radii.small, tokens.radii.small);
    }
};

} // namespace

NeedsInputCard::NeedsInputCard(Json request, ComputerCommands& commands, QWidget* parent)
    : QWidget(parent), _request(std::move(request)), _commands(&commands), _controls(new QVBoxLayout())
{
    setObjectName(QStringLiteral("needsInputCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    outer->addLayout(column);

    auto* title = computerText(JsonRead::text(_request, "title").value_or(QStringLiteral("Wendo needs you")), 15,
                               AppleTypography::semibold(), 90, this);
    title->setObjectName(QStringLiteral("needsInput.title"));
    column->addWidget(title);
    column->addSpacing(4);
    auto* prompt = computerText(JsonRead::text(_request, "prompt").value_or(QString()), 14, AppleTypography::regular(), 80, this);
    prompt->setObjectName(QStringLiteral("needsInput.prompt"));
    column->addWidget(prompt);
    if (const std::optional<QString> reason = JsonRead::text(_request, "wendo_reason")) {
        column->addSpacing(4);
        auto* why = computerText(*reason, 12, AppleTypography::regular(), 60, this);
        why->setObjectName(QStringLiteral("needsInput.reason"));
        column->addWidget(why);
    }
    if (JsonRead::boolean(_request, "action_taken").value_or(false)) {
        column->addSpacing(12);
        column->addWidget(new NeedsInputWarning(this));
    }
    column->addSpacing(12);
    _controls->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_controls);
    rebuildControls();
}

QString NeedsInputCard::requestId() const
{
    return JsonRead::text(_request, "id").value_or(QString());
}

bool NeedsInputCard::isDecision() const
{
    const QString kind = JsonRead::text(_request, "kind").value_or(QString());
    return kind == QLatin1String("approval_required") || kind == QLatin1String("permission_required");
}

void NeedsInputCard::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.setBrush(tokens.color(ColorRole::Surface));
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -12.5);
    painter.drawRoundedRect(box, tokens.radii.large, tokens.radii.large);
}

void NeedsInputCard::rebuildControls()
{
    discardLayoutItems(_controls);
    _field = nullptr;
    if (_busy) {
        auto* spinner = new AppSpinner(AppSpinnerSize::sm, this);
        spinner->setObjectName(QStringLiteral("needsInput.spinner"));
        spinner->setFixedSize(20, 20);
        _controls->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (isDecision()) {
        auto* approveButton = new AppButton(QStringLiteral("Approve"), this);
        approveButton->setObjectName(QStringLiteral("needsInput.approve"));
        approveButton->setVariant(AppButtonVariant::primary);
        connect(approveButton, &AppInteraction::tapped, this, [this] { approve(); });
        auto* declineButton = new AppButton(QStringLiteral("Decline"), this);
        declineButton->setObjectName(QStringLiteral("needsInput.decline"));
        declineButton->setVariant(AppButtonVariant::outline);
        connect(declineButton, &AppInteraction::tapped, this, [this] { decline(); });
        row->addWidget(approveButton);
        row->addWidget(declineButton);
        row->addStretch(1);
    } else {
        _field = new AppInput(AppInputVariant::compact, 1, this);
        _field->setObjectName(QStringLiteral("needsInput.answer"));
        _field->setHintText(QStringLiteral("Your answer"));
        _field->setText(_answer);
        connect(_field, &AppInput::textChanged, this, [this](const QString& text) { _answer = text; });
        connect(_field, &AppInput::submitted, this, [this] { sendAnswer(); });
        auto* send = new AppButton(QStringLiteral("Send"), this);
        send->setObjectName(QStringLiteral("needsInput.send"));
        send->setVariant(AppButtonVariant::primary);
        connect(send, &AppInteraction::tapped, this, [this] { sendAnswer(); });
        row->addWidget(_field, 1);
        row->addWidget(send);
    }
    _controls->addLayout(row);
}

void NeedsInputCard::sendAnswer()
{
    const QString trimmed = _answer.trimmed();
    if (trimmed.isEmpty())
        return;
    respond(Json{{"answer", trimmed}}, false);
}

void NeedsInputCard::approve()
{
    if (isDecision())
        respond(Json{{"approved", true}}, false);
}

void NeedsInputCard::decline()
{
    if (isDecision())
        respond(Json{{"approved", false}}, true);
}

void NeedsInputCard::respond(Json response, bool rejected)
{
    if (_busy)
        return;
    spawn(runRespond(QPointer<NeedsInputCard>(this), std::move(response), rejected), "answering a request");
}

QCoro::Task<void> NeedsInputCard::runRespond(QPointer<NeedsInputCard> self, Json response, bool rejected)
{
    self->_busy = true;
    self->rebuildControls();
    std::optional<QString> status;
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> sending = self->_commands->respond(self->requestId(), std::move(response), rejected);
        status = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (status)
        computerSay(self, *status == QLatin1String("already_answered") ? QStringLiteral("Someone already answered this one.")
                                                                       : QStringLiteral("Answered. Wendo is picking it back up."));
    else
        computerSay(self, computerFailureText(failure));
    self->_busy = false;
    self->rebuildControls();
}

} // namespace tolvik
