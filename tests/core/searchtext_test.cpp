/*
 * Checks the way from typed search text to the rows found. The text gives a lowered and a
 * capitalised variant, which become two name patterns, and the text as typed becomes a code
 * pattern. The fixture binds these three values to the shared statement and runs it on a real
 * SQLite file. The variants are needed because SQLite's own LIKE ignores case only for ASCII
 * letters.
 */
#include "ui/main/core/searchtext.h"

#include "data/platform.h"
#include "data/zconnection.h"
#include "data/zreadonlyquery.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

struct VariantCase
{
    std::string_view text;
    std::string_view lower;
    std::string_view capitalised;
};

// The capitalised variant raises the first two bytes and lowers the rest, which fits a Russian
// letter exactly: "услуги" begins with the two bytes of "у" and gives "Услуги". With "_а" the cut
// falls inside the letter, so it isn't raised.
TEST(SearchText, BuildsTheVariantsAndParameterValues)
{
    const VariantCase cases[] = {
        {"услуги связи", "услуги связи", "Услуги связи"},
        {"МОСКВА", "москва", "Москва"},
        // The cut is after two bytes: А is split, keeps its case, and the rest is lowered.
        {"1АБВ", "1абв", "1Абв"},
        {"ж", "ж", "Ж"},
        {"Ж", "ж", "Ж"},
        {"7", "7", "7"},
        {"bank", "bank", "bank"},
        {"012", "012", "012"},
        {"ёлка", "ёлка", "Ёлка"},
        {"%", "%", "%"},
        {" ", " ", " "},
        {"_а", "_а", "_\xD0\xB0"},
        {"'; DROP TABLE OKUN; --", "'; DROP TABLE OKUN; --", "'; DROP TABLE OKUN; --"},
        // A lone first byte of a letter stays as it is in both variants.
        {"\xD0", "\xD0", "\xD0"},
    };
    for (const VariantCase &c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const searchtext::Variants variants = searchtext::variants(c.text);
        EXPECT_EQ(variants.lower, c.lower);
        EXPECT_EQ(variants.capitalised, c.capitalised);

        const searchtext::Parameters parameters = searchtext::parameters(c.text);
        // A name may match anywhere, a code only from its start. Wildcards in the typed text
        // aren't escaped, so "%" becomes "%%%" and "_" still matches any one character.
        EXPECT_EQ(parameters.nameLower, "%" + std::string(c.lower) + "%");
        EXPECT_EQ(parameters.nameCapitalised, "%" + std::string(c.capitalised) + "%");
        EXPECT_EQ(parameters.codePrefix, std::string(c.text) + "%");
    }
}

// The statement and its parameter values run against a real classifier file.
class SearchStatement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rows separate the rules: 030000 is all capitals, 040100 and 040200 differ only in ё
        // and е, and the two rows with a NULL can be found only through their other column.
        m_dir.makeDatabase(R"(
            CREATE TABLE OKUN (CODE VARCHAR(6), CONTR VARCHAR(1), NAME VARCHAR(1000));
            INSERT INTO OKUN VALUES ('022100', '3', 'Прочие услуги связи');
            INSERT INTO OKUN VALUES ('010000', '4', 'Бытовые услуги');
            INSERT INTO OKUN VALUES ('021000', '1', 'Услуги связи междугородной');
            INSERT INTO OKUN VALUES ('030000', '2', 'УСЛУГИ СВЯЗИ ЗАГЛАВНЫМИ');
            INSERT INTO OKUN VALUES ('040100', '5', 'Доставка ёлки');
            INSERT INTO OKUN VALUES ('040200', '6', 'Доставка елки');
            INSERT INTO OKUN VALUES ('050000', '7', 'Bank services');
            INSERT INTO OKUN VALUES ('060000', '8', 'Прокат ''Москва'' и области');
            INSERT INTO OKUN VALUES ('070000', '9', NULL);
            INSERT INTO OKUN VALUES (NULL, '0', 'Без кода');
        )");
        m_connection.setDatabase(platform::databaseLocation());
        m_connection.setLibraryLocation(platform::engineLibraryLocation());
        m_query.setConnection(&m_connection);
    }

    std::vector<std::string> codesFound(std::string_view text)
    {
        const searchtext::Parameters parameters = searchtext::parameters(text);
        m_query.close();
        m_query.setSQL(std::string(searchtext::statement));
        // The same query object serves several searches in a test, so values from the previous one
        // are dropped before the new ones are bound.
        m_query.clearParams();
        m_query.setParam(1, parameters.nameLower);
        m_query.setParam(2, parameters.nameCapitalised);
        m_query.setParam(3, parameters.codePrefix);
        m_query.open();
        std::vector<std::string> codes;
        m_query.first();
        // Counting rows keeps the body from running on an empty result. The last turn's next()
        // steps past the end.
        for (int i = 0; i < m_query.recordCount(); ++i) {
            // A NULL code gets a visible marker, so that its row still shows up in the compared
            // list.
            codes.emplace_back(m_query.fieldValue("CODE").value_or("<null>"));
            m_query.next();
        }
        return codes;
    }

    TestDir m_dir;
    ZConnection m_connection;
    ZReadOnlyQuery m_query;
};

TEST_F(SearchStatement, FindsNamesInLowerOrCapitalisedFormAndCodesByTheirStart)
{
    using Codes = std::vector<std::string>;
    // The lowered variant finds 022100 and the capitalised one 021000. 030000 has the words in
    // capitals, which neither variant matches.
    EXPECT_EQ(codesFound("услуги связи"), (Codes{"021000", "022100"}));
    EXPECT_EQ(codesFound("УСЛУГИ"), (Codes{"010000", "021000", "022100"}));
    EXPECT_EQ(codesFound("02"), (Codes{"021000", "022100"}));
    EXPECT_EQ(codesFound("ёлки"), (Codes{"040100"}));
    EXPECT_EQ(codesFound("елки"), (Codes{"040200"}));
    // Latin letters aren't converted; this match comes from LIKE ignoring ASCII case.
    EXPECT_EQ(codesFound("BANK"), (Codes{"050000"}));
    EXPECT_EQ(codesFound("'Москва'"), (Codes{"060000"}));
    // "_" stands for the second digit. 021000 fails on its third digit, and 070000, whose name is
    // NULL, is found by its code alone.
    EXPECT_EQ(codesFound("0_0000"), (Codes{"010000", "030000", "050000", "060000", "070000"}));
    EXPECT_EQ(codesFound("нет такого"), Codes{});
}

TEST_F(SearchStatement, PercentFindsEveryRowWithANameOrCodeInCodeOrder)
{
    // SQLite sorts NULL before other values, so the row without a code comes first.
    EXPECT_EQ(codesFound("%"), (std::vector<std::string>{"<null>", "010000", "021000", "022100", "030000", "040100",
                                                         "040200", "050000", "060000", "070000"}));
    // All nine names that aren't NULL contain a space, and no code begins with one.
    EXPECT_EQ(codesFound(" ").size(), 9u);
}

TEST_F(SearchStatement, HostileTextIsOnlyAParameterValue)
{
    EXPECT_EQ(codesFound("'; DROP TABLE OKUN; --"), std::vector<std::string>{});
    EXPECT_EQ(codesFound("') OR 1=1 --"), std::vector<std::string>{});
    EXPECT_EQ(codesFound("%").size(), 10u);
}

} // namespace
