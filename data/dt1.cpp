/*
 * Wires the connection, query, table and data source together once, then opens and closes them in
 * a fixed order.
 */
#include "data/dt1.h"

#include "data/platform.h"

TData1 *Data1 = nullptr;

// The order of the addField calls must agree with CodevdtField, whose values are positions 0, 1
// and 2. The table must stay declared before these references, since members are initialised in
// declaration order.
TData1::TData1()
    : ZTableCODEVDTCODE(ZTableCODEVDT.addField("CODE", 24, 24))
    , ZTableCODEVDTNAME(ZTableCODEVDT.addField("NAME", 1200, 1200))
    , ZTableCODEVDTCONTR1(ZTableCODEVDT.addField("CONTR", 4, 4))
{
    ZReadOnlyQueryFind.setConnection(&ZConnectionDict);
    // The search locates each match by its code and needs nothing else of it.
    ZReadOnlyQueryFind.setKeptColumns({"CODE"});
    ZTableCODEVDT.setConnection(&ZConnectionDict);
    ZTableCODEVDT.setTableName("OKUN");
    ZTableCODEVDT.setKeyField("CODE");
    DatasourceCODEVDT.setDataSet(&ZTableCODEVDT);
}

void TData1::openSequence()
{
    // Both locations are set before connect, and the table opens only once that has returned.
    ZConnectionDict.setDatabase(platform::databaseLocation());
    ZConnectionDict.setLibraryLocation(platform::engineLibraryLocation());
    ZConnectionDict.connect();
    ZTableCODEVDT.open();
    ZTableCODEVDT.first();
}

void TData1::exitCloseSequence() noexcept
{
    ZReadOnlyQueryFind.close();
    ZTableCODEVDT.close();
    ZConnectionDict.disconnect();
}

void TData1::windowCloseSequence() noexcept
{
    ZConnectionDict.disconnect();
}
