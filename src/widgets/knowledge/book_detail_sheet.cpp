#include "widgets/knowledge/book_detail_sheet.h"

#include "core/links/desktop_links.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/clamped_text.h"
#include "widgets/display/web_link.h"
#include "widgets/knowledge/knowledge_glyphs.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr int kSubjects = 5;

std::function<QFont()> bookFont(double size, int weight)
{
    return [size, weight] { return AppleTypography::role(weight, size).toFont(); };
}

// A rounded chip: a glyph (optional) and a text in one colour on a fill.
class BookChip final : public QWidget
{
public:
    BookChip(QString text, char32_t glyph, std::function<QColor()> ink, std::function<QColor()> fill, double radius,
             QMargins padding, int weight)
        : _text(std::move(text)), _glyph(glyph), _ink(std::move(ink)), _fill(std::move(fill)), _radius(radius),
          _padding(padding), _weight(weight)
    {
        setObjectName(QStringLiteral("bookChip"));
        setAccessibleName(_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return _text; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int glyph = _glyph ? 12 + 4 : 0;
        return {_padding.left() + glyph + metrics.horizontalAdvance(_text) + _padding.right(),
                _padding.top() + std::max(metrics.height(), _glyph ? 12 : 0) + _padding.bottom()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath chip;
        chip.addRoundedRect(QRectF(rect()), _radius, _radius);
        painter.fillPath(chip, _fill());
        QRectF inner = QRectF(rect()).marginsRemoved(QMarginsF(_padding));
        if (_glyph) {
            paintAppGlyph(painter, QRectF(inner.left(), inner.top(), 12, inner.height()), _glyph, 12, _ink());
            inner.setLeft(inner.left() + 16);
        }
        painter.setFont(font());
        painter.setPen(_ink());
        painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, _text);
    }
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            updateGeometry();
    }

public:
    void useFont(double size) { setFont(AppleTypography::role(_weight, size).toFont()); }

private:
    QString _text;
    char32_t _glyph;
    std::function<QColor()> _ink;
    std::function<QColor()> _fill;
    double _radius;
    QMargins _padding;
    int _weight;
};

// The 40 by 4 drag handle.
class BookHandle final : public QWidget
{
public:
    BookHandle() { setFixedSize(40, 4); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(rect()), 2, 2);
        painter.fillPath(bar, currentTokens().colors.separator);
    }
};

bool isSourceMarker(const QString& tag)
{
    return tag == QLatin1String("preview") || tag == QLatin1String("readable");
}

} // namespace

BookDetailFacts bookDetailFacts(const KnowledgeItem& book, const QString& archiveHost)
{
    BookDetailFacts facts;
    if (book.url && !book.url->isEmpty()) {
        const QString& url = *book.url;
        facts.free = !archiveHost.isEmpty() && url.contains(archiveHost, Qt::CaseInsensitive);
        if (facts.free) {
            QString details = url;
            const qsizetype at = details.indexOf(QLatin1String("/embed/"));
            if (at >= 0)
                details.replace(at, 7, QStringLiteral("/details/"));
            facts.browseUrl = details;
        } else {
            facts.browseUrl = url;
        }
    }
    for (const QString& tag : book.tags) {
        if (facts.subjects.size() == kSubjects)
            break;
        if (!isSourceMarker(tag))
            facts.subjects.append(tag);
    }
    return facts;
}

BookDetailSheet::BookDetailSheet(KnowledgeItem book, KnowledgeImageLoader images, QWidget* host, QWidget* parent,
                                 const QString& archiveHost)
    : QWidget(parent), _book(std::move(book)), _facts(bookDetailFacts(_book, archiveHost)), _host(host ? host : parent)
{
    setObjectName(QStringLiteral("bookDetailSheet"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    column->addWidget(new BookHandle, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    const auto muted = [] { return currentTokens().colors.secondaryLabel; };
    const auto highest = [] { return currentTokens().colors.surfaceHighest; };

    auto* top = new QHBoxLayout;
    top->setContentsMargins(24, 0, 24, 0);
    top->setSpacing(16);
    _cover = new KnowledgePicture(_book.imageUrl, std::move(images), {.glyph = knowledge_glyphs::kBook, .radius = 10},
                                  content);
    _cover->setObjectName(QStringLiteral("bookDetailCover"));
    _cover->setBox(QSize(72, 108));
    top->addWidget(_cover, 0, Qt::AlignTop);
    auto* facts = new QVBoxLayout;
    facts->setSpacing(0);
    auto* title = new ClampedText(_book.title, bookFont(AppFontSizes::heading(), AppleTypography::bold()),
                                  [] { return currentTokens().colors.label; }, 2, content);
    title->setObjectName(QStringLiteral("bookDetailTitle"));
    facts->addWidget(title);
    if (_book.author && !_book.author->isEmpty()) {
        facts->addSpacing(4);
        auto* author = new ClampedText(*_book.author, bookFont(AppFontSizes::bodySm(), AppleTypography::regular()),
                                       [] { return currentTokens().colors.mePrimary; }, 2, content);
        author->setObjectName(QStringLiteral("bookDetailAuthor"));
        facts->addWidget(author);
    }
    facts->addSpacing(8);
    auto* availability = new QHBoxLayout;
    availability->setSpacing(8);
    BookChip* chip = nullptr;
    if (_facts.free)
        chip = new BookChip(QStringLiteral("Free to borrow"), knowledge_glyphs::kBookOpen,
                            [] { return currentTokens().colors.success; },
                            [] { return withOpacity(currentTokens().colors.success, 0.15); }, 6, QMargins(8, 3, 8, 3),
                            AppleTypography::semibold());
    else
        chip = new BookChip(QStringLiteral("Preview"), knowledge_glyphs::kPreview, muted, highest, 6,
                            QMargins(8, 3, 8, 3), AppleTypography::semibold());
    chip->useFont(AppFontSizes::micro());
    chip->setObjectName(QStringLiteral("bookAvailability"));
    availability->addWidget(chip);
    if (_book.readTime && !_book.readTime->isEmpty()) {
        auto* pages = new ThemedLabel(*_book.readTime, bookFont(AppFontSizes::caption(), AppleTypography::regular()),
                                      muted, content);
        pages->setObjectName(QStringLiteral("bookDetailPages"));
        availability->addWidget(pages);
    }
    availability->addStretch(1);
    facts->addLayout(availability);
    facts->addStretch(1);
    top->addLayout(facts, 1);
    column->addLayout(top);
    column->addSpacing(16);

    if (!_facts.subjects.isEmpty()) {
        auto* subjects = new WrapRow(6, content);
        subjects->setObjectName(QStringLiteral("bookDetailSubjects"));
        for (const QString& subject : _facts.subjects) {
            auto* tag = new BookChip(subject, 0, muted, highest, 8, QMargins(10, 5, 10, 5), AppleTypography::regular());
            tag->useFont(AppFontSizes::caption());
            subjects->add(tag);
        }
        subjects->fillWidth(320);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(24, 0, 24, 0);
        row->addWidget(subjects);
        column->addLayout(row);
    }

    if (_book.description && !_book.description->trimmed().isEmpty()) {
        column->addSpacing(16);
        auto* about = new ThemedLabel(QStringLiteral("About this book"),
                                      bookFont(AppFontSizes::heading(), AppleTypography::semibold()),
                                      [] { return currentTokens().colors.label; }, content);
        about->setObjectName(QStringLiteral("bookDetailAbout"));
        about->setContentsMargins(24, 0, 24, 0);
        column->addWidget(about);
        column->addSpacing(8);
        // The whole description at a line height of 1.6; the sheet scrolls.
        auto* text = new ThemedLabel(QString(), bookFont(AppFontSizes::body(), AppleTypography::regular()), muted,
                                     content);
        text->setObjectName(QStringLiteral("bookDetailDescription"));
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        text->setText(QStringLiteral("<div style=\"line-height:160%\">%1</div>")
                          .arg(_book.description->toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
        text->setAccessibleName(*_book.description);
        text->setContentsMargins(24, 0, 24, 0);
        column->addWidget(text);
    }
    column->addSpacing(24);

    if (_facts.browseUrl) {
        auto* open = new AppButton(_facts.free ? QStringLiteral("Read on Open Library")
                                               : QStringLiteral("Open on Google Books"),
                                   content);
        open->setObjectName(QStringLiteral("bookDetailOpen"));
        open->setIcon(knowledge_glyphs::kOpenOut);
        open->setSize(AppButtonSize::lg);
        open->setFullWidth(true);
        connect(open, &AppInteraction::tapped, this, [this] { openBook(); });
        auto* row = new QHBoxLayout;
        row->setContentsMargins(24, 0, 24, 0);
        row->addWidget(open);
        column->addLayout(row);
    }
    column->addSpacing(24);
    column->addStretch(1);
}

PanelRoute* BookDetailSheet::present(QWidget* context, KnowledgeItem book, KnowledgeImageLoader images,
                                  const QString& archiveHost)
{
    auto* sheet = new BookDetailSheet(std::move(book), std::move(images), context, nullptr, archiveHost);
    PanelRouteOptions options;
    options.presentation = PanelPresentation::bottomSheet;
    options.sheetMaxFraction = 0.7;
    options.title = sheet->_book.title;
    options.followContentSize = true;
    return PanelRoute::open(context, sheet, options);
}

QStringList BookDetailSheet::shownTexts() const
{
    QStringList texts;
    for (const QWidget* child : findChildren<QWidget*>()) {
        if (!child->isVisibleTo(this))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(child))
            texts.append(label->accessibleName().isEmpty() ? label->text() : label->accessibleName());
        else if (const auto* clamped = qobject_cast<const ClampedText*>(child))
            texts.append(clamped->text());
        else if (const auto* button = qobject_cast<const AppButton*>(child))
            texts.append(button->label());
        else if (const auto* chip = dynamic_cast<const BookChip*>(child))
            texts.append(chip->text());
    }
    return texts;
}

bool BookDetailSheet::openBook()
{
    if (!_facts.browseUrl)
        return false;
    const bool opened = openWebLink(*_facts.browseUrl);
    sayIfNotOpened(_host ? _host.data() : this, opened);
    return opened;
}

void BookDetailSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 24, 24); // the top corners
    painter.fillPath(panel, currentTokens().colors.modalBackground);
}

} // namespace tolvik
