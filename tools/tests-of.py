#!/usr/bin/env python3
"""Names the test programs that test a source of the libraries or the adapter.

    tools/tests-of.py SOURCE...      e.g. tools/tests-of.py platform/ui/UiMetafile_pens.cpp

A source belongs to its unit, the name before its first underscore (UiMetafile_pens.cpp is of
UiMetafile). Its tests are, the first of these that names any:
  1. the unit's test programs, tests/<folder>/<unit>_test.cpp and <unit>_<topic>_test.cpp;
  2. for a unit without a header of its own (its source defines what another header of its
     folder declares): the tests of the units of those headers;
  3. the test programs whose own source includes a header of the unit (<unit>.h, <unit>_*.h);
  4. the tests, found so, of the units whose sources include a header of the unit (a unit the
     programs use only through another one, such as a private helper of the window layer).
A program's main.cpp is tested by the tests of the units it includes and, being a shipped
program, the end-to-end tests (tests/e2e).
A test program is named after its path (tests/lib/data/MDataSet_test.cpp: tests_lib_data_MDataSet_test),
as the build names it; `ctest --test-dir build-asan -R NAME` runs it.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
CODE = ('platform', 'lib', 'app')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def files(top, suffixes):
    for d, _, names in os.walk(os.path.join(ROOT, top)):
        for n in sorted(names):
            if n.endswith(suffixes):
                yield os.path.relpath(os.path.join(d, n), ROOT)


def includes(path):
    with open(os.path.join(ROOT, path), encoding='utf-8', errors='replace') as f:
        return set(INCLUDE.findall(f.read()))


def unit_of(path):
    d, n = os.path.split(path)
    return d, os.path.splitext(n)[0].split('_')[0]


def program(test):
    return os.path.splitext(test)[0].replace('/', '_')


TESTS = [t for t in files('tests', ('_test.cpp',))]
TEST_INCLUDES = {t: includes(t) for t in TESTS}
SOURCES = [s for top in CODE for s in files(top, ('.cpp', '.h'))]
SOURCE_INCLUDES = {s: includes(s) for s in SOURCES}


def headers(d, u):
    return {s for s in SOURCES if s.endswith('.h') and unit_of(s) == (d, u)}


def tests_of_unit(d, u, seen):
    seen.add((d, u))
    named = [t for t in TESTS
             if os.path.dirname(t) == 'tests/' + d and re.fullmatch(re.escape(u) + r'(_.+)?_test\.cpp', os.path.basename(t))]
    if named:
        return named
    own = headers(d, u)
    if not own:
        # A source without a header of its own defines what a header of its folder declares.
        own = {h for s in SOURCES if unit_of(s) == (d, u) for h in SOURCE_INCLUDES[s]
               if os.path.dirname(h) == d and h.endswith('.h')}
        named = [t for h in sorted(own) if unit_of(h) != (d, u) and unit_of(h) not in seen
                 for t in tests_of_unit(*unit_of(h), seen)]
        if named:
            return named
    found = [t for t in TESTS if TEST_INCLUDES[t] & own]
    if found:
        return found
    users = sorted({unit_of(s) for s in SOURCES if SOURCE_INCLUDES[s] & own} - seen)
    result = []
    for ud, uu in users:
        for t in tests_of_unit(ud, uu, seen):
            if t not in result:
                result.append(t)
    return result


def main(args):
    if not args:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    status = 0
    for a in args:
        path = os.path.relpath(os.path.abspath(a), ROOT)
        if not os.path.exists(os.path.join(ROOT, path)):
            print(f'{a}: no such source', file=sys.stderr)
            status = 1
            continue
        if os.path.basename(path) == 'main.cpp':
            found = []
            for h in sorted(SOURCE_INCLUDES.get(path, ())):
                if h in SOURCE_INCLUDES:
                    found += [t for t in tests_of_unit(*unit_of(h), set()) if t not in found]
            found += [t for t in TESTS if t.startswith('tests/e2e/') and t not in found]
        else:
            found = tests_of_unit(*unit_of(path), set())
        if not found:
            print(f'{a}: no test program found', file=sys.stderr)
            status = 1
        for t in found:
            print(program(t) if len(args) == 1 else f'{path}: {program(t)}')
    return status


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
