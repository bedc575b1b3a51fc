#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Which rows a table shows while filtering is on: the rows that passed the test, sorted, so that
// a record number maps to its row and a row to its record number. With filtering off every row
// is shown and a record number is its row.
class ShownRows final
{
public:
    using Row = std::uint32_t;

    // Tests each of `rows` rows when `on`; shows every row otherwise. Only once every row has
    // been tested does the new list take over, so a test that throws leaves the old one.
    template <typename Test>
    void apply(bool on, Row rows, const Test &test)
    {
        std::vector<Row> shown;
        if (on) {
            for (Row row = 0; row < rows; ++row)
                if (test(row))
                    shown.push_back(row);
            shown.shrink_to_fit();
        }
        m_shown = std::move(shown);
        m_inEffect = on;
    }
    void clear()
    {
        m_shown = {};
        m_inEffect = false;
    }

    [[nodiscard]] bool inEffect() const { return m_inEffect; }
    // Of a table of `rows` rows.
    [[nodiscard]] std::size_t count(std::size_t rows) const { return m_inEffect ? m_shown.size() : rows; }
    [[nodiscard]] Row rowAt(int recNo) const
    {
        return m_inEffect ? m_shown[static_cast<std::size_t>(recNo)] : static_cast<Row>(recNo);
    }
    [[nodiscard]] bool shows(Row row) const
    {
        return !m_inEffect || std::binary_search(m_shown.begin(), m_shown.end(), row);
    }
    // The record number of a shown row.
    [[nodiscard]] int recNoOf(Row row) const
    {
        if (!m_inEffect)
            return static_cast<int>(row);
        return static_cast<int>(std::lower_bound(m_shown.begin(), m_shown.end(), row) - m_shown.begin());
    }
    [[nodiscard]] std::size_t heldBytes() const { return m_shown.capacity() * sizeof(Row); }

private:
    std::vector<Row> m_shown; // in record order, while m_inEffect
    bool m_inEffect = false;
};
