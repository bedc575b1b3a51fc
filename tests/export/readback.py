#!/usr/bin/python3
"""The grid's saved files as other programs read them: Python's csv module reads the CSV and
openpyxl the workbook, which exportwrite (the program's own save) wrote from a small classifier.

    readback.py EXPORTWRITE ENGINE FOLDER
"""
import csv
import os
import re
import shutil
import sqlite3
import subprocess
import sys

import openpyxl

ROWS = [
    ("010100", "5", "Ремонт обуви"),
    ("000200", "3", 'Пошив; одежды, "ателье"\nи трикотажа'),
    ("010300", "5", "=1+1"),
    ("011000", "5", "Первая строка\nвторая"),
    ("010400", "5", "-минус"),
    ("010500", "2", "+плюс"),
    ("010600", "5", "@адрес"),
    ("010700", "5", None),
    ("010800", "5", "<b>&amp; разметка</b>\r\nвторая строка"),
    ("010900", "5", "Д" * 600),
]
TITLES = ["Наименование", "Код", "Контр. число"]


def shown(contr):
    return [(name, code, c) for code, c, name in ROWS if contr is None or c == contr]


def write(exportwrite, folder, form, name, contr):
    path = os.path.join(folder, name)
    command = [exportwrite, form, path] + ([contr] if contr else [])
    subprocess.run(command, cwd=folder, check=True)
    return path


def check_csv(path, records):
    with open(path, "rb") as f:
        raw = f.read()
    assert raw.startswith(b"\xef\xbb\xbf"), "a byte-order mark first"
    assert raw.endswith(b"\r\n"), "every record ends in CR LF"
    with open(path, encoding="utf-8-sig", newline="") as f:
        read = list(csv.reader(f, delimiter=";"))
    expected = [TITLES]
    for name, code, contr in records:
        text = name or ""
        if text[:1] in ("=", "+", "-", "@"):
            text = "'" + text
        expected.append([text, code, contr])
    assert read == expected, f"{path}:\n{read}\n!=\n{expected}"


def unescaped(value):
    """A cell's text with the format's _xHHHH_ escapes (a CR is stored as _x000D_) decoded, as
    spreadsheets decode them; openpyxl hands them over as they are stored."""
    if value is None:
        return None
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), value)


def check_workbook(path, records):
    book = openpyxl.load_workbook(path)
    assert len(book.worksheets) == 1
    sheet = book.worksheets[0]
    read = [[unescaped(cell.value) for cell in row] for row in sheet.iter_rows()]
    expected = [TITLES] + [[name, code, contr] for name, code, contr in records]
    assert read == expected, f"{path}:\n{read}\n!=\n{expected}"
    for row in sheet.iter_rows():
        for cell in row:
            assert cell.value is None or cell.data_type == "s", f"{cell.coordinate} is {cell.data_type}, not a string"


def main():
    exportwrite, engine, folder = sys.argv[1:4]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "BASE"))
    shutil.copy(engine, os.path.join(folder, "BASE", "libsqlite3.so"))
    db = sqlite3.connect(os.path.join(folder, "BASE", "okun.db"))
    db.execute("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT)")
    db.executemany("INSERT INTO OKUN VALUES (?, ?, ?)", [(code, name, contr) for code, contr, name in ROWS])
    db.commit()
    db.close()

    for contr in (None, "5"):
        records = shown(contr)
        suffix = contr or "all"
        check_csv(write(exportwrite, folder, "csv", f"records-{suffix}.csv", contr), records)
        check_workbook(write(exportwrite, folder, "xlsx", f"records-{suffix}.xlsx", contr), records)
        # Written again over the first files: replaced whole.
        check_csv(write(exportwrite, folder, "csv", f"records-{suffix}.csv", contr), records)
        check_workbook(write(exportwrite, folder, "xlsx", f"records-{suffix}.xlsx", contr), records)

    left = sorted(os.listdir(folder))
    assert left == ["BASE", "records-5.csv", "records-5.xlsx", "records-all.csv", "records-all.xlsx"], left
    assert sorted(os.listdir(os.path.join(folder, "BASE"))) == ["libsqlite3.so", "okun.db"]
    shutil.rmtree(folder)
    print("readback: the CSV and the workbook read back whole")


if __name__ == "__main__":
    main()
