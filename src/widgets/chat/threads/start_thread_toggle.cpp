#include "widgets/chat/threads/start_thread_toggle.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/pressable.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kStartThreadGlyph = 0xE116;        // message-circle
constexpr char32_t kStartThreadSharedGlyph = 0xE1A4;  // users
constexpr char32_t kStartThreadPrivateGlyph = 0xE10B; // lock
constexpr char32_t kStartThreadCheckGlyph = 0xE06C;   // check

void startThreadPaintRow(QPainter& painter, const QRectF& box, bool on, const QString& text)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF check(box.left(), box.center().y() - 8, 16, 16);
    QPainterPath square;
    square.addRoundedRect(check.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (on) {
        painter.fillPath(square, tokens.color(ColorRole::Accent));
        paintAppGlyph(painter, check.adjusted(2, 2, -2, -2), kStartThreadCheckGlyph, 12,
                      tokens.color(ColorRole::OnAccent));
    } else {
        painter.setPen(QPen(tokens.ink(40), 1));
        painter.drawPath(square);
    }
    const QRectF icon(check.right() + 8, box.center().y() - 7, 14, 14);
    paintAppGlyph(painter, icon, kStartThreadGlyph, 14, tokens.ink(60));
    const QFont font = AppleTypography::captionStyle().toFont();
    painter.setFont(font);
    painter.setPen(tokens.ink(80));
    const QRectF textBox(icon.right() + 8, box.top(), box.right() - icon.right() - 8, box.height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(text, Qt::ElideRight, int(textBox.width())));
}

// The row's look, laid out to fill the pressable.
class StartThreadRowFace : public QWidget
{
public:
    StartThreadRowFace(const StartThreadToggle* owner, QWidget* parent) : QWidget(parent), _owner(owner)
    {
        setMinimumHeight(28);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return {320, 28}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        startThreadPaintRow(painter, QRectF(rect()), _owner->model().mode, _owner->text());
    }

private:
    const StartThreadToggle* _owner;
};

} // namespace

QString startThreadToggleText(bool nested)
{
    return QStringLiteral("Start a thread: ")
           + (nested ? QStringLiteral("replies go to a new thread under this message")
                     : QStringLiteral("replies stay here instead of the main chat"));
}

StartThreadToggle::StartThreadToggle(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("startThreadToggle"));
    auto* content = new QWidget;
    _row = new Pressable(content);
    _row->setObjectName(QStringLiteral("startThreadToggleRow"));
    _row->setMinimumHeight(28);
    _row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _row->setContent(new StartThreadRowFace(this, _row));
    connect(_row, &AppInteraction::tapped, this, [this] {
        if (_model.onChanged)
            _model.onChanged(!_model.mode);
    });
    _picker = new OptionPicker(content);
    _picker->setObjectName(QStringLiteral("startThreadPrivacy"));
    _picker->setOptions({
        PickerOption{false, QStringLiteral("Shared"), QStringLiteral("Everyone in this room, including people who join later"),
                     kStartThreadSharedGlyph, {}, {}, PickerEmphasis::none, false},
        PickerOption{true, QStringLiteral("Private"), QStringLiteral("Just you, until you add someone"),
                     kStartThreadPrivateGlyph, {}, {}, PickerEmphasis::none, false},
    });
    _picker->setPlacement(MenuSide::top, MenuAlign::end);
    _picker->setMenuWidth(224);
    _picker->setOnChanged([this](const QVariant& value) {
        if (_model.setPrivate && !_model.sourceIsPrivate)
            _model.setPrivate(value.toBool());
    });
    _picker->hide();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(_row, 1);
    row->addWidget(_picker, 0, Qt::AlignVCenter);
    auto* card = new ComposerCard(content, 44, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(card);
}

void StartThreadToggle::setModel(StartThreadToggleModel model)
{
    _model = std::move(model);
    _row->setAccessibleName(text());
    _row->setToolTip(text());
    const bool chooser = _model.mode && static_cast<bool>(_model.setPrivate);
    if (chooser) {
        _picker->setValue(_model.privateValue || _model.sourceIsPrivate);
        _picker->setReadOnly(_model.sourceIsPrivate);
    }
    _picker->setVisible(chooser);
    if (_row->content())
        _row->content()->update();
}

QString StartThreadToggle::text() const
{
    return startThreadToggleText(_model.nested);
}

OptionPicker* StartThreadToggle::privacyPicker() const
{
    return _picker->isVisibleTo(this) ? _picker : nullptr;
}

} // namespace tolvik
