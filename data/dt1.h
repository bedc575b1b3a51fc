#pragma once

#include "data/datasource.h"
#include "data/stringfield.h"
#include "data/zconnection.h"
#include "data/zreadonlyquery.h"
#include "data/ztable.h"

// The data module: every database object of the program.
class TData1 final
{
public:
    TData1();
    TData1(const TData1 &) = delete;
    TData1 &operator=(const TData1 &) = delete;

    // Sets the locations, connects, opens the table on its first record. Throws what stopped it.
    void openSequence();
    // Exit: the query, the table, then the connection.
    void exitCloseSequence() noexcept;
    // Window close: the connection, which closes whatever is open on it.
    void windowCloseSequence() noexcept;

    // Declared in the order the module creates and links them.
    ZConnection ZConnectionDict;
    ZReadOnlyQuery ZReadOnlyQueryFind;
    ZTable ZTableCODEVDT;
    StringField &ZTableCODEVDTCODE;
    StringField &ZTableCODEVDTNAME;
    StringField &ZTableCODEVDTCONTR1;
    DataSource DatasourceCODEVDT;
};

// Field positions in ZTableCODEVDT.
enum CodevdtField : int { FieldCODE = 0, FieldNAME = 1, FieldCONTR = 2 };

extern TData1 *Data1;
