#include "widgets/documents/document_unavailable_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kUnavailableFileGlyph = 0xE0C0;    // file
constexpr char32_t kUnavailableOfflineGlyph = 0xE1AF; // wifi-off
constexpr char32_t kUnavailableBackGlyph = 0xE048;    // arrow-left

char32_t unavailableGlyph(DocumentUnavailableReason reason)
{
    switch (reason) {
    case DocumentUnavailableReason::noAccess:
    case DocumentUnavailableReason::signedOut: return glyphs::kLock;
    case DocumentUnavailableReason::missing: return kUnavailableFileGlyph;
    case DocumentUnavailableReason::unreachable: return kUnavailableOfflineGlyph;
    }
    return kUnavailableFileGlyph;
}

// The reason's icon in a 56-point disc of ink 5.
class UnavailableBadge : public QWidget
{
public:
    explicit UnavailableBadge(char32_t glyph) : _glyph(glyph) { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(5));
        painter.drawEllipse(QRectF(rect()));
        paintAppGlyph(painter, rect(), _glyph, 24, tokens.ink(60));
    }

private:
    char32_t _glyph;
};

void unavailableInk(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

QString DocumentUnavailableView::titleFor(DocumentUnavailableReason reason)
{
    switch (reason) {
    case DocumentUnavailableReason::noAccess: return QStringLiteral("You need access");
    case DocumentUnavailableReason::missing: return QStringLiteral("Document not found");
    case DocumentUnavailableReason::signedOut: return QStringLiteral("Sign in to open this document");
    case DocumentUnavailableReason::unreachable: return QStringLiteral("Couldn't open this document");
    }
    return {};
}

QString DocumentUnavailableView::textFor(DocumentUnavailableReason reason)
{
    switch (reason) {
    case DocumentUnavailableReason::noAccess:
        return QStringLiteral(
            "You don't have access to this document, so you can't see it. Ask its owner to share it with you.");
    case DocumentUnavailableReason::missing: return QStringLiteral("This document doesn't exist. It may have been deleted.");
    case DocumentUnavailableReason::signedOut: return QStringLiteral("This document opens once you are signed in.");
    case DocumentUnavailableReason::unreachable: return QStringLiteral("Check your connection and try again.");
    }
    return {};
}

DocumentUnavailableView::DocumentUnavailableView(DocumentUnavailableReason reason, Options options, QWidget* parent)
    : QWidget(parent), _reason(reason), _options(options)
{
    setObjectName(QStringLiteral("documentUnavailableView"));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 32, 24, 32);
    auto* column = new QWidget(page);
    _column = column;
    column->setFixedWidth(360);
    pageLayout->addStretch(1);
    pageLayout->addWidget(column, 0, Qt::AlignHCenter);
    pageLayout->addStretch(1);
    scroll->setWidget(page);

    const AppTokens& tokens = currentTokens();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addWidget(new UnavailableBadge(unavailableGlyph(reason)), 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    auto* title = new QLabel(titleFor(reason));
    title->setObjectName(QStringLiteral("documentUnavailableTitle"));
    QFont titleFont = AppleTypography::subheadStyle().toFont();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    unavailableInk(title, tokens.ink(90));
    auto* text = new QLabel(textFor(reason));
    text->setObjectName(QStringLiteral("documentUnavailableText"));
    QFont textFont = AppleTypography::role(AppleTypography::captionStyle().weight, 12).toFont();
    text->setFont(textFont);
    unavailableInk(text, tokens.ink(60));
    for (QLabel* label : {title, text}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        // Wrap only past the column's 360: a short sentence stays on one line.
        label->setMinimumWidth(std::min(360, QFontMetrics(label->font()).horizontalAdvance(label->text()) + 1));
    }
    _labels = {title, text};
    layout->addWidget(title);
    layout->addSpacing(6);
    layout->addWidget(text);
    layout->addSpacing(20);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    auto addButton = [&](const QString& label, AppButtonVariant variant) {
        auto* button = new AppButton(label);
        button->setVariant(variant);
        row->addWidget(button);
        _buttons.append(button);
        return button;
    };
    if (options.back) {
        AppButton* back = addButton(QStringLiteral("Back"), AppButtonVariant::outline);
        back->setIcon(kUnavailableBackGlyph);
        connect(back, &AppInteraction::tapped, this, &DocumentUnavailableView::backRequested);
    }
    AppButton* documents = addButton(QStringLiteral("Go to Documents"), AppButtonVariant::outline);
    connect(documents, &AppInteraction::tapped, this, &DocumentUnavailableView::documentsRequested);
    if (reason == DocumentUnavailableReason::signedOut && options.signIn) {
        AppButton* signIn = addButton(QStringLiteral("Sign in"), AppButtonVariant::primary);
        connect(signIn, &AppInteraction::tapped, this, &DocumentUnavailableView::signInRequested);
    }
    if (reason == DocumentUnavailableReason::unreachable && options.retry) {
        _retry = addButton(QStringLiteral("Try again"), AppButtonVariant::primary);
        _retry->setSize(AppButtonSize::sm);
        connect(_retry, &AppInteraction::tapped, this, [this] {
            if (!_options.retrying)
                Q_EMIT retryRequested();
        });
        setRetrying(options.retrying);
    }
    row->addStretch(1);
    layout->addLayout(row);
}

void DocumentUnavailableView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // At most 360 wide, and never wider than the padded area.
    const int columnWidth = std::clamp(width() - 48, 120, 360);
    _column->setFixedWidth(columnWidth);
    // Wrapped lines are counted at the column's width, so the spaces between parts hold.
    for (QLabel* label : std::as_const(_labels))
        label->setMinimumHeight(label->heightForWidth(columnWidth));
}

void DocumentUnavailableView::setRetrying(bool retrying)
{
    _options.retrying = retrying;
    if (_retry)
        _retry->setLoading(retrying);
}

QList<AppButton*> DocumentUnavailableView::buttons() const
{
    return _buttons;
}

} // namespace tolvik
