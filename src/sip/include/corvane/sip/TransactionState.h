#pragma once

#include <QString>

namespace corvane::sip {

/// Transaction states as in RFC 3261 17.1/17.2, with "accepted" from RFC 6026.
enum class TransactionState { Calling, Trying, Proceeding, Accepted, Completed, Confirmed, Terminated };
QString toString(TransactionState state);

} // namespace corvane::sip
