"""Tests of the mutation tool (tools/mutate.py) on a small fixture; no build, no mutation run."""

import math
import struct
import sys
import unittest
from fractions import Fraction
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tools"))
import mutate  # noqa: E402

FIXTURE = (HERE / "fixture.cpp").read_text()

# Every mutant of the fixture, by line. Lines 1 to 4 (a comment, an #include and a two-line
# #define), the string on line 25 and the template arguments on line 26 have none.
EXPECTED = {
    14: ["1 → 2", "1 → 0", "0.5f → 0.50000006f", "0.5f → 0.75f", "swapped with the next row"],
    15: ["2 → 3", "2 → 1", "0.1f → 0.10000001f", "0.1f → 0.15f"],
    21: ["return value → true", "return value → false", "< → <=", "< → >", "< → !="],
    26: ["1 → 2", "1 → 0", "2 → 3", "2 → 1"],
    27: ["static_cast<float> removed", "return value → {}", "static_cast<double> removed",
         "* → /", "0.1 → 0.10000000000000002", "0.1 → 0.15", "- → +", "1.0f → 1.0000001f",
         "1.0f → 1.5f"],
    31: ["! removed", "if condition negated", "|| → &&", ">= → >", ">= → <=", ">= → ==",
         "0x10 → 0x11", "0x10 → 0xF"],
    32: ["statement removed", "swapped with the next statement", "+= → -=", "2 → 3", "2 → 1"],
    33: ["statement removed"],
    35: ["while condition negated", "operands of && swapped", "&& → ||"],
    36: ["statement removed"],
    38: ["0 → 1", "0 → (-1)", "for condition negated", "!= → ==", "!= → <", "!= → >", "4 → 5",
         "4 → 3"],
    39: ["statement removed", "* → /", "/ → *", "3 → 4", "3 → 2"],
    41: ["! removed"],  # negating the whole condition would make the same program
    42: ["return removed"],
    # Lines 47 and 48 cannot be swapped to any effect: no mutant. Line 49 reads what 48 writes.
    47: ["0 → 1", "0 → (-1)", "statement removed"],
    48: ["1 → 2", "1 → 0", "statement removed", "swapped with the next statement"],
    49: ["statement removed"],
}


def fixture_mutants():
    return mutate.Generator("game/fixture.cpp", FIXTURE).mutants()


def line_after(mutant, line):
    return mutant.apply(FIXTURE).splitlines()[line - 1].strip()


class GeneratorTest(unittest.TestCase):
    def test_each_operator_yields_its_mutants_and_nothing_else(self):
        found = {}
        for m in fixture_mutants():
            found.setdefault(m.line, []).append(m.description)
        self.assertEqual(
            {line: sorted(d) for line, d in found.items()},
            {line: sorted(d) for line, d in EXPECTED.items()})

    def test_mutants_change_the_source_as_described(self):
        by_name = {(m.line, m.description): m for m in fixture_mutants()}
        cases = [
            (27, "static_cast<double> removed", 27,
             "return static_cast<float>((x) * 0.1) - 1.0f;"),
            (27, "return value → {}", 27, "{ static_cast<void>(static_cast<float>("
             "static_cast<double>(x) * 0.1) - 1.0f); return {}; }"),
            (21, "return value → false", 21, "{ static_cast<void>(a < b); return false; }"),
            (35, "operands of && swapped", 35, "while (Steady() && Ready()) {"),
            (35, "while condition negated", 35, "while (!(Ready() && Steady())) {"),
            (14, "swapped with the next row", 14, "{2, 0.1f},"),
            (14, "swapped with the next row", 15, "{1, 0.5f},"),
            (32, "swapped with the next statement", 32, "Report(total);"),
            (33, "statement removed", 33, ""),
            (38, "0 → (-1)", 38, "for (int i = (-1); i != 4; ++i) {"),
        ]
        for line, description, shown, expected in cases:
            with self.subTest(line=line, description=description, shown=shown):
                self.assertEqual(line_after(by_name[(line, description)], shown), expected)

    def test_a_mutation_repeated_on_a_line_is_numbered(self):
        text = "bool In(float v) {\n    return 0.5f < v && v < 2.0f;\n}\n"
        descriptions = [m.description for m in mutate.Generator("f.cpp", text).mutants()]
        self.assertIn("< → <= (1st)", descriptions)
        self.assertIn("< → <= (2nd)", descriptions)
        self.assertNotIn("< → <=", descriptions)

    def test_nudged_literals_read_back_as_the_next_representable_value(self):
        def as_float32(text):
            return struct.unpack("<f", struct.pack("<f", float(Fraction(text))))[0]

        for literal, single in [("0.1", True), ("1.0", True), ("0.0", True), ("24.0", True),
                                ("1.002002", True), ("0.1", False), ("6.5", False),
                                ("0.0025", False)]:
            with self.subTest(literal=literal, single=single):
                value = float(literal)
                if single:
                    value = mutate.float32(value)
                    expected = mutate.float32_step(value, 1)
                    written = mutate.float_literal(expected, True)
                    self.assertEqual(as_float32(written), expected)
                else:
                    expected = math.nextafter(value, math.inf)
                    written = mutate.float_literal(expected, False)
                    self.assertEqual(float(written), expected)
                self.assertNotEqual(expected, value)


class EquivalentsTest(unittest.TestCase):
    DOC = "\n".join([
        "# Testing",
        "| File | Line | Mutation | Why |",
        "|---|---|---|---|",
        "| game/other.cpp | `x` | `y` | a table under another heading is not read |",
        "## Equivalent mutants",
        "| File | Line | Mutation | Why it cannot change behaviour |",
        "|---|---|---|---|",
        "| game/fixture.cpp | `if (!flag \\|\\| total >= 0x10) {` | `0x10 → 0x11` | reason one |",
        "| game/fixture.cpp | `total += 2;` | `statement removed` | reason two |",
        "| game/fixture.cpp | `gone();` | `statement removed` | reason three |",
    ])

    def results(self, outcome):
        return [mutate.Result(m, outcome) for m in fixture_mutants()]

    def test_the_table_is_read_with_its_escaped_bars(self):
        entries = mutate.read_equivalents(self.DOC)
        self.assertEqual([(e.file, e.content, e.mutation, e.doc_line) for e in entries], [
            ("game/fixture.cpp", "if (!flag || total >= 0x10) {", "0x10 → 0x11", 8),
            ("game/fixture.cpp", "total += 2;", "statement removed", 9),
            ("game/fixture.cpp", "gone();", "statement removed", 10),
        ])

    def test_a_listed_survivor_counts_as_equivalent_and_an_unmatched_entry_is_stale(self):
        entries = mutate.read_equivalents(self.DOC)
        results = self.results("survived")
        self.assertEqual(mutate.classify(results, entries), [])
        equivalent = [(r.mutant.line, r.mutant.description) for r in results
                      if r.outcome == "equivalent"]
        self.assertEqual(equivalent, [(31, "0x10 → 0x11"), (32, "statement removed")])
        stale = mutate.stale(entries, [r.mutant for r in results], {"game/fixture.cpp"})
        self.assertEqual([e.content for e in stale], ["gone();"])
        # Only a file mutated whole can show that an entry is stale.
        self.assertEqual(mutate.stale(entries, [], set()), [])

    def test_a_listed_mutant_that_the_tests_catch_is_reported(self):
        entries = mutate.read_equivalents(self.DOC)
        results = self.results("caught")
        wrong = mutate.classify(results, entries)
        self.assertEqual([(e.doc_line, r.outcome) for e, r in wrong], [(8, "caught"),
                                                                       (9, "caught")])
        self.assertTrue(all(r.outcome == "caught" for r in results))


class SecondChanceTest(unittest.TestCase):
    def test_only_survivors_run_again_and_only_a_failure_there_catches_them(self):
        mutants = fixture_mutants()[:6]
        first = ["caught", "equivalent", "survived", "survived", "survived", "survived"]
        again = {mutants[2].description: "caught", mutants[3].description: "timeout",
                 mutants[4].description: "not built", mutants[5].description: "survived"}
        results = [mutate.Result(m, o) for m, o in zip(mutants, first)]
        given = []

        def retry(survivors):
            given.extend(survivors)
            return [mutate.Result(m, again[m.description], "Suite.Test") for m in survivors]

        self.assertEqual(mutate.second_chance(results, retry), (4, 1))
        self.assertEqual(given, mutants[2:])
        self.assertEqual([r.outcome for r in results],
                         ["caught", "equivalent", "caught", "survived", "survived", "survived"])
        self.assertEqual(results[2].detail, "Suite.Test (sanitizers)")

    def test_a_listed_row_is_held_to_the_sanitizer_build_too(self):
        # Both listed mutants survive the plain build; the sanitizer build catches one of them.
        entries = mutate.read_equivalents(EquivalentsTest.DOC)
        results = [mutate.Result(m, "survived") for m in fixture_mutants()]
        listed = {(e.file, e.content, e.mutation) for e in entries}
        given = []

        def retry(survivors):
            given.extend(survivors)
            return [mutate.Result(m, "caught" if m.description == "0x10 → 0x11" else "survived",
                                  "Suite.Test") for m in survivors]

        given_count, caught, wrong = mutate.judge(results, entries, retry)
        self.assertEqual((given_count, caught), (len(results), 1))
        self.assertTrue(listed & {(m.file, m.content, m.description) for m in given},
                        "the listed survivors were not run again")
        self.assertEqual([(e.doc_line, r.outcome, r.detail) for e, r in wrong],
                         [(8, "caught", "Suite.Test (sanitizers)")])
        self.assertEqual([(r.mutant.line, r.mutant.description) for r in results
                          if r.outcome == "equivalent"], [(32, "statement removed")])

    def test_without_survivors_the_sanitizer_build_is_not_needed(self):
        results = [mutate.Result(m, "caught") for m in fixture_mutants()[:2]]
        self.assertEqual(
            mutate.second_chance(results, lambda survivors: self.fail("retried " + str(survivors))),
            (0, 0))
        self.assertEqual([r.outcome for r in results], ["caught", "caught"])


class SummaryTest(unittest.TestCase):
    def test_the_closing_line_and_the_exit_status(self):
        m = fixture_mutants()[0]
        cases = [
            (["caught", "timeout", "equivalent", "not built"],
             "3 mutants, 2 caught, 1 equivalent, 0 survived", 0),
            (["caught", "survived", "not built", "survived"],
             "3 mutants, 1 caught, 0 equivalent, 2 survived", 1),
            ([], "0 mutants, 0 caught, 0 equivalent, 0 survived", 0),
        ]
        for outcomes, line, status in cases:
            with self.subTest(outcomes=outcomes):
                results = [mutate.Result(m, o) for o in outcomes]
                self.assertEqual(mutate.summary(results), (line, status))
        # A stale row fails the run though every mutant is caught or equivalent.
        self.assertEqual(mutate.summary([mutate.Result(m, "caught")], stale_rows=1),
                         ("1 mutants, 1 caught, 0 equivalent, 0 survived; 1 stale rows in the "
                          "list of equivalent mutants", 1))


class ChoiceTest(unittest.TestCase):
    def test_platforms_player_rules_are_mutated_and_its_other_files_are_not(self):
        rules = mutate.player_rule_files()
        self.assertIn("platform/key_table.cpp", rules)
        self.assertIn("platform/key_table.h", rules)
        self.assertTrue(all(f.startswith("platform/") for f in rules), rules)
        everything = mutate.sources([])
        self.assertIn("game/game.cpp", everything)
        self.assertTrue(set(rules) <= set(everything))
        self.assertEqual(mutate.sources(["platform/frame_pace.cpp"]), ["platform/frame_pace.cpp"])
        # The rules every side shares run through the double's own tests; the program sides'
        # calls are not in the host tests at all.
        for other in ("platform/window_rules.cpp", "platform/program_input.cpp",
                      "platform/platform.h", "testdouble/user32.cpp"):
            with self.subTest(other=other), self.assertRaises(SystemExit):
                mutate.sources([other])


if __name__ == "__main__":
    unittest.main()
