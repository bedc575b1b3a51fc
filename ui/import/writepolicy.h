#pragma once

// Whether the import window may write what it read: the checks it makes, in order, before it
// writes. The window words each answer itself.
#include "ui/import/importplaces.h"

#include <QString>

#include <cstddef>

// What keeps a reading from being written to `places.database`.
enum class WriteRefusal {
    None,
    Problems,      // the reading has problems, and writing with them was not asked for
    NoTarget,      // no place to write is known
    InstalledDemo, // the place is the demo installed with the program
};

[[nodiscard]] WriteRefusal writeRefusal(const ImportPlaces &places, std::size_t problems, bool acceptProblems);

// Whether writing to `database` replaces a classifier there, which the user is asked about first.
[[nodiscard]] bool replacesClassifier(const QString &database);
