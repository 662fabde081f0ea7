#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvane::pusher {

// One protocol message: {"event": ..., "channel": ..., "data": ...}.
struct PusherFrame
{
    QString event;
    QString channel;  // empty for connection-level events
    QJsonValue data;  // as sent: a JSON-encoded string, an object, or absent
};

// None when the text is not a JSON object with a text "event"; `error` then
// says why.
std::optional<PusherFrame> parseFrame(const QString &text, QString *error);

QString encodeFrame(const QString &event, const QJsonObject &data);

// "data" as an object whether it came as one or as a JSON-encoded string;
// empty when it is neither.
QJsonObject frameDataObject(const QJsonValue &data);

} // namespace corvane::pusher
