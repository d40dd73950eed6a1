#!/usr/bin/env python3
"""tools/tests-of.py on the tree's own sources: a unit split by topic, a private helper reached only
through another unit, a source that defines what another header declares, a program's main; and
every source of the libraries and the adapter has a test program to name."""
import os
import subprocess
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, 'tools', 'tests-of.py')


def tests_of(*sources):
    r = subprocess.run([sys.executable, TOOL, *sources], cwd=ROOT, capture_output=True, text=True)
    return r.returncode, r.stdout.split(), r.stderr


class TestsOf(unittest.TestCase):
    def test_names_the_tests_of_each_kind_of_source(self):
        cases = [
            ('platform/ui/UiMetafile_pens.cpp', 'tests_platform_ui_UiMetafile_lines_test'),
            ('lib/data/MDataSet.cpp', 'tests_lib_data_MDataSet_test'),
            ('platform/ui/UiKeyRepeat.cpp', 'tests_platform_ui_UiApplication_test'),
            ('platform/ui/UiPrinterPort.cpp', 'tests_platform_ui_UiPrinter_test'),
            ('app/WGElzabEco/wgelzabeco_export.cpp', 'tests_app_wgelzabeco_test'),
            ('app/launch/main.cpp', 'tests_app_launch_Launcher_test'),
        ]
        for source, program in cases:
            with self.subTest(source=source):
                status, out, _ = tests_of(source)
                self.assertEqual(status, 0)
                self.assertIn(program, out)

    def test_every_source_has_a_test_program(self):
        sources = [os.path.relpath(os.path.join(d, n), ROOT)
                   for top in ('platform', 'lib', 'app')
                   for d, _, names in os.walk(os.path.join(ROOT, top)) for n in names if n.endswith('.cpp')]
        status, _, err = tests_of(*sorted(sources))
        self.assertEqual(status, 0, err)

    def test_a_missing_source_fails(self):
        status, out, err = tests_of('lib/data/NoSuchUnit.cpp')
        self.assertEqual((status, out), (1, []))
        self.assertIn('no such source', err)


if __name__ == '__main__':
    unittest.main()
