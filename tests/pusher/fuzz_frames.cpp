// libFuzzer target: the live channel's frames. Any text from the socket is
// either refused with a reason or read into a frame whose data, as an object,
// survives being encoded and read again.

#include "PusherFrame.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

using namespace corvane::pusher;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto frame = parseFrame(text, &error);
    if (!frame) {
        if (error.isEmpty())
            std::abort();  // a refusal always says why
        return 0;
    }
    const QJsonObject payload = frameDataObject(frame->data);
    const auto again = parseFrame(encodeFrame(frame->event, payload), &error);
    if (!again || again->event != frame->event || frameDataObject(again->data) != payload)
        std::abort();
    return 0;
}
