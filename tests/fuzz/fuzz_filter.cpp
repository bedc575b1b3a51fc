// The filter dialog's conditions over random records: which rows are used, how they join,
// and each test's verdict, against a plain left-to-right evaluation; with the find dialog's
// match and the case-folded comparison the tests rest on.
#include "tests/fuzz/reference.h"
#include "ui/main/core/filtercondition.h"
#include "ui/main/core/findmatch.h"
#include "ui/main/core/textfold.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Short texts, often made of the pieces that fold or order interestingly.
std::string fuzzText(FuzzedDataProvider &in)
{
    // The byte \xFF never occurs in UTF-8 and \xD0 is the first byte of a two-byte letter, so
    // broken characters come up, and a raw byte after \xD0 may complete one.
    static const std::array<std::string_view, 14> pieces = {"a", "A", "я", "Я", "ё", "Ё", "*", "?", "[", "]", "!", "-",
                                                           "\xFF", "\xD0"};
    std::string text;
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 6);
    for (std::size_t i = 0; i < count; ++i) {
        if (in.ConsumeBool())
            text += pieces[in.ConsumeIntegralInRange<std::size_t>(0, pieces.size() - 1)];
        else
            text += in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 3));
    }
    return text;
}

std::optional<std::string> fuzzValue(FuzzedDataProvider &in)
{
    // One number in five gives null, and so does every draw once the input has run out, since the
    // provider then returns the lowest number.
    if (in.ConsumeIntegralInRange(0, 4) == 0)
        return std::nullopt;
    return fuzzText(in);
}

// The null tests come first because they alone can hold for a null; any other test fails on it,
// NotEqual included. Like is settled before the comparison because it matches a pattern and needs
// no order.
bool referenceHolds(const FilterCondition &c, const std::optional<std::string> &value)
{
    if (c.operation == FilterOperation::IsNull)
        return !value;
    if (c.operation == FilterOperation::IsNotNull)
        return value.has_value();
    if (!value)
        return false;
    if (c.operation == FilterOperation::Like)
        return reference::Wildcard(c.operand).matches(*value);
    const int order = reference::compareFolded(*value, c.operand);
    switch (c.operation) {
    case FilterOperation::Equal: return order == 0;
    case FilterOperation::Greater: return order > 0;
    case FilterOperation::Less: return order < 0;
    case FilterOperation::GreaterEqual: return order >= 0;
    case FilterOperation::LessEqual: return order <= 0;
    case FilterOperation::NotEqual: return order != 0;
    default: return false;
    }
}

void checkTextRules(const std::string &a, const std::string &b)
{
    const int order = reference::compareFolded(a, b);
    check(reference::sign(textfold::compareFolded(a, b)) == order);
    check(textfold::equalFolded(a, b) == (order == 0));
    // The folded keys sort as the texts compare.
    const std::string ka = textfold::foldedKey(a);
    const std::string kb = textfold::foldedKey(b);
    // std::string compares its bytes as unsigned, so the keys can be sorted as plain byte strings.
    check(reference::sign(ka.compare(kb)) == order);
    std::string appended = "x";
    // The result tells whether folding changed the text, and what the string already held must
    // stay in front of the key.
    check(textfold::appendFoldedKey(appended, a) == (ka != a));
    check(appended == "x" + ka);

    for (const bool caseSensitive : {false, true}) {
        for (const bool partialKey : {false, true}) {
            // A partial match cuts the value to the byte length of the searched text: "abc"
            // against "AB" is compared as "ab" and matches when case is ignored, while the whole
            // "abc" does not. An empty b then matches anything.
            const std::string column = partialKey ? a.substr(0, b.size()) : a;
            const bool expected = caseSensitive ? column == b : reference::compareFolded(column, b) == 0;
            check(findMatches(a, b, caseSensitive, partialKey) == expected);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);

    // The dialog's rows as a user may leave them, an odd operation text included.
    std::vector<FilterRow> rows(in.ConsumeIntegralInRange<std::size_t>(0, 9));
    for (FilterRow &row : rows) {
        // -1 is a row with no field chosen; 0 to 2 index the three values of a record below.
        row.field = in.ConsumeIntegralInRange(-1, 2);
        const std::size_t operation = in.ConsumeIntegralInRange<std::size_t>(0, filterOperationTexts.size());
        row.operation = operation < filterOperationTexts.size() ? std::string(filterOperationTexts[operation]) : fuzzText(in);
        row.operand = fuzzText(in);
        row.connector = in.ConsumeBool() ? FilterConnector::Or : FilterConnector::And;
    }
    const std::vector<FilterCondition> conditions = usedConditions(rows);

    std::vector<FilterCondition> expected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::optional<FilterOperation> operation;
        // Looked up by text, so a random text that happens to spell an operation counts as one.
        // The cast relies on the texts standing in the order of the enumeration.
        for (std::size_t k = 0; k < filterOperationTexts.size(); ++k)
            if (rows[i].operation == filterOperationTexts[k])
                operation = static_cast<FilterOperation>(k);
        if (rows[i].field < 0 || !operation)
            continue;
        const bool takesOperand = *operation != FilterOperation::IsNull && *operation != FilterOperation::IsNotNull;
        if (takesOperand && rows[i].operand.empty())
            continue;
        // The connector is that of the row directly above, even if that row is unused: after a
        // used row with Or and an unused one with And, the third joins by And. A non-empty list
        // means that i is at least 1.
        const FilterConnector join = expected.empty() ? FilterConnector::And : rows[i - 1].connector;
        expected.push_back({rows[i].field, *operation, takesOperand ? rows[i].operand : std::string(), join});
    }
    check(conditions == expected);

    const FilterExpression expression(conditions);
    check(expression.conditions() == conditions);
    const std::size_t records = in.ConsumeIntegralInRange<std::size_t>(1, 4);
    for (std::size_t r = 0; r < records; ++r) {
        std::array<std::optional<std::string>, 3> values;
        for (auto &value : values)
            value = fuzzValue(in);
        // With no conditions every record matches.
        bool result = true;
        for (std::size_t i = 0; i < conditions.size(); ++i) {
            const bool holds = referenceHolds(conditions[i], values[static_cast<std::size_t>(conditions[i].field)]);
            // And does not bind tighter than Or: true Or true And false gives false here, where
            // taking And first would give true. The first condition's join is ignored.
            result = i == 0 ? holds : conditions[i].join == FilterConnector::Or ? (result || holds) : (result && holds);
            check(FilterTest(conditions[i]).holds(values[static_cast<std::size_t>(conditions[i].field)]) == holds);
        }
        const bool matches = expression.matches([&](int field) -> std::optional<std::string_view> {
            // This has to be a reference: the returned view points into the value, and a local
            // copy would be gone once the lambda returns.
            const auto &value = values[static_cast<std::size_t>(field)];
            return value ? std::optional<std::string_view>(*value) : std::nullopt;
        });
        check(matches == result);
    }

    const std::string a = fuzzText(in);
    const std::string b = fuzzText(in);
    checkTextRules(a, b);
    return 0;
}
