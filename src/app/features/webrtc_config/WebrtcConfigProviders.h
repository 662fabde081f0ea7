/*
 * Chains the configuration fetch: the repository is built on the API object, and that on the
 * shared network client.
 */
#pragma once
// Container entries of the telephony configuration.

#include "core/CoreProviders.h"
#include "features/webrtc_config/data/WebrtcApi.h"
#include "features/webrtc_config/data/WebrtcRepository.h"

namespace corvane {

// `inline` gives all including sources the same provider object.
inline const Provider<WebrtcApi> webrtcApiProvider{
    QStringLiteral("webrtcApiProvider"), [](Ref &ref) { return std::make_shared<WebrtcApi>(ref.read(dioClientProvider)); }};

inline const Provider<WebrtcRepository> webrtcRepositoryProvider{
    QStringLiteral("webrtcRepositoryProvider"),
    [](Ref &ref) { return std::make_shared<WebrtcRepository>(ref.read(webrtcApiProvider)); }};

} // namespace corvane
