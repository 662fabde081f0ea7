#pragma once
// Audio devices through GstDeviceMonitor.

#include <corvane/media/MediaEngine.h>

#include <gst/gst.h>

namespace corvane::media::detail {

/// Inputs first, then outputs; each in the monitor's order, default first.
QList<MediaDeviceInfo> enumerateAudioDevices();

/// The input device with this id (a new reference), or null.
GstDevice *findAudioInput(const QString &deviceId, QString *label);

/// The output device with this id (a new reference), or null.
GstDevice *findAudioOutput(const QString &deviceId);

} // namespace corvane::media::detail
