#!/usr/bin/env python3
"""Writes the figures of bench/README.md from the JSON output of one run of the benchmarks.

    bench_report.py <results folder> <build folder> <README>

The results folder holds <program>.json for each benchmark program, as Google Benchmark writes
it with --benchmark_out_format=json (tools/startup_bench.sh writes the same shape). The text
between the README's two marker lines is replaced; everything else stays. Fails, writing
nothing, when a case reports an error or a figure that the table names is missing.
"""

import ctypes
import datetime
import json
import os
import platform
import re
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Optional, Tuple, Union


@dataclass
class Figure:
    """One row of the figures table.

    figure and reference are a counter of the case, or "time" for the case's own time per
    iteration in its unit; a reference may also be (case, counter) of another case of the same
    program. bound is ("ratio", op, value) for figure / reference, ("figure", op, value) for
    the figure in its unit, or ("linear", op, (multiple, constant)) for the figure against
    multiple × reference + constant, the constant in the figure's unit. A case of None takes every case of the program that has the figure's
    counter. own_ratio names a counter in which the case gives each repetition's own figure /
    reference: its median is then the row's ratio, rather than the ratio of two medians that
    may come from different repetitions."""

    what: str
    program: str
    case: Optional[str]
    figure: str
    unit: Optional[str] = None  # None: the case's time unit
    reference: Union[None, str, Tuple[str, str]] = None
    bound: Optional[Tuple[str, str, Union[float, Tuple[float, float]]]] = None
    own_ratio: Optional[str] = None


LIKE_BOUND = ("figure", "<", 2000)

# A saved page's reading against the published text of the same entries, and its peak memory
# against the page's text in UTF-8 (README.md, okunmkdb's inputs).
PAGE_READ_BOUND = ("ratio", "<=", 2.5)
PAGE_PEAK_BOUND = ("linear", "<=", (3, 64))

# Adding a benchmark's figure is adding a row here.
FIGURES = [
    Figure("Table open, rows in code order (the rows are the key index)", "table_bench",
           "BM_TableOpenVsBareScan/code_order", "open_ms", "ms", "scan_ms", ("ratio", "<=", 1.4),
           "open_to_scan"),
    Figure("Table open, rows out of code order (a hash index is built)", "table_bench",
           "BM_TableOpenVsBareScan/shuffled", "open_ms", "ms", "scan_ms", ("ratio", "<=", 1.4),
           "open_to_scan"),
    Figure("Table open, page faults of one open, code order", "table_bench",
           "BM_TableOpenVsBareScan/code_order", "open_page_faults", "faults"),
    Figure("Table open, page faults of one open, out of code order", "table_bench",
           "BM_TableOpenVsBareScan/shuffled", "open_page_faults", "faults"),
    Figure("Table heap beyond the text, code order", "table_bench",
           "BM_TableOpenVsBareScan/code_order", "heap_beyond_text_B_per_row", "B/row", None, ("figure", "<=", 32)),
    Figure("Table heap beyond the text, out of code order", "table_bench",
           "BM_TableOpenVsBareScan/shuffled", "heap_beyond_text_B_per_row", "B/row", None, ("figure", "<=", 32)),
    Figure("Table's own bookkeeping, code order", "table_bench",
           "BM_TableOpenVsBareScan/code_order", "overhead_B_per_row", "B/row"),
    Figure("Table's own bookkeeping, out of code order", "table_bench",
           "BM_TableOpenVsBareScan/shuffled", "overhead_B_per_row", "B/row"),
    Figure("Locate the last code, then Last; code order", "table_bench", "BM_LocateAndNavigate/code_order", "time"),
    Figure("Locate the last code, then Last; out of code order", "table_bench", "BM_LocateAndNavigate/shuffled", "time"),
    Figure("Search, first step «ремонт обуви»", "search_bench", "BM_FirstStepVsEngine/words",
           "step_ms", "ms", "engine_ms", ("ratio", "<=", 1.1)),
    Figure("Search, first step «ремонт»", "search_bench", "BM_FirstStepVsEngine/common_word",
           "step_ms", "ms", "engine_ms", ("ratio", "<=", 1.1)),
    Figure("Search, first step «0123»", "search_bench", "BM_FirstStepVsEngine/code_prefix",
           "step_ms", "ms", "engine_ms", ("ratio", "<=", 1.1)),
    Figure("Search, further step (next match and locate)", "search_bench", "BM_FurtherStep", "time",
           bound=("figure", "<", 1000)),
    Figure("`*а*а*а*а*а*б` against 1,200 bytes of «а»", "textmatch_bench", "BM_ManyStarsAgainstLongName/0", "time"),
    Figure("`*а*а*а*а*а*б` against 1,200 bytes of words", "textmatch_bench", "BM_ManyStarsAgainstLongName/1", "time"),
    Figure("LIKE `*УСЛУГИ*связи*` over the names", "textmatch_bench", "BM_LikeOverMillionNames/0", "time",
           bound=LIKE_BOUND),
    Figure("LIKE `прочие*` over the names", "textmatch_bench", "BM_LikeOverMillionNames/1", "time", bound=LIKE_BOUND),
    Figure("LIKE `*[бв]ытов?й*` over the names", "textmatch_bench", "BM_LikeOverMillionNames/2", "time",
           bound=LIKE_BOUND),
    Figure("Equal condition over the names", "textmatch_bench", "BM_FilterEqualOverMillionNames", "time"),
    Figure("Value list of the names, as views", "textmatch_bench", "BM_QuickFilterValuesOfMillionNames/0", "time"),
    Figure("Value list of the names, as copies", "textmatch_bench", "BM_QuickFilterValuesOfMillionNames/1", "time"),
    Figure("Value list of ten digits in as many rows", "textmatch_bench", "BM_QuickFilterValuesOfMillionDigits", "time"),
    Figure("Case change of a long text (LUCase)", "textmatch_bench", "BM_LUCaseLongText", "time"),
    Figure("Find dialog step, \"All\", no match", "gridcommands_bench", "BM_FindStepAllNoMatch",
           "op_ms", "ms", "scan_ms", ("figure", "<", 500)),
    Figure("Filter dialog, LIKE condition applied", "gridcommands_bench", "BM_ApplyLikeCondition",
           "op_ms", "ms", "scan_ms", ("figure", "<", 2000)),
    Figure("Ctrl+Q walk, then the three value lists made of the records it noted (core)", "gridcommands_bench",
           "BM_QuickFilterWalk", "op_ms", "ms", "scan_ms", ("figure", "<", 2000)),
    Figure("«Копировать показанные записи», from the command to the clipboard's return", "export_bench",
           "BM_CopyShownRecordsVsBareScan", "op_ms", "ms", "scan_ms", ("ratio", "<=", 2.0)),
    Figure("Shown records saved as CSV, renamed in place in /dev/shm", "export_bench",
           "BM_SaveCsvVsBareScan", "op_ms", "ms", "scan_ms", ("ratio", "<=", 2.0)),
    Figure("Shown records saved as a workbook, beside libxlsxwriter writing the cells from memory", "export_bench",
           "BM_SaveWorkbookVsLibrary", "op_ms", "ms", "library_ms", ("ratio", "<=", 1.3)),
    Figure("Ctrl+Q on the grid until it answers keys again, distinct names", "gridwidgets_bench",
           "BM_QuickFilterKeyVsBareScan", "ctrl_q_ms", "ms", "scan_ms", ("figure", "<=", 300)),
    Figure("NAME value list, first opening after Ctrl+Q (the list is made then)", "gridwidgets_bench",
           "BM_OpenNameValueList", "open_ms", "ms", bound=("figure", "<=", 1000)),
    Figure("NAME value list, a scroll and paint", "gridwidgets_bench", "BM_OpenNameValueList", "scroll_paint_ms", "ms"),
    Figure("Fit column widths (Ctrl+Execute), beside measuring every name one by one", "gridwidgets_bench",
           "BM_FitColumnWidths", "time", None, ("BM_MeasureNamesOneByOne", "all_names_ms"), ("figure", "<", 500)),
    Figure("Measuring one name", "gridwidgets_bench", "BM_MeasureNamesOneByOne", "us_per_name", "µs"),
    Figure("Start-up to the main window mapped", "startup_bench", None, "startup_ms", "ms", "scan_ms",
           ("ratio", "<=", 2)),
    Figure("Start-up peak memory", "startup_bench", None, "peak_rss_mb", "MB", None, ("figure", "<=", 250)),
    Figure("Start-up page faults", "startup_bench", None, "page_faults", "faults"),
    Figure("Table open in a process of its own, rows in code order", "startup_bench", None, "open_ms", "ms",
           "scan_ms", ("ratio", "<=", 1.4)),
    Figure("Table open in a process of its own, page faults", "startup_bench", None, "open_page_faults", "faults"),
    Figure("Start-up, demo-sized table, beside an empty Qt window of the main window's size", "startup_bench_demo",
           None, "startup_ms", "ms", "empty_window_ms"),
    Figure("Start-up peak memory, demo-sized table", "startup_bench_demo", None, "peak_rss_mb", "MB"),
    Figure("Import: the whole `okunmkdb` command, a fresh process, beside a bare prepared-insert loop", "import_bench",
           None, "import_ms", "ms", "insert_loop_ms", ("ratio", "<=", 1.25), "import_to_insert_loop"),
    Figure("Import window, reading and checking the published text, beside `okunmkdb --check` on it", "importwindow_bench",
           "BM_WindowReadVsCheck", "window_read_ms", "ms", "check_ms", ("ratio", "<=", 1.2), "read_to_check"),
    Figure("Import window, longest wait for the progress bar to move while reading", "importwindow_bench",
           "BM_WindowReadVsCheck", "progress_gap_ms", "ms", None, ("figure", "<=", 200)),
    Figure("Import window, longest gap between two turns of the event loop while reading", "importwindow_bench",
           "BM_WindowReadVsCheck", "loop_gap_ms", "ms"),
    Figure("Saved web page in UTF-8, read and checked as the import window reads it, beside the published text of "
           "the same entries", "page_bench", "BM_PageReadVsPublishedText/utf8", "page_ms", "ms", "published_ms",
           PAGE_READ_BOUND, "page_to_published"),
    Figure("Saved web page in windows-1251, read and checked (decoded first), beside the published text",
           "page_bench", "BM_PageReadVsPublishedText/windows1251", "page_ms", "ms", "published_ms",
           PAGE_READ_BOUND, "page_to_published"),
    Figure("libxml2's HTML parser alone over the UTF-8 page, empty callbacks, pulling the text through a read "
           "callback as parsePage does", "page_bench", "BM_PageParserVsPublishedText/pull", "parser_ms", "ms",
           "published_ms", own_ratio="parser_to_published"),
    Figure("parsePage over the same text in memory (the parser and the reader's callbacks)", "page_bench",
           "BM_PageParserVsPublishedText/pull", "parse_page_ms", "ms", "published_ms",
           own_ratio="parse_page_to_published"),
    Figure("libxml2's HTML push parser alone over the same text, pushed 64 KiB at a time", "page_bench",
           "BM_PageParserVsPublishedText/push", "parser_ms", "ms", "published_ms",
           own_ratio="parser_to_published"),
    Figure("libxml2's push parser alone, growth of its process's peak memory", "page_bench",
           "BM_PageParserVsPublishedText/push", "parser_peak_growth_MB", "MB", "page_MB"),
    Figure("libxml2's pulling parser alone, growth of its process's peak memory", "page_bench",
           "BM_PageParserVsPublishedText/pull", "parser_peak_growth_MB", "MB", "page_MB"),
    Figure("`okunmkdb --check` peak memory on the page in UTF-8, beside the page's text in UTF-8", "page_bench",
           "BM_PagePeakMemory/utf8", "peak_MB", "MB", "page_text_MB", PAGE_PEAK_BOUND),
    Figure("`okunmkdb --check` peak memory on the page in windows-1251, beside its text in UTF-8", "page_bench",
           "BM_PagePeakMemory/windows1251", "peak_MB", "MB", "page_text_MB", PAGE_PEAK_BOUND),
    Figure("`okunmkdb --check` peak memory on the published text of the same entries", "page_bench",
           "BM_PagePeakMemory/utf8", "published_peak_MB", "MB", "text_MB"),
]

# The responsiveness table: operations down, table sizes across.
RESPONSIVENESS = [
    ("Navigator Last (from the first record)", "BM_NavigatorLast"),
    ("Navigator First (from the last record)", "BM_NavigatorFirst"),
    ("Page Down in the focused grid", "BM_GridPageDown"),
    ("Further search step («ремонт», Find clicked)", "BM_FurtherSearchStep"),
    ("Locate a code (alternately at 10 % and 90 % of the table)", "BM_Locate"),
    ("Repaint one screenful of the grid", "BM_PaintScreenful"),
]
RESPONSIVENESS_BOUND_MS = 20

# Programs that are not built from bench/<program>.cpp.
SCRIPTS = {"startup_bench": "tools/startup_bench.sh", "startup_bench_demo": "tools/startup_bench.sh"}

UNITS = {"ns": "ns", "us": "µs", "ms": "ms", "s": "s"}
# A reference counter's unit, by the end of its name.
COUNTER_UNITS = {"_ms": "ms", "_MB": "MB"}
BEGIN = "<!-- tools/bench.sh writes from here -->"
END = "<!-- tools/bench.sh writes up to here -->"


class ReportError(Exception):
    pass


def case_key(run_name):
    """The case without the parts that only repeat how it was run."""
    parts = [p for p in run_name.split("/")
             if not re.match(r"^(iterations|repeats|min_time|threads):", p)
             and p not in ("real_time", "process_time", "manual_time")]
    return "/".join(parts)


def load_results(folder):
    """{program: {case: entry}}: the medians where cases were repeated, else the single runs."""
    results = {}
    contexts = {}
    for path in sorted(Path(folder).glob("*.json")):
        data = json.loads(path.read_text())
        cases = {}
        for entry in data.get("benchmarks", []):
            if entry.get("error_occurred"):
                raise ReportError(f"{path.stem}: {entry['name']}: {entry.get('error_message', 'error')}")
            if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
                continue
            key = case_key(entry["run_name"])
            if entry.get("run_type") == "aggregate" or key not in cases:
                cases[key] = entry
        results[path.stem] = cases
        contexts[path.stem] = data.get("context", {})
    return results, contexts


def number(value):
    if value >= 100:
        return f"{value:,.0f}"
    if value >= 10:
        return f"{value:.1f}"
    if value >= 1:
        return f"{value:.2f}"
    return f"{value:.3g}"


def value_of(entry, name, program, case):
    if name == "time":
        return entry["real_time"], UNITS[entry["time_unit"]]
    if name not in entry:
        raise ReportError(f"{program}: {case}: no counter {name}")
    return entry[name], None


def bound_text(bound, unit):
    kind, op, limit = bound
    sign = {"<": "<", "<=": "≤"}[op]
    if kind == "ratio":
        return f"{sign} {limit:,g} × reference"
    if kind == "linear":
        multiple, constant = limit
        return f"{sign} {multiple:,g} × reference + {constant:,g} {unit}"
    return f"{sign} {limit:,g} {unit}"


def met(bound, figure, ratio, reference):
    kind, op, limit = bound
    if kind == "linear":
        if reference is None:
            raise ReportError(f"a bound of {limit[0]:g} × reference + {limit[1]:g} needs a reference")
        multiple, constant = limit
        value, limit = figure, multiple * reference + constant
    else:
        value = ratio if kind == "ratio" else figure
    return value < limit if op == "<" else value <= limit


def figure_rows(results, root):
    lines = []
    notes = []
    for f in FIGURES:
        source = root / SCRIPTS.get(f.program, f"bench/{f.program}.cpp")
        if not source.exists():
            notes.append(f"- {f.what}: skipped, `{source.relative_to(root)}` is absent from this tree.")
            continue
        if f.program not in results:
            raise ReportError(f"no results of {f.program}")
        cases = results[f.program]
        names = [f.case] if f.case else sorted(c for c, e in cases.items() if f.figure in e)
        if not names:
            raise ReportError(f"{f.program}: no case has the counter {f.figure}")
        for case in names:
            if case not in cases:
                raise ReportError(f"{f.program}: no case {case}")
            entry = cases[case]
            figure, time_unit = value_of(entry, f.figure, f.program, case)
            unit = f.unit or time_unit
            reference_text = ratio_text = "—"
            ratio = reference = None
            if f.reference:
                ref_case, ref_name = f.reference if isinstance(f.reference, tuple) else (case, f.reference)
                if ref_case not in cases:
                    raise ReportError(f"{f.program}: no case {ref_case}")
                reference, ref_unit = value_of(cases[ref_case], ref_name, f.program, ref_case)
                ref_unit = ref_unit or next((u for end, u in COUNTER_UNITS.items() if ref_name.endswith(end)), "")
                if ref_unit != unit:
                    raise ReportError(f"{f.program}: {case}: {f.figure} in {unit} beside {ref_name} in {ref_unit}")
                ratio = value_of(entry, f.own_ratio, f.program, case)[0] if f.own_ratio else figure / reference
                reference_text = f"{number(reference)} {unit} (`{ref_name}`)"
                ratio_text = f"{ratio:.2f} ×" if ratio >= 0.1 else f"{ratio:.2g} ×"
            bound = bound_text(f.bound, unit) if f.bound else "—"
            ok = ("yes" if met(f.bound, figure, ratio, reference) else "**no**") if f.bound else "—"
            what = f.what if f.case else f"{f.what} ({case})"
            lines.append(f"| {what} | `{f.program}` {case} | {number(figure)} {unit} (`{f.figure}`) "
                         f"| {reference_text} | {ratio_text} | {bound} | {ok} |")
    return lines, notes


def responsiveness_rows(results):
    cases = results.get("responsiveness_bench")
    if cases is None:
        raise ReportError("no results of responsiveness_bench")
    sizes = sorted({int(k.split("/")[1]) for k in cases if k.count("/") == 1}, reverse=True)
    header = "| Operation | " + " | ".join(f"{s:,} rows" for s in sizes) + " | Bound | Met |"
    lines = [header, "|---|" + "---|" * len(sizes) + "---|---|"]
    for what, name in RESPONSIVENESS:
        times = []
        for size in sizes:
            entry = cases.get(f"{name}/{size}")
            if entry is None:
                raise ReportError(f"responsiveness_bench: no case {name}/{size}")
            if entry["time_unit"] != "ms":
                raise ReportError(f"responsiveness_bench: {name}/{size} is not in ms")
            times.append(entry["real_time"])
        ok = "yes" if all(t < RESPONSIVENESS_BOUND_MS for t in times) else "**no**"
        lines.append(f"| {what} | " + " | ".join(f"{number(t)} ms" for t in times)
                     + f" | < {RESPONSIVENESS_BOUND_MS} ms | {ok} |")
    return lines


def command_output(*command):
    try:
        return subprocess.run(command, capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def machine(build, contexts, finished):
    cache = (build / "CMakeCache.txt").read_text()
    compiler = re.search(r"^CMAKE_CXX_COMPILER:\w+=(.*)$", cache, re.M).group(1)
    build_type = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", cache, re.M).group(1)
    cpu = "unknown"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    memory = "unknown"
    for line in Path("/proc/meminfo").read_text().splitlines():
        if line.startswith("MemTotal:"):
            kb = int(line.split()[1])
            memory = f"{kb:,} kB ({kb / 1024 / 1024:.1f} GiB)"
    engine = build / "run" / "BASE" / "libsqlite3.so"
    sqlite = ctypes.CDLL(str(engine))
    sqlite.sqlite3_libversion.restype = ctypes.c_char_p
    loads = ", ".join(f"{program} {' / '.join(f'{v:.2f}' for v in context['load_avg'])}"
                      for program, context in sorted(contexts.items()) if "load_avg" in context)
    now = datetime.datetime.fromtimestamp(finished, datetime.timezone.utc)
    return [
        f"- Run ending {now:%Y-%m-%d %H:%M} UTC, {build_type} build.",
        f"- `nproc`: {len(os.sched_getaffinity(0))}; CPU: `{cpu}`; memory {memory}.",
        f"- Kernel {platform.release()}; {command_output(compiler, '--version').splitlines()[0]}; "
        f"Qt {command_output('pkg-config', '--modversion', 'Qt6Core')}; "
        f"SQLite {sqlite.sqlite3_libversion().decode()} (`BASE/libsqlite3.so` as the benchmarks load it); "
        f"Google Benchmark {command_output('dpkg-query', '-W', '-f=${Version}', 'libbenchmark-dev')}.",
        f"- One-minute / five-minute / fifteen-minute load average as each program started: {loads}.",
    ]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    results_folder, build, readme = Path(sys.argv[1]), Path(sys.argv[2]).resolve(), Path(sys.argv[3])
    root = Path(__file__).resolve().parent.parent
    try:
        results, contexts = load_results(results_folder)
        figures, notes = figure_rows(results, root)
        responsiveness = responsiveness_rows(results)
        finished = max(p.stat().st_mtime for p in results_folder.glob("*.json"))
        about = machine(build, contexts, finished)
        text = readme.read_text()
        if text.count(BEGIN) != 1 or text.count(END) != 1:
            raise ReportError(f"{readme} needs the lines {BEGIN} and {END} once each")
    except ReportError as error:
        sys.exit(f"bench_report.py: {error}")

    section = ["", "### Machine and date", "", *about, "", "### Figures", "",
               "| What | Benchmark | Figure | Reference, same run | Ratio | Bound | Met |",
               "|---|---|---|---|---|---|---|", *figures, ""]
    if notes:
        section += [*notes, ""]
    section += ["### Responsiveness of the main window", "", *responsiveness, ""]
    head, rest = text.split(BEGIN)
    _, tail = rest.split(END)
    readme.write_text(head + BEGIN + "\n" + "\n".join(section) + "\n" + END + tail)
    print(f"bench_report.py: wrote the figures of {readme}")


if __name__ == "__main__":
    main()
