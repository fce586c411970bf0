// The data set the report and graph benchmarks share: about 1,800,000 readings of 100 measuring
// points (10 places of 10 points) over 50 years, and the 73 five-day periods.
#pragma once

#include "datalib/dictionary.h"

#include <QString>
#include <functional>

namespace rainfallset {

constexpr int kPoints = 100;
// The point the reports and graphs are asked for.
constexpr quint16 kPlace = 6;
constexpr quint16 kPoint = 55;

// Every reading, in the order the capture adds them: a point has one reading on most days, none
// on one day of seven and two on another.
void forEachReading(const std::function<void(const Kdl06Record &)> &take);

// Adds the readings that `keep` accepts (all when it is empty) to KDL06.tps in `folder`, in one
// transaction; returns how many.
qint64 writeReadings(const QString &folder, const std::function<bool(const Kdl06Record &)> &keep = {});

// The 73 five-day periods, in the file GLO_KDL01 names.
void writePeriods();

// Sets up a benchmark program: an offscreen QApplication must exist; makes `dir` the current
// folder, loads the three libraries and points GLO_KDL01 into `dir`.
void loadLibraries(const QString &dir);
void unloadLibraries();

} // namespace rainfallset
