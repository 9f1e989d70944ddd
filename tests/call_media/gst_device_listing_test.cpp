#include "services/calls/media/gst/gst_livekit_client.h"

#include <support/pump_until.h>
#include <support/wait_for_task.h>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>

namespace tolvik {
namespace {

// Two device providers of the test's own: one that can't start (as PulseAudio with no server,
// whose every probe costs a leaked context) and one that starts and tells its changes.
std::atomic<int> gDeviceListingUnstartableProbes{0};

struct DeviceListingUnstartable
{
    GstDeviceProvider parent;
};
struct DeviceListingUnstartableClass
{
    GstDeviceProviderClass parent;
};
struct DeviceListingWatched
{
    GstDeviceProvider parent;
};
struct DeviceListingWatchedClass
{
    GstDeviceProviderClass parent;
};
struct DeviceListingDevice
{
    GstDevice parent;
};
struct DeviceListingDeviceClass
{
    GstDeviceClass parent;
};

G_DEFINE_TYPE(DeviceListingUnstartable, device_listing_unstartable, GST_TYPE_DEVICE_PROVIDER)
G_DEFINE_TYPE(DeviceListingWatched, device_listing_watched, GST_TYPE_DEVICE_PROVIDER)
G_DEFINE_TYPE(DeviceListingDevice, device_listing_device, GST_TYPE_DEVICE)

GList* deviceListingUnstartableProbe(GstDeviceProvider*)
{
    ++gDeviceListingUnstartableProbes;
    return nullptr;
}
gboolean deviceListingRefuseStart(GstDeviceProvider*)
{
    return FALSE;
}
GList* deviceListingWatchedProbe(GstDeviceProvider*)
{
    return nullptr;
}
gboolean deviceListingStart(GstDeviceProvider*)
{
    return TRUE;
}

void deviceListingDescribe(GstDeviceProviderClass* provider, GList* (*probe)(GstDeviceProvider*),
                           gboolean (*start)(GstDeviceProvider*), const char* name, const char* kind)
{
    provider->probe = probe;
    provider->start = start;
    gst_device_provider_class_set_static_metadata(provider, name, kind, name, "Tolvik");
}

void device_listing_unstartable_class_init(DeviceListingUnstartableClass* klass)
{
    deviceListingDescribe(GST_DEVICE_PROVIDER_CLASS(klass), deviceListingUnstartableProbe, deviceListingRefuseStart,
                          "Unstartable test devices", "Audio/Source");
}
void device_listing_unstartable_init(DeviceListingUnstartable*) {}

void device_listing_watched_class_init(DeviceListingWatchedClass* klass)
{
    deviceListingDescribe(GST_DEVICE_PROVIDER_CLASS(klass), deviceListingWatchedProbe, deviceListingStart,
                          "Watched test devices", "Audio/Sink");
}
void device_listing_watched_init(DeviceListingWatched*) {}

void device_listing_device_class_init(DeviceListingDeviceClass*) {}
void device_listing_device_init(DeviceListingDevice*) {}

void deviceListingRegister()
{
    static const bool registered = [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        return gst_device_provider_register(nullptr, "tolvikunstartable", GST_RANK_PRIMARY,
                                            device_listing_unstartable_get_type())
            && gst_device_provider_register(nullptr, "tolvikwatched", GST_RANK_PRIMARY, device_listing_watched_get_type());
    }();
    ASSERT_TRUE(registered);
}

bool deviceListingHas(const QList<MediaDeviceInfo>& devices, const QString& label)
{
    for (const MediaDeviceInfo& device : devices) {
        if (device.label == label)
            return true;
    }
    return false;
}

// Every call page lists the devices: a listing is kept while the monitor runs, so a provider
// that can't start is not probed again until a device changes.
TEST(GstDeviceListing, AListingIsKeptUntilTheMonitorTellsAChange)
{
    deviceListingRegister();
    GstLiveKitClient client;
    const int before = gDeviceListingUnstartableProbes.load();
    for (int i = 0; i < 3; ++i)
        test::waitForTask(client.devices());
    EXPECT_EQ(gDeviceListingUnstartableProbes.load() - before, 1);

    int told = 0;
    const int subscription = client.subscribeDeviceChanges([&told] { ++told; });
    GstDeviceProvider* watched = gst_device_provider_factory_get_by_name("tolvikwatched");
    ASSERT_TRUE(watched);
    GstCaps* caps = gst_caps_new_any();
    auto* speaker = GST_DEVICE(g_object_new(device_listing_device_get_type(), "display-name", "Test speaker",
                                            "device-class", "Audio/Sink", "caps", caps, nullptr));
    gst_caps_unref(caps);
    gst_device_provider_device_add(watched, speaker);
    EXPECT_TRUE(test::pumpUntil([&told] { return told > 0; }));

    const QList<MediaDeviceInfo> after = test::waitForTask(client.devices());
    EXPECT_TRUE(deviceListingHas(after, QStringLiteral("Test speaker"))) << "the change is listed anew";
    EXPECT_EQ(gDeviceListingUnstartableProbes.load() - before, 2);

    client.unsubscribeDeviceChanges(subscription);
    gst_device_provider_device_remove(watched, speaker);
    gst_object_unref(watched);
}

} // namespace
} // namespace tolvik
