#!/usr/bin/env python3
"""Finds file-local functions of one name in two sources of one unity batch.

    tools/unity-check.py BUILD...

In a unity build (cmake/Unity.cmake) the sources of a batch are one translation unit. Two file-local
names alike fail to compile there, with one exception: two file-local functions of one name but
different parameters become overloads, and a call in one source may then silently pick the other
source's function. This reads the batches of each BUILD folder (CMakeFiles/*/Unity/*.cxx), lists the
functions each source defines in an anonymous namespace or as static at file scope, and fails
naming each function that two sources of a batch define. Compile such a source alone (add it to
TAVREL_UNITY_ALONE in cmake/Unity.cmake) or rename the function.
"""
import collections
import glob
import os
import re
import sys

FUNCTION = re.compile(r'(\w+)\s*\((?:[^()]|\([^()]*\))*\)\s*(?:const)?\s*(?:noexcept)?\s*(?:->[^{]*)?$')
KEYWORDS = {'if', 'for', 'while', 'switch', 'return', 'catch', 'sizeof', 'decltype'}


def file_local_functions(path):
    """The functions the source defines in an anonymous namespace or as static at file scope."""
    with open(path, encoding='utf-8', errors='replace') as f:
        src = f.read()
    src = re.sub(r'//[^\n]*', '', src)
    src = re.sub(r'/\*.*?\*/', '', src, flags=re.S)
    src = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', src)
    src = re.sub(r"'(?:\\.|[^'\\\n])*'", "''", src)
    names, depth, anonymous, statement = set(), 0, [], ''
    for token in re.findall(r'\{|\}|;|[^{};]+', src):
        if token == '{':
            if re.search(r'(?:^|\s)namespace\s*$', statement):
                anonymous.append(depth + 1)
            elif (anonymous and depth == anonymous[-1]) or (depth == 0 and re.search(r'\bstatic\b', statement)):
                m = FUNCTION.search(statement.strip())
                if m and m.group(1) not in KEYWORDS:
                    names.add(m.group(1))
            depth += 1
            statement = ''
        elif token == '}':
            if anonymous and depth == anonymous[-1]:
                anonymous.pop()
            depth -= 1
            statement = ''
        elif token == ';':
            statement = ''
        else:
            statement += token
    return names


def main(builds):
    found = 0
    for build in builds:
        for batch in sorted(glob.glob(os.path.join(build, 'CMakeFiles', '*', 'Unity', '*.cxx'))):
            with open(batch) as f:
                sources = [s for s in re.findall(r'#include "([^"]+)"', f.read()) if s.endswith('.cpp')]
            defined = collections.defaultdict(list)
            for source in sources:
                for name in file_local_functions(source):
                    defined[name].append(os.path.basename(source))
            for name, where in sorted(defined.items()):
                if len(where) > 1:
                    found += 1
                    print(f'unity-check: {batch}: {name} is file-local in {", ".join(where)}')
    return 1 if found else 0


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
