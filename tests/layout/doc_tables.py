#!/usr/bin/env python3
"""doc_tables.py GRAPH ARCHITECTURE README: the layer table of ARCHITECTURE (section 1) and the
README's Layout table against the build's own graph (GRAPH, written by tests/layout/CMakeLists.txt).

GRAPH has three kinds of lines: "layer N name: libraries" (cmake/LibraryLayers.cmake, lowest first),
"library L folder/: links" (the folder where L is defined, "-" for a wrapper of a system library,
and the libraries of ours L links directly) and "folder F/: L" (a folder holding sources of L).

The layer table has one row per library: layer number and name (left empty on the rows after the
first of a layer), the library, its folder (or "—") and the libraries it links (short names, "—"
for none). The Layout table has one row per folder: the folder, its library (or "—") and what it
holds; a folder's row covers its subfolders that have no row of their own. Both tables are turned
into GRAPH's lines and compared with it; a difference is printed as a unified diff (- the build,
+ the docs) and fails the test. The Layout table is also held against the source tree: every
folder that holds files (hidden ones, those the root .gitignore names and the build tree aside)
must be covered by a row, and every row must name a folder of the tree.
"""
import difflib
import fnmatch
import os
import re
import sys

NONE = ("—", "-", "")


def table_rows(path, first_header):
    """The cells of the rows of the first table in PATH whose header row starts with FIRST_HEADER."""
    rows = []
    in_table = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not in_table:
                cells = split_row(line)
                in_table = cells is not None and cells and cells[0] == first_header
                continue
            cells = split_row(line)
            if cells is None:
                break
            if all(re.fullmatch(r":?-+:?", c) for c in cells):
                continue
            rows.append((number, cells))
    if not in_table:
        sys.exit(f"{path}: no table whose first column is headed '{first_header}'")
    return rows


def split_row(line):
    line = line.strip()
    if not line.startswith("|") or not line.endswith("|"):
        return None
    return [c.strip() for c in line[1:-1].split("|")]


def ticked(cell):
    return re.findall(r"`([^`]+)`", cell)


def full_name(name):
    return name if name.startswith("orvix_") else "orvix_" + name


def architecture_lines(path):
    layers = []  # [number, name, [libraries]]
    libraries = []
    problems = []
    for number, cells in table_rows(path, "#"):
        if len(cells) != 5:
            problems.append(f"{path}:{number}: a row of the layer table has {len(cells)} columns, not 5")
            continue
        layer, name, library, folder, links = cells
        if layer:
            names = ticked(name)
            layers.append([layer, names[0] if names else name, []])
        elif not layers:
            problems.append(f"{path}:{number}: the first row of the layer table names no layer")
            continue
        library_names = ticked(library)
        if len(library_names) != 1:
            problems.append(f"{path}:{number}: a row of the layer table names {len(library_names)} libraries, not 1")
            continue
        layers[-1][2].append(library_names[0])
        folders = [t for t in ticked(folder) if t.endswith("/")]
        folder_text = folders[0] if folders else "-"
        if not folders and folder.split(" ")[0] not in NONE:
            problems.append(f"{path}:{number}: the folder of {library_names[0]} is neither a `folder/` nor —")
        link_names = sorted(full_name(t) for t in ticked(links))
        libraries.append(f"library {library_names[0]} {folder_text}: {' '.join(link_names)}".rstrip())
    lines = [f"layer {n} {name}: {' '.join(libs)}" for n, name, libs in layers]
    return lines + libraries, problems


def layout_lines(path, build_folders):
    """The folder lines as the README's Layout table has them, for the folders the build has."""
    rows = {}
    problems = []
    for number, cells in table_rows(path, "folder"):
        if len(cells) != 3:
            problems.append(f"{path}:{number}: a row of the Layout table has {len(cells)} columns, not 3")
            continue
        folders = ticked(cells[0])
        if not folders or not folders[0].endswith("/"):
            problems.append(f"{path}:{number}: a row of the Layout table names no `folder/`")
            continue
        libraries = [t for t in ticked(cells[1]) if t.startswith("orvix_")]
        if len(libraries) > 1:
            problems.append(f"{path}:{number}: a row of the Layout table names {len(libraries)} libraries")
            continue
        rows[folders[0]] = (libraries[0] if libraries else "-", number)
    lines = []
    for folder in build_folders:
        owner = max((row for row in rows if folder.startswith(row)), key=len, default=None)
        lines.append(f"folder {folder}: {rows[owner][0] if owner else '(no row)'}")
    # A row that names a library must be a folder of that library.
    for row, (library, number) in rows.items():
        if library != "-" and build_folders.get(row) != library:
            lines.append(f"folder {row}: {library} ({os.path.basename(path)}:{number}, not a folder of {library} in the build)")
    return sorted(lines), problems, rows


def ignored_folders(root):
    """The folder patterns of the root .gitignore ("/build*/", "__pycache__/"): (pattern, root only)."""
    patterns = []
    try:
        with open(os.path.join(root, ".gitignore"), encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#") and line.endswith("/"):
                    patterns.append((line[:-1].lstrip("/"), line.startswith("/")))
    except FileNotFoundError:
        pass
    return patterns


def tree_problems(path, rows, build_dir):
    """The Layout table against the source tree next to PATH: a row whose folder is not there, and a
    folder holding files that no row covers (hidden folders, the build tree and what .gitignore
    names are not looked into)."""
    root = os.path.dirname(os.path.abspath(path))
    problems = []
    for row, (_, number) in sorted(rows.items()):
        if not os.path.isdir(os.path.join(root, row)):
            problems.append(f"{path}:{number}: the Layout table has a row for {row}, which is no folder of {root}")
    ignored = ignored_folders(root)
    for current, dirs, files in os.walk(root):
        at_root = current == root
        dirs[:] = sorted(d for d in dirs
                         if not d.startswith(".")
                         and os.path.realpath(os.path.join(current, d)) != build_dir
                         and not any(fnmatch.fnmatch(d, p) and (at_root or not root_only) for p, root_only in ignored))
        if at_root or not files:
            continue
        folder = os.path.relpath(current, root).replace(os.sep, "/") + "/"
        if not any(folder.startswith(row) for row in rows):
            problems.append(f"{path}: {folder} holds files, but no row of the Layout table covers it")
            dirs[:] = []  # its subfolders are as uncovered as it is
    return problems


def build_dir(graph_path):
    """The build tree GRAPH lies in (BUILD/tests/layout/library_graph.txt)."""
    return os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(graph_path)), "..", ".."))


def main():
    graph_path, architecture_path, readme_path = sys.argv[1:4]
    with open(graph_path, encoding="utf-8") as f:
        graph = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
    graph = [line.rstrip() for line in graph]
    build_folders = {}
    for line in graph:
        match = re.fullmatch(r"folder (\S+): (\S+)", line)
        if match:
            build_folders[match.group(1)] = match.group(2)
    documented, problems = architecture_lines(architecture_path)
    folder_lines, layout_problems, layout_rows = layout_lines(readme_path, build_folders)
    documented += folder_lines
    problems += layout_problems
    problems += tree_problems(readme_path, layout_rows, build_dir(graph_path))
    for problem in problems:
        print(problem)
    if documented != graph:
        print(f"The tables of {architecture_path} (layers, libraries, links) and {readme_path} (Layout: "
              "folders, libraries) differ from the build's graph (- the build, + the docs):")
        sys.stdout.writelines(
            line + "\n" for line in difflib.unified_diff(graph, documented, "build", "docs", lineterm="", n=0))
    if problems or documented != graph:
        return 1
    print("The layer table and the Layout table match the build's graph.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
