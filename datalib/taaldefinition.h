#pragma once
// The translator's definitions: the texts of one window or report in one language, as a block
// of 16384 bytes (little-endian):
//
//   0-1    number of entries n
//   2-5    position of the last used byte
//   6-9    CRC-32 of the block up to its last non-space byte, taken while these four bytes are spaces
//   10...  directory: per entry its position (from 1) and its length, 16 bits each
//   then   the entries in control order: control number and type (16 bits each), the lengths of
//          text, help identifier and tooltip (one byte each), then those three texts (UTF-8)
//   rest   spaces
//
// A single text has one length byte and the text, padded with spaces to 256 bytes. A list-like
// control keeps its column headers in its text: "~" + header for each header and a closing "~".

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace taal {

constexpr int kDefinitionSize = 16384;
constexpr int kSingleTextSize = 256;
constexpr int kMaxTextBytes = 255;   // what a length byte can say
constexpr int kLongEntryChars = 384; // three texts longer than this are reported

// One control as the translator reads or writes it.
struct ControlRow {
    int number = 0;
    int type = 0;
    QString text;
    QString help;
    QString tip;
    friend bool operator==(const ControlRow &, const ControlRow &) = default;
};

// Shows a message of the codec (text, caption); the message box unless a caller passes another.
using Reporter = std::function<void(const QString &text, const QString &caption)>;

// Builds the block from the rows. Texts that do not fit their length byte are cut (whole
// characters); three texts together longer than 384 characters are reported ("Veld te lank: ").
// When the entries would pass the end of the block, the message "Pos: ..." is shown and the
// entries that fit are kept: the entry count always matches the directory.
QByteArray buildDefinition(const std::vector<ControlRow> &rows, const Reporter &report = {});
// The rows of a block; entries that do not lie inside the block are left out.
std::vector<ControlRow> parseDefinition(const QByteArray &definition);
// The number of entries a block says it holds.
int definitionEntries(const QByteArray &definition);

QByteArray buildTextDefinition(const QString &text);
QString parseTextDefinition(const QByteArray &definition);

// The headers of a list-like control in a text: ("A", "B") gives "~A~B~", none gives "~".
QString headerText(const QStringList &headers);
// Splits a list-like control's text at its first "~": the control's own text and its headers
// (nullopt-like empty list with `hasHeaders` false when the part is a lone "~" or missing).
struct ListText {
    QString own;
    QStringList headers;
    bool hasHeaders = false;
};
ListText splitListText(const QString &text);

// A definition as the memo field holds it (one character a byte, trailing spaces dropped), and back.
QString toField(const QByteArray &definition);
QByteArray fromField(const QString &field, int size = kDefinitionSize);
// Two blocks alike but for trailing spaces.
bool sameDefinition(const QByteArray &a, const QByteArray &b);

} // namespace taal
