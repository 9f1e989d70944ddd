#pragma once

#include "core/links/internal_links.h"
#include "core/theme/app_tokens.h"
#include "models/chat/links/internal_link_previews.h"
#include "widgets/chat/transcript/message_content_view.h"

#include <QFont>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QRect>

#include <functional>
#include <optional>

namespace tolvik {

// The body font of link cards at a pixel size and weight.
QFont linkCardFont(const AppTokens& tokens, int pixelSize, QFont::Weight weight);
// Lines of `text` that fit `width`, the last cut with an ellipsis.
QStringList linkCardLines(const QString& text, const QFont& font, int width, int maxLines);

// The card of one in-app link (task, document, meeting, share): a kind line,
// then a skeleton while the preview loads, the preview, a locked line when the
// viewer may not open the item, or "Open in Tolvik". Painted; a tap (and
// "Join") runs the `open` it is given, never when locked.
class InternalLinkCard final : public MessageContentView
{
public:
    static constexpr int kMaxWidth = 340;

    // previews may be null: the card then shows the fallback.
    InternalLinkCard(InternalLinkTarget target, InternalLinkPreviews* previews, AppTokens tokens,
                     std::function<void()> open = {});
    ~InternalLinkCard() override;

    QSize layout(int width) override;
    QSize size() const override { return _size; }
    void paint(QPainter& painter, QPoint origin) const override;
    ContentPointerResult mouseMove(QPoint local) override;
    ContentPointerResult mousePress(QPoint local, Qt::MouseButton button) override;
    ContentPointerResult mouseRelease(QPoint local, Qt::MouseButton button) override;
    QString accessibleText() const override;

    // "Tolvik Task", "Tolvik Doc", "Tolvik Meet" or "Tolvik Link".
    QString eyebrow() const;
    bool isLocked() const;
    bool isTappable() const;
    // The host of an id that reads as an address, without "www."; none otherwise.
    static std::optional<QString> hostOf(const QString& id);

private:
    enum class Body { skeleton, fallback, locked, loaded };
    Body body() const;
    QStringList chips() const;

    InternalLinkTarget _target;
    InternalLinkPreviews* _previews;
    AppTokens _tokens;
    std::function<void()> _open;
    InternalLinkPreviewState _state;
    QMetaObject::Connection _connection;
    QSize _size;
    QRect _joinRect;
    bool _pressed = false;
};

} // namespace tolvik
