#pragma once
// A named list of name/value settings kept in "setting_<name>.xml" in a folder: the browser's
// behaviour switches ("browse") and the windows' remembered fonts.

#include "tablebrowser/core/browsequeues.h"

#include <QString>

class QWidget;

class PROATTRIBUTECLASS {
public:
    uint8_t DEBUGON = 0;
    QString NAME;     // the XML root element and part of the file name
    QString SAVEPATH; // the folder, ending in a separator
    std::unique_ptr<AttributeQ> ATTRIBUTEQ;
    quint64 QUEUEHASH = 0;

    virtual ~PROATTRIBUTECLASS() = default;
    // A blank folder: the running program's folder.
    virtual void INIT(const QString &name, const QString &folder = QString());
    virtual void LOAD();
    // Writes the file when the list changed since it was loaded (and again at every later SAVE
    // once it has). False when the write failed (reported).
    virtual bool SAVE();
    // Registers a default: an existing name keeps its value.
    virtual void ADD(const QString &name, const QString &value = QString());
    virtual void SET(const QString &name, const QString &value);
    virtual QString VALUE(const QString &name) const;
    virtual QString FILENAME() const;
    virtual void VIEW();
    // The "Attributes" window: the values edited one by one; Save keeps them all (and writes
    // the file), Cancel none.
    virtual void EDIT(QWidget *parent = nullptr);
    virtual void KILL();

    // Every change of the list moves this stamp on.
    quint64 changes() const { return m_changes; }
    // The whole list replaced by `rows` (kept in name order).
    void replaceAll(const AttributeQ &rows);

private:
    AttributeQ &queue();
    qsizetype find(const QString &name) const;
    quint64 m_changes = 0;
};
