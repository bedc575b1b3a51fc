#pragma once

// Hand-made pieces of the classifier's published text with its awkward lines, in each drawing,
// and the entries an import must read from every one of them.
#include <ostream>
#include <string>
#include <vector>

namespace fixtures {

struct Entry
{
    std::string code;
    std::string contr;
    std::string name;
};

inline bool operator==(const Entry &a, const Entry &b)
{
    return a.code == b.code && a.contr == b.contr && a.name == b.name;
}
inline void PrintTo(const Entry &e, std::ostream *out) { *out << e.code << '|' << e.contr << '|' << e.name; }

// Wrapped names (one with its parenthesised end on a line of its own), amendment notes on one
// and on two lines, a withdrawn range and a withdrawn code with a wrapped remark, blank rows,
// a page break inside a name with the titles and the row of numbers again, a preamble, and a
// name that begins with «Исключение».
inline const std::vector<Entry> &expectedEntries()
{
    static const std::vector<Entry> entries{
        {"010000", "2", "Бытовые услуги"},
        {"019000", "7", "Прочие услуги"},
        {"019300", "8", "Парикмахерские и косметические услуги, оказываемые организациями коммунально-бытового назначения"},
        {"019301", "3", "Стрижка волос простая (машинкой)"},
        {"019302", "9", "Стрижка волос модельная"},
        {"019306", "0", "Укладка волос феном"},
        {"019308", "1", "Исключение запаха из обуви"},
    };
    return entries;
}

inline const std::string boxText =
    "ОБЩЕРОССИЙСКИЙ КЛАССИФИКАТОР УСЛУГ НАСЕЛЕНИЮ\n"
    "\n"
    "┌──────┬──┬──────────────────────────────────────┐\n"
    "│ Код  │КЧ│         Наименование услуги          │\n"
    "├──────┼──┼──────────────────────────────────────┤\n"
    "│  1   │2 │                  3                   │\n"
    "├──────┼──┼──────────────────────────────────────┤\n"
    "│010000│ 2│Бытовые услуги                        │\n"
    "│      │  │                                      │\n"
    "│019000│ 7│Прочие услуги                         │\n"
    "│      │  │                                      │\n"
    "│019300│ 8│Парикмахерские и косметические услуги,│\n"
    "│      │  │оказываемые организациями             │\n"
    "│      │  │коммунально-бытового назначения       │\n"
    "│      │  │(в ред. Изменения N 5/99, утв.        │\n"
    "│      │  │Госстандартом РФ 05.03.1999)          │\n"
    "│      │  │                                      │\n"
    "│019301│ 3│Стрижка волос простая                 │\n"
    "│      │  │(машинкой)                            │\n"
    "│      │  │                                      │\n"
    "│019302│ 9│Стрижка волос модельная               │\n"
    "│      │  │(введен Изменением N 12/2010, утв.    │\n"
    "│      │  │Приказом Росстандарта от 01.01.2010)  │\n"
    "│      │  │                                      │\n"
    "│019303 - 019305. Исключены. - Изменение N 5/99, │\n"
    "│утв. Госстандартом РФ 05.03.1999.               │\n"
    "│      │  │                                      │\n"
    "│019306│ 0│Укладка волос                         │\n"
    "└──────┴──┴──────────────────────────────────────┘\n"
    "\f┌──────┬──┬──────────────────────────────────────┐\n"
    "│ Код  │КЧ│             Наименование             │\n"
    "│      │  │                услуги                │\n"
    "├──────┼──┼──────────────────────────────────────┤\n"
    "│  1   │2 │                  3                   │\n"
    "├──────┼──┼──────────────────────────────────────┤\n"
    "│      │  │феном                                 │\n"
    "│      │  │                                      │\n"
    "│019307│  │Исключена. - Изменение N 3/2001, утв. │\n"
    "│      │  │Госстандартом РФ 10.10.2001           │\n"
    "│      │  │                                      │\n"
    "│019308│ 1│Исключение запаха из обуви            │\n"
    "└──────┴──┴──────────────────────────────────────┘\n";

// The same table drawn in '|', '-' and '+'.
inline std::string pipeText()
{
    std::string text;
    for (std::size_t i = 0; i < boxText.size();) {
        const auto c = static_cast<unsigned char>(boxText[i]);
        if (c == 0xE2 && boxText.compare(i, 3, "│") == 0) {
            text += '|';
            i += 3;
        } else if (c == 0xE2 && boxText.compare(i, 3, "─") == 0) {
            text += '-';
            i += 3;
        } else if (c == 0xE2 && boxText[i + 1] == '\x94') {
            text += '+'; // corners and crossings
            i += 3;
        } else {
            text += boxText[i++];
        }
    }
    return text;
}

inline const std::string spacedText =
    "ОБЩЕРОССИЙСКИЙ КЛАССИФИКАТОР УСЛУГ НАСЕЛЕНИЮ\r\n"
    "\r\n"
    "Код     КЧ  Наименование услуги\r\n"
    " 1      2   3\r\n"
    "010000  2   Бытовые услуги\r\n"
    "\r\n"
    "019000  7   Прочие услуги\r\n"
    "\r\n"
    "019300  8   Парикмахерские и косметические услуги,\r\n"
    "            оказываемые организациями\r\n"
    "            коммунально-бытового назначения\r\n"
    "            (в ред. Изменения N 5/99, утв.\r\n"
    "            Госстандартом РФ 05.03.1999)\r\n"
    "\r\n"
    "019301  3   Стрижка волос простая\r\n"
    "            (машинкой)\r\n"
    "\r\n"
    "019302  9   Стрижка  волос   модельная\r\n"
    "            (введен Изменением N 12/2010, утв.\r\n"
    "            Приказом Росстандарта от 01.01.2010)\r\n"
    "\r\n"
    "019303 - 019305. Исключены. - Изменение N 5/99,\r\n"
    "утв. Госстандартом РФ 05.03.1999.\r\n"
    "\r\n"
    "019306  0   Укладка волос\r\n"
    "\f\r\n"
    "Код     КЧ  Наименование услуги\r\n"
    " 1      2   3\r\n"
    "            феном\r\n"
    "\r\n"
    "019307. Исключена. - Изменение N 3/2001, утв.\r\n"
    "        Госстандартом РФ 10.10.2001\r\n"
    "\r\n"
    "019308  1   Исключение запаха из обуви\r\n";

inline const std::string tabbedText =
    "Код\tКЧ\tНаименование услуги\n"
    "1\t2\t3\n"
    "010000\t2\tБытовые услуги\n"
    "019000\t7\tПрочие услуги\n"
    "\n"
    "019300\t8\tПарикмахерские и косметические услуги,\n"
    "\t\tоказываемые организациями\n"
    "\t\tкоммунально-бытового назначения\n"
    "\t\t(в ред. Изменения N 5/99, утв.\n"
    "\t\tГосстандартом РФ 05.03.1999)\n"
    "019301\t3\tСтрижка волос простая\n"
    "\t\t(машинкой)\n"
    "019302\t9\tСтрижка волос модельная\n"
    "\t\t(введен Изменением N 12/2010, утв. Приказом Росстандарта от 01.01.2010)\n"
    "019303 - 019305. Исключены. - Изменение N 5/99,\n"
    "\t\tутв. Госстандартом РФ 05.03.1999.\n"
    "\n"
    "019306\t0\tУкладка волос\n"
    "Код\tКЧ\tНаименование услуги\n"
    "1\t2\t3\n"
    "\t\tфеном\n"
    "019307\t\tИсключена. - Изменение N 3/2001\n"
    "019308\t1\tИсключение запаха из обуви\n";

// A delimited file with a header, quoted fields holding the separator, a doubled quote and a
// line break, and a blank record.
inline const std::string semicolonText =
    "Код;КЧ;Наименование\n"
    "010000;2;Бытовые услуги\n"
    "019000;7;\"Прочие услуги\"\n"
    "\n"
    "019300;8;\"Парикмахерские и косметические услуги, оказываемые организациями\n"
    "коммунально-бытового назначения\"\n"
    "019301;3;Стрижка волос простая (машинкой)\n"
    "\"019302\";\"9\";\"Стрижка волос модельная\"\n"
    "019306;0;Укладка волос феном\n"
    "019308;1;\"Исключение запаха из обуви\"\n";

// Comma-separated in the table's own column order, without a header.
inline const std::string commaText =
    "010000,Бытовые услуги,2\r\n"
    "019000,Прочие услуги,7\r\n"
    "019300,\"Парикмахерские и косметические услуги, оказываемые организациями коммунально-бытового назначения\",8\r\n"
    "019301,Стрижка волос простая (машинкой),3\r\n"
    "019302,Стрижка волос модельная,9\r\n"
    "019306,Укладка волос феном,0\r\n"
    "019308,Исключение запаха из обуви,1\r\n";

// A page saved from the browser, in HTML4 with the end tags it may leave out (no </td>, </tr>),
// its encoding named by its meta: a menu and a footer that are tables, a script, the table split
// at a page break with its titles and numbers again, entities, <br> and tags in a name, and a
// row that continues the name above.
inline std::string pageText(const std::string &charset)
{
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
           "<HTML><HEAD>\r\n"
           "<META http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\">\r\n"
           "<TITLE>Классификатор услуг населению</TITLE>\r\n"
           "<SCRIPT>document.write('<table><tr><td>010100<td>1<td>Не текст</table>');</SCRIPT>\r\n"
           "<STYLE>td { color: black }</STYLE>\r\n"
           "</HEAD><BODY>\r\n"
           "<TABLE class=menu><TR><TD><A href=\"/\">Главная</A><TD><A href=\"/docs\">Документы</A><TD>Поиск</TABLE>\r\n"
           "<H1>ОК 002-93</H1>\r\n"
           "<TABLE border=1>\r\n"
           "<TR><TH>Код<TH>КЧ<TH>Наименование услуги\r\n"
           "<TR><TD>1<TD>2<TD>3\r\n"
           "<TR><TD>010000<TD>2<TD><B>Бытовые</B>&nbsp;услуги\r\n"
           "<TR><TD>019000\r\n<TD>7<TD>Прочие услуги\r\n"
           "<TR><TD>019300<TD>8<TD>Парикмахерские и косметические услуги,<BR>оказываемые организациями\r\n"
           "<TR><TD><TD>&nbsp;<TD>коммунально-бытового назначения\r\n"
           "</TABLE>\r\n"
           "<P align=right>- 2 -</P>\r\n"
           "<TABLE border=1>\r\n"
           "<TR><TH>Код<TH>КЧ<TH>Наименование услуги\r\n"
           "<TR><TD>1<TD>2<TD>3\r\n"
           "<TR><TD>019301<TD>3<TD>Стрижка волос простая\r\n(машинкой)\r\n"
           "<TR><TD>019302<TD>9<TD><SPAN class=x>Стрижка волос</SPAN> &#1084;одельная\r\n"
           "<TR><TD>019306<TD>0<TD><P>Укладка</P><P>волос феном</P>\r\n"
           "<TR><TD>019308<TD>1<TD>Исключение запаха из обуви\r\n"
           "</TABLE>\r\n"
           "<FORM action=/search><INPUT name=q></FORM>\r\n"
           "<TABLE class=footer><TR><TD>&copy; 2003<TD>Справочная система<TD>Все права защищены</TABLE>\r\n"
           "</BODY></HTML>\r\n";
}

// `page` saved as one file as a browser saves it (MHTML): a MIME message whose first part is a
// style sheet and whose second is the page, in the transfer encoding `transfer`
// ("quoted-printable", "base64" or "8bit"), its Content-Type naming `charset` (none when empty).
// Quoted-printable lines end in a soft line break after 76 characters; base64 lines have 76.
inline std::string mhtmlOf(const std::string &page, const std::string &transfer, const std::string &charset)
{
    constexpr char hex[] = "0123456789ABCDEF";
    std::string body;
    if (transfer == "quoted-printable") {
        std::size_t column = 0;
        for (std::size_t i = 0; i < page.size(); ++i) {
            const auto c = static_cast<unsigned char>(page[i]);
            if (c == '\r' && i + 1 < page.size() && page[i + 1] == '\n') {
                body += "\r\n";
                column = 0;
                ++i;
                continue;
            }
            const std::string piece = c >= 33 && c <= 126 && c != '=' ? std::string(1, static_cast<char>(c))
                                                                       : std::string{'=', hex[c >> 4], hex[c & 15]};
            if (column + piece.size() > 75) {
                body += "=\r\n";
                column = 0;
            }
            body += piece;
            column += piece.size();
        }
    } else if (transfer == "base64") {
        constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < page.size(); i += 3) {
            unsigned quad = 0;
            for (std::size_t k = 0; k < 3; ++k)
                quad = quad << 8 | (i + k < page.size() ? static_cast<unsigned char>(page[i + k]) : 0u);
            for (std::size_t k = 0; k < 4; ++k)
                body += k <= page.size() - i ? alphabet[(quad >> (18 - 6 * k)) & 63] : '=';
            if ((i / 3 + 1) % 19 == 0)
                body += "\r\n";
        }
    } else {
        body = page;
    }
    return "From: <Saved by a browser>\r\n"
           "Snapshot-Content-Location: http://okun.example/okun.html\r\n"
           "Subject: =?utf-8?Q?=D0=9E=D0=9A=D0=A3=D0=9D?=\r\n"
           "Date: Tue, 9 Jan 2024 10:00:00 +0300\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/related;\r\n"
           "\ttype=\"text/html\";\r\n"
           "\tboundary=\"----MultipartBoundary--okun----\"\r\n"
           "\r\n"
           "\r\n"
           "------MultipartBoundary--okun----\r\n"
           "Content-Type: text/css\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n"
           "Content-Location: http://okun.example/style.css\r\n"
           "\r\n"
           "td { border: 1px solid black; }\r\n"
           "------MultipartBoundary--okun----\r\n"
           "Content-Type: text/html"
        + (charset.empty() ? std::string() : "; charset=\"" + charset + "\"")
        + "\r\n"
          "Content-ID: <frame-1@mhtml.example>\r\n"
          "Content-Transfer-Encoding: "
        + transfer
        + "\r\n"
          "Content-Location: http://okun.example/okun.html\r\n"
          "\r\n"
        + body
        + "\r\n"
          "------MultipartBoundary--okun----\r\n"
          "Content-Type: image/png\r\n"
          "Content-Transfer-Encoding: base64\r\n"
          "\r\n"
          "iVBORw0KGgo=\r\n"
          "------MultipartBoundary--okun------\r\n";
}

} // namespace fixtures
