#include "widgets/calls/join_request_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kAdmitGlyph = 0xE06C; // check

QString colorCss(const QColor& color)
{
    return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
}

} // namespace

JoinRequestRow::JoinRequestRow(JoinRequestRowInputs inputs, Action admit, Action deny, QWidget* parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _admitAction(std::move(admit))
    , _denyAction(std::move(deny))
{
    const AppTokens& tokens = currentTokens();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    PersonAvatarConfig avatar;
    avatar.name = _inputs.name;
    avatar.id = _inputs.userId.value_or(QString());
    avatar.size = PersonAvatarSize::md;
    _avatar = new PersonAvatar(avatar, this);
    row->addWidget(_avatar, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _name = new QLabel(_inputs.name, this);
    QFont nameFont = AppleTypography::role(AppleTypography::bodySmStyle().weight, 14).toFont();
    nameFont.setWeight(QFont::Medium);
    _name->setFont(nameFont);
    _name->setStyleSheet(colorCss(tokens.ink(90)));
    _name->setTextFormat(Qt::PlainText);
    _subtitle = new QLabel(subtitleText(), this);
    QFont subtitleFont = AppleTypography::role(AppleTypography::captionStyle().weight, 12).toFont();
    _subtitle->setFont(subtitleFont);
    _subtitle->setStyleSheet(colorCss(tokens.ink(60)));
    _subtitle->setTextFormat(Qt::PlainText);
    for (QLabel* label : {_name, _subtitle}) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumWidth(0);
    }
    column->addWidget(_name);
    column->addWidget(_subtitle);
    row->addLayout(column, 1);
    row->addSpacing(12);

    _admit = new AppButton(QStringLiteral("Admit"), this);
    _admit->setVariant(AppButtonVariant::primary);
    _admit->setSize(AppButtonSize::sm);
    _admit->setIcon(kAdmitGlyph);
    row->addWidget(_admit, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    _deny = new AppIconButton(glyphs::kX, QStringLiteral("Deny ") + _inputs.name, this);
    row->addWidget(_deny, 0, Qt::AlignVCenter);

    connect(_admit, &AppButton::tapped, this, [this] { spawn(respond(Answer::admit), "join request admit"); });
    connect(_deny, &AppIconButton::tapped, this, [this] { spawn(respond(Answer::deny), "join request deny"); });
}

JoinRequestRow::~JoinRequestRow()
{
    _alive.invalidate();
}

QString JoinRequestRow::subtitleText() const
{
    const QString subtitle = _inputs.subtitle.value_or(QString()).trimmed();
    return subtitle.isEmpty() ? QStringLiteral("wants to join") : subtitle;
}

void JoinRequestRow::showAnswering()
{
    _admit->setEnabled(!_answering);
    _deny->setEnabled(!_answering);
    _admit->setLoading(_answering == Answer::admit);
    _deny->setIcon(_answering == Answer::deny ? glyphs::kLoader : glyphs::kX);
}

QCoro::Task<void> JoinRequestRow::respond(Answer answer)
{
    if (_answering)
        co_return;
    // A copy: the action's captures outlive a row deleted while it runs.
    const Action action = answer == Answer::admit ? _admitAction : _denyAction;
    if (!action)
        co_return;
    _answering = answer;
    showAnswering();
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    try {
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        _answering.reset();
        showAnswering();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tolvik
