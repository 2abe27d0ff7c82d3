// SPDX-License-Identifier: MIT
#include "traffic.h"

namespace tavrel {

bool Traffic::operator==(const Traffic& other) const
{
    // Equal pointers, two nulls included, settle it; distinct trails are compared value by value,
    // and one null differs.
    const bool sameTrail = trail == other.trail || (trail && other.trail && *trail == *other.trail);
    return known == other.known && received == other.received && sent == other.sent &&
           rate == other.rate && sameTrail;
}

}  // namespace tavrel
