#include "widgets/ui/controls/app_search_field.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_theme.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/text/text_controller.h"
#include "widgets/ui/motion/window_resize_follower.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {
namespace search_field_detail {

constexpr char32_t kSearchGlyph = 0xE151;
constexpr int kGlyphSize = 14;
constexpr int kGap = 8;
constexpr int kDisc = 20;
constexpr QMargins kInsets{10, 6, 10, 6};

class SearchGlyph : public QWidget
{
public:
    SearchGlyph()
    {
        setObjectName(QStringLiteral("app-search-field-glyph"));
        setFixedSize(kGlyphSize, kGlyphSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintAppGlyph(p, QRectF(rect()), kSearchGlyph, kGlyphSize, currentTokens().ink(40));
    }
};

} // namespace search_field_detail

// The disc with the cross (drawn) or the wider strip that stands for it on
// narrow windows (drawn empty); both announce themselves as "Clear search".
class AppSearchClearControl : public AppInteraction
{
public:
    explicit AppSearchClearControl(bool disc) : _disc(disc)
    {
        setObjectName(disc ? QStringLiteral("app-search-field-clear") : QStringLiteral("app-search-field-clear-strip"));
        setAccessibleName(QStringLiteral("Clear search"));
        setTouchTarget(false);
        setFocusPolicy(Qt::NoFocus);
    }
    // The disc on narrow windows: drawn as usual but inert.
    void setInert(bool inert)
    {
        setInteractionEnabled(!inert);
        setAttribute(Qt::WA_TransparentForMouseEvents, inert);
    }
    void setStripHeight(int height)
    {
        _stripHeight = height;
        refreshInteraction();
    }

protected:
    QSize contentSize() const override
    {
        using namespace search_field_detail;
        return _disc ? QSize(kDisc, kDisc) : QSize(kTouchTargetSize, _stripHeight);
    }
    double paintOpacity() const override { return 1.0; }
    std::optional<Qt::CursorShape> disabledCursor() const override { return std::nullopt; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&) override
    {
        if (!_disc)
            return;
        const AppTokens& tokens = currentTokens();
        const QColor rest = tokens.ink(15);
        const QColor hot = tokens.ink(30);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(mixColors(rest, hot, hotProgress()));
        const QRectF disc(box.center() - QPointF(search_field_detail::kDisc / 2.0, search_field_detail::kDisc / 2.0),
                          QSizeF(search_field_detail::kDisc, search_field_detail::kDisc));
        painter.drawEllipse(disc);
        // A small cross, 8 across.
        QPen pen(tokens.isDark() ? QColor(Qt::white) : tokens.ink(70), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QPointF c = disc.center();
        painter.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        painter.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
    }

private:
    bool _disc;
    int _stripHeight = 0;
};

AppSearchField::AppSearchField(AppSearchFieldVariant variant, QWidget* parent)
    : QWidget(parent), _variant(variant), _row(new QHBoxLayout(this)), _glyph(new search_field_detail::SearchGlyph),
      _editor(new QLineEdit), _disc(new AppSearchClearControl(true)), _strip(new AppSearchClearControl(false)),
      _follower(new WindowResizeFollower(this))
{
    setObjectName(QStringLiteral("app-search-field"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    _row->setContentsMargins(search_field_detail::kInsets);
    _row->setSpacing(search_field_detail::kGap);
    _row->addWidget(_glyph, 0, Qt::AlignVCenter);
    _row->addWidget(_editor, 1, Qt::AlignVCenter);
    _row->addWidget(_disc, 0, Qt::AlignVCenter);
    _editor->setObjectName(QStringLiteral("app-search-field-editor"));
    _editor->setFrame(false);
    _editor->setTextMargins(0, 0, 0, 0);
    _editor->setClearButtonEnabled(false);
    setFocusProxy(_editor);
    _disc->hide();
    // The strip floats over the box's right end; the layout does not place it.
    _strip->setParent(this);
    _strip->hide();

    connect(_editor, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (TextController* c = controller())
            c->setText(text);
        Q_EMIT changed(text);
    });
    connect(_editor, &QLineEdit::textChanged, this, [this] { refreshClear(); });
    connect(_editor, &QLineEdit::returnPressed, this, [this] { Q_EMIT submitted(_editor->text()); });
    connect(_disc, &AppInteraction::tapped, this, &AppSearchField::clear);
    connect(_strip, &AppInteraction::tapped, this, &AppSearchField::clear);
    connect(_follower, &WindowResizeFollower::windowResized, this, [this] {
        restyle();
        refreshClear();
    });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { restyle(); });
    followController(ownController());
    restyle();
}

AppSearchField::~AppSearchField()
{
    // Stop following before the editor goes; the owner's controller lives on.
    if (_followed)
        disconnect(_followed, nullptr, this, nullptr);
}

TextController* AppSearchField::ownController()
{
    if (!_own)
        _own = new TextController(_value.value_or(QString()), this);
    return _own;
}

TextController* AppSearchField::controller() const
{
    return _followed;
}

void AppSearchField::setController(TextController* controller)
{
    _ownerController = controller;
    followController(controller ? controller : ownController());
    if (!controller)
        setValue(_value.value_or(_editor->text()));
}

void AppSearchField::followController(TextController* controller)
{
    if (_followed == controller)
        return;
    if (_followed)
        disconnect(_followed, nullptr, this, nullptr);
    _followed = controller;
    connect(controller, &TextController::textChanged, this, [this] { syncFromController(); });
    // An owner's controller deleted under the field: back to the field's own.
    connect(controller, &QObject::destroyed, this, [this, controller] {
        if (_followed == nullptr || _followed == controller) {
            _followed = nullptr;
            followController(ownController());
        }
    });
    syncFromController();
}

void AppSearchField::syncFromController()
{
    if (!_followed)
        return;
    const QString text = _followed->text();
    // setText leaves the caret at the end.
    if (_editor->text() != text)
        _editor->setText(text);
}

void AppSearchField::setValue(const QString& value)
{
    _value = value;
    if (_ownerController)
        return;
    ownController()->setText(value);
}

void AppSearchField::setHintText(const QString& hint)
{
    _editor->setPlaceholderText(hint);
}

void AppSearchField::setSemanticLabel(const QString& label)
{
    _editor->setAccessibleName(label);
}

void AppSearchField::setAutofocus(bool autofocus)
{
    _autofocus = autofocus;
}

void AppSearchField::setTrailing(QWidget* trailing)
{
    if (trailing == _trailing)
        return;
    if (_trailing) {
        _row->removeWidget(_trailing);
        delete _trailing;
    }
    _trailing = trailing;
    if (_trailing)
        _row->addWidget(_trailing, 0, Qt::AlignVCenter);
    _strip->raise();
}

void AppSearchField::setBoxHeight(std::optional<int> height)
{
    _boxHeight = height;
    setMinimumHeight(height.value_or(0));
    updateGeometry();
}

void AppSearchField::setBorderRadius(std::optional<double> radius)
{
    _radius = radius;
    update();
}

QString AppSearchField::text() const
{
    return _editor->text();
}

void AppSearchField::clear()
{
    if (TextController* c = controller())
        c->clear();
    _editor->clear();
    Q_EMIT changed(QString());
    Q_EMIT cleared();
}

QWidget* AppSearchField::clearDisc() const
{
    return _disc;
}

QWidget* AppSearchField::clearTarget() const
{
    if (_editor->text().isEmpty())
        return nullptr;
    return isDesktopWidth(this) ? static_cast<QWidget*>(_disc) : static_cast<QWidget*>(_strip);
}

double AppSearchField::textSize() const
{
    if (_variant == AppSearchFieldVariant::sidebar && isDesktopWidth(this))
        return 13;
    return 14;
}

double AppSearchField::borderRadius() const
{
    return _radius.value_or(currentTokens().radii.medium);
}

QColor AppSearchField::fillColor() const
{
    return currentTokens().ink(5);
}

void AppSearchField::refreshClear()
{
    const bool hasText = !_editor->text().isEmpty();
    const bool wide = isDesktopWidth(this);
    _disc->setVisible(hasText);
    _disc->setInert(!wide);
    _strip->setVisible(hasText && !wide);
    if (_strip->isVisible()) {
        _strip->setStripHeight(height());
        _strip->setGeometry(width() - kTouchTargetSize, 0, kTouchTargetSize, height());
        _strip->raise();
    }
}

void AppSearchField::restyle()
{
    const AppTokens& tokens = currentTokens();
    _editor->setFont(AppleTypography::role(400, textSize()).toFont());
    const QColor textColour = tokens.ink(90);
    _editor->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; margin: 0;"
                                          " color: %1; selection-background-color: %2; }")
                               .arg(cssColor(textColour), cssColor(withOpacity(tokens.colors.mePrimary, 0.3))));
    QPalette p = _editor->palette();
    p.setColor(QPalette::Text, textColour);
    p.setColor(QPalette::PlaceholderText, tokens.ink(40));
    p.setColor(QPalette::Base, Qt::transparent);
    _editor->setPalette(p);
    update();
}

void AppSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double r = borderRadius();
    path.addRoundedRect(QRectF(rect()), r, r);
    painter.fillPath(path, fillColor());
}

void AppSearchField::mousePressEvent(QMouseEvent* event)
{
    _editor->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void AppSearchField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshClear();
}

void AppSearchField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _follower->follow();
    restyle();
    refreshClear();
    if (_autofocus && !_shownOnce)
        _editor->setFocus(Qt::OtherFocusReason);
    _shownOnce = true;
}

} // namespace tolvik
