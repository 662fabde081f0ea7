#include "GstSupport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLoggingCategory>

#include <thread>

namespace corvane::media::detail {

bool ensureGstreamer()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        GError *error = nullptr;
        ok = gst_init_check(nullptr, nullptr, &error);
        if (!ok) {
            qWarning() << "Media: GStreamer failed to start:" << (error ? error->message : "unknown error");
            g_clear_error(&error);
        }
    });
    return ok;
}

namespace {
/// Joined at exit, so the process never ends in the middle of key generation.
struct CertificateThread {
    std::thread thread;
    ~CertificateThread()
    {
        if (thread.joinable())
            thread.join();
    }
};

CertificateThread &certificateWorker()
{
    static CertificateThread worker;
    return worker;
}
} // namespace

void prepareDtlsCertificate()
{
    static std::once_flag once;
    std::call_once(once, [] {
        CertificateThread &worker = certificateWorker();
        if (!ensureGstreamer())
            return;
        // OpenSSL tears itself down in an exit handler that runs before the
        // worker's static destructor, so a process ending during the key
        // generation would crash in it. With an application object, the
        // worker is joined when that object goes, before any exit handler.
        if (QCoreApplication::instance())
            qAddPostRoutine(finishDtlsCertificate);
        // dtlsdec creates (and caches for the whole process) the default
        // certificate when it is made.
        worker.thread = std::thread([] {
            if (GstElement *dec = gst_element_factory_make("dtlsdec", nullptr))
                gst_object_unref(gst_object_ref_sink(dec));
            else
                qWarning() << "Media: dtlsdec is missing, WebRTC calls will fail";
        });
    });
}

void finishDtlsCertificate()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    CertificateThread &worker = certificateWorker();
    if (worker.thread.joinable() && worker.thread.get_id() != std::this_thread::get_id())
        worker.thread.join();
}

bool haveElements(std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        GstElementFactory *factory = gst_element_factory_find(name);
        if (!factory)
            return false;
        gst_object_unref(factory);
    }
    return true;
}

namespace {
struct BusForward {
    AnchorPtr anchor;
    std::function<void(GstMessage *)> handler;
    int types;
};

GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    // A sync handler that drops a message owns it: every message not released
    // here would keep its source element, and so the whole pipeline, alive.
    auto *forward = static_cast<BusForward *>(data);
    if (!(GST_MESSAGE_TYPE(message) & forward->types)) {
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    std::shared_ptr<GstMessage> held(message, gst_message_unref);
    auto handler = forward->handler;
    forward->anchor->post([handler, held] { handler(held.get()); });
    return GST_BUS_DROP;
}
} // namespace

void forwardBusMessages(GstElement *pipeline, const AnchorPtr &anchor,
                        std::function<void(GstMessage *)> handler, int types)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, new BusForward{anchor, std::move(handler), types},
                             [](gpointer p) { delete static_cast<BusForward *>(p); });
    gst_object_unref(bus);
}

QString camelCase(const char *dashed)
{
    QString out;
    bool upper = false;
    for (const char *c = dashed; *c; ++c) {
        if (*c == '-' || *c == '_') {
            upper = true;
            continue;
        }
        out.append(upper ? QChar(*c).toUpper() : QChar(*c));
        upper = false;
    }
    return out;
}

QVariantMap structureValues(const GstStructure *structure)
{
    QVariantMap values;
    const int n = gst_structure_n_fields(structure);
    for (int i = 0; i < n; ++i) {
        const char *name = gst_structure_nth_field_name(structure, i);
        const GValue *v = gst_structure_get_value(structure, name);
        QVariant value;
        switch (G_VALUE_TYPE(v)) {
        case G_TYPE_BOOLEAN: value = bool(g_value_get_boolean(v)); break;
        case G_TYPE_INT: value = g_value_get_int(v); break;
        case G_TYPE_UINT: value = g_value_get_uint(v); break;
        case G_TYPE_INT64: value = qint64(g_value_get_int64(v)); break;
        case G_TYPE_UINT64: value = quint64(g_value_get_uint64(v)); break;
        case G_TYPE_DOUBLE: value = g_value_get_double(v); break;
        case G_TYPE_FLOAT: value = double(g_value_get_float(v)); break;
        case G_TYPE_STRING: value = QString::fromUtf8(g_value_get_string(v)); break;
        default:
            if (G_VALUE_HOLDS_ENUM(v))
                value = g_value_get_enum(v);
            break;
        }
        if (value.isValid())
            values.insert(camelCase(name), value);
    }
    return values;
}

QString errorText(GstMessage *message)
{
    GError *error = nullptr;
    gchar *debug = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        gst_message_parse_error(message, &error, &debug);
    else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING)
        gst_message_parse_warning(message, &error, &debug);
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    g_free(debug);
    return text;
}

} // namespace corvane::media::detail
