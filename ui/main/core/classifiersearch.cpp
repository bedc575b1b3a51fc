/*
 * Steps through the matches of a search, one per call, and moves the classifier table to each. The
 * position between calls lives in the query held by `data`, while the caller's findStarted tells
 * whether that query is already open.
 */
#include "ui/main/core/classifiersearch.h"

#include "data/dt1.h"
#include "ui/main/core/searchtext.h"

#include <string>

bool classifierSearchStep(TData1 &data, std::string_view text, std::int16_t &findStarted)
{
    ZReadOnlyQuery &query = data.ZReadOnlyQueryFind;
    // `text` is not read on this path, so a changed text takes effect only after the caller sets
    // findStarted back to 0.
    if (findStarted == 1) {
        query.next();
        if (query.eof())
            query.first();
    }
    if (findStarted == 0) {
        const searchtext::Parameters parameters = searchtext::parameters(text);
        query.close();
        query.setSQL(std::string(searchtext::statement));
        query.clearParams();
        query.setParam(1, parameters.nameLower);
        query.setParam(2, parameters.nameCapitalised);
        query.setParam(3, parameters.codePrefix);
        query.open();
        query.first();
        findStarted = 1;
    }
    const std::optional<std::string_view> key = query.fieldValue("CODE");
    return data.ZTableCODEVDT.locate(key);
}
