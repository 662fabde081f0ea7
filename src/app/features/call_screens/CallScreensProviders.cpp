#include "features/call_screens/CallScreensProviders.h"

#include "core/platform/QObjectPtr.h"
#include "features/call_screens/data/SipCallOperations.h"
#include "features/calls/data/CallsRepository.h"
#include "features/sip/SipProviders.h"

namespace corvane {

std::shared_ptr<CallOperations> makeSipCallOperations(Ref &ref) {
    // Not a watch, which would rebuild this entry on every published state:
    // the operations follow the controller entry themselves.
    return makeQObject<SipCallOperations>(ref.container());
}

std::shared_ptr<DialpadCallNotifier> makeDialpadCallNotifier(Ref &ref) {
    return makeQObject<DialpadCallNotifier>(ref.read(callOperationsProvider), ref.read(callsRepositoryProvider));
}

} // namespace corvane
