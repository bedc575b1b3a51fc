#include "ui/main/core/quickfiltervalues.h"

#include "ui/main/core/textfold.h"

#include <algorithm>

void QuickFilterValues::reserve(std::size_t texts, std::size_t bytes)
{
    m_entries.reserve(texts);
    m_bytes.reserve(bytes);
}

void QuickFilterValues::add(std::string_view text)
{
    Entry entry{m_bytes.size(), static_cast<std::uint32_t>(text.size()), sameKey};
    m_bytes.append(text);
    const std::size_t keyStart = m_bytes.size();
    textfold::appendFoldedKey(m_bytes, text);
    const std::string_view key = std::string_view(m_bytes).substr(keyStart);
    if (key == text)
        m_bytes.resize(keyStart);
    else
        entry.keyLength = static_cast<std::uint32_t>(key.size());
    m_entries.push_back(entry);
}

std::string_view QuickFilterValues::text(const Entry &entry) const
{
    return std::string_view(m_bytes).substr(entry.offset, entry.length);
}

std::string_view QuickFilterValues::key(const Entry &entry) const
{
    if (entry.keyLength == sameKey)
        return text(entry);
    return std::string_view(m_bytes).substr(entry.offset + entry.length, entry.keyLength);
}

std::vector<std::string> QuickFilterValues::take()
{
    std::sort(m_entries.begin(), m_entries.end(), [this](const Entry &a, const Entry &b) {
        const int order = key(a).compare(key(b));
        return order != 0 ? order < 0 : text(a) < text(b);
    });
    std::vector<std::string> values;
    std::string_view previousKey;
    for (const Entry &entry : m_entries) {
        const std::string_view k = key(entry);
        if (!values.empty() && k == previousKey)
            continue;
        values.emplace_back(text(entry));
        previousKey = k;
    }
    m_entries.clear();
    m_bytes.clear();
    return values;
}
