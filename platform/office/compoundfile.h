#pragma once
// A compound file (the storage-and-streams container of the older office formats), built in
// memory: what an encrypted workbook or document travels in.

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace vsk::office {

// One stream of the file: its path ("Storage/Stream", storages made as needed) and its bytes.
using CompoundStream = std::pair<QString, QByteArray>;

// The compound file holding `streams`, in the order given; empty, with the reason, when it
// cannot be built.
QByteArray compoundFile(const std::vector<CompoundStream> &streams, QString *error);

} // namespace vsk::office
