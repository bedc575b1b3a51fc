#pragma once

#include <string>

// A persistent text field: its column is found by name when the data set opens, and every
// value is cut to Size bytes.
class StringField final
{
public:
    StringField(std::string fieldName, int size, int displayWidth)
        : m_fieldName(std::move(fieldName)), m_size(size), m_displayWidth(displayWidth)
    {
    }

    [[nodiscard]] const std::string &FieldName() const { return m_fieldName; }
    [[nodiscard]] int Size() const { return m_size; }
    [[nodiscard]] int DisplayWidth() const { return m_displayWidth; }

    // Position in the table's field list; set when the field is added to a table.
    [[nodiscard]] int Index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

private:
    std::string m_fieldName;
    int m_size = 0;
    int m_displayWidth = 0;
    int m_index = -1;
};
