#include "ui/main/dbnavigator.h"

#include "data/datasource.h"

TDBNavigator::TDBNavigator(QWidget *parent)
    : QWidget(parent)
{
}

TDBNavigator::~TDBNavigator()
{
    if (m_dataSource)
        m_dataSource->removeObserver(this);
}

void TDBNavigator::setDataSource(DataSource *source)
{
    if (m_dataSource == source)
        return;
    if (m_dataSource)
        m_dataSource->removeObserver(this);
    m_dataSource = source;
    if (m_dataSource)
        m_dataSource->addObserver(this);
}

void TDBNavigator::dataSetEvent(DataEvent)
{
}
