/*
 * Changes chosen columns of every record in a browse view, either to fixed values (Basic) or to
 * per-record expression results (Extended). MassUpdate keeps the edit rows picked with
 * chooseColumns and fills or checks their values with takeBasicValues or checkExpressions. run
 * then reads the view's record positions once through a snapshot, opens the table and writes in
 * batches, with MassUpdateValues turning each record into its new cells. m_changes counts
 * column-list changes, and m_valuesSetAt records the count at which values were last taken or
 * checked. stop may arrive from another thread and reaches a running snapshot build through
 * m_builder, guarded by m_stopMutex.
 */
#include "tablebrowser/tools/massupdate.h"

#include "browsedata/filterplan.h"
#include "datalib/protaalclass.h"
#include "expr/evaluator.h"
#include "expr/picture.h"
#include "expr/recordbinding.h"
#include "storage/record.h"
#include "tablebrowser/tools/workprogress.h"
#include "tablebrowser/core/tablerows.h"

#include <QLocale>
#include <QTime>

namespace {

// The table's fields by their bare and prefixed names and labels, read from *row; other
// tables' fields as the values they had when the run started.
void bindRow(vsk::Evaluator &evaluator, const vsk::TableDef &def, const vsk::BrowseRow *const *row,
             const std::vector<std::pair<QString, vsk::ExprValue>> &constants)
{
    // Constants are bound before the fields. Fields read through the pointer to a pointer at
    // evaluation time, so one compiled expression serves every record once *row is moved. With no
    // row, or a row lacking a field's cell, a text field reads empty and any other field reads 0.
    for (const auto &[name, value] : constants)
        vsk::bindConstant(evaluator, name, value);
    vsk::bindFieldValues(evaluator, def, vsk::AllNames, [row, &def](int i) {
        const vsk::FieldDef &f = def.fields[size_t(i)];
        const vsk::BrowseRow *r = *row;
        if (!r || size_t(i) >= r->cells.size())
            return f.isText() ? vsk::ExprValue() : vsk::ExprValue::integer(0);
        return vsk::cellValue(f, r->cells[size_t(i)]);
    });
}

QString rightTrimmed(QString s)
{
    // Only trailing whitespace goes: "ab  " gives "ab", and an all-blank text gives an empty one.
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

QString grouped(qint64 n)
{
    // A fixed English locale groups digits the same way on every system: 1234567 becomes
    // "1,234,567".
    return QLocale(QLocale::English).toString(n);
}

} // namespace

// Any mode other than Extended is taken as Basic.
MassUpdate::MassUpdate(const vsk::TableDef &def, const RecordFieldQ &recordFields, int mode)
    : m_def(def), m_recordFields(recordFields), m_mode(mode == Extended ? Extended : Basic)
{
}

MassUpdate::~MassUpdate() = default;

bool MassUpdate::chooseColumns(const ColumnNameQ &columns)
{
    bool changed = false;
    auto ticked = [&](int fieldNo) {
        for (const COLUMNNAMEQTYPE &c : columns.rows())
            if (c.COLFIELDNO == fieldNo && c.UPDATECOL)
                return true;
        return false;
    };
    // Walking backwards keeps the remaining indices valid as unticked edits are removed. Edits for
    // columns still ticked are kept with their values.
    for (qsizetype i = m_edits.count() - 1; i >= 0; --i) {
        if (!ticked(m_edits[i].FIELDNO)) {
            m_edits.remove(i);
            changed = true;
        }
    }
    for (const COLUMNNAMEQTYPE &c : columns.rows()) {
        if (!c.UPDATECOL)
            continue;
        bool present = false;
        for (const EDITFIELDQTYPE &e : m_edits.rows())
            present = present || e.FIELDNO == c.COLFIELDNO;
        if (present)
            continue;
        EDITFIELDQTYPE e;
        e.FIELDNO = c.COLFIELDNO;
        e.FIELDNAME = c.RECORDFIELDNAME.str();
        e.FIELDLEN = 1024;
        // An expression is free text: it is checked by evaluating it, never by the field's picture.
        if (m_mode == Basic && c.COLFIELDNO >= 1 && c.COLFIELDNO <= m_recordFields.count())
            e.FIELDPICTURE = m_recordFields[c.COLFIELDNO - 1].FIELDPICTURE.str();
        m_edits.add(e);
        changed = true;
    }
    // m_changes advances one step per call that changed the list, however many edits were added or
    // removed.
    if (changed)
        ++m_changes;
    return changed;
}

// Each edit's FIELDNO must lie from 1 to the count of record fields, as chooseColumns sets it. The
// edit takes the record's current value for its field and dimension. Its display form goes through
// the field's picture, with non-text values trimmed first.
void MassUpdate::takeBasicValues(const void *record)
{
    vsk::RecordRef rec(m_def, const_cast<void *>(record));
    for (EDITFIELDQTYPE &e : m_edits) {
        const RECORDFIELDQTYPE &rf = m_recordFields[e.FIELDNO - 1];
        const int field = rf.FIELDNO - 1;
        const QString value = rec.text(field, rf.DIMNO - 1);
        e.FIELDVALUE = value;
        const QString picture = rf.FIELDPICTURE.str().trimmed();
        if (picture.isEmpty()) {
            e.FIELDDISPLAY = value;
        } else {
            const vsk::FieldDef &f = m_def.fields[size_t(field)];
            const vsk::ExprValue v = f.isText() ? vsk::ExprValue::text(value) : vsk::ExprValue::text(value.trimmed());
            e.FIELDDISPLAY = vsk::formatPicture(v, picture).trimmed();
        }
    }
    // Marks the values as taken for the current column list; a later change in chooseColumns moves
    // m_changes past this mark.
    m_valuesSetAt = m_changes;
}

void MassUpdate::setConstants(std::vector<std::pair<QString, vsk::ExprValue>> constants)
{
    m_constants = std::move(constants);
}

// Every edit is checked rather than stopping at the first error, so errors holds one row per
// failing expression. With a null row only compiling is checked. With a row, each expression is
// also evaluated, and a non-string field needs a numeric result. The values are marked current
// only when nothing failed.
bool MassUpdate::checkExpressions(const vsk::BrowseRow *row, EvalErrorQ &errors)
{
    errors.free();
    vsk::Evaluator evaluator;
    const vsk::BrowseRow *current = row;
    bindRow(evaluator, m_def, &current, m_constants);
    for (EDITFIELDQTYPE &e : m_edits) {
        QString text = e.FIELDVALUE.str();
        // Line breaks become blanks in the saved value too, so the text kept is the one that was
        // compiled.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        e.FIELDVALUE = text;
        e.FIELDDISPLAY = text;
        const QString expression = rightTrimmed(text);
        const RECORDFIELDQTYPE &rf = m_recordFields[e.FIELDNO - 1];
        EVALERRORQTYPE error;
        error.EVALVALUE = expression;
        const vsk::Expression compiled = evaluator.compile(expression);
        if (!compiled.isValid()) {
            error.ERRORMSG = compiled.compileError().error();
            errors.add(error);
            continue;
        }
        if (!row)
            continue;
        const vsk::EvalResult result = compiled.evaluate();
        error.EVALRESULT = result.text();
        if (!result.ok()) {
            error.ERRORMSG = result.error();
            errors.add(error);
        } else if (!rf.ISSTRINGFIELD && !result.value().isNumeric()) {
            error.ERRORMSG = massUpdateText("NotNumeric", "Result is not a numeric value");
            errors.add(error);
        }
    }
    if (!errors.isEmpty())
        return false;
    m_valuesSetAt = m_changes;
    return true;
}

std::vector<MassUpdate::Target> MassUpdate::targets() const
{
    std::vector<Target> out;
    for (const EDITFIELDQTYPE &e : m_edits.rows()) {
        // An edit whose field number is out of range gives no target.
        if (e.FIELDNO < 1 || e.FIELDNO > m_recordFields.count())
            continue;
        const RECORDFIELDQTYPE &rf = m_recordFields[e.FIELDNO - 1];
        Target t;
        t.field = rf.FIELDNO - 1;
        t.text = rf.ISSTRINGFIELD != 0;
        // The value without trailing blanks, at least one character.
        QString v = rightTrimmed(e.FIELDVALUE.str());
        // A blank value becomes one blank, so every target's source has at least one character.
        if (v.isEmpty())
            v = QStringLiteral(" ");
        t.source = v;
        out.push_back(t);
    }
    return out;
}

void MassUpdate::stop()
{
    // Held under the mutex so readView cannot register or clear the builder between setting the
    // flag and stopping it.
    std::lock_guard lock(m_stopMutex);
    m_stop = true;
    if (m_builder)
        m_builder->stop();
}

QString MassUpdate::writeFailureText(const QString &error)
{
    return error + QStringLiteral("||")
           + massUpdateText("WriteFailed", "A record could not be written. Stop the update, or continue with the next "
                                           "records (records that cannot be written are counted)?");
}

// Per-record work is prepared once here. In Extended mode each goal is compiled against m_row,
// which compute points at each record in turn. In Basic mode each source becomes a cell once, text
// kept as it is and other values trimmed. A source the field cannot hold is noted in m_constantOk,
// and then every record skips on that goal.
MassUpdateValues::MassUpdateValues(const vsk::TableDef &def, int mode, std::vector<Goal> goals,
                                   const std::vector<std::pair<QString, vsk::ExprValue>> &constants)
    : m_def(def), m_extended(mode == MassUpdate::Extended), m_goals(std::move(goals)), m_cells(m_goals.size()),
      m_constantOk(m_goals.size(), true)
{
    if (m_extended) {
        bindRow(m_evaluator, m_def, &m_row, constants);
        for (const Goal &g : m_goals)
            m_expressions.push_back(m_evaluator.compile(g.source));
        return;
    }
    m_constants.resize(m_goals.size());
    for (size_t g = 0; g < m_goals.size(); ++g) {
        const vsk::FieldDef &f = m_def.fields[size_t(m_goals[g].field)];
        const QString v = f.isText() ? m_goals[g].source : m_goals[g].source.trimmed();
        m_constantOk[g] = vsk::cellFromValue(f, vsk::ExprValue::text(v), &m_constants[g]);
    }
}

bool MassUpdateValues::skip(size_t goal, const QString &why)
{
    const vsk::FieldDef &f = m_def.fields[size_t(m_goals[goal].field)];
    // The reason names the field as prefix, colon and label, followed by why. It returns false so
    // compute can return skip(...) directly.
    m_skipped = QStringLiteral("%1: %2").arg(m_def.prefix + QLatin1Char(':') + f.label, why);
    return false;
}

bool MassUpdateValues::compute(const vsk::BrowseRow &row)
{
    m_row = &row;
    // Goals are computed in order, and the first that fails ends the record, so later cells are
    // not computed for it.
    for (size_t g = 0; g < m_goals.size(); ++g) {
        const vsk::FieldDef &f = m_def.fields[size_t(m_goals[g].field)];
        if (!m_extended) {
            if (!m_constantOk[g])
                return skip(g, massUpdateText("OutOfRange", "the value is out of the field's range"));
            m_cells[g] = m_constants[g];
            continue;
        }
        const vsk::EvalResult result = m_expressions[g].evaluate();
        if (!result.ok())
            return skip(g, result.error());
        vsk::ExprValue value = result.value();
        // An integer field takes the whole part, as an assignment does.
        if (!f.isText() && f.type != vsk::FieldType::Decimal && f.type != vsk::FieldType::Real)
            if (const auto n = value.numeric())
                value = vsk::ExprValue::number(n->truncated());
        // A text field, or a numeric result that still does not fit, is out of range and shown
        // with up to 64 characters of the result. A non-numeric result for a numeric field is
        // reported as not numeric.
        if (!vsk::cellFromValue(f, value, &m_cells[g]))
            return skip(g, (f.isText() || result.value().isNumeric())
                               ? massUpdateText("OutOfRange", "the value is out of the field's range") + QStringLiteral(" (")
                                     + result.text().left(64) + QLatin1Char(')')
                               : massUpdateText("NotNumeric", "Result is not a numeric value"));
    }
    return true;
}

bool MassUpdate::stopping(WorkControl &control) const
{
    // Either this object's own stop or the work control's request counts.
    return m_stop || control.stopRequested();
}

bool MassUpdate::readView(const Setup &setup, WorkControl &control, std::vector<qint64> *ids, Result &r)
{
    // A total of 0 shows the reading step without a count.
    control.progress(0, 0, massUpdateText("Reading", "Reading the records to update"));
    vsk::SnapshotRequest request = setup.view;
    request.path = setup.path;
    request.def = &m_def;
    vsk::SnapshotBuilder builder(request);
    {
        std::lock_guard lock(m_stopMutex);
        m_builder = &builder;
        if (m_stop)
            builder.stop();
    }
    builder.start();
    const bool complete = builder.wait();
    {
        std::lock_guard lock(m_stopMutex);
        m_builder = nullptr;
    }
    // An incomplete read counts as a stop when one was requested; otherwise it is an error whose
    // caption depends on the reader's text.
    if (!complete) {
        if (stopping(control)) {
            r.stopped = true;
        } else {
            r.error = builder.error();
            // Its text names a damaged file as every reader does, with the way out.
            r.errorCaption = r.error.endsWith(QLatin1String("; restore a backup of it")) ? TableRows::damagedCaption()
                                                                                      : QStringLiteral("Error");
        }
        return false;
    }
    // The positions are taken once, at most the largest int of them.
    const auto snapshot = builder.snapshot();
    *ids = snapshot->ids(0, int(std::min<qint64>(snapshot->count(), std::numeric_limits<int>::max())));
    return true;
}

void MassUpdate::writeAll(TableRows &rows, const std::vector<qint64> &ids, const std::vector<int> &fields,
                          MassUpdateValues &values, const Setup &setup, WorkControl &control, Result &r)
{
    vsk::BrowseRow row;
    const qint64 n = qint64(ids.size());
    const QString progressText = massUpdateText("Progress", "%1 of %2 records");
    auto report = [&](qint64 done) { control.progress(done, n, progressText.arg(grouped(done), grouped(n))); };
    using Write = TableRows::BatchSteps::Write;
    bool asked = false;
    QString writeError;
    QString readError;
    TableRows::BatchSteps steps;
    steps.stopRequested = [&] { return stopping(control); };
    steps.tick = [&](qint64 done) {
        report(done);
        return stopping(control);
    };
    // A record gone since the snapshot is skipped. A read error or damage ends the run through
    // readError. A value that cannot be computed is counted as skipped, keeping its first reason.
    // The first ordinary write failure returns Failed so that resume asks the user; later ones are
    // counted but skipped without asking again.
    steps.write = [&](qint64 position) {
        if (!rows.read(position, &row)) {
            // A record deleted since the run started is left alone; one that cannot be read (a
            // damaged table) ends the run: nothing more is written into that table.
            if (rows.errorText().isEmpty())
                return Write::Skipped;
            ++r.failed;
            readError = rows.errorText();
            return Write::Failed;
        }
        if (!values.compute(row)) {
            ++r.skipped;
            if (r.firstSkip.isEmpty())
                r.firstSkip = values.skipped();
            return Write::Skipped;
        }
        if (rows.update(position, fields, values.cells()))
            return Write::Written;
        ++r.failed;
        // A damaged page ends the run as a read error does: nothing more is written there.
        if (!rows.damage().isEmpty()) {
            readError = rows.damage();
            return Write::Failed;
        }
        if (asked)
            return Write::Skipped;
        asked = true;
        writeError = rows.errorText();
        return Write::Failed;
    };
    // Nothing stays locked while the user decides: what the batch wrote is committed by then.
    steps.resume = [&] {
        // A read error or damage always ends the run without asking. Otherwise Stop is the default
        // button, and only the second button, Continue, resumes.
        if (!readError.isEmpty())
            return false;
        vsk::MessageRequest question;
        question.text = writeFailureText(writeError);
        question.caption = QStringLiteral("Error PUT View");
        question.icon = vsk::Icon::Exclamation;
        question.buttonTexts = {massUpdateText("StopButton", "&Stop"), massUpdateText("ContinueButton", "&Continue")};
        question.defaultButton = 1;
        if (control.ask(question) == 2)
            return true;
        r.stopped = true;
        return false;
    };
    steps.batchDone = [&](qint64 done, qint64) { report(done); };
    report(0);
    // An error from the batches is kept first; readError fills in only when there is none.
    const TableRows::BatchResult b = rows.writeInBatches(ids, setup.batchSize, steps);
    r.updated = b.written;
    r.undone = b.lost;
    r.batches = b.batches;
    r.lastPosition = b.lastPosition;
    r.stopped = r.stopped || b.stopped;
    r.error = b.error;
    r.errorCaption = b.errorCaption;
    if (r.error.isEmpty() && !readError.isEmpty()) {
        r.error = readError;
        r.errorCaption = rows.damage().isEmpty() ? QStringLiteral("Error") : TableRows::damagedCaption();
    }
    // The run is complete only when every position was handled with no error and no stop. Any
    // other end without an error counts as stopped.
    if (b.done >= n && r.error.isEmpty() && !r.stopped)
        r.completed = true;
    if (!r.completed && r.error.isEmpty())
        r.stopped = true;
}

MassUpdate::Result MassUpdate::run(const Setup &setup, WorkControl &control)
{
    Result r;
    {
        std::lock_guard lock(m_stopMutex);
        // Cleared at the start so a stop from an earlier run does not end this one.
        m_stop = false;
    }
    for (EDITFIELDQTYPE &e : m_edits)
        e.VALUELEN = std::max<int32_t>(1, int32_t(rightTrimmed(e.FIELDVALUE.str()).size()));
    const std::vector<Target> goals = targets();
    // With no usable target the empty result is returned: nothing read, and not completed.
    if (goals.empty())
        return r;

    // The view's records, once: what the run changes cannot move them in or out of it.
    std::vector<qint64> ids;
    if (!readView(setup, control, &ids, r))
        return r;
    r.records = qint64(ids.size());

    TableRows rows(m_def, setup.path);
    // The table is opened only after the view is read. A failure ends the run before any write,
    // captioned "Error Open".
    if (!rows.open(setup.lockSeconds)) {
        r.error = rows.errorText();
        r.errorCaption = QStringLiteral("Error Open");
        return r;
    }
    std::vector<int> fields;
    std::vector<MassUpdateValues::Goal> sources;
    for (const Target &t : goals) {
        fields.push_back(t.field);
        sources.push_back({t.field, t.source});
    }
    MassUpdateValues values(m_def, m_mode, std::move(sources), m_constants);
    writeAll(rows, ids, fields, values, setup, control, r);
    return r;
}

QString MassUpdate::summary(const Result &result, qint64 elapsedMs)
{
    // Lines are joined with '|' and sections with '||'. The skipped, failed and undone lines
    // appear only when their counts are above 0.
    QString text = massUpdateText("Updated", "Number of records updated: ") + grouped(result.updated);
    if (result.skipped > 0) {
        text += QLatin1Char('|') + massUpdateText("Skipped", "Records skipped (no value, or out of range): ")
                + grouped(result.skipped);
        if (!result.firstSkip.isEmpty())
            text += QLatin1Char('|') + massUpdateText("FirstSkipped", "First skipped: ") + result.firstSkip;
    }
    if (result.failed > 0)
        text += QLatin1Char('|') + massUpdateText("Failed", "Records that could not be written: ") + grouped(result.failed);
    if (result.undone > 0)
        text += QLatin1Char('|') + massUpdateText("Undone", "Records written, then undone with their batch: ")
                + grouped(result.undone);
    // Capped just under a day because a time of day wraps. 3723000 ms shows 01:02:03, and 90061000
    // ms shows 23:59:59 rather than 01:01:01.
    const QTime elapsed = QTime(0, 0).addMSecs(int(std::min<qint64>(elapsedMs, 24LL * 3600 * 1000 - 1)));
    text += QStringLiteral("||") + massUpdateText("TimeTaken", "Time taken: ") + elapsed.toString(QStringLiteral("hh:mm:ss"));
    text += QStringLiteral("||")
            + (result.completed ? massUpdateText("Completed", "The update completed.")
                                : massUpdateText("Stopped", "The update was stopped before the end."));
    return text;
}
