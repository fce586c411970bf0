#include "datalib/fcperiodno.h"

#include "storage/dates.h"

namespace {

// Last month * 100 + day of each period; period n starts the day after period n - 1 ends.
constexpr int kPeriodEnds[73] = {
    105,  110,  115,  120,  125,  130,  204,  209,  214,  219,  224,  301,  306,  311,  316,
    321,  326,  331,  405,  410,  415,  420,  425,  430,  505,  510,  515,  520,  525,  530,
    604,  609,  614,  619,  624,  629,  704,  709,  714,  719,  724,  729,  803,  808,  813,
    818,  823,  828,  902,  907,  912,  917,  922,  927,  1002, 1007, 1012, 1017, 1022, 1027,
    1101, 1106, 1111, 1116, 1121, 1126, 1201, 1206, 1211, 1216, 1221, 1226, 1231,
};

} // namespace

void FCPERIODNO(int32_t date, uint16_t &period)
{
    const QDate d = vsk::dateOf(date);
    if (!d.isValid())
        return;
    // The periods cover the year without gaps, so the first period ending at or after the
    // date's month and day is its period.
    const int mmdd = d.month() * 100 + d.day();
    for (int n = 0; n < 73; ++n) {
        if (mmdd <= kPeriodEnds[n]) {
            period = uint16_t(n + 1);
            return;
        }
    }
}
