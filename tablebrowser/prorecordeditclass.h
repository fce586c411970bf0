#pragma once
// The record editor built at run time. What the browse needs of it: a record's fields as rows
// (one per field, one per element of an array field) and the subscripts of an element.

#include "tablebrowser/browsequeues.h"

namespace vsk {
struct TableDef;
}

class PRORECORDEDITCLASS {
public:
    virtual ~PRORECORDEDITCLASS() = default;
    // One row of q per field of the record, one per element of an array field (DIMNO from 1),
    // with the label "PRE:Label" and the name shown; refs lists the lower-case labels with the
    // row they stand in.
    virtual void BUILDRECORDFIELDQ(const vsk::TableDef &def, RecordFieldQ &q, FieldRefQ &refs);
    // The subscripts of element dimNo (from 1) of an array of the given dimensions: "[3]",
    // "[2,1]"; empty for a plain field.
    static QString DIMSFROMDIMNO(int dimNo, int dim1, int dim2 = 0, int dim3 = 0, int dim4 = 0);
};
