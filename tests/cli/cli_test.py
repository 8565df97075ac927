#!/usr/bin/env python3
"""End-to-end checks of the velka program: bad command lines, the card folder,
velka.ini and the probe line. Usage: cli_test.py VELKA [unittest names...]"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

VELKA = None

USAGE = ("usage: velka [--card DIR | --no-card] [--scale N] [--fullscreen] [--script FILE] [--window] "
         "[--mute] [--fast] [--speed S] [--background pause|run] [--ram pico|due|BYTES] [--volume N] "
         "[--position X,Y] [--config FILE] [--console] [--clock MS]\n")


class CliTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velka-cli-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.env = dict(os.environ)
        self.env.update(HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                        SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        for name in ("VELKA_SHOW_BLOCKS", "VELKA_NS_PER_BLOCK"):
            self.env.pop(name, None)
        # A script path that does not exist: the run gets through start-up and ends.
        self.no_script = os.path.join(self.home, "no-such-script.txt")

    def run_velka(self, *args, env=None):
        return subprocess.run([VELKA, *args], env=env or self.env, capture_output=True,
                              timeout=90, stdin=subprocess.DEVNULL)

    def path(self, *parts):
        return os.path.join(self.home, *parts)

    def write(self, path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def read(self, path):
        with open(path) as f:
            return f.read()

    def test_usage_errors(self):
        for args in (["--bogus"], ["--scale"], ["--script"], ["--card", "x", "--script"],
                     ["--background", "later"], ["--color"], ["--no-card", "extra"]):
            with self.subTest(args=args):
                r = self.run_velka(*args)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stderr.decode(), USAGE)
                self.assertEqual(r.stdout, b"")
        # Nothing is made before the command line is accepted.
        self.assertFalse(os.path.exists(self.path("Velka")))

    def test_ram_errors(self):
        for figure in ("0", "12x", "-3", "4294967297", "4194304K"):
            with self.subTest(figure=figure):
                r = self.run_velka("--ram", figure)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stderr.decode(),
                                 "velka: --ram takes pico, due or a number of bytes, not %s\n" % figure)
        # The figure is checked after every option, so a later good one wins...
        r = self.run_velka("--ram", "12x", "--ram", "64K", "--script", self.no_script)
        self.assertNotIn(b"--ram takes", r.stderr)
        # ...and a usage error comes first.
        r = self.run_velka("--ram", "12x", "--bogus")
        self.assertEqual(r.stderr.decode(), USAGE)

    def test_default_card_folder_is_seeded(self):
        r = self.run_velka("--script", self.no_script)
        self.assertGreaterEqual(r.returncode, 0, r.stderr)
        self.assertNotIn(b"so no SD card", r.stderr)
        self.assertTrue(os.path.isdir(self.path("Velka", "SD")))
        self.assertEqual(self.read(self.path("Velka", "SD", "netconnect.ini")), "host=localhost\nport=16384\n")

    def test_existing_netconnect_is_kept(self):
        ini = self.path("Velka", "SD", "netconnect.ini")
        self.write(ini, "host=example.invalid\nport=1\n")
        self.run_velka("--script", self.no_script)
        self.assertEqual(self.read(ini), "host=example.invalid\nport=1\n")
        # Card out: the default folder is neither made nor seeded.
        shutil.rmtree(self.path("Velka"))
        r = self.run_velka("--no-card", "--script", self.no_script)
        self.assertNotIn(b"so no SD card", r.stderr)
        self.assertFalse(os.path.exists(self.path("Velka")))

    def test_missing_card_folder(self):
        missing = self.path("cards", "none")
        r = self.run_velka("--card", missing + "/", "--script", self.no_script)
        self.assertGreaterEqual(r.returncode, 0, r.stderr)
        self.assertIn(("velka: no folder %s, so no SD card\n" % missing).encode(), r.stderr)
        self.assertFalse(os.path.exists(self.path("cards")))
        self.assertFalse(os.path.exists(self.path("Velka")))
        # "~" is the home folder.
        r = self.run_velka("--card", "~/elsewhere", "--script", self.no_script)
        self.assertIn(("velka: no folder %s, so no SD card\n" % self.path("elsewhere")).encode(), r.stderr)

    def test_settings_file_and_options(self):
        config = self.path("conf", "mine.ini")
        self.write(config, "# mine\r\ncard = ~/from-file/ \r\nram=due\n")
        r = self.run_velka("--config", config, "--script", self.no_script)
        self.assertIn(("velka: no folder %s, so no SD card\n" % self.path("from-file")).encode(), r.stderr)
        # The command line wins over the file.
        r = self.run_velka("--config", config, "--card", self.path("from-line"), "--script", self.no_script)
        self.assertIn(b"from-line, so no SD card", r.stderr)
        self.assertNotIn(b"from-file", r.stderr)
        # A bad figure in the file is ignored, not an error.
        self.write(config, "ram=12x\n")
        r = self.run_velka("--config", config, "--script", self.no_script)
        self.assertNotIn(b"--ram takes", r.stderr)
        # A check script without --config never reads the default velka.ini.
        self.write(self.path("data", "Velka", "Emulator", "velka.ini"), "card=~/from-default\n")
        r = self.run_velka("--script", self.no_script)
        self.assertNotIn(b"from-default", r.stderr)
        self.assertTrue(os.path.isdir(self.path("Velka", "SD")))

    def test_probe_line(self):
        script = self.path("wait.txt")
        self.write(script, "wait 1000\n")
        env = dict(self.env, VELKA_SHOW_BLOCKS="")
        r = self.run_velka("--no-card", "--script", script, env=env)
        self.assertIn(b"velka: probe 0 blocks; 140.0 ns a block\n", r.stderr)
        env["VELKA_NS_PER_BLOCK"] = "250"
        r = self.run_velka("--no-card", "--script", script, env=env)
        self.assertIn(b"velka: probe 0 blocks; 250.0 ns a block\n", r.stderr)
        env["VELKA_NS_PER_BLOCK"] = "-4"
        r = self.run_velka("--no-card", "--script", script, env=env)
        self.assertIn(b"velka: probe 0 blocks; 140.0 ns a block\n", r.stderr)
        del env["VELKA_SHOW_BLOCKS"]
        r = self.run_velka("--no-card", "--script", script, env=env)
        self.assertNotIn(b"velka: probe", r.stderr)


if __name__ == "__main__":
    VELKA = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2)
