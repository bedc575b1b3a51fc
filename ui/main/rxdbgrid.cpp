#include "ui/main/rxdbgrid.h"

#include "data/datasource.h"

TRxDBGrid::TRxDBGrid(QWidget *parent)
    : QTableView(parent)
{
}

TRxDBGrid::~TRxDBGrid()
{
    if (m_dataSource)
        m_dataSource->removeObserver(this);
}

void TRxDBGrid::setDataSource(DataSource *source)
{
    if (m_dataSource == source)
        return;
    if (m_dataSource)
        m_dataSource->removeObserver(this);
    m_dataSource = source;
    if (m_dataSource)
        m_dataSource->addObserver(this);
}

void TRxDBGrid::dataSetEvent(DataEvent)
{
}
