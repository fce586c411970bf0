/*
 * Copies text one UTF-16 unit at a time, keeping only what XML 1.0 allows. A high surrogate
 * survives only with a low surrogate right after it, and the two go in together.
 */
#include "office/textclean.h"

namespace vsk::office {

QString xmlSafeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate()) {
            if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                out += c;
                out += text.at(++i);
            }
            continue;
        }
        if (c.isLowSurrogate())
            continue;
        // For example a, U+0007, b becomes "ab", while tab, newline and carriage return stay.
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        out += c;
    }
    return out;
}

} // namespace vsk::office
