// Reads a classifier and writes it in the import window's two steps, as whoever runs it (the
// tests run it as nobody, whom permissions stop):
//   importsteps INPUT DATABASE ENGINE
// An existing DATABASE is replaced. Prints "written", or the failure's kind, path and message
// on three lines and exits with 1.
#include "import/importsession.h"

#include <iostream>

namespace {

const char *kindName(ImportError::Kind kind)
{
    using Kind = ImportError::Kind;
    switch (kind) {
    case Kind::InputUnreadable: return "InputUnreadable";
    case Kind::InputTooLarge: return "InputTooLarge";
    case Kind::NotText: return "NotText";
    case Kind::Empty: return "Empty";
    case Kind::NoEntries: return "NoEntries";
    case Kind::BadInput: return "BadInput";
    case Kind::TargetIsFolder: return "TargetIsFolder";
    case Kind::TargetExists: return "TargetExists";
    case Kind::NoFolder: return "NoFolder";
    case Kind::FolderNotWritable: return "FolderNotWritable";
    case Kind::DiskFull: return "DiskFull";
    case Kind::TargetBusy: return "TargetBusy";
    case Kind::NoEngine: return "NoEngine";
    case Kind::WriteFailed: return "WriteFailed";
    case Kind::Stopped: return "Stopped";
    }
    return "?";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: importsteps INPUT DATABASE ENGINE\n";
        return 2;
    }
    ImportOptions options;
    options.input = argv[1];
    options.database = argv[2];
    options.engine = argv[3];
    options.force = true;
    try {
        const ImportReading reading = readClassifier(options);
        writeClassifier(options, reading.entries);
        std::cout << "written\n";
        return 0;
    } catch (const ImportError &error) {
        std::cout << kindName(error.kind()) << '\n' << error.path() << '\n' << error.what() << '\n';
        return 1;
    }
}
