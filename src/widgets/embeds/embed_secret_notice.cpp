#include "widgets/embeds/embed_secret_notice.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kEmbedKeyGlyph = 0xE10B; // lock

QColor embedNoticeTint(const AppTokens& tokens)
{
    // The alpha tag's colour.
    return tokens.color(ColorRole::Accent);
}

// The notice's key icon in the tint colour.
class EmbedNoticeIcon : public QWidget
{
public:
    explicit EmbedNoticeIcon(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, QRectF(rect()), kEmbedKeyGlyph, 16, embedNoticeTint(currentTokens()));
    }
};

} // namespace

QString embedSecretTimeOfDay(Instant at)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(at.micros() / 1000).toLocalTime();
    return QLocale::c().toString(local.time(), QStringLiteral("h:mm AP"));
}

EmbedSecretNotice::EmbedSecretNotice(EmbedSecretInputs inputs, Clock& clock, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _clock(clock), _scheduler(scheduler), _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(12, 10, 12, 10);
    _column->setSpacing(8);
    rebuild();
    schedule();
}

EmbedSecretNotice::~EmbedSecretNotice()
{
    _timer.cancel();
}

void EmbedSecretNotice::setInputs(EmbedSecretInputs inputs)
{
    if (inputs == _inputs)
        return;
    const bool timeMoved = inputs.previousUntil != _inputs.previousUntil;
    _inputs = std::move(inputs);
    rebuild();
    if (timeMoved)
        schedule();
}

bool EmbedSecretNotice::previousWorks() const
{
    return _inputs.previousUntil && *_inputs.previousUntil > _clock.now();
}

void EmbedSecretNotice::schedule()
{
    _timer.cancel();
    if (!previousWorks())
        return;
    const qint64 leftMs = (_inputs.previousUntil->micros() - _clock.now().micros()) / 1000 + 1;
    QPointer<EmbedSecretNotice> self(this);
    _timer = _scheduler.singleShot(leftMs, [self] {
        if (self)
            self->rebuild();
    });
}

void EmbedSecretNotice::rebuild()
{
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    _reveal = nullptr;
    _revoke = nullptr;
    _lines.clear();
    const bool previous = previousWorks();
    // Shown again only after hiding itself: whether it is on show is its parent's call.
    if (_inputs.hasSecret && !previous) {
        _selfHidden = true;
        hide();
        return;
    }
    if (_selfHidden) {
        _selfHidden = false;
        show();
    }

    const auto addLine = [this](bool withIcon, const QString& text, AppButton* button) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        if (withIcon) {
            line->addWidget(new EmbedNoticeIcon(row), 0, Qt::AlignTop);
        }
        auto* label = new SettingsText(text, SettingsText::Role::body, {}, row);
        label->setWordWrap(true);
        line->addWidget(label, 1);
        button->setParent(row);
        line->addWidget(button, 0, Qt::AlignTop);
        _column->addWidget(row);
        _lines.append(text);
    };

    if (!_inputs.hasSecret) {
        _reveal = new AppButton(QStringLiteral("Reveal secret"));
        _reveal->setVariant(AppButtonVariant::primary);
        _reveal->setSize(AppButtonSize::sm);
        _reveal->setLoading(_inputs.revealing);
        _reveal->setInteractionEnabled(!_inputs.busy && !_inputs.revealing);
        connect(_reveal, &AppInteraction::tapped, this, &EmbedSecretNotice::revealRequested);
        addLine(true,
                previous ? QStringLiteral("Reveal the new secret and put it on your server.")
                         : QStringLiteral("No working secret yet. Your server can't start sessions until you reveal one."),
                _reveal);
    }
    if (previous) {
        _revoke = new AppButton(QStringLiteral("Revoke now"));
        _revoke->setObjectName(QStringLiteral("embed-revoke-previous"));
        _revoke->setVariant(AppButtonVariant::outline);
        _revoke->setSize(AppButtonSize::sm);
        _revoke->setLoading(_inputs.revokingPrevious);
        _revoke->setInteractionEnabled(!_inputs.busy && !_inputs.revokingPrevious);
        connect(_revoke, &AppInteraction::tapped, this, &EmbedSecretNotice::revokePreviousRequested);
        addLine(_inputs.hasSecret,
                QStringLiteral("The previous secret works until ") + embedSecretTimeOfDay(*_inputs.previousUntil) +
                    QLatin1Char('.'),
                _revoke);
    }
}

void EmbedSecretNotice::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(embedNoticeTint(tokens), 0.1));
    painter.drawRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
}

} // namespace tolvik
