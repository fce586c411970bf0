#pragma once
// Text as the XML inside office files can hold it: characters that XML 1.0 forbids (control
// characters other than tab and line breaks, unpaired surrogates, U+FFFE and U+FFFF) are
// dropped, so that a stray byte in a report never makes the document unreadable.

#include <QString>

namespace vsk::office {

QString xmlSafeText(const QString &text);

} // namespace vsk::office
