#pragma once
// The year enquiry's logic, apart from its window: one point's readings of a year laid out in
// the context's private year work table (31 day rows, a reading and a type column per month)
// and the twelve month totals.

#include "capture/opentables.h"
#include "storage/values.h"

#include <array>

class ThreadContext;

class YearEnquiry {
public:
    // Opens the readings and, in memory and private to the context, the year work table.
    explicit YearEnquiry(ThreadContext &ctx);
    // Empties the work table and closes what it opened.
    ~YearEnquiry();
    // False when a table could not be opened (its manager said which and why).
    bool opened() const { return m_tables.ok(); }
    YearEnquiry(const YearEnquiry &) = delete;
    YearEnquiry &operator=(const YearEnquiry &) = delete;

    // Gives the work table its 31 day rows and lays the year's readings into them: a day's cell
    // is the sum of that day's readings with the type of its last one, and every reading counts
    // in its month's total. Every row is written, even when a sum is wider than its column.
    // False when the readings could not be read (the error was shown): the rows are left empty.
    bool fill(quint16 place, quint16 point, int year);
    // Empty rows and zero totals (a year that is not one).
    void clear();
    vsk::Decimal total(int month) const { return m_totals[size_t(month - 1)]; }

    // A day's reading and type of a month (1..12) as filled; the reading is the whole sum, also
    // where the work table's column holds only its largest value.
    struct Cell {
        vsk::Decimal reading;
        quint16 type = 0;
    };
    Cell cell(int day, int month) const { return m_cells[size_t(day - 1)][size_t(month - 1)]; }

private:
    void writeRows();

    ThreadContext &m_ctx;
    OpenTables m_tables;
    std::array<vsk::Decimal, 12> m_totals{};
    std::array<std::array<Cell, 12>, 31> m_cells{};
};
