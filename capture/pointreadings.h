#pragma once
// A point's readings between two dates, read the one way every window and report reads them.

#include "classlib/errorclass.h"
#include "datalib/threadcontext.h"

#include <vector>

// The readings of one point dated `first` to `last`, by R06:VESKDATUMKEY in date order, each
// handed to `take` in the context's KDL06 record with the key's fields and `fields` (field
// numbers) read; the other fields are cleared. With `addedOrder` a day's readings come in the
// order they were added; without it in any order, and from the key's covering index where it
// holds `fields`, so a point's readings cost the same however many other points' readings the
// file holds. False on a read error, which the readings' manager has shown.
template <typename Take>
bool readPointReadings(ThreadContext &ctx, quint16 place, quint16 point, qint32 first, qint32 last,
                       const std::vector<int> &fields, bool addedOrder, Take take)
{
    Kdl06Record &r = ctx.R06;
    r = {};
    r.PLEKNO = place;
    r.MEETPUNTNO = point;
    r.VESKDATUM = first;
    ctx.KDL06.setFrom(R06_VESKDATUMKEY);
    r.VESKDATUM = last;
    ctx.KDL06.setLimit();
    if (ctx.KDL06.readRange(fields, [&] { take(r); }, addedOrder))
        return true;
    ctx.ACCESS_KDL06.throwFileError(vsk::Msg_AbortReading);
    return false;
}
