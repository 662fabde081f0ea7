/*
 * Converts between the JSON text of a Pusher message and its fields. Incoming text goes through
 * parseFrame, and frameDataObject then unpacks the payload; encodeFrame builds the outgoing text,
 * which carries no channel.
 */
#include "PusherFrame.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace corvane::pusher {

// `error` must point to a string; it is written only on failure.
std::optional<PusherFrame> parseFrame(const QString &text, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue event = object.value(QLatin1String("event"));
    if (!event.isString() || event.toString().isEmpty()) {
        *error = QStringLiteral("no \"event\"");
        return std::nullopt;
    }
    // A missing or non-text channel becomes an empty string, while a missing "data" stays an
    // undefined value.
    return PusherFrame{event.toString(), object.value(QLatin1String("channel")).toString(),
                       object.value(QLatin1String("data"))};
}

QString encodeFrame(const QString &event, const QJsonObject &data)
{
    const QJsonObject frame{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}};
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

QJsonObject frameDataObject(const QJsonValue &data)
{
    if (data.isObject())
        return data.toObject();
    // Text that is malformed or holds an array, such as "[1]", gives an empty object.
    if (data.isString())
        return QJsonDocument::fromJson(data.toString().toUtf8()).object();
    return {};
}

} // namespace corvane::pusher
