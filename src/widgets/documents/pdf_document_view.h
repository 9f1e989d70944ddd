#pragma once

#include "widgets/documents/pdf_reading.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPdfDocument;
class QScrollBar;

namespace tolvik {

class AppButton;
class AppIconButton;
class AppSearchField;
class PdfFileSource;
struct PdfFile;

// The pages of an open PDF, stacked and fitted to the width (zoomable), each on a shadow, with the
// find's matches painted over them (35 %, the current one 70 %).
class PdfPagesView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPageMargin = 12;
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 4.0;

    explicit PdfPagesView(QWidget* parent = nullptr);
    ~PdfPagesView() override;

    void setDocument(QPdfDocument* document);
    void setMatches(QList<PdfTextMatch> matches, int current);
    int pageCount() const;
    // 0-based; the page at the top of the view.
    int currentPage() const;
    void goToPage(int page);
    // Scrolls the match's page into view.
    void reveal(const PdfTextMatch& match);
    QScrollBar* scrollBar() const { return _bar; }
    QScrollBar* sidewaysBar() const { return _across; }
    // 1 fits the pages to the width; Ctrl+wheel, Ctrl+= and Ctrl+- change it, Ctrl+0 fits again.
    void setZoom(double zoom);
    double zoom() const { return _zoom; }

Q_SIGNALS:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutPages();
    QImage pageImage(int page, QSize size);

    QPdfDocument* _document = nullptr;
    QScrollBar* _bar;
    QScrollBar* _across;
    double _zoom = 1.0;
    QList<QRectF> _pages; // in content coordinates
    QList<PdfTextMatch> _matches;
    int _current = -1;
    int _lastPage = -1;
    // Rendered pages kept for the paint: at most a few, at the width laid out.
    QList<QPair<int, QImage>> _rendered;
};

// An imported PDF: its saved copy or its checked signed address from `source`, the pages,
// find in the document, go to a page and a page thumb on the right edge. Failures show their
// sentence with Retry, which asks the source for a fresh address.
class PdfDocumentView : public QWidget
{
    Q_OBJECT

public:
    explicit PdfDocumentView(std::shared_ptr<PdfFileSource> source, QWidget* parent = nullptr);
    ~PdfDocumentView() override;

    void load(bool renew);

    bool isLoading() const { return _loading; }
    std::optional<QString> errorMessage() const { return _error; }
    bool errorIsOffline() const { return _errorOffline; }
    bool showsPages() const;
    int pageCount() const;
    // 1-based, 0 without pages.
    int currentPageNumber() const;

    void openSearch();
    void closeSearch();
    void search(const QString& text);
    void nextMatch();
    void previousMatch();
    bool findOpen() const { return _findOpen; }
    // "Searching…", "1 of 3", "No matches", or empty for a blank query.
    QString findStatus() const;
    int matchCount() const { return static_cast<int>(_matches.size()); }

    void openGoTo();
    void closeGoTo();
    void goToTypedPage(const QString& text);
    bool goToOpen() const { return _goToOpen; }
    QString pageFieldText() const;

    QWidget* pagesView() const;

Q_SIGNALS:
    void loaded();
    void failed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showFile(const PdfFile& file);
    void fail(const QString& message, bool offline);
    void rebuild();
    void placeOverlays();
    void searchStep(int generation);
    void currentMatchChanged();
    void updateFindBar();

    std::shared_ptr<PdfFileSource> _source;
    std::unique_ptr<QPdfDocument> _document;
    std::unique_ptr<QByteArray> _bytes;
    quint64 _generation = 0;
    bool _loading = false;
    std::optional<QString> _error;
    bool _errorOffline = false;

    QWidget* _body = nullptr;
    PdfPagesView* _pages = nullptr;
    AppButton* _findButton = nullptr;
    QWidget* _findHolder = nullptr;
    QWidget* _findBar = nullptr;
    AppSearchField* _findField = nullptr;
    QLabel* _findStatusLabel = nullptr;
    AppIconButton* _previous = nullptr;
    AppIconButton* _next = nullptr;
    QWidget* _goToBar = nullptr;
    QLineEdit* _pageField = nullptr;
    QLabel* _pageOf = nullptr;
    QWidget* _thumb = nullptr;

    bool _findOpen = false;
    bool _goToOpen = false;
    QString _query;
    bool _searching = false;
    int _searchGeneration = 0;
    int _searchPage = 0;
    QList<PdfTextMatch> _matches;
    int _currentMatch = -1;
};

} // namespace tolvik
