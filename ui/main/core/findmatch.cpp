/*
 * Compares a column's text with the search text, whole or by its beginning.
 */
#include "ui/main/core/findmatch.h"

#include "ui/main/core/textfold.h"

bool findMatches(std::string_view columnText, std::string_view searchText, bool caseSensitive, bool partialKey)
{
    // substr stops at the end of a shorter text: "ab" stays "ab" and fails against "abc". An empty
    // search text matches every column text.
    if (partialKey)
        columnText = columnText.substr(0, searchText.size());
    return caseSensitive ? columnText == searchText : textfold::equalFolded(columnText, searchText);
}
