#!/usr/bin/env python3
"""cmake/CompilerCache.cmake: the launcher a build compiles through, by what the developer gave.

    compiler_cache_test.py [CMAKE]

Each case runs the file in CMake's script mode in a folder of its own (which stands for the
checkout) with a PATH of one folder, holding a stand-in ccache or nothing."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CMAKE = sys.argv.pop(1) if len(sys.argv) > 1 else 'cmake'


def configure(launcher, ccache_on_path):
    """The launcher list the file leaves, and what it told the developer."""
    with tempfile.TemporaryDirectory() as top:
        bin_dir = os.path.join(top, 'bin')
        os.mkdir(bin_dir)
        if ccache_on_path:
            stand_in = os.path.join(bin_dir, 'ccache')
            with open(stand_in, 'w') as f:
                f.write('#!/bin/sh\nexec "$@"\n')
            os.chmod(stand_in, 0o755)
        probe = os.path.join(top, 'probe.cmake')
        with open(probe, 'w') as f:
            f.write('include(%s/cmake/CompilerCache.cmake)\n' % ROOT)
            f.write('message(STATUS "launcher: ${CMAKE_CXX_COMPILER_LAUNCHER}")\n')
        args = [CMAKE]
        if launcher is not None:
            args.append('-DCMAKE_CXX_COMPILER_LAUNCHER=' + launcher)
        env = dict(os.environ, PATH=bin_dir)
        env.pop('CMAKE_CXX_COMPILER_LAUNCHER', None)
        run = subprocess.run(args + ['-P', probe], cwd=top, env=env, capture_output=True, text=True,
                             check=True)
        out = run.stdout + run.stderr
        line = next(l for l in out.splitlines() if l.startswith('-- launcher: '))
        words = line[len('-- launcher: '):].split(';') if line != '-- launcher: ' else []
        settings = ['env', 'CCACHE_BASEDIR=' + top, 'CCACHE_NOHASHDIR=1',
                    'CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime,time_macros,pch_defines']
        return words, out, settings, os.path.join(bin_dir, 'ccache')


class CompilerCacheTest(unittest.TestCase):
    def test_ccache_gets_the_settings_however_it_is_started(self):
        cases = [
            ('none given, ccache installed', None, True, lambda found: [found]),
            ('ccache by name', 'ccache', False, lambda found: ['ccache']),
            ('ccache by path', '/opt/cc/bin/ccache', False, lambda found: ['/opt/cc/bin/ccache']),
            ('ccache behind env', 'env;CCACHE_DEBUG=1;ccache', False,
             lambda found: ['env', 'CCACHE_DEBUG=1', 'ccache']),
        ]
        for what, launcher, on_path, given in cases:
            with self.subTest(what):
                words, out, settings, found = configure(launcher, on_path)
                self.assertEqual(words, settings + given(found))
                self.assertNotIn('is not ccache', out)

    def test_another_launcher_is_kept_and_named(self):
        words, out, _, _ = configure('sccache', True)
        self.assertEqual(words, ['sccache'])
        self.assertIn('"sccache" is not ccache', ' '.join(out.split()))
        self.assertIn('precompiled header', out)

    def test_no_launcher_without_ccache(self):
        words, out, _, _ = configure(None, False)
        self.assertEqual(words, [])
        self.assertNotIn('is not ccache', out)


if __name__ == '__main__':
    unittest.main()
