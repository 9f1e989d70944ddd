#include "services/knowledge/knowledge_sources.h"

#include "services/knowledge/knowledge_text.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <QDateTime>
#include <QUrl>
#include <QXmlStreamReader>

#include <cmath>

namespace tolvik::knowledge_sources {

namespace {

using KnowledgeSourceFormatError = knowledge_sources::KnowledgeSourceFormatError;

[[noreturn]] void knowledgeSourceRefuse(const char* what)
{
    throw KnowledgeSourceFormatError(what);
}

const Json& knowledgeSourceObject(const Json& value, const char* what)
{
    if (!value.is_object())
        knowledgeSourceRefuse(what);
    return value;
}

const Json* knowledgeSourceField(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// A text value, none when absent or null; any other kind refuses the answer.
std::optional<QString> knowledgeSourceText(const Json& object, const char* key)
{
    const Json* value = knowledgeSourceField(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        knowledgeSourceRefuse(key);
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> knowledgeSourceNonEmpty(const Json& object, const char* key)
{
    std::optional<QString> text = knowledgeSourceText(object, key);
    return text && !text->isEmpty() ? text : std::nullopt;
}

// A text or a number in its text form ("" when absent); `nullText` for an absent value.
QString knowledgeSourceTextForm(const Json& object, const char* key, const QString& nullText = QString())
{
    const Json* value = knowledgeSourceField(object, key);
    if (!value)
        return nullText;
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    if (value->is_number() || value->is_boolean())
        return QString::fromStdString(value->dump());
    knowledgeSourceRefuse(key);
}

QStringList knowledgeSourceTexts(const Json& object, const char* key)
{
    const Json* value = knowledgeSourceField(object, key);
    if (!value)
        return {};
    if (!value->is_array())
        knowledgeSourceRefuse(key);
    QStringList texts;
    for (const Json& entry : *value) {
        if (!entry.is_string())
            knowledgeSourceRefuse(key);
        texts.append(QString::fromStdString(entry.get<std::string>()));
    }
    return texts;
}

const Json& knowledgeSourceList(const Json& object, const char* key, const Json& empty)
{
    const Json* value = knowledgeSourceField(object, key);
    if (!value)
        return empty;
    if (!value->is_array())
        knowledgeSourceRefuse(key);
    return *value;
}

std::optional<Instant> knowledgeSourceTime(const std::optional<QString>& text)
{
    return text ? parseIsoLenient(*text, ZonelessAs::Local) : std::nullopt;
}

Instant knowledgeSourceLocalMidnight(int year, int month, int day)
{
    const QDateTime at(QDate(year, month, day), QTime(0, 0), Qt::LocalTime);
    return instantFromDateTime(at).value_or(Instant());
}

QString knowledgeSourceHostUrl(const QString& host, const QString& path)
{
    QString base = host;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}

KnowledgeItem knowledgeSourceItem(QString id, KnowledgeContentType type, QString title)
{
    KnowledgeItem item;
    item.id = std::move(id);
    item.type = type;
    item.title = std::move(title);
    return item;
}

QString knowledgeSourceXmlText(QXmlStreamReader& xml)
{
    return xml.readElementText(QXmlStreamReader::IncludeChildElements);
}

QString knowledgeSourceOneLine(const QString& text)
{
    QString line = text.trimmed();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

const Json& knowledgeSourceEmptyList()
{
    static const Json empty = Json::array();
    return empty;
}

} // namespace

std::optional<KnowledgeItems> triviaCards(const Json& answer, int page)
{
    knowledgeSourceObject(answer, "trivia answer");
    if (knowledge_text::toInt(knowledgeSourceField(answer, "response_code")) != 0 ||
        !knowledgeSourceField(answer, "response_code"))
        return std::nullopt;
    KnowledgeItems cards;
    int position = 0;
    for (const Json& element : knowledgeSourceList(answer, "results", knowledgeSourceEmptyList())) {
        knowledgeSourceObject(element, "trivia question");
        const QString question = knowledgeSourceText(element, "question").value_or(QString());
        KnowledgeItem card = knowledgeSourceItem(
            QStringLiteral("flash_p%1_%2_%3").arg(page).arg(position).arg(knowledge_text::textHash(question)),
            KnowledgeContentType::flashcards, knowledge_text::decodeHtml(question));
        card.correctAnswer = knowledge_text::decodeHtml(knowledgeSourceText(element, "correct_answer").value_or(QString()));
        QStringList wrong;
        for (const QString& answerText : knowledgeSourceTexts(element, "incorrect_answers"))
            wrong.append(knowledge_text::decodeHtml(answerText));
        card.incorrectAnswers = wrong;
        card.category = knowledgeSourceText(element, "category");
        card.tags = {knowledgeSourceText(element, "difficulty").value_or(QStringLiteral("medium"))};
        card.sourceName = QStringLiteral("OpenTrivia");
        cards.append(std::move(card));
        ++position;
    }
    return cards;
}

KnowledgeItems quoteItems(const Json& answer)
{
    if (!answer.is_array())
        knowledgeSourceRefuse("quotes answer");
    KnowledgeItems quotes;
    for (const Json& element : answer) {
        knowledgeSourceObject(element, "quote");
        const QString text = knowledgeSourceText(element, "q").value_or(QString());
        KnowledgeItem quote = knowledgeSourceItem(QStringLiteral("quote_%1").arg(knowledge_text::textHash(text)),
                                                  KnowledgeContentType::quotes, text);
        quote.author = knowledgeSourceNonEmpty(element, "a");
        quote.sourceName = QStringLiteral("ZenQuotes");
        quotes.append(std::move(quote));
    }
    return quotes;
}

QString devSiteName()
{
    return QStringLiteral("DEV");
}

KnowledgeItems devArticleItems(const Json& answer, bool withDates)
{
    if (!answer.is_array())
        knowledgeSourceRefuse("articles answer");
    KnowledgeItems articles;
    for (const Json& element : answer) {
        knowledgeSourceObject(element, "article");
        KnowledgeItem article = knowledgeSourceItem(
            QStringLiteral("article_devto_") + knowledgeSourceTextForm(element, "id"), KnowledgeContentType::articles,
            knowledgeSourceText(element, "title").value_or(QString()));
        if (const Json* user = knowledgeSourceField(element, "user"))
            article.author = knowledgeSourceText(knowledgeSourceObject(*user, "user"), "name");
        article.imageUrl = knowledgeSourceText(element, "cover_image");
        if (!article.imageUrl)
            article.imageUrl = knowledgeSourceText(element, "social_image");
        article.url = knowledgeSourceText(element, "url");
        article.description = knowledgeSourceText(element, "description");
        article.sourceName = devSiteName();
        if (const Json* minutes = knowledgeSourceField(element, "reading_time_minutes"))
            article.readTime = QString::number(knowledge_text::toInt(minutes)) + QStringLiteral(" min read");
        const QStringList tags = knowledgeSourceTexts(element, "tag_list");
        if (withDates) {
            article.publishedAt = knowledgeSourceTime(knowledgeSourceText(element, "published_at"));
            if (!tags.isEmpty())
                article.category = tags.first();
        }
        article.tags = tags;
        articles.append(std::move(article));
    }
    return articles;
}

KnowledgeItems newsHitItems(const Json& answer, bool withDates)
{
    knowledgeSourceObject(answer, "news answer");
    KnowledgeItems hits;
    for (const Json& hit : knowledgeSourceList(answer, "hits", knowledgeSourceEmptyList())) {
        knowledgeSourceObject(hit, "news hit");
        const std::optional<QString> url = knowledgeSourceText(hit, "url");
        const std::optional<QString> title = knowledgeSourceText(hit, "title");
        if (!url || !title)
            continue;
        KnowledgeItem article = knowledgeSourceItem(QStringLiteral("article_hn_") + knowledgeSourceTextForm(hit, "objectID"),
                                                    KnowledgeContentType::articles, *title);
        article.author = knowledgeSourceText(hit, "author");
        article.url = url;
        const QString host = QUrl(*url).host();
        article.sourceName = host.isEmpty() ? QStringLiteral("Hacker News") : host;
        if (withDates) {
            article.publishedAt = knowledgeSourceTime(knowledgeSourceText(hit, "created_at"));
            article.category = QStringLiteral("technology");
        }
        article.tags = {QStringLiteral("tech"), QStringLiteral("news")};
        hits.append(std::move(article));
    }
    return hits;
}

PaperFeed paperFeed(QByteArrayView xml, bool withDates)
{
    PaperFeed feed;
    bool totalSeen = false;
    QXmlStreamReader reader(xml.toByteArray());
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.qualifiedName() == QLatin1StringView("opensearch:totalResults") && !totalSeen) {
            totalSeen = true;
            bool ok = false;
            const qint64 total = knowledgeSourceXmlText(reader).trimmed().toLongLong(&ok);
            feed.total = ok ? total : 0;
            continue;
        }
        if (reader.name() != QLatin1StringView("entry"))
            continue;
        std::optional<QString> entryId, title, summary, published, pdf;
        QStringList authors;
        while (reader.readNextStartElement()) {
            const QStringView name = reader.name();
            if (name == QLatin1StringView("id") && !entryId) {
                entryId = knowledgeSourceXmlText(reader);
            } else if (name == QLatin1StringView("title") && !title) {
                title = knowledgeSourceOneLine(knowledgeSourceXmlText(reader));
            } else if (name == QLatin1StringView("summary") && !summary) {
                summary = knowledgeSourceOneLine(knowledgeSourceXmlText(reader));
            } else if (name == QLatin1StringView("published") && !published) {
                published = knowledgeSourceXmlText(reader).trimmed();
            } else if (name == QLatin1StringView("link")) {
                const auto attributes = reader.attributes();
                if (!pdf && attributes.value(QLatin1StringView("type")) == QLatin1StringView("application/pdf"))
                    pdf = attributes.value(QLatin1StringView("href")).toString();
                reader.skipCurrentElement();
            } else if (name == QLatin1StringView("author")) {
                while (reader.readNextStartElement()) {
                    if (reader.name() == QLatin1StringView("name")) {
                        const QString author = knowledgeSourceXmlText(reader).trimmed();
                        if (!author.isEmpty())
                            authors.append(author);
                    } else {
                        reader.skipCurrentElement();
                    }
                }
            } else {
                reader.skipCurrentElement();
            }
        }
        const QString id = entryId.value_or(QString());
        KnowledgeItem paper = knowledgeSourceItem(QStringLiteral("paper_%1").arg(knowledge_text::textHash(id)),
                                                  KnowledgeContentType::papers, title.value_or(QString()));
        paper.description = summary.value_or(QString());
        if (!authors.isEmpty())
            paper.author = authors.mid(0, 3).join(QStringLiteral(", "));
        if (withDates)
            paper.publishedAt = knowledgeSourceTime(published);
        paper.url = pdf ? *pdf : id;
        paper.sourceName = QStringLiteral("ArXiv");
        paper.category = QStringLiteral("Research");
        paper.tags = {QStringLiteral("research"), QStringLiteral("academic")};
        feed.items.append(std::move(paper));
    }
    if (reader.hasError())
        knowledgeSourceRefuse("paper feed");
    return feed;
}

KnowledgeItems openLibraryBooks(const Json& answer, const QString& coverHost, const QString& readerHost)
{
    knowledgeSourceObject(answer, "catalogue answer");
    KnowledgeItems books;
    for (const Json& doc : knowledgeSourceList(answer, "docs", knowledgeSourceEmptyList())) {
        knowledgeSourceObject(doc, "catalogue document");
        const QStringList scans = knowledgeSourceTexts(doc, "ia");
        if (scans.isEmpty())
            continue;
        KnowledgeItem book = knowledgeSourceItem(QStringLiteral("book_ol_") + scans.first(), KnowledgeContentType::books,
                                                 knowledgeSourceText(doc, "title").value_or(QStringLiteral("Unknown Title")));
        const QStringList authors = knowledgeSourceTexts(doc, "author_name");
        if (!authors.isEmpty())
            book.author = authors.first();
        if (knowledgeSourceField(doc, "cover_i"))
            book.imageUrl = knowledgeSourceHostUrl(coverHost, QStringLiteral("/b/id/") +
                                                                  knowledgeSourceTextForm(doc, "cover_i") +
                                                                  QStringLiteral("-L.jpg"));
        book.url = knowledgeSourceHostUrl(readerHost, QStringLiteral("/embed/") + scans.first());
        const QStringList subjects = knowledgeSourceTexts(doc, "subject");
        book.description = subjects.mid(0, 5).join(QStringLiteral(", "));
        if (const Json* pages = knowledgeSourceField(doc, "number_of_pages_median"))
            book.readTime = QString::number(knowledge_text::toInt(pages)) + QStringLiteral(" pages");
        if (const Json* year = knowledgeSourceField(doc, "first_publish_year")) {
            const qint64 y = knowledge_text::toInt(year);
            if (y > 0 && y < 10000)
                book.publishedAt = knowledgeSourceLocalMidnight(static_cast<int>(y), 1, 1);
        }
        if (!subjects.isEmpty())
            book.category = subjects.first();
        book.tags = QStringList{QStringLiteral("readable")} + subjects.mid(0, 2);
        book.sourceName = QStringLiteral("Open Library");
        books.append(std::move(book));
    }
    return books;
}

KnowledgeItems googleBooks(const Json& answer)
{
    knowledgeSourceObject(answer, "books answer");
    KnowledgeItems books;
    for (const Json& element : knowledgeSourceList(answer, "items", knowledgeSourceEmptyList())) {
        knowledgeSourceObject(element, "volume");
        const Json* infoValue = knowledgeSourceField(element, "volumeInfo");
        const Json info = infoValue ? knowledgeSourceObject(*infoValue, "volumeInfo") : Json::object();
        KnowledgeItem book = knowledgeSourceItem(QStringLiteral("book_gb_") + knowledgeSourceTextForm(element, "id"),
                                                 KnowledgeContentType::books,
                                                 knowledgeSourceText(info, "title").value_or(QStringLiteral("Unknown Title")));
        const QStringList authors = knowledgeSourceTexts(info, "authors");
        if (!authors.isEmpty())
            book.author = authors.first();
        if (const Json* links = knowledgeSourceField(info, "imageLinks")) {
            knowledgeSourceObject(*links, "imageLinks");
            std::optional<QString> image = knowledgeSourceText(*links, "thumbnail");
            if (!image)
                image = knowledgeSourceText(*links, "smallThumbnail");
            if (image)
                book.imageUrl = QString(*image).replace(QLatin1StringView("http://"), QLatin1StringView("https://"));
        }
        book.url = knowledgeSourceText(info, "previewLink");
        if (const std::optional<QString> description = knowledgeSourceText(info, "description"))
            book.description = description->left(300);
        if (const std::optional<QString> date = knowledgeSourceText(info, "publishedDate")) {
            // A full calendar date only; a year or a year and month alone give none.
            if (date->size() >= 10 && QDate::fromString(date->left(10), Qt::ISODate).isValid()) {
                const QDate day = QDate::fromString(date->left(10), Qt::ISODate);
                book.publishedAt = date->size() > 10 ? knowledgeSourceTime(date)
                                                     : knowledgeSourceLocalMidnight(day.year(), day.month(), day.day());
                if (!book.publishedAt)
                    book.publishedAt = knowledgeSourceLocalMidnight(day.year(), day.month(), day.day());
            }
        }
        const QStringList categories = knowledgeSourceTexts(info, "categories");
        if (!categories.isEmpty())
            book.category = categories.first();
        book.tags = QStringList{QStringLiteral("preview")} + categories.mid(0, 2);
        book.sourceName = QStringLiteral("Google Books");
        books.append(std::move(book));
    }
    return books;
}

KnowledgeItems podcastEpisodes(const Json& answer, bool search)
{
    knowledgeSourceObject(answer, "podcast answer");
    KnowledgeItems episodes;
    for (const Json& element : knowledgeSourceList(answer, "results", knowledgeSourceEmptyList())) {
        knowledgeSourceObject(element, "episode");
        const QString id = knowledgeSourceField(element, "trackId")
                               ? QStringLiteral("pod_itunes_") + knowledgeSourceTextForm(element, "trackId")
                               : QString::number(knowledge_text::textHash(
                                     knowledgeSourceTextForm(element, "trackName", QStringLiteral("null"))));
        KnowledgeItem episode = knowledgeSourceItem(id, KnowledgeContentType::podcasts,
                                                    knowledgeSourceText(element, "trackName").value_or(QString()));
        episode.author = knowledgeSourceText(element, "artistName");
        episode.imageUrl = knowledgeSourceText(element, "artworkUrl600");
        if (!episode.imageUrl)
            episode.imageUrl = knowledgeSourceText(element, "artworkUrl160");
        if (!episode.imageUrl && !search)
            episode.imageUrl = knowledgeSourceText(element, "artworkUrl60");
        episode.url = knowledgeSourceText(element, "episodeUrl");
        std::optional<QString> text = knowledgeSourceText(element, "description");
        if (!text && !search)
            text = knowledgeSourceText(element, "shortDescription");
        episode.description = knowledge_text::stripHtml(text.value_or(QString()));
        episode.sourceName = knowledgeSourceText(element, "collectionName");
        const qint64 millis = knowledge_text::toInt(knowledgeSourceField(element, "trackTimeMillis"));
        if (millis >= 1)
            episode.duration = QString::number(millis / 60000) + QStringLiteral(" min");
        episode.publishedAt = knowledgeSourceTime(knowledgeSourceText(element, "releaseDate"));
        episode.category = QStringLiteral("Podcast");
        episode.tags = {QStringLiteral("podcast")};
        episodes.append(std::move(episode));
    }
    return episodes;
}

QString videoDuration(qint64 seconds)
{
    const qint64 total = std::max<qint64>(0, seconds);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 rest = total % 60;
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

bool isShortLength(const std::optional<qint64>& seconds)
{
    return seconds && *seconds >= 0 && *seconds / 60 <= 3;
}

KnowledgeItem videoItem(const SiteVideo& video, bool shortVideo, const QString& siteHost)
{
    KnowledgeItem item = knowledgeSourceItem(
        (shortVideo ? QStringLiteral("short_yt_") : QStringLiteral("video_yt_")) + video.id,
        shortVideo ? KnowledgeContentType::shorts : KnowledgeContentType::videos, video.title);
    item.author = video.channel;
    item.imageUrl = video.thumbnailUrl;
    item.url = knowledgeSourceHostUrl(siteHost, QStringLiteral("/watch?v=") + video.id);
    item.description = video.description.size() > 500 ? video.description.left(500) : video.description;
    if (video.lengthSeconds)
        item.duration = videoDuration(*video.lengthSeconds);
    item.publishedAt = video.uploadedAt;
    item.sourceName = QStringLiteral("YouTube");
    item.category = shortVideo ? QStringLiteral("Short") : QStringLiteral("Video");
    item.tags = {shortVideo ? QStringLiteral("shorts") : QStringLiteral("video")};
    return item;
}

QList<SiteVideo> siteVideos(const Json& answer)
{
    knowledgeSourceObject(answer, "video search answer");
    QList<SiteVideo> videos;
    for (const Json& element : knowledgeSourceList(answer, "videos", knowledgeSourceEmptyList())) {
        knowledgeSourceObject(element, "video");
        SiteVideo video;
        video.id = knowledgeSourceText(element, "id").value_or(QString());
        if (video.id.isEmpty())
            continue;
        video.title = knowledgeSourceText(element, "title").value_or(QString());
        video.channel = knowledgeSourceText(element, "channel").value_or(QString());
        if (const Json* length = knowledgeSourceField(element, "length_seconds"))
            video.lengthSeconds = knowledge_text::toInt(length);
        video.uploadedAt = knowledgeSourceTime(knowledgeSourceText(element, "uploaded_at"));
        video.description = knowledgeSourceText(element, "description").value_or(QString());
        video.thumbnailUrl = knowledgeSourceText(element, "thumbnail").value_or(QString());
        videos.append(std::move(video));
    }
    return videos;
}

QList<MuxedStream> muxedStreams(const Json& answer)
{
    knowledgeSourceObject(answer, "stream manifest");
    QList<MuxedStream> streams;
    for (const Json& element : knowledgeSourceList(answer, "streams", knowledgeSourceEmptyList())) {
        knowledgeSourceObject(element, "stream");
        MuxedStream stream;
        stream.url = knowledgeSourceText(element, "url").value_or(QString());
        if (stream.url.isEmpty())
            continue;
        if (const Json* height = knowledgeSourceField(element, "height"))
            stream.height = int(std::clamp<qint64>(knowledge_text::toInt(height), 0, 1 << 20));
        streams.append(std::move(stream));
    }
    return streams;
}

std::optional<QString> pickMuxedStream(QList<MuxedStream> streams)
{
    if (streams.isEmpty())
        return std::nullopt;
    std::stable_sort(streams.begin(), streams.end(),
                     [](const MuxedStream& a, const MuxedStream& b) { return a.height > b.height; });
    for (const MuxedStream& stream : streams)
        if (stream.height == 720)
            return stream.url;
    for (const MuxedStream& stream : streams)
        if (stream.height <= 1080)
            return stream.url;
    return streams.first().url;
}

KnowledgeItems backendFeedItems(const Json& answer, bool typed)
{
    knowledgeSourceObject(answer, "knowledge feed");
    KnowledgeItems items;
    for (const Json& element : knowledgeSourceList(answer, "items", knowledgeSourceEmptyList())) {
        knowledgeSourceObject(element, "knowledge item");
        const Json* metaValue = knowledgeSourceField(element, "metadata");
        const Json meta = metaValue ? knowledgeSourceObject(*metaValue, "metadata") : Json::object();
        const std::optional<QString> word = knowledgeSourceText(meta, "contentType");
        const QString kind = word.value_or(QStringLiteral("article"));
        KnowledgeContentType type = KnowledgeContentType::articles;
        if (kind == QLatin1String("video"))
            type = KnowledgeContentType::videos;
        else if (kind == QLatin1String("podcast"))
            type = KnowledgeContentType::podcasts;
        else if (kind == QLatin1String("paper"))
            type = KnowledgeContentType::papers;
        else if (kind == QLatin1String("book"))
            type = KnowledgeContentType::books;
        else if (kind == QLatin1String("quote"))
            type = KnowledgeContentType::quotes;
        KnowledgeItem item = knowledgeSourceItem(knowledgeSourceText(element, "id").value_or(QString()), type,
                                                 knowledgeSourceText(element, "title").value_or(QString()));
        item.author = knowledgeSourceText(meta, "author");
        item.imageUrl = knowledgeSourceText(meta, "imageUrl");
        item.url = knowledgeSourceText(meta, "url");
        item.description = knowledgeSourceText(meta, "description");
        if (!item.description)
            item.description = knowledgeSourceText(element, "subtitle");
        item.sourceName = knowledgeSourceText(meta, "source");
        if (!item.sourceName && !typed)
            item.sourceName = QStringLiteral("Smart Feed");
        item.readTime = knowledgeSourceText(meta, "readTime");
        if (typed)
            item.duration = knowledgeSourceText(meta, "duration");
        item.publishedAt = knowledgeSourceTime(knowledgeSourceText(element, "timestamp"));
        item.category = word;
        item.tags = knowledgeSourceTexts(meta, "tags");
        items.append(std::move(item));
    }
    return items;
}

bool backendShortFits(const KnowledgeItem& item)
{
    if (!item.duration)
        return true;
    bool ok = false;
    const qint64 minutes = item.duration->section(QLatin1Char(':'), 0, 0).toLongLong(&ok);
    return (ok ? minutes : 0) <= 3;
}

KnowledgeItems fallbackFlashcards()
{
    KnowledgeItem first = knowledgeSourceItem(QStringLiteral("fallback_f1"), KnowledgeContentType::flashcards,
                                              QStringLiteral("What is the capital of France?"));
    first.correctAnswer = QStringLiteral("Paris");
    first.incorrectAnswers = QStringList{QStringLiteral("London"), QStringLiteral("Berlin"), QStringLiteral("Madrid")};
    first.category = QStringLiteral("Geography");
    first.tags = {QStringLiteral("easy")};
    first.sourceName = QStringLiteral("OpenTrivia");
    KnowledgeItem second = knowledgeSourceItem(QStringLiteral("fallback_f2"), KnowledgeContentType::flashcards,
                                               QStringLiteral("Which element has the atomic number 1?"));
    second.correctAnswer = QStringLiteral("Hydrogen");
    second.incorrectAnswers = QStringList{QStringLiteral("Helium"), QStringLiteral("Oxygen"), QStringLiteral("Carbon")};
    second.category = QStringLiteral("Science");
    second.tags = {QStringLiteral("easy")};
    second.sourceName = QStringLiteral("OpenTrivia");
    return {first, second};
}

KnowledgeItems fallbackQuotes()
{
    struct Saying
    {
        const char* text;
        const char* author;
        const char* tag;
    };
    static constexpr Saying kSayings[] = {
        {"The secret of getting ahead is getting started.", "Mark Twain", "motivation"},
        {"It does not matter how slowly you go as long as you do not stop.", "Confucius", "perseverance"},
        {"Life is what happens when you're busy making other plans.", "John Lennon", "life"},
        {"The best way to predict the future is to invent it.", "Alan Kay", "innovation"},
        {"Success is not final, failure is not fatal: it is the courage to continue that counts.", "Winston Churchill",
         "success"},
        {"Choose a job you love, and you will never have to work a day in your life.", "Confucius", "work"},
    };
    KnowledgeItems quotes;
    int n = 1;
    for (const Saying& saying : kSayings) {
        KnowledgeItem quote = knowledgeSourceItem(QStringLiteral("fallback_q%1").arg(n++), KnowledgeContentType::quotes,
                                                  QString::fromUtf8(saying.text));
        quote.author = QString::fromUtf8(saying.author);
        quote.sourceName = QStringLiteral("Quotable");
        quote.tags = {QString::fromLatin1(saying.tag)};
        quotes.append(std::move(quote));
    }
    return quotes;
}

KnowledgeItems fallbackArticles(Instant now)
{
    constexpr qint64 kHourMicros = 3600LL * 1000000LL;
    KnowledgeItem habits = knowledgeSourceItem(QStringLiteral("fallback_a1"), KnowledgeContentType::articles,
                                               QStringLiteral("How to Build Better Habits That Actually Stick"));
    habits.author = QStringLiteral("Maya Lindqvist");
    habits.sourceName = devSiteName();
    habits.readTime = QStringLiteral("5 min read");
    habits.publishedAt = now.plusMicros(-3 * kHourMicros);
    habits.category = QStringLiteral("productivity");
    habits.tags = {QStringLiteral("productivity"), QStringLiteral("habits")};
    KnowledgeItem focus = knowledgeSourceItem(QStringLiteral("fallback_a2"), KnowledgeContentType::articles,
                                              QStringLiteral("The Science of Deep Work: Maximizing Focus in a Distracted World"));
    focus.author = QStringLiteral("Daniel Okafor");
    focus.sourceName = QStringLiteral("Hacker News");
    focus.readTime = QStringLiteral("8 min read");
    focus.publishedAt = now.plusMicros(-6 * kHourMicros);
    focus.category = QStringLiteral("technology");
    focus.tags = {QStringLiteral("focus"), QStringLiteral("productivity")};
    return {habits, focus};
}

KnowledgeItems fallbackPapers()
{
    KnowledgeItem paper = knowledgeSourceItem(QStringLiteral("fallback_p1"), KnowledgeContentType::papers,
                                              QStringLiteral("Attention Is All You Need"));
    paper.author = QStringLiteral("Vaswani et al.");
    paper.description = QStringLiteral("The dominant sequence transduction models are based on complex recurrent or "
                                       "convolutional neural networks that include an encoder and a decoder...");
    paper.sourceName = QStringLiteral("ArXiv");
    paper.publishedAt = knowledgeSourceLocalMidnight(2017, 6, 12);
    paper.category = QStringLiteral("Research");
    paper.tags = {QStringLiteral("AI"), QStringLiteral("transformers")};
    return {paper};
}

KnowledgeItems fallbackBooks(const QString& readerHost)
{
    struct Classic
    {
        const char* id;
        const char* title;
        const char* author;
        const char* scan;
        const char* category;
        const char* tags[2];
    };
    static constexpr Classic kClassics[] = {
        {"fallback_b1", "The Art of War", "Sun Tzu", "artofwar00suntuoft", "Strategy", {"strategy", "classics"}},
        {"fallback_b2", "As a Man Thinketh", "James Allen", "asmanthinketh00alle", "Self Help", {"success", "mindset"}},
        {"fallback_b3", "The Richest Man in Babylon", "George S. Clason", "richestmaninbaby00clas", "Finance",
         {"wealth", "mindset"}},
    };
    KnowledgeItems books;
    for (const Classic& classic : kClassics) {
        KnowledgeItem book = knowledgeSourceItem(QString::fromLatin1(classic.id), KnowledgeContentType::books,
                                                 QString::fromUtf8(classic.title));
        book.author = QString::fromUtf8(classic.author);
        book.url = knowledgeSourceHostUrl(readerHost, QStringLiteral("/embed/") + QString::fromLatin1(classic.scan));
        book.sourceName = QStringLiteral("Open Library");
        book.category = QString::fromLatin1(classic.category);
        book.tags = {QString::fromLatin1(classic.tags[0]), QString::fromLatin1(classic.tags[1])};
        books.append(std::move(book));
    }
    return books;
}

namespace {

struct FallbackClip
{
    const char* id;
    const char* title;
    const char* duration;
    qint64 hoursBack;
    const char* channel;
    const char* videoId;
    const char* tags[2];
};

KnowledgeItems knowledgeSourceClips(const FallbackClip* clips, size_t count, bool shortVideo, Instant now,
                                    const QString& siteHost, const QString& imageHost)
{
    KnowledgeItems items;
    for (size_t i = 0; i < count; ++i) {
        const FallbackClip& clip = clips[i];
        KnowledgeItem item = knowledgeSourceItem(QString::fromLatin1(clip.id),
                                                 shortVideo ? KnowledgeContentType::shorts : KnowledgeContentType::videos,
                                                 QString::fromUtf8(clip.title));
        item.author = QString::fromUtf8(clip.channel);
        item.duration = QString::fromLatin1(clip.duration);
        item.publishedAt = now.plusMicros(-clip.hoursBack * 3600LL * 1000000LL);
        item.sourceName = QStringLiteral("YouTube");
        item.category = shortVideo ? QStringLiteral("Short") : QStringLiteral("Video");
        item.imageUrl = knowledgeSourceHostUrl(imageHost, QStringLiteral("/vi/") + QString::fromLatin1(clip.videoId) +
                                                              QStringLiteral("/hqdefault.jpg"));
        item.url = knowledgeSourceHostUrl(siteHost, QStringLiteral("/watch?v=") + QString::fromLatin1(clip.videoId));
        item.tags = {QString::fromUtf8(clip.tags[0]), QString::fromUtf8(clip.tags[1])};
        items.append(std::move(item));
    }
    return items;
}

} // namespace

KnowledgeItems fallbackVideos(Instant now, const QString& siteHost, const QString& imageHost)
{
    static constexpr FallbackClip kVideos[] = {
        {"fallback_v1", "The Science of Productivity", "3:11", 5 * 24, "AsapSCIENCE", "lHfjvYzr-3g", {"science", "productivity"}},
        {"fallback_v2", "How to Learn Anything Fast", "8:23", 10 * 24, "Thomas Frank", "5MgBikgcWnY", {"learning", "education"}},
        {"fallback_v3", "How I Remember Everything I Read", "12:47", 3 * 24, "Ali Abdaal", "AjoxkxM_I5g", {"reading", "memory"}},
        {"fallback_v4", "The 5 AM Club \u2014 Own Your Morning", "15:30", 7 * 24, "Robin Sharma", "Yc0lDgWDx8o",
         {"morning routine", "habits"}},
    };
    return knowledgeSourceClips(kVideos, std::size(kVideos), false, now, siteHost, imageHost);
}

KnowledgeItems fallbackShorts(Instant now, const QString& siteHost, const QString& imageHost)
{
    static constexpr FallbackClip kShorts[] = {
        {"fallback_s1", "Did you know? The human brain has 86 billion neurons", "0:45", 2, "Science Facts", "kSFJGEHDCrQ",
         {"facts", "science"}},
        {"fallback_s2", "1 productivity tip that changed my life", "1:00", 8, "Productivity Daily", "iONDebHX9qk",
         {"tips", "productivity"}},
    };
    return knowledgeSourceClips(kShorts, std::size(kShorts), true, now, siteHost, imageHost);
}

} // namespace tolvik::knowledge_sources
