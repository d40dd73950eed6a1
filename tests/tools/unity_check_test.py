#!/usr/bin/env python3
"""tools/unity-check.py on small batches: what a batch lets one source's file-local function take
over, and what it does not."""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import types
import unittest
from importlib.machinery import SourceFileLoader

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The checker is a script (its name is no module name): loaded from its file.
loader = SourceFileLoader('unity_check', os.path.join(ROOT, 'tools', 'unity-check.py'))
unity_check = types.ModuleType(loader.name)
sys.modules[loader.name] = unity_check
loader.exec_module(unity_check)

# A file-local Twice(int) ahead of a source that calls the header's Twice(double) with an int: file
# by file the program prints 108, batched 8.
TWICE_H = 'double Twice(double x);\n'
TWICE_LOCAL = '''
    namespace {
    int Twice(int) { return 8; }
    }
    int Eight() { return Twice(0); }
'''
TWICE_CALLER = '''
    #include <cstdio>
    #include "twice.h"
    double Twice(double x) { return x * 2; }
    int main() { std::printf("%d\\n", int(Twice(54))); }
'''


class Batch:
    """A build folder with one unity batch of the given (name, text) sources, in that order."""

    def __init__(self, sources):
        self.dir = tempfile.mkdtemp(prefix='unity-check-')
        unity = os.path.join(self.dir, 'CMakeFiles', 'lib.dir', 'Unity')
        os.makedirs(unity)
        self.paths = []
        for name, text in sources:
            path = os.path.join(self.dir, name)
            with open(path, 'w') as f:
                f.write(textwrap.dedent(text))
            if name.endswith('.cpp'):
                self.paths.append(path)
        self.batch = os.path.join(unity, 'unity_0_cxx.cxx')
        with open(self.batch, 'w') as f:
            f.write(''.join(f'#include "{p}"\n' for p in self.paths))

    def close(self):
        shutil.rmtree(self.dir)


class UnityCheckTest(unittest.TestCase):
    def problems(self, sources):
        batch = Batch(sources)
        self.addCleanup(batch.close)
        return unity_check.check_batch(batch.paths)

    def test_takeovers_are_found(self):
        cases = {
            'out-matches a function declared elsewhere': (
                [('twice.h', TWICE_H), ('a.cpp', TWICE_LOCAL), ('b.cpp', TWICE_CALLER)], 'Twice'),
            'static in a named namespace': (
                [('a.cpp', 'namespace app { static int Width(long) { return 1; } }'),
                 ('b.cpp', 'namespace app { int Width(int); int F() { return Width(3); } }')], 'Width'),
            'with a noexcept condition': (
                [('a.cpp', 'namespace { int Size(int n) noexcept(true) { return n; } }'),
                 ('b.cpp', 'long Size(long); long G() { return Size(2); }')], 'Size'),
            'in a namespace nested in an anonymous one': (
                [('a.cpp', 'namespace { namespace inner { int Pick(int) { return 1; } } }'),
                 ('b.cpp', 'int Pick(double); int H() { return Pick(1); }')], 'Pick'),
            'two file-local functions of one name': (
                [('a.cpp', 'static int Round(int x) { return x; }'),
                 ('b.cpp', 'namespace { long Round(long x) { return x + 1; } }')], 'Round'),
            'a template, called in an earlier source': (
                [('a.cpp', 'template <class T> T Clamp(T); int K() { return Clamp(1); }'),
                 ('b.cpp', 'namespace { template <class T> T Clamp(T x) noexcept { return x; } }')], 'Clamp'),
        }
        for what, (sources, name) in cases.items():
            with self.subTest(what):
                problems = self.problems(sources)
                self.assertEqual(len(problems), 1, problems)
                self.assertRegex(problems[0], rf'^{name}\b')

    def test_what_no_batch_takes_over_passes(self):
        cases = {
            'member and qualified calls': [
                ('a.cpp', 'namespace { int Width(int) { return 1; } }'),
                ('b.cpp', 'struct S { int Width(long); }; int F(S s, S* p) { return s.Width(1) + p->Width(2) + ui::Width(3); }')],
            'member definitions and constructors in an anonymous namespace': [
                ('a.cpp', 'namespace { struct T { T(); int v; }; T::T() : v(Init(1)) {} }'),
                ('b.cpp', 'int v(int); int Init(int); int G() { return v(1) + Init(2); }')],
            'static members, variables and lambdas': [
                ('a.cpp', 'struct U { static int Make(int) { return 1; } };\n'
                          'static const int kSize(4);\nstatic auto twice = [](int x) { return 2 * x; };'),
                ('b.cpp', 'int Make(long); int kSize(int); int H() { return Make(1) + kSize(2); }')],
            'names in comments and strings': [
                ('a.cpp', 'namespace { int Quote(int) { return 1; } }'),
                ('b.cpp', '// Quote(1)\nconst char* q = "Quote(2)"; /* Quote(3) */')],
        }
        for what, sources in cases.items():
            with self.subTest(what):
                self.assertEqual(self.problems(sources), [])

    def test_the_program_fails_naming_the_batch(self):
        batch = Batch([('twice.h', TWICE_H), ('a.cpp', TWICE_LOCAL), ('b.cpp', TWICE_CALLER)])
        self.addCleanup(batch.close)
        run = subprocess.run([sys.executable, os.path.join(ROOT, 'tools', 'unity-check.py'), batch.dir],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 1)
        self.assertIn(batch.batch, run.stdout)
        self.assertIn('Twice, file-local in a.cpp, is called in b.cpp', run.stdout)

    @unittest.skipUnless(shutil.which('c++'), 'no C++ compiler')
    def test_the_fixture_prints_otherwise_batched(self):
        # The takeover is real: the same two sources print 108 compiled one by one, 8 batched.
        batch = Batch([('twice.h', TWICE_H), ('a.cpp', TWICE_LOCAL), ('b.cpp', TWICE_CALLER)])
        self.addCleanup(batch.close)
        printed = []
        for name, sources in (('alone', batch.paths), ('batched', [batch.batch])):
            program = os.path.join(batch.dir, name)
            subprocess.run(['c++', '-o', program, *sources], check=True)
            printed.append(subprocess.run([program], capture_output=True, text=True, check=True).stdout)
        self.assertEqual(printed, ['108\n', '8\n'])


if __name__ == '__main__':
    unittest.main()
