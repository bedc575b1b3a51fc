#pragma once

// What the benchmarks that drive widgets share: the generated classifier open in a grid of the
// main window's size, and a main() with an offscreen application around the run.
#include "bench/benchsupport.h"
#include "data/dt1.h"
#include "ui/main/rxdbgrid.h"

#include <benchmark/benchmark.h>

#include <QApplication>

struct GridWindow
{
    TData1 data;
    TRxDBGrid grid;
};

// Made at the first call, with its rows and names, and kept for the rest of the run.
inline GridWindow &shownGrid(int rows, GeneratedNames names)
{
    static GridWindow *shown = [&] {
        benchsupport::enterGeneratedClassifier(rows, names);
        auto *w = new GridWindow;
        w->data.openSequence();
        w->grid.setDataSource(&w->data.DatasourceCODEVDT);
        w->grid.setGeometry(16, 81, 784, 404);
        w->grid.show();
        QApplication::processEvents();
        return w;
    }();
    return *shown;
}

inline int runWidgetBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
