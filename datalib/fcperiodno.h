#pragma once
#include <cstdint>

// The five-day period (1 to 73) of a day-number date; a date whose month and day fall in no
// period leaves `period` as it was. 29 February falls in period 12.
void FCPERIODNO(int32_t date, uint16_t &period);
