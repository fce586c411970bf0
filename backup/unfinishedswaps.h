#pragma once
// The way out of a swap that another computer left unfinished in a folder (or this computer
// under the name it had before): its lock may not reach here and its process cannot be seen, so
// VeskBack names it and undoes it only once the user confirms that computer is not running it.

#include <QString>

namespace veskback {

// Asks, for each such swap in `folder`, whether to undo it; undoes the ones the user says Yes
// to and says how that went. A swap of this computer's dead process that cannot be undone is
// offered the way out another computer's gets. True when none is left.
bool offerToUndoForeignSwaps(const QString &folder, const QString &caption);

} // namespace veskback
