#include "widgets/ui/controls/app_empty_state.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {
namespace empty_state_detail {

class EmptyStateIcon : public QWidget
{
public:
    EmptyStateIcon(char32_t glyph, bool circled) : _glyph(glyph), _circled(circled)
    {
        setObjectName(QStringLiteral("app-empty-state-icon"));
        setFixedSize(circled ? QSize(48, 48) : QSize(32, 32));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (_circled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(5));
            painter.drawEllipse(QRectF(rect()));
            paintAppGlyph(painter, rect(), _glyph, 20, tokens.ink(20));
        } else {
            paintAppGlyph(painter, rect(), _glyph, 32, tokens.ink(15));
        }
    }

private:
    char32_t _glyph;
    bool _circled;
};

void emptyStateColour(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

} // namespace empty_state_detail

QMargins AppEmptyState::paddingFor(AppEmptyStateVariant variant)
{
    switch (variant) {
    case AppEmptyStateVariant::list: return {0, 80, 0, 80};
    case AppEmptyStateVariant::compact: return {0, 48, 0, 48};
    case AppEmptyStateVariant::panel: return {24, 0, 24, 0};
    }
    return {};
}

AppEmptyState::AppEmptyState(const QString& title, AppEmptyStateVariant variant, QWidget* parent)
    : QWidget(parent), _variant(variant), _column(new QWidget), _title(new QLabel(title)), _message(new QLabel)
{
    setObjectName(QStringLiteral("app-empty-state"));
    // Owned by the column from the start: a message set before the state is
    // placed must not show as a window of its own (it would take the focus),
    // and one never set still goes with the state.
    _column->setParent(this);
    _title->setParent(_column);
    _message->setParent(_column);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(paddingFor(variant));
    outer->addWidget(_column, 0, Qt::AlignHCenter | Qt::AlignTop);
    _title->setObjectName(QStringLiteral("app-empty-state-title"));
    _message->setObjectName(QStringLiteral("app-empty-state-message"));
    for (QLabel* l : {_title, _message}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignHCenter);
        l->setWordWrap(true);
    }
    _title->setAccessibleName(title);
    // One line; the message wraps within its 320.
    _title->setWordWrap(false);
    _message->setMaximumWidth(320);
    _message->hide();
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { restyle(); });
    rebuild();
    restyle();
}

void AppEmptyState::setMessage(const QString& message)
{
    _message->setText(message);
    _message->setVisible(!message.isEmpty());
    restyle();
    rebuild();
}

void AppEmptyState::setIcon(char32_t glyph, bool circled)
{
    _glyph = glyph;
    _circled = circled;
    delete _icon;
    _icon = glyph ? new empty_state_detail::EmptyStateIcon(glyph, circled) : nullptr;
    rebuild();
}

void AppEmptyState::setAction(QWidget* action)
{
    if (_action && _action != action)
        delete _action;
    _action = action;
    rebuild();
}

void AppEmptyState::rebuild()
{
    delete _column->layout();
    auto* col = new QVBoxLayout(_column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Never squeezed below its content: the spaces between parts are fixed.
    col->setSizeConstraint(QLayout::SetFixedSize);
    if (_icon) {
        col->addWidget(_icon, 0, Qt::AlignHCenter);
        col->addSpacing(12);
    }
    col->addWidget(_title, 0, Qt::AlignHCenter);
    if (!_message->isHidden()) {
        col->addSpacing(4);
        col->addWidget(_message, 0, Qt::AlignHCenter);
    }
    if (_action) {
        col->addSpacing(16);
        col->addWidget(_action, 0, Qt::AlignHCenter);
    }
}

void AppEmptyState::restyle()
{
    const AppTokens& tokens = currentTokens();
    _title->setFont(AppleTypography::bodyStyle().toFont());
    empty_state_detail::emptyStateColour(_title, tokens.ink(40));
    _message->setFont(AppleTypography::captionStyle().toFont());
    empty_state_detail::emptyStateColour(_message, tokens.ink(25));
    // Wrap only past 320: a short message stays on one line.
    const int natural = QFontMetrics(_message->font()).horizontalAdvance(_message->text()) + 1;
    _message->setMinimumWidth(std::min(320, natural));
    if (_icon)
        _icon->update();
}

} // namespace tolvik
