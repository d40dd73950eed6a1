#!/usr/bin/env python3
"""Finds file-local functions that a unity batch would let another source call.

    tools/unity-check.py BUILD...

In a unity build (cmake/Unity.cmake) the sources of a batch are one translation unit. Two file-local
names alike fail to compile there, with one exception: a file-local function whose name is a
function's elsewhere becomes an overload of it, and a call in another source of the batch may then
silently pick the file-local one (when its parameters fit the arguments better). This reads the
batches of each BUILD folder (CMakeFiles/*/Unity/*.cxx), lists the functions each source defines
in an anonymous namespace or as static at namespace scope, and fails naming each such function
that another source of its batch defines file-local too or calls by its bare name. Compile such a
source alone (add it to TAVREL_UNITY_ALONE in cmake/Unity.cmake) or rename the function.
"""
import collections
import glob
import os
import re
import sys

# Words followed by "(" that name no function.
KEYWORDS = {'if', 'for', 'while', 'switch', 'return', 'catch', 'sizeof', 'decltype', 'noexcept',
            'alignof', 'alignas', 'static_assert', 'requires', 'throw', 'co_return', 'co_await',
            'co_yield', 'typeid', 'new', 'delete', 'operator', '__attribute__', 'defined',
            'explicit', 'case', 'and', 'or', 'not', 'do', 'else', 'static_cast', 'const_cast',
            'reinterpret_cast', 'dynamic_cast'}
# A name followed by "(": a call unless qualified or a member ("::", ".", "->" before it), or a
# declaration (another name before it: a type, but not a keyword that starts an expression).
IDENTIFIER_CALL = re.compile(r'(::|\.|->|\b[A-Za-z_]\w*)?\s*\b([A-Za-z_]\w*)\s*\(')
EXPRESSION_KEYWORDS = {'return', 'case', 'throw', 'co_return', 'co_yield', 'co_await', 'else', 'do',
                       'and', 'or', 'not'}


def strip(src):
    """The source without comments, preprocessor lines and the contents of literals."""
    src = re.sub(r'//[^\n]*', '', src)
    src = re.sub(r'/\*.*?\*/', '', src, flags=re.S)
    src = re.sub(r'R"(\w*)\(.*?\)\1"', '""', src, flags=re.S)
    src = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', src)
    src = re.sub(r"'(?:\\.|[^'\\\n])*'", "''", src)
    src = re.sub(r'^\s*#(?:[^\n]*\\\n)*[^\n]*', '', src, flags=re.M)
    return src


def declared_name(statement):
    """The name of the function a statement before "{" defines, or None: the first name followed
    by "(" outside brackets, unless qualified (a member or another namespace's function)."""
    depth = 0
    for m in re.finditer(r'[()<>\[\]]|(::\s*)?~?\b([A-Za-z_]\w*)\s*(?=\()', statement):
        token = m.group(0)
        if token in '(<[':
            depth += 1
        elif token in ')>]':
            depth = max(depth - 1, 0)
        elif depth == 0:
            name = m.group(2)
            if name in KEYWORDS:
                continue
            if m.group(1) or token.lstrip().startswith('~'):
                return None
            return name
    return None


def without_template_heads(statement):
    """The statement without its leading "template <...>" parts."""
    while True:
        m = re.match(r'\s*template\s*<', statement)
        if not m:
            return statement
        depth, i = 1, m.end()
        while i < len(statement) and depth:
            depth += {'<': 1, '>': -1}.get(statement[i], 0)
            i += 1
        statement = statement[i:]


def scan(path):
    """(file-local functions, names called unqualified) of one source. A function is file-local
    when it is defined in an anonymous namespace, or as static in a namespace (or at file scope)."""
    with open(path, encoding='utf-8', errors='replace') as f:
        src = strip(f.read())
    local, scopes, statement = set(), [], ''
    calls = {m.group(2) for m in IDENTIFIER_CALL.finditer(src)
             if (not m.group(1) or m.group(1) in EXPRESSION_KEYWORDS) and m.group(2) not in KEYWORDS}
    for token in re.findall(r'\{|\}|;|[^{};]+', src):
        if token == '{':
            text = statement.strip()
            if re.search(r'(?:^|\s)namespace$', text):
                scopes.append('anonymous')
            elif re.search(r'(?:^|\s)namespace\s+[\w:]+$', text) or re.fullmatch(r'extern\s*""', text):
                scopes.append('namespace')
            else:
                text = without_template_heads(text)
                at_namespace_scope = all(s in ('anonymous', 'namespace') for s in scopes)
                if at_namespace_scope and ('anonymous' in scopes or re.search(r'\bstatic\b', text)) \
                        and ')' in text and not re.search(r'=\s*$|\bclass\b|\bstruct\b|\bunion\b|\benum\b', text):
                    name = declared_name(text)
                    if name:
                        local.add(name)
                scopes.append('other')
            statement = ''
        elif token == '}':
            if scopes:
                scopes.pop()
            statement = ''
        elif token == ';':
            statement = ''
        else:
            statement += token
    return local, calls


def check_batch(sources):
    """Lines naming each file-local function of a batch that another of its sources defines
    file-local too or calls."""
    scanned = {source: scan(source) for source in sources}
    defined = collections.defaultdict(list)
    for source in sources:
        for name in scanned[source][0]:
            defined[name].append(source)
    problems = []
    for name, where in sorted(defined.items()):
        base = ', '.join(os.path.basename(s) for s in where)
        if len(where) > 1:
            problems.append(f'{name} is file-local in {base}')
            continue
        callers = [os.path.basename(s) for s in sources if s not in where and name in scanned[s][1]]
        if callers:
            problems.append(f'{name}, file-local in {base}, is called in {", ".join(callers)}')
    return problems


def main(builds):
    found = 0
    for build in builds:
        for batch in sorted(glob.glob(os.path.join(build, 'CMakeFiles', '*', 'Unity', '*.cxx'))):
            with open(batch) as f:
                sources = [s for s in re.findall(r'#include "([^"]+)"', f.read()) if s.endswith('.cpp')]
            for problem in check_batch(sources):
                found += 1
                print(f'unity-check: {batch}: {problem}')
    return 1 if found else 0


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
