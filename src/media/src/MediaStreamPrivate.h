#pragma once
// Capture pipeline behind a MediaStream: source -> level -> fakesink.

#include <corvane/media/MediaEngine.h>
#include <corvane/media/MediaStream.h>

#include "GstSupport.h"

namespace corvane::media {

class MediaStream::Private {
public:
    /// Opens the capture; null (with `error`) when it cannot start.
    static std::unique_ptr<MediaStream> open(const MediaEngineOptions &options, GstDevice *device,
                                             const QString &label, QString *error);
    ~Private();

    void release();

    QString id;
    QString label;
    QList<MediaStreamTrack *> tracks;
    GstElement *pipeline = nullptr;
    detail::AnchorPtr anchor;
    double level = 0.0;
    bool disposed = false;
};

} // namespace corvane::media
