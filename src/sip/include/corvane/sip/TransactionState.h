#pragma once

#include <QString>

namespace corvane::sip {

/// Transaction states as in RFC 3261 17.1/17.2, with "accepted" from RFC 6026.
enum class TransactionState { calling, trying, proceeding, accepted, completed, confirmed, terminated };
QString toString(TransactionState state);

} // namespace corvane::sip
