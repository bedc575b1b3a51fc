#pragma once

#include "import/amendment.h"
#include "import/importsession.h"

#include <QAbstractListModel>

#include <memory>

// The problems an import has found, one a row in line order, each with the line of the input
// it is about («Строка 12: …»; with the byte on a long line, «Строка 1, байт 5230: …»; for SQL
// input, whose problems name rows of the table, «Запись 12: …»).
class ProblemListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProblemListModel)

public:
    explicit ProblemListModel(QObject *parent = nullptr);

    // Shows the problems of `reading`; null shows none.
    void setReading(std::shared_ptr<const ImportReading> reading);
    // Shows the problems of an amendment instead; null shows none.
    void setAmendment(std::shared_ptr<const AmendmentPreview> amendment);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The text of a problem as a row shows it.
    [[nodiscard]] static QString problemText(const SourceProblem &problem, SourceForm form);

private:
    std::shared_ptr<const ImportReading> m_reading;
    std::shared_ptr<const AmendmentPreview> m_amendment;
};
