// libFuzzer target: the SIP message parser must refuse or accept any input
// without crashing, and whatever it accepts must serialise to a message it
// accepts again with the same core headers.

#include "corvane/sip/Message.h"

#include <cstdint>
#include <cstdlib>

using namespace corvane::sip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto parsed = Message::parse(input);
    if (!parsed.message)
        return 0;
    const Message &m = *parsed.message;
    (void)m.vias();
    (void)m.from().toString();
    (void)m.to().tag();
    (void)m.nameAddrs(QStringLiteral("Contact"));
    (void)m.nameAddrs(QStringLiteral("Record-Route"));
    (void)m.summary();

    const auto again = Message::parse(m.serialize());
    if (!again.message || again.message->callId() != m.callId() || again.message->cseq().number != m.cseq().number
        || again.message->body() != m.body() || again.message->isRequest() != m.isRequest())
        std::abort();
    return 0;
}
