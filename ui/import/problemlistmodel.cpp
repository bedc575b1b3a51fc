#include "ui/import/problemlistmodel.h"

#include "ui/guard.h"
#include "ui/import/importmessages.h"

#include <utility>

namespace {

// A row's text as its tooltip: markup that shows the text as it is, spaces and line breaks kept.
QString tooltipText(const QString &text)
{
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

ProblemListModel::ProblemListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ProblemListModel::setReading(std::shared_ptr<const ImportReading> reading)
{
    beginResetModel();
    m_reading = std::move(reading);
    m_amendment.reset();
    endResetModel();
}

void ProblemListModel::setAmendment(std::shared_ptr<const AmendmentPreview> amendment)
{
    beginResetModel();
    m_reading.reset();
    m_amendment = std::move(amendment);
    endResetModel();
}

int ProblemListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (m_amendment)
        return static_cast<int>(m_amendment->problems.size());
    return m_reading ? static_cast<int>(m_reading->problems.size()) : 0;
}

QVariant ProblemListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
        return {};
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return guarded(
        [&] {
            const auto row = static_cast<std::size_t>(index.row());
            const QString text = m_amendment ? QStringLiteral("Строка %1: ").arg(m_amendment->problems.at(row).line)
                    + amendmentProblemText(m_amendment->problems.at(row))
                                             : problemText(m_reading->problems.at(row), m_reading->form);
            // A tooltip that looks like markup is drawn as markup: the file's words in it are
            // escaped, so that it always looks like it and shows them as they are.
            return role == Qt::ToolTipRole ? tooltipText(text) : text;
        },
        QString());
}

QString ProblemListModel::problemText(const SourceProblem &problem, SourceForm form)
{
    if (form == SourceForm::Sql)
        return QStringLiteral("Запись %1: ").arg(problem.line) + sourceProblemText(problem, form);
    if (problem.column != 0)
        return QStringLiteral("Строка %1, байт %2: ").arg(problem.line).arg(problem.column) + sourceProblemText(problem, form);
    return QStringLiteral("Строка %1: ").arg(problem.line) + sourceProblemText(problem, form);
}
