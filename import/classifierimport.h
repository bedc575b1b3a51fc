#pragma once

// The import in one go, as okunmkdb runs it (importpipeline.h), for a caller with no stop of its
// own to give.
#include "import/importoptions.h"
#include "import/importwrite.h"

#include <iosfwd>

// ImportPipeline::run() with a stop that nothing asks for.
ImportSummary importClassifier(const ImportOptions &options, std::ostream &problems);
