#include "platform/linux/meeting_host/native/pulse_stream_watch.h"

#include "platform/linux/meeting_host/native/pulse_qt_mainloop.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

#include <QCoreApplication>

namespace tolvik {

namespace {

constexpr int kRetryMs = 15'000;
constexpr int kRelistMs = 50;

QString pulseProperty(const pa_proplist* properties, const char* key)
{
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

} // namespace

PulseStreamWatch::PulseStreamWatch(QObject* parent)
    : RecordingStreamWatch(parent)
    , _loop(std::make_unique<PulseQtMainloop>())
{
    _retry.setSingleShot(true);
    connect(&_retry, &QTimer::timeout, this, &PulseStreamWatch::connectToServer);
    _relist.setSingleShot(true);
    connect(&_relist, &QTimer::timeout, this, &PulseStreamWatch::relist);
    // On the first turn, so whoever is handed the watch hears how the first try went.
    _retry.start(0);
}

PulseStreamWatch::~PulseStreamWatch()
{
    if (_context) {
        pa_context_set_state_callback(_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(_context, nullptr, nullptr);
        pa_context_disconnect(_context);
        pa_context_unref(_context);
    }
}

std::optional<RecordingStream> PulseStreamWatch::streamFrom(quint32 index, const pa_proplist* properties, qint64 ownPid)
{
    RecordingStream stream;
    stream.index = index;
    stream.processBinary = pulseProperty(properties, PA_PROP_APPLICATION_PROCESS_BINARY);
    stream.appName = pulseProperty(properties, PA_PROP_APPLICATION_NAME);
    bool numeric = false;
    const qint64 pid = pulseProperty(properties, PA_PROP_APPLICATION_PROCESS_ID).toLongLong(&numeric);
    stream.pid = numeric && pid > 0 ? pid : 0;
    // Our own recordings are no one's call.
    if (ownPid > 0 && stream.pid == ownPid)
        return std::nullopt;
    return stream;
}

void PulseStreamWatch::connectToServer()
{
    if (_context)
        return;
    _context = pa_context_new(_loop->api(), "Tolvik");
    if (!_context) {
        setUp(false);
        return;
    }
    pa_context_set_state_callback(
        _context, [](pa_context*, void* self) { static_cast<PulseStreamWatch*>(self)->contextChanged(); }, this);
    // Never start a sound server of our own: no server, nothing recorded.
    if (pa_context_connect(_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        contextChanged();
}

void PulseStreamWatch::contextChanged()
{
    if (!_context)
        return;
    switch (pa_context_get_state(_context)) {
    case PA_CONTEXT_READY:
        pa_context_set_subscribe_callback(
            _context,
            [](pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
                static_cast<PulseStreamWatch*>(self)->_relist.start(kRelistMs);
            },
            this);
        if (pa_operation* operation = pa_context_subscribe(_context, PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT, nullptr, nullptr))
            pa_operation_unref(operation);
        setUp(true);
        relist();
        return;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        // Not inside libpulse's own callback: the context goes on a later turn.
        pa_context* failed = std::exchange(_context, nullptr);
        pa_context_set_state_callback(failed, nullptr, nullptr);
        pa_context_set_subscribe_callback(failed, nullptr, nullptr);
        QTimer::singleShot(0, this, [failed] { pa_context_unref(failed); });
        _listingNow = false;
        setUp(false);
        if (!_streams.isEmpty()) {
            _streams.clear();
            Q_EMIT streamsChanged();
        }
        _retry.start(kRetryMs);
        return;
    }
    default:
        return;
    }
}

void PulseStreamWatch::relist()
{
    if (!_context || pa_context_get_state(_context) != PA_CONTEXT_READY)
        return;
    if (_listingNow) {
        // One listing at a time; a change during it is listed again after.
        _relist.start(kRelistMs);
        return;
    }
    _listingNow = true;
    _listing.clear();
    pa_operation* operation = pa_context_get_source_output_info_list(
        _context,
        [](pa_context*, const pa_source_output_info* info, int last, void* data) {
            auto* self = static_cast<PulseStreamWatch*>(data);
            if (last == 0 && info) {
                if (std::optional<RecordingStream> stream =
                        streamFrom(info->index, info->proplist, QCoreApplication::applicationPid()))
                    self->_listing.append(*stream);
                return;
            }
            self->_listingNow = false;
            if (last < 0)
                return;
            if (self->_listing != self->_streams) {
                self->_streams = std::exchange(self->_listing, {});
                Q_EMIT self->streamsChanged();
            }
        },
        this);
    if (operation)
        pa_operation_unref(operation);
    else
        _listingNow = false;
}

void PulseStreamWatch::setUp(bool up)
{
    if (_up == up && _told)
        return;
    _up = up;
    _told = true;
    Q_EMIT serverChanged(up);
}

} // namespace tolvik
