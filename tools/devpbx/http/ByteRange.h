#pragma once

#include "HttpTypes.h"

namespace corvane::devpbx {

// Serves a whole file body, honouring a single "Range: bytes=a-b" request
// (206 with Content-Range; 416 when it cannot be satisfied). Media players
// use ranges to seek.
HttpResponse byteRangeResponse(const HttpRequest &request, const QByteArray &contentType, const QByteArray &data);

} // namespace corvane::devpbx
