#pragma once

// What the import window tells the user when a step of the import fails: one sentence or two in
// Russian for each kind of ImportError, with its facts (the file, the line, the system's own
// words), naming the control that goes on from there. And each problem of the input, by its kind
// and facts.
#include "import/amendment.h"
#include "import/classifiersource.h"
#include "import/importoptions.h"

#include <QString>

// Writing is the classifier's, Amending an amendment's applying to the classifier there.
enum class ImportStep { Reading, Writing, Amending };

[[nodiscard]] QString importFailureText(const ImportError &error, ImportStep step);
// The failure of reading a text pasted from the clipboard (its HTML, with `html`), where it is
// about the text; empty where it is not (importFailureText tells it then).
[[nodiscard]] QString pastedFailureText(const ImportError &error, bool html = false);

// A problem of the input in Russian, with its facts but without its own line (the list puts that
// before it); a line it names is a row of the table for SQL input.
[[nodiscard]] QString sourceProblemText(const SourceProblem &problem, SourceForm form);

// A problem of an amendment in Russian, with its facts but without its own line.
[[nodiscard]] QString amendmentProblemText(const AmendmentProblem &problem);
// A change of an amendment as its list shows it: «И 011102: Замена каблука → Замена набойки».
[[nodiscard]] QString amendmentChangeText(const AmendmentChange &change);

// A path as the import carries it (UTF-8 on Windows, the system's bytes elsewhere), and back.
[[nodiscard]] QString pathFromImport(const std::string &path);
[[nodiscard]] std::string pathForImport(const QString &path);
