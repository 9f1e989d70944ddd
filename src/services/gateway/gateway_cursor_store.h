#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// Keeps the gateway cursor of one user. Failures are swallowed: a failed read
// gives nothing, a failed write keeps only the in-memory cursor.
class GatewayCursorStore
{
public:
    virtual ~GatewayCursorStore() = default;
    virtual std::optional<QString> read() = 0;
    virtual void write(const QString& cursor) = 0;
    virtual void clear() = 0;
};

// The cursor in Preferences under "gateway_inbox_cursor_<uid>", or the bare
// "gateway_inbox_cursor" for a missing or empty user id.
class SharedPrefsGatewayCursorStore final : public GatewayCursorStore
{
public:
    explicit SharedPrefsGatewayCursorStore(std::optional<QString> userId);

    static QString keyFor(const std::optional<QString>& userId);
    QString key() const { return _key; }

    std::optional<QString> read() override;
    void write(const QString& cursor) override;
    void clear() override;

private:
    QString _key;
};

} // namespace tolvik
