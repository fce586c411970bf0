/*
 * Keeps a name-sorted list of name/value pairs in memory, loaded from and written to an XML file
 * built from SAVEPATH and NAME. INIT sets the folder and loads the file. ADD, SET and replaceAll
 * advance a change counter. SAVE writes only when that counter differs from QUEUEHASH, the value
 * recorded at the last load. The queue is created on first use and dropped by KILL.
 */
#include "tablebrowser/runtime/proattributeclass.h"

#include "datalib/proqclass.h"
#include "messages/messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

void PROATTRIBUTECLASS::INIT(const QString &name, const QString &folder)
{
    NAME = name.trimmed();
    QString path = folder.trimmed();
    // With no folder the program's own path is used, and the cut below removes the executable's
    // name. A given folder gains a trailing separator so the cut keeps all of it.
    if (path.isEmpty())
        path = QCoreApplication::applicationFilePath();
    else if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')) && !path.endsWith(QLatin1Char(':')))
        path += QLatin1Char('/');
    // Only the folder part counts.
    const qsizetype cut = std::max({path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')),
                                    path.lastIndexOf(QLatin1Char(':'))});
    // A path with no separator gives an empty SAVEPATH, so the file name stands alone.
    SAVEPATH = cut < 0 ? QString() : path.left(cut + 1);
    LOAD();
}

AttributeQ &PROATTRIBUTECLASS::queue()
{
    if (!ATTRIBUTEQ)
        ATTRIBUTEQ = std::make_unique<AttributeQ>();
    return *ATTRIBUTEQ;
}

QString PROATTRIBUTECLASS::FILENAME() const
{
    return SAVEPATH.trimmed() + QStringLiteral("setting_") + NAME.trimmed() + QStringLiteral(".xml");
}

void PROATTRIBUTECLASS::LOAD()
{
    AttributeQ &q = queue();
    q.free();
    if (QFileInfo::exists(FILENAME())) {
        PROQCLASS util;
        util.IMPORTFROMXML(FILENAME(), q, NAME, 0);
        // The file's order may differ from ours: names stay sorted.
        std::vector<ATTRIBUTEQTYPE> rows = q.rows();
        // The stable sort keeps the file's order among equal names; ADD relies on the list being
        // sorted to find its insertion point.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ATTRIBUTEQTYPE &a, const ATTRIBUTEQTYPE &b) { return a.ATTRIBUTE.str() < b.ATTRIBUTE.str(); });
        q.free();
        for (const ATTRIBUTEQTYPE &r : rows)
            q.add(r);
    }
    // Loading is not a change: the stamp at load time becomes the saved state, even on a later
    // reload.
    QUEUEHASH = m_changes;
}

bool PROATTRIBUTECLASS::SAVE()
{
    if (DEBUGON)
        vsk::message(QStringLiteral("CHANGES(SELF.AttributeQ): %1|SELF.QueueHash: %2").arg(m_changes).arg(QUEUEHASH));
    // Nothing changed since the load, so there is nothing to write and this counts as success.
    if (m_changes == QUEUEHASH)
        return true;
    PROQCLASS util;
    return util.EXPORTTOXML(queue(), NAME, FILENAME()) == 1;
}

qsizetype PROATTRIBUTECLASS::find(const QString &name) const
{
    if (!ATTRIBUTEQ)
        return -1;
    for (qsizetype i = 0; i < ATTRIBUTEQ->count(); ++i)
        if ((*ATTRIBUTEQ)[i].ATTRIBUTE.str() == name.trimmed())
            return i;
    return -1;
}

void PROATTRIBUTECLASS::ADD(const QString &name, const QString &value)
{
    AttributeQ &q = queue();
    if (find(name) >= 0)
        return;
    ATTRIBUTEQTYPE row;
    row.ATTRIBUTE = name.trimmed();
    row.VALUE = value;
    qsizetype at = 0;
    // Inserted after every name that sorts lower, which keeps the list in name order.
    while (at < q.count() && q[at].ATTRIBUTE.str() < row.ATTRIBUTE.str())
        ++at;
    q.rec = row;
    q.insert(at);
    ++m_changes;
}

void PROATTRIBUTECLASS::SET(const QString &name, const QString &value)
{
    const qsizetype i = find(name);
    if (i < 0) {
        ADD(name, value);
        return;
    }
    // Compares against the value as the 255-wide field would hold it, so a value that stores the
    // same is not a change.
    if ((*ATTRIBUTEQ)[i].VALUE.str() == vsk::StringFieldBase::fit(value, 255))
        return;
    (*ATTRIBUTEQ)[i].VALUE = value;
    ++m_changes;
}

QString PROATTRIBUTECLASS::VALUE(const QString &name) const
{
    const qsizetype i = find(name);
    if (i < 0)
        return QString();
    QString v = (*ATTRIBUTEQ)[i].VALUE.str();
    // Trailing spaces are stripped from the stored value.
    while (v.endsWith(QLatin1Char(' ')))
        v.chop(1);
    return v;
}

void PROATTRIBUTECLASS::VIEW()
{
    if (!ATTRIBUTEQ) {
        vsk::message(QStringLiteral("Attribute object not initialized"));
        return;
    }
    PROQCLASS util;
    util.VIEW(*ATTRIBUTEQ, FILENAME());
}

void PROATTRIBUTECLASS::replaceAll(const AttributeQ &rows)
{
    AttributeQ &q = queue();
    // An identical list leaves the stamp where it was, so SAVE still has nothing to write.
    bool same = q.count() == rows.count();
    for (qsizetype i = 0; same && i < q.count(); ++i)
        same = q[i].ATTRIBUTE.str() == rows[i].ATTRIBUTE.str() && q[i].VALUE.str() == rows[i].VALUE.str();
    if (same)
        return;
    q.free();
    for (const ATTRIBUTEQTYPE &r : rows.rows())
        ADD(r.ATTRIBUTE.str(), r.VALUE.str());
    ++m_changes;
}

void PROATTRIBUTECLASS::KILL()
{
    if (ATTRIBUTEQ)
        ATTRIBUTEQ->free();
    // After KILL the next use of queue() starts a fresh, empty list.
    ATTRIBUTEQ.reset();
}
