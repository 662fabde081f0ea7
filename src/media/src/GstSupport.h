#pragma once
// GStreamer start-up and the plumbing that brings GStreamer's callbacks back
// to the Qt event loop.

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace corvane::media::detail {

/// gst_init once per process. Returns false (and logs) when GStreamer is unusable.
bool ensureGstreamer();

/// Creates the process's DTLS certificate in the background (once): the first
/// webrtcbin would otherwise spend up to a second generating it.
void prepareDtlsCertificate();
/// Waits for that background work, so it never outlives its users.
void finishDtlsCertificate();

/// True when every named element factory is installed.
bool haveElements(std::initializer_list<const char *> names);

/// Ties GStreamer callbacks to a Qt object. Callbacks run on GStreamer's
/// threads; they post work to the owner's thread through the anchor, which the
/// owner clears before it goes away, so late callbacks post nothing.
class CallbackAnchor {
public:
    explicit CallbackAnchor(QObject *owner) : m_owner(owner) {}

    template <typename F>
    void post(F &&fn)
    {
        std::lock_guard lock(m_mutex);
        if (m_owner)
            QMetaObject::invokeMethod(m_owner, std::forward<F>(fn), Qt::QueuedConnection);
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_owner = nullptr;
    }

private:
    std::mutex m_mutex;
    QObject *m_owner;
};

using AnchorPtr = std::shared_ptr<CallbackAnchor>;

/// Heap copy of an anchor handed to GLib as user data.
inline gpointer anchorData(const AnchorPtr &anchor) { return new AnchorPtr(anchor); }
inline void freeAnchorData(gpointer data, GClosure * = nullptr) { delete static_cast<AnchorPtr *>(data); }
inline void freeAnchorNotify(gpointer data) { delete static_cast<AnchorPtr *>(data); }
inline CallbackAnchor &anchorFrom(gpointer data) { return **static_cast<AnchorPtr *>(data); }

/// Installs a sync handler that forwards the bus messages of the given types
/// to `handler` on the owner's thread; every message is dropped from the bus.
void forwardBusMessages(GstElement *pipeline, const AnchorPtr &anchor,
                        std::function<void(GstMessage *)> handler,
                        int types = GST_MESSAGE_ERROR | GST_MESSAGE_WARNING | GST_MESSAGE_EOS
                            | GST_MESSAGE_ELEMENT);

struct GstObjectDeleter {
    void operator()(gpointer p) const { if (p) gst_object_unref(p); }
};
template <typename T>
using GstPtr = std::unique_ptr<T, GstObjectDeleter>;

/// "packets-received" -> "packetsReceived".
QString camelCase(const char *dashed);

/// Plain values of a structure with camel-cased keys; nested structures and
/// arrays are skipped.
QVariantMap structureValues(const GstStructure *structure);

/// Text of an error message on the bus.
QString errorText(GstMessage *message);

} // namespace corvane::media::detail
