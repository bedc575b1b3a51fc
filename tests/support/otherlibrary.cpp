// A shared library that loads but is not the SQLite engine.
#ifdef _WIN32
#define OKUN_EXPORT __declspec(dllexport)
#else
#define OKUN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" OKUN_EXPORT int okun_other_library_answer() { return 42; }
