/*
 * Lists audio devices and finds one by its id, using a GstDeviceMonitor. Every public function
 * runs a fresh probe, so results reflect the devices present at that moment and nothing is cached.
 * The probe hands out one owned reference per device, and its callers either release each
 * reference or pass it on. Ids are derived the same way for listing and finding, which is what
 * lets a listed id be looked up later.
 */
#include "DeviceEnumerator.h"

#include "GstSupport.h"

namespace corvane::media::detail {

namespace {

// The type is checked first because g_object_get writes through a gchar pointer here, which only
// suits a string property. A null value becomes an empty string.
QString stringProperty(GstDevice *device, const char *name)
{
    GObjectClass *cls = G_OBJECT_GET_CLASS(device);
    GParamSpec *spec = g_object_class_find_property(cls, name);
    if (!spec || spec->value_type != G_TYPE_STRING)
        return {};
    gchar *value = nullptr;
    g_object_get(device, name, &value, nullptr);
    const QString out = QString::fromUtf8(value);
    g_free(value);
    return out;
}

/// A stable id: the platform's own device name where it gives one.
QString deviceId(GstDevice *device)
{
    // The first non-empty name wins, then the first string found among the keys below, then the
    // display name. Changing this order changes the ids, so ids kept from before would no longer
    // match.
    for (const char *property : {"internal-name", "device"}) {
        const QString id = stringProperty(device, property);
        if (!id.isEmpty())
            return id;
    }
    QString id;
    if (GstStructure *props = gst_device_get_properties(device)) {
        for (const char *key : {"node.name", "device.strid", "device.id", "object.path", "udev.id"}) {
            if (const char *value = gst_structure_get_string(props, key)) {
                id = QString::fromUtf8(value);
                break;
            }
        }
        gst_structure_free(props);
    }
    if (id.isEmpty()) {
        gchar *name = gst_device_get_display_name(device);
        id = QString::fromUtf8(name);
        g_free(name);
    }
    return id;
}

bool isDefault(GstDevice *device)
{
    // Stays false when the device has no properties or no "is-default" entry.
    gboolean value = FALSE;
    if (GstStructure *props = gst_device_get_properties(device)) {
        gst_structure_get_boolean(props, "is-default", &value);
        gst_structure_free(props);
    }
    return value;
}

// Copying a Found does not add a reference, so each probed device must be released or handed over
// exactly once.
struct Found {
    MediaDeviceInfo info;
    GstDevice *device;  // owned reference
    bool isDefault;
};

QList<Found> probe(bool inputs, bool outputs)
{
    QList<Found> found;
    if (!ensureGstreamer())
        return found;
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    if (inputs)
        gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    if (outputs)
        gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
    // Providers mark the default device only while they monitor: PulseAudio's
    // one-off probe leaves "is-default" false on every device. So the list is
    // read from a started monitor, or from a probe when none can start.
    const bool started = gst_device_monitor_start(monitor);
    GList *devices = gst_device_monitor_get_devices(monitor);
    for (GList *l = devices; l; l = l->next) {
        GstDevice *device = GST_DEVICE(l->data);
        const bool source = gst_device_has_classes(device, "Audio/Source");
        const bool sink = gst_device_has_classes(device, "Audio/Sink");
        if (!source && !sink)
            continue;
        gchar *name = gst_device_get_display_name(device);
        // The extra reference keeps the device alive after the monitor's list is freed below. A
        // device with both classes is reported as an input.
        Found f{{deviceId(device), QString::fromUtf8(name),
                 source ? QStringLiteral("audioinput") : QStringLiteral("audiooutput")},
                GST_DEVICE(gst_object_ref(device)), isDefault(device)};
        g_free(name);
        found.append(f);
    }
    g_list_free_full(devices, gst_object_unref);
    if (started)
        gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
    // Stable order: inputs before outputs, the default device first in each.
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        // For example, output A, input B and default input C come out as C, B, A.
        if (a.info.kind != b.info.kind)
            return a.info.kind == QLatin1String("audioinput");
        return a.isDefault && !b.isDefault;
    });
    return found;
}

} // namespace

QList<MediaDeviceInfo> enumerateAudioDevices()
{
    QList<MediaDeviceInfo> out;
    for (const Found &f : probe(true, true)) {
        // The same device can be offered by two providers; keep the first.
        bool duplicate = false;
        // The kind is compared too, so an input and an output that share an id are both kept.
        for (const MediaDeviceInfo &seen : std::as_const(out))
            duplicate |= seen.deviceId == f.info.deviceId && seen.kind == f.info.kind;
        if (!duplicate)
            out.append(f.info);
        gst_object_unref(f.device);
    }
    return out;
}

GstDevice *findAudioInput(const QString &deviceId, QString *label)
{
    GstDevice *match = nullptr;
    // The loop does not stop at a match, because the remaining devices still have to be released.
    // The first match keeps its reference, which passes to the caller; the label is written only
    // then.
    for (const Found &f : probe(true, false)) {
        if (!match && f.info.kind == QLatin1String("audioinput") && f.info.deviceId == deviceId) {
            match = f.device;
            if (label)
                *label = f.info.label;
        } else {
            gst_object_unref(f.device);
        }
    }
    return match;
}

GstDevice *findAudioOutput(const QString &deviceId)
{
    GstDevice *match = nullptr;
    // Same ownership as in findAudioInput: one reference goes to the caller and the others are
    // dropped.
    for (const Found &f : probe(false, true)) {
        if (!match && f.info.kind == QLatin1String("audiooutput") && f.info.deviceId == deviceId)
            match = f.device;
        else
            gst_object_unref(f.device);
    }
    return match;
}

} // namespace corvane::media::detail
