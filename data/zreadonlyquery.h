#pragma once

#include "data/rowstore.h"
#include "data/zconnection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A read-only query whose parameters are always bound, never spliced into the statement.
// Opening fetches every row; the current row and the end-of-data flag then move over them.
class ZReadOnlyQuery final : public ZAbstractDataset
{
public:
    ZReadOnlyQuery() = default;
    ~ZReadOnlyQuery() override;
    ZReadOnlyQuery(const ZReadOnlyQuery &) = delete;
    ZReadOnlyQuery &operator=(const ZReadOnlyQuery &) = delete;


    [[nodiscard]] const std::string &SQL() const { return m_sql; }
    void setSQL(std::string sql) { m_sql = std::move(sql); }
    // Parameter values by position, from 1; a missing value binds as null.
    [[nodiscard]] const std::vector<std::optional<std::string>> &Params() const { return m_params; }
    void setParam(int position, std::optional<std::string> value);
    void clearParams() { m_params.clear(); }
    // The columns whose values the query holds, by name; every column when none is named.
    void setKeptColumns(std::vector<std::string> columns) { m_keptColumns = std::move(columns); }

    // Connects first when needed; does nothing when open already.
    void open();
    void close() override;
    [[nodiscard]] bool Active() const override { return m_active; }

    void first();
    // Moves to the next row; at the last row, stays there and sets the end-of-data flag.
    void next();
    [[nodiscard]] bool eof() const { return m_eof; }
    [[nodiscard]] int recordCount() const { return m_rowCount; }
    [[nodiscard]] int recNo() const { return m_current; } // -1 when there is no row

    // The named column in the current row; nullopt when it is null, unknown, or there is no row.
    [[nodiscard]] std::optional<std::string_view> fieldValue(std::string_view column) const;

private:
    std::string m_sql;
    std::vector<std::optional<std::string>> m_params;
    std::vector<std::string> m_keptColumns;

    bool m_active = false;
    bool m_eof = true;
    int m_current = -1;
    int m_rowCount = 0;
    std::vector<std::string> m_columns;
    // A result row's kept columns, RowStore::maxCells to a store row: result row r, column c is
    // cell c % maxCells of store row r * m_storeRowsPerRow + c / maxCells.
    std::size_t m_storeRowsPerRow = 0;
    // A result is usually a search's few codes: the store starts small.
    RowStore m_rows{RowStore::smallestChunkBytes};
};
