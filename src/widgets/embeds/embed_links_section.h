#pragma once

#include "models/embeds/embed_answers.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

// What the linked-products block shows.
struct EmbedLinksView
{
    bool featureOn = false; // the release channel carries embeds
    QList<EmbedLink> links;
    bool loading = true;
    std::optional<QString> error;

    bool operator==(const EmbedLinksView&) const = default;
};

// The products of other companies linked to the user's account, under a
// header, each with an Unlink button behind a confirmation. Shows nothing while
// the feature is off, while loading the first time and when there are none.
class EmbedLinksSection : public QWidget
{
    Q_OBJECT

public:
    // Unlinks one link; answers the failure's message, none when it went through.
    using Unlink = std::function<QCoro::Task<std::optional<QString>>(EmbedLink link)>;

    explicit EmbedLinksSection(const QString& header, QWidget* parent = nullptr);

    void setView(const EmbedLinksView& view);
    void setUnlink(Unlink unlink) { _unlink = std::move(unlink); }
    const EmbedLinksView& view() const { return _view; }

    static QString confirmTitle(const EmbedLink& link);
    static QString confirmMessage(const EmbedLink& link);

Q_SIGNALS:
    void retryRequested();

private:
    void rebuild();
    [[nodiscard]] QCoro::Task<void> confirmUnlink(EmbedLink link);

    QString _header;
    EmbedLinksView _view;
    Unlink _unlink;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
};

} // namespace tolvik
