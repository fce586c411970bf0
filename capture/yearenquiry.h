#pragma once
// The year enquiry's logic, apart from its window: one point's readings of a year laid out in
// the context's private year work table (31 day rows, a reading and a type column per month)
// and the twelve month totals.

#include "storage/values.h"

#include <array>

class ThreadContext;

class YearEnquiry {
public:
    // Opens the readings and, in memory and private to the context, the year work table.
    explicit YearEnquiry(ThreadContext &ctx);
    // Empties the work table and closes what it opened.
    ~YearEnquiry();
    YearEnquiry(const YearEnquiry &) = delete;
    YearEnquiry &operator=(const YearEnquiry &) = delete;

    // Gives the work table its 31 empty day rows and lays the year's readings into them: the
    // last reading of a day shows, every reading counts in its month's total.
    void fill(quint16 place, quint16 point, int year);
    vsk::Decimal total(int month) const { return m_totals[size_t(month - 1)]; }

    // A work row's reading and type of a month (1..12), read from the table by day.
    struct Cell {
        vsk::Decimal reading;
        quint16 type = 0;
    };
    Cell cell(int day, int month);

private:
    ThreadContext &m_ctx;
    std::array<vsk::Decimal, 12> m_totals{};
};
