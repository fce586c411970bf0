#pragma once
// What the system calls "per thread": a context built when a procedure starts and destroyed
// when it ends. It owns one connection with the table files it opened, the request globals
// passed between a calling window and a called one, and the error status.

#include "classlib/errorclass.h"
#include "storage/connection.h"

#include <cstdint>

namespace vsk {

// GLOBALREQUEST values.
enum Request : uint8_t {
    InsertRecord = 1,
    ChangeRecord = 2,
    DeleteRecord = 3,
    SelectRecord = 4,
    ProcessRecord = 5,
    ViewRecord = 6,
};

// GLOBALRESPONSE values.
enum Response : uint8_t {
    RequestCompleted = 1,
    RequestCancelled = 2,
};

class ThreadContextBase {
public:
    ThreadContextBase() = default;
    virtual ~ThreadContextBase() = default;
    ThreadContextBase(const ThreadContextBase &) = delete;
    ThreadContextBase &operator=(const ThreadContextBase &) = delete;

    Connection &connection() { return m_connection; }

    uint8_t GLOBALREQUEST = 0;
    uint8_t GLOBALRESPONSE = 0;
    uint8_t VCRREQUEST = 0;
    ERRORSTATUSCLASS errorStatus;

private:
    Connection m_connection;
};

} // namespace vsk
