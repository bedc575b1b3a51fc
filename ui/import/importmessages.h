#pragma once

// What the import window tells the user when a step of the import fails: one sentence or two in
// Russian for each kind of ImportError, with its facts (the file, the line, the system's own
// words), naming the control that goes on from there.
#include "import/importoptions.h"

#include <QString>

enum class ImportStep { Reading, Writing };

[[nodiscard]] QString importFailureText(const ImportError &error, ImportStep step);

// A path as the import's messages carry it (the system's narrow encoding), and back.
[[nodiscard]] QString pathFromImport(const std::string &path);
[[nodiscard]] std::string pathForImport(const QString &path);
