/*
 * Turns a table definition into the record editor's field rows and names array elements by their
 * subscripts. BUILDRECORDFIELDQ walks the fields in order and adds one row per element. For each
 * field's first element it also adds a reference that points at that row's position. DIMSFROMDIMNO
 * gives the "[n]" suffix of each element's name.
 */
#include "tablebrowser/prorecordeditclass.h"

#include "storage/dictionary.h"

#include <QStringList>

void PRORECORDEDITCLASS::BUILDRECORDFIELDQ(const vsk::TableDef &def, RecordFieldQ &q, FieldRefQ &refs)
{
    // Both queues are rebuilt from empty, so each SEQNO counts from 1 within this call.
    q.free();
    refs.free();
    for (int i = 0; i < int(def.fields.size()); ++i) {
        const vsk::FieldDef &f = def.fields[size_t(i)];
        const QString name = f.label.isEmpty() ? f.name : f.label;
        const QString label = def.prefix.isEmpty() ? name : def.prefix + QLatin1Char(':') + name;
        // A field with dims of 0 or below still gives exactly one row.
        const int dims = std::max(1, f.dims);
        for (int e = 1; e <= dims; ++e) {
            RECORDFIELDQTYPE row;
            row.FIELDNO = i + 1;
            row.NOOFDIMS = dims;
            row.DIMNO = e;
            row.ISGROUP = f.isGroup ? 1 : 0;
            row.FIELDLABEL = label;
            // Only one dimension is passed here, so element 3 of a five-element field is named
            // "name[3]".
            row.FIELDNAME = dims > 1 ? name + DIMSFROMDIMNO(e, dims) : name;
            row.FIELDTYPE = QString::fromLatin1(vsk::typeName(f.type));
            row.FIELDPICTURE = f.picture;
            row.ISSTRINGFIELD = f.isText() ? 1 : 0;
            row.DIM1 = dims > 1 ? dims : 0;
            q.add(row);
            if (e == 1) {
                FIELDREFQTYPE ref;
                ref.FIELDLABEL = label.toLower();
                // SEQNO is the 1-based position of the row just added: a three-element field
                // followed by a plain field gives refs with 1 and 4.
                ref.SEQNO = int32_t(q.count());
                refs.add(ref);
            }
        }
    }
}

QString PRORECORDEDITCLASS::DIMSFROMDIMNO(int dimNo, int dim1, int dim2, int dim3, int dim4)
{
    std::vector<int> dims;
    // Dimensions of 0 or below are dropped, so (6, 0, 3) acts as (6, 3).
    for (int d : {dim1, dim2, dim3, dim4})
        if (d > 0)
            dims.push_back(d);
    if (dims.empty() || dimNo < 1)
        return QString();
    // The last subscript runs fastest.
    std::vector<int> subs(dims.size());
    // Worked case with dims (2, 3) and dimNo 5: rest is 4; i=1 gives 4%3+1 = 2 and rest 1; i=0
    // gives 1%2+1 = 2, so the result is "[2,2]".
    int rest = dimNo - 1;
    for (size_t i = dims.size(); i-- > 0;) {
        subs[i] = rest % dims[i] + 1;
        rest /= dims[i];
    }
    QStringList parts;
    for (int s : subs)
        parts << QString::number(s);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}
