#pragma once
// A user-name entry that refuses a name longer than a user name holds, with a message, rather
// than cutting what was typed or pasted.

#include "rights/rightstexts.h"

class QLineEdit;

namespace vsk::rights {

// Watches `edit`: an edit that would make its text longer than kMaxUserNameLength is undone and
// the message "NameTooLong" shown. `texts` must outlive the entry.
void refuseLongNames(QLineEdit *edit, const RightsTexts &texts);

} // namespace vsk::rights
