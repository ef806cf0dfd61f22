#!/usr/bin/env python3
"""Compiles each of our source files on its own, syntax only, with the exact command of a build
folder configured without unity batches (its compile_commands.json), then each of our headers that
no file includes first of all in an otherwise empty file, with the command of a file that includes
it. A file that compiles only after another file of its batch fails here.

Usage: compile_alone.py <build folder> [jobs]

The units run under Ninja in <build folder>/compile-alone (build.ninja there), so a second run
compiles again only what changed. Prints the files that do not compile on their own and exits 1
when there is one."""
import json
import os
import re
import shlex
import subprocess
import sys

INCLUDE = re.compile(r'#\s*include\s*([<"])([^>"]+)[>"]')


def ninja_path(path):
    return path.replace("$", "$$").replace(" ", "$ ").replace(":", "$:")


def ninja_value(text):
    return text.replace("$", "$$")


class Unit:
    """One compilation: a source file (or a header's unit) with the flags of its real command."""

    def __init__(self, source, directory, flags, stamp, name):
        self.source, self.directory, self.flags, self.stamp, self.name = source, directory, flags, stamp, name

    def include_dirs(self):
        dirs, args = [], self.flags
        for i, arg in enumerate(args):
            if arg in ("-I", "-isystem", "-iquote") and i + 1 < len(args):
                dirs.append(args[i + 1])
            elif arg.startswith(("-I", "-iquote")) and len(arg) > 2:
                dirs.append(arg[2:] if arg.startswith("-I") else arg[7:])
            elif arg.startswith("-isystem") and len(arg) > 8:
                dirs.append(arg[8:])
        return [os.path.join(self.directory, d) for d in dirs]


def cache_setting(cache, name):
    match = re.search(r"^%s:[A-Z]+=(.*)$" % re.escape(name), cache, re.M)
    return match.group(1) if match else ""


def launcher(cache):
    """The compiler launcher of the folder's own builds: ccache when TANDREL_CCACHE found it (it
    caches a syntax-only compilation too; the compile commands leave the launcher out)."""
    program = cache_setting(cache, "TANDREL_CCACHE_PROGRAM")
    on = cache_setting(cache, "TANDREL_CCACHE").upper() in ("ON", "TRUE", "YES", "Y", "1")
    return [program] if on and program and not program.endswith("NOTFOUND") else []


def read_units(build, source_root, out_dir, prefix):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    units = []
    for entry in entries:
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not source.startswith(source_root + os.sep) or source.startswith(build + os.sep):
            continue  # the framework's modules, generated files
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        output = args[args.index("-o") + 1]
        flags = list(prefix)
        skip = False
        for arg in args:
            if skip:
                skip = False
            elif arg == "-o":
                skip = True
            elif arg != "-c" and os.path.realpath(os.path.join(entry["directory"], arg)) != source:
                flags.append(arg)
        # The object's path names the target too: a file compiled for two targets is two units.
        object_path = os.path.relpath(os.path.join(entry["directory"], output), build)
        units.append(Unit(source, entry["directory"], flags, os.path.join(out_dir, object_path + ".ok"),
                          os.path.relpath(source, source_root)))
    return units


def write_ninja(path, units):
    lines = ["ninja_required_version = 1.3",
             "rule alone",
             "  command = rm -f $out && cd $dir && $flags -fsyntax-only -MD -MT $out -MF $out.d $in && touch $out",
             "  depfile = $out.d",
             "  description = compile alone: $name",
             ""]
    for unit in units:
        lines += ["build %s: alone %s" % (ninja_path(unit.stamp), ninja_path(unit.source)),
                  "  dir = " + ninja_value(shlex.quote(unit.directory)),
                  "  flags = " + ninja_value(shlex.join(unit.flags)),
                  "  name = " + ninja_value(unit.name)]
    text = "\n".join(lines) + "\n"
    if not os.path.exists(path) or open(path).read() != text:
        with open(path, "w") as f:
            f.write(text)


def run_ninja(out_dir, jobs, units):
    if not units:
        return
    subprocess.run(["ninja", "-f", "build.ninja", "-k", "0", "-j", str(jobs)] + [u.stamp for u in units],
                   cwd=out_dir)


def dependencies(unit):
    """The files a unit's last compilation read (its depfile), or None."""
    try:
        text = open(unit.stamp + ".d").read()
    except FileNotFoundError:
        return None
    text = text.replace("\\\n", " ").split(": ", 1)[1]
    paths = [p.replace("\\ ", " ") for p in re.split(r"(?<!\\)\s+", text.strip())]
    return {os.path.realpath(os.path.join(unit.directory, p)) for p in paths}


def first_include(path, unit):
    """The header of ours that a file includes before anything else (comments, blank lines and
    #pragma once aside), or None."""
    with open(path, errors="replace") as f:
        text = f.read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    for line in text.splitlines():
        line = line.split("//", 1)[0].strip()
        if not line or re.fullmatch(r"#\s*pragma\s+once", line):
            continue
        match = INCLUDE.match(line)
        if not match:
            return None
        kind, name = match.groups()
        dirs = ([os.path.dirname(path)] if kind == '"' else []) + unit.include_dirs()
        for folder in dirs:
            candidate = os.path.join(folder, name)
            if os.path.isfile(candidate):
                return os.path.realpath(candidate)
        return None
    return None


def header_units(units, build, source_root, out_dir):
    """A unit for each header of ours that some unit reads but none includes first of all: such a
    header is compiled alone with nothing before it already, and so is the header it includes first."""
    readers = {}
    covered = set()
    for unit in units:
        deps = dependencies(unit)
        if deps is None:
            continue
        for dep in deps:
            if dep.startswith(source_root + os.sep) and not dep.startswith(build + os.sep) and dep != unit.source:
                readers.setdefault(dep, []).append(unit)
        path = unit.source
        while True:
            path = first_include(path, unit)
            if path is None or path not in deps or path in covered:
                break
            covered.add(path)
    result = []
    for header in sorted(set(readers) - covered):
        # The flags of a file of the header's own folder, else of the nearest folder.
        folder = os.path.dirname(header)
        reader = min(readers[header], key=lambda u: (-len(os.path.commonpath([folder, os.path.dirname(u.source)])),
                                                     u.name, u.stamp))
        name = os.path.relpath(header, source_root)
        extension = os.path.splitext(reader.source)[1]
        source = os.path.join(out_dir, "headers", name + extension)
        text = '#include "%s"\n' % header
        os.makedirs(os.path.dirname(source), exist_ok=True)
        if not os.path.exists(source) or open(source).read() != text:
            with open(source, "w") as f:
                f.write(text)
        result.append(Unit(source, reader.directory, reader.flags, source + ".ok", name))
    return result


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = os.path.realpath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) == 3 else os.cpu_count()
    cache = open(os.path.join(build, "CMakeCache.txt")).read()
    source_root = os.path.realpath(cache_setting(cache, "CMAKE_HOME_DIRECTORY"))
    if not os.path.exists(os.path.join(build, "build.ninja")):
        sys.exit("compile_alone.py: %s is not a Ninja build folder" % build)
    out_dir = os.path.join(build, "compile-alone")
    os.makedirs(out_dir, exist_ok=True)

    # The headers the build generates (the embedded images' declarations) must exist first.
    targets = subprocess.run(["ninja", "-t", "targets", "all"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    generated = [line.rsplit(": ", 1)[0] for line in targets.splitlines()
                 if line.endswith(": CUSTOM_COMMAND") and line.split(": ")[0].endswith(".h")
                 and not line.startswith("/")]
    if generated:
        subprocess.run(["ninja", "-j", str(jobs)] + generated, cwd=build, check=True, stdout=subprocess.DEVNULL)

    units = read_units(build, source_root, out_dir, launcher(cache))
    write_ninja(os.path.join(out_dir, "build.ninja"), units)
    run_ninja(out_dir, jobs, units)
    headers = header_units(units, build, source_root, out_dir)
    write_ninja(os.path.join(out_dir, "build.ninja"), units + headers)
    run_ninja(out_dir, jobs, headers)

    failed = [u.name for u in units + headers if not os.path.exists(u.stamp)]
    print("compiled alone: %d source file commands and %d headers (each other header of ours is included"
          " first of all by one of those files)" % (len(units), len(headers)))
    if failed:
        print("Do not compile on their own:")
        print("".join("  %s\n" % name for name in sorted(set(failed))), end="")
        sys.exit(1)


if __name__ == "__main__":
    main()
