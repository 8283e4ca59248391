#!/usr/bin/env python3
"""Mutation testing of the game's sources against the host unit tests (behind scripts/mutate).

One source-level change (a mutant) at a time: the mutated file is written to a worker's own
overlay folder, the one object (or, for a header, each object that includes it) is compiled
again with the mutate preset's own command, the game's shared library is relinked in the
worker's folder, and the test program runs against it with --gtest_fail_fast, the test suites
that caught this file's mutants before (or named after it) first. A mutant that survives runs
again the same way in the mutate-asan build (AddressSanitizer and UBSan), made the first time it
is needed; caught there, it is caught. Only a mutant that survives both counts as equivalent when
docs/testing.md lists it; a listed one that either build catches is a stale row, and the run
fails until the row goes. docs/testing.md says more.
"""

import argparse
import bisect
import concurrent.futures
import json
import math
import os
import queue
import re
import shlex
import shutil
import struct
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from fractions import Fraction
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# The game's four folders, whole, and platform/'s player rules (below), in this order.
FOLDERS = ("app", "game", "graphics", "scene", "platform")
GAME_FOLDERS = FOLDERS[:4]
# The mutate build's libraries of mutable code, by CMake target: the game's sources, and the
# player's rules that the host tests check once for every side (platform/rules.cmake's
# KELVO_PLAYER_RULES), each relinked in a worker's folder as lib<target>.so.
LIBRARIES = ("kelvo_game", "kelvo_player_rules")
EQUIVALENTS = ROOT / "docs" / "testing.md"


def player_rule_files():
    """platform/'s files that the host tests hold: the .cpp files of KELVO_PLAYER_RULES in
    platform/rules.cmake, and their headers."""
    rules = (ROOT / "platform" / "rules.cmake").read_text()
    listed = re.search(r"set\(KELVO_PLAYER_RULES(.*?)\)", rules, re.S)
    files = []
    for name in re.findall(r"/(\w+)\.cpp", listed.group(1) if listed else ""):
        files.append(f"platform/{name}.cpp")
        if (ROOT / "platform" / f"{name}.h").is_file():
            files.append(f"platform/{name}.h")
    return sorted(files)


def mutable_files():
    """Every file the tool mutates: the .cpp and .h files of the game's folders, and the player's
    rules of platform/."""
    return [str(p.relative_to(ROOT)) for folder in GAME_FOLDERS
            for p in sorted((ROOT / folder).iterdir()) if p.suffix in (".cpp", ".h")] + \
        player_rule_files()

# ---- Reading C++ -------------------------------------------------------------------------------


@dataclass
class Token:
    kind: str  # ident, number, string (string and character literals) or punct
    text: str
    start: int
    end: int
    line: int


PUNCTUATORS = sorted(
    "<<= >>= <=> ->* ... :: -> ++ -- << >> <= >= == != && || += -= *= /= %= &= |= ^= .* ## "
    "{ } [ ] ( ) ; : , . ? ~ ! + - * / % ^ & | = < > #".split(), key=len, reverse=True)
TOKEN = re.compile(
    r"""(?P<space>\s+)
      | (?P<comment>//[^\n]*|/\*.*?\*/)
      | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)"
                  |(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"
                  |(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
      | (?P<number>\.?\d(?:[eEpP][+-]|'(?=\w)|[\w.])*)
      | (?P<ident>[A-Za-z_]\w*)
      | (?P<punct>""" + "|".join(map(re.escape, PUNCTUATORS)) + ")",
    re.X | re.S)
DIRECTIVE = re.compile(r"[ \t]*#")


def tokenize(text):
    """The tokens of a source, without comments and preprocessor lines."""
    newlines = [i for i, c in enumerate(text) if c == "\n"]
    tokens, pos, line_start = [], 0, True
    while pos < len(text):
        if line_start and DIRECTIVE.match(text, pos):
            # A directive runs to the end of its line, continued lines included.
            end = text.find("\n", pos)
            while end != -1 and text[end - 1] == "\\":
                end = text.find("\n", end + 1)
            pos = len(text) if end == -1 else end
            continue
        m = TOKEN.match(text, pos)
        if not m:
            raise ValueError(f"cannot read the source at {text[pos:pos + 30]!r}")
        kind = m.lastgroup
        if kind == "space":
            line_start = line_start or "\n" in m.group()
        elif kind != "comment":
            line = 1 + bisect.bisect_left(newlines, m.start())
            tokens.append(Token(kind, m.group(), m.start(), m.end(), line))
            line_start = False
        pos = m.end()
    return tokens


TYPE_KEYWORDS = set("bool char char16_t char32_t double float int long short signed unsigned void "
                    "wchar_t auto".split())
VALUE_KEYWORDS = {"this", "true", "false", "nullptr"}
KEYWORDS = TYPE_KEYWORDS | VALUE_KEYWORDS | set(
    "alignas alignof asm break case catch class const const_cast constexpr continue decltype "
    "default delete do dynamic_cast else enum explicit extern for friend goto if inline "
    "mutable namespace new noexcept operator private protected public register "
    "reinterpret_cast return sizeof static static_assert static_cast struct switch template "
    "thread_local throw try typedef typeid typename union using virtual volatile while".split())
STD_TYPES = set("string vector size_t ptrdiff_t streamoff error_code file_status unique_ptr "
                "ifstream ofstream array".split())
BOOLEANS = {"true": "false", "false": "true", "TRUE": "FALSE", "FALSE": "TRUE",
            "GL_TRUE": "GL_FALSE", "GL_FALSE": "GL_TRUE"}


def is_operand_end(token):
    """True when a binary operator may follow the token."""
    if token.kind in ("number", "string"):
        return True
    if token.kind == "ident":
        return token.text not in KEYWORDS or token.text in VALUE_KEYWORDS
    return token.text in (")", "]")


def looks_like_type(name, type_names):
    return (name in TYPE_KEYWORDS or name in type_names or name in STD_TYPES
            or re.match(r"[A-Z][a-z]|GL[a-z]", name) is not None
            or name.endswith(("_t", "Proc")))


def matching(tokens):
    """Index of the partner of every bracket, brace and parenthesis."""
    pairs, stack = {}, []
    for i, t in enumerate(tokens):
        if t.text in ("(", "[", "{"):
            stack.append(i)
        elif t.text in (")", "]", "}"):
            if not stack:
                raise ValueError(f"unbalanced {t.text!r} on line {t.line}")
            j = stack.pop()
            pairs[i], pairs[j] = j, i
    if stack:
        raise ValueError(f"unclosed {tokens[stack[-1]].text!r} on line {tokens[stack[-1]].line}")
    return pairs


def template_tokens(tokens):
    """Indices of template angle brackets and of every token between them."""
    inside = set()
    for i, t in enumerate(tokens):
        if t.text != "<" or i == 0 or i in inside:
            continue
        prev = tokens[i - 1]
        if prev.kind != "ident" or prev.text in KEYWORDS and prev.text not in (
                "static_cast", "reinterpret_cast", "const_cast", "dynamic_cast", "template"):
            continue
        depth, parens, j = 1, 0, i + 1
        while j < len(tokens) and depth > 0:
            s, k = tokens[j].text, tokens[j].kind
            if s == "<" and tokens[j - 1].kind == "ident":
                depth += 1
            elif s in (">", ">>"):
                depth -= len(s)
            elif s == "(":
                parens += 1
            elif s == ")":
                parens -= 1
                if parens < 0:
                    break
            elif not (k in ("ident", "number") or s in ("::", ",", "*", "&", "[", "]", "...")):
                break
            j += 1
        if depth == 0 and parens == 0:
            inside.update(range(i, j))
    return inside


# ---- The mutants -------------------------------------------------------------------------------


@dataclass
class Mutant:
    file: str  # relative to the repository, e.g. game/game.cpp
    line: int
    end_line: int
    start: int  # the replaced characters
    end: int
    replacement: str
    description: str
    content: str  # the line as written, without its indentation

    def apply(self, text):
        return text[:self.start] + self.replacement + text[self.end:]

    def where(self):
        return f"{self.file}:{self.line}"


RELATIONAL = {"<": ("<=", ">", "!="), "<=": ("<", ">=", "=="), ">": (">=", "<", "!="),
              ">=": (">", "<=", "=="), "==": ("!=", "<=", ">="), "!=": ("==", "<", ">")}
ASSIGNMENTS = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="}
SWAPPED = {"+": "-", "-": "+", "*": "/", "/": "*", "+=": "-=", "-=": "+=", "*=": "/=",
              "/=": "*=", "&&": "||", "||": "&&", "|": "&", "&": "|"}


def float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def float32_step(value, steps):
    """The float steps representable values above a non-negative float."""
    bits = struct.unpack("<I", struct.pack("<f", value))[0]
    return struct.unpack("<f", struct.pack("<I", bits + steps))[0]


def float_literal(value, single):
    """The shortest decimal literal that a compiler reads as exactly value."""
    if single:
        low = float32_step(value, -1) if value > 0 else -float32_step(0.0, 1)
        high = float32_step(value, 1)
        exact = Fraction(value)
        for digits in range(1, 12):
            text = f"{value:.{digits}g}"
            if (exact + Fraction(low)) / 2 < Fraction(text) < (exact + Fraction(high)) / 2:
                break
    else:
        text = repr(value)
    return text if any(c in text for c in ".e") else text + ".0"


def number_mutants(text):
    """The replacements of one numeric literal: integers one up and one down; floating-point
    values the next representable one up, and one half as large again (1 for zero)."""
    m = re.fullmatch(r"(?i)(0x[0-9a-f']+|0b[01']+|\d[\d']*)(u?l{0,2}|l{1,2}u)", text)
    if m:
        digits, suffix = m.group(1).replace("'", ""), m.group(2)
        if digits.lower().startswith("0x"):
            value, form = int(digits, 16), "0x{:X}"
        elif digits.lower().startswith("0b"):
            value, form = int(digits, 2), "0b{:b}"
        elif len(digits) > 1 and digits.startswith("0"):
            value, form = int(digits, 8), "0{:o}"
        else:
            value, form = int(digits), "{}"
        out = []
        for other in (value + 1, value - 1):
            new = form.format(abs(other)) + suffix
            out.append(new if other >= 0 else f"(-{new})")
        return out
    m = re.fullmatch(r"(?i)((?:\d[\d']*)?\.?[\d']*(?:e[+-]?\d+)?)([fl]?)", text)
    if not m or not re.search(r"[.eE]", m.group(1)):
        return []  # hexadecimal floats and user-defined literals stay as they are
    single, suffix = m.group(2) in ("f", "F"), m.group(2)
    value = float(m.group(1).replace("'", ""))
    if single:
        value = float32(value)
        nudged = float32_step(value, 1)
    else:
        nudged = math.nextafter(value, math.inf)
    other = 1.0 if value == 0 else value * 1.5
    far = f"{other:.6g}"
    far = far if any(c in far for c in ".e") else far + ".0"
    return [float_literal(nudged, single) + suffix, far + suffix]


def type_names():
    """Names declared as types in the platform header and the game's headers."""
    names = set()
    sources = [ROOT / "platform" / "platform.h"]
    for folder in FOLDERS:
        sources += sorted((ROOT / folder).glob("*.h"))
    for path in sources:
        text = path.read_text()
        names.update(re.findall(r"\b(?:struct|class|union|enum)\s+(\w+)", text))
        names.update(re.findall(r"typedef\b[^;{}]*?\b(\w+)\s*;", text))
        names.update(re.findall(r"typedef\b[^;{}]*?\(\s*\w*\s*\*\s*(\w+)\s*\)", text))
        names.update(re.findall(r"\}\s*(\w+)\s*[,;]", text))
        names.update(re.findall(r"KELVO_DECLARE_HANDLE\((\w+)\)", text))
        names.update(re.findall(r"\busing\s+(\w+)\s*=", text))
    return names


class Generator:
    """Every mutant of one source file."""

    def __init__(self, path, text, types=frozenset()):
        self.path, self.text, self.types = path, text, types
        self.tokens = tokenize(text)
        self.match = matching(self.tokens)
        self.template = template_tokens(self.tokens)
        self.lines = text.splitlines()
        self.found = []

    def tok(self, i):
        return self.tokens[i] if 0 <= i < len(self.tokens) else Token("punct", "", 0, 0, 0)

    def add(self, first, last, replacement, description):
        """A mutant replacing the tokens first..last (inclusive)."""
        a, b = self.tokens[first], self.tokens[last]
        self.add_span(a.start, b.end, a.line, b.line, replacement, description)

    def add_span(self, start, end, line, end_line, replacement, description):
        content = self.lines[line - 1].strip()
        self.found.append(Mutant(self.path, line, end_line, start, end, replacement, description,
                                 content))

    def mutants(self):
        for i, t in enumerate(self.tokens):
            if i not in self.template:
                self.token_mutants(i, t)
        self.structure()
        return self.unique(sorted(self.found, key=lambda m: (m.start, m.end)))

    # -- one token at a time

    def is_binary(self, i):
        prev = self.tok(i - 1)
        if not is_operand_end(prev) or i - 1 in self.template:
            return False
        if self.tokens[i].text in ("*", "&"):
            if self.tok(i + 1).text in (")", ",", ">", "const"):
                return False  # a pointer or reference type
            return prev.kind != "ident" or not looks_like_type(prev.text, self.types)
        return True

    def token_mutants(self, i, t):
        s = t.text
        nearby = (self.tok(i - 1).kind, self.tok(i + 1).kind)
        if s in RELATIONAL and self.is_binary(i):
            pointer = "nullptr" in (self.tok(i - 1).text, self.tok(i + 1).text)
            for other in (RELATIONAL[s] if not pointer else [RELATIONAL[s][0]]):
                self.add(i, i, other, f"{s} → {other}")
        elif s in SWAPPED and (s.endswith("=") or s in ("&&", "||") or self.is_binary(i)):
            if s in ("+", "+=") and "string" in nearby:
                return  # text joined to a string literal: never a number
            self.add(i, i, SWAPPED[s], f"{s} → {SWAPPED[s]}")
        elif t.kind == "number" and self.tok(i - 1).text != "case":  # no duplicate labels
            for new in number_mutants(s):
                self.add(i, i, new, f"{s} → {new}")
        elif s in BOOLEANS:
            self.add(i, i, BOOLEANS[s], f"{s} → {BOOLEANS[s]}")
        elif s == "!":
            self.add(i, i, "", "! removed")
        elif (s == "static_cast" and self.tok(i + 1).text == "<"
              and self.tok(i + 2).text in ("double", "float") and self.tok(i + 3).text == ">"
              and self.tok(i + 4).text == "("):
            close = self.match[i + 4]
            inner = self.text[self.tokens[i + 4].start:self.tokens[close].end]
            self.add(i, close, inner, f"static_cast<{self.tok(i + 2).text}> removed")

    # -- statements, conditions and tables

    def structure(self):
        stack = []  # kinds of the open braces
        for i, t in enumerate(self.tokens):
            if t.text == "{":
                kind = self.brace_kind(i, stack[-1] if stack else "scope")
                stack.append(kind)
                if kind == "body":
                    self.block(i + 1, self.match[i], self.returns_bool(i))
                elif kind == "init" and self.tok(i - 1).text == "=":
                    self.table(i)
            elif t.text == "}":
                stack.pop()

    def brace_kind(self, i, outer):
        prev = self.tok(i - 1).text
        if outer in ("init", "body", "block"):
            return "init" if outer == "init" or prev not in (
                ")", ";", "{", "}", ":", "else", "do", "try") else "block"
        j = i - 1
        while j >= 0 and self.tokens[j].text not in (";", "{", "}"):
            j -= 1
        header = {t.text for t in self.tokens[j + 1:i]}
        if prev != "=" and header & {"namespace", "extern", "struct", "class", "union", "enum"}:
            return "scope"
        return "body" if prev in (")", "const", "override", "noexcept", "final") else "init"

    def returns_bool(self, brace):
        """Whether the function whose body opens at brace returns bool."""
        j = brace - 1
        while self.tok(j).text != ")":
            j -= 1
        j = self.match[j] - 1
        while self.tok(j).kind == "ident" or self.tok(j).text == "::":
            j -= 1
        return self.tok(j + 1).text == "bool"  # the return type is the name's first word

    def end_of_statement(self, i):
        while self.tok(i).text not in (";", ""):
            i = self.match[i] + 1 if self.tok(i).text in ("(", "[", "{") else i + 1
        return i

    def block(self, lo, hi, returns_bool):
        statements = []  # (kind, first, last) of the block's own statements, in order
        i = lo
        while i < hi:
            first = i
            i, kind = self.statement(i, returns_bool)
            statements.append((kind, first, i - 1))
        for a, b in zip(statements, statements[1:]):
            kinds = {a[0], b[0]}
            if kinds <= {"expr", "decl"} and "expr" in kinds and not (
                    a[0] == "decl" and self.declared(a[1], a[2]) in
                    {t.text for t in self.tokens[b[1]:b[2]]}) and not self.independent(a, b):
                self.swap(a[1], a[2], b[1], b[2], "swapped with the next statement")

    def independent(self, a, b):
        """Whether two statements are plain assignments that call nothing, go through no pointer
        or index, and neither writes what the other reads or writes: swapping them changes
        nothing, so no such mutant is made."""
        names = []
        for kind, first, last in (a, b):
            k = first
            while self.tokens[k].kind == "ident" or self.tokens[k].text == ".":
                k += 1
            parts = self.tokens[first:last]
            if kind != "expr" or self.tokens[k].text not in ASSIGNMENTS or any(
                    t.text in ("(", "*", "->", "[", "++", "--") for t in parts):
                return False
            target = "".join(t.text for t in self.tokens[first:k])
            used = set(re.findall(r"[A-Za-z_]\w*(?:\.[A-Za-z_]\w*)*",
                                  self.text[parts[0].start:parts[-1].end]))
            names.append((target, used))

        def touches(target, used):
            return any(n == target or n.startswith(target + ".") or target.startswith(n + ".")
                       for n in used)
        (target_a, used_a), (target_b, used_b) = names
        return not touches(target_a, used_b) and not touches(target_b, used_a)

    def statement(self, i, returns_bool):
        """Reads one statement from i; returns the index after it and its kind."""
        s = self.tok(i).text
        if s == "{":
            self.block(i + 1, self.match[i], returns_bool)
            return self.match[i] + 1, "block"
        if s in ("if", "while", "switch", "for"):
            j = i + 2 if self.tok(i + 1).text == "constexpr" else i + 1
            if s in ("if", "while"):
                self.condition(j, self.match[j], s)
            elif s == "for":
                self.for_condition(j)
            k, _ = self.statement(self.match[j] + 1, returns_bool)
            if s == "if" and self.tok(k).text == "else":
                k, _ = self.statement(k + 1, returns_bool)
            return k, "control"
        if s == "do":
            k, _ = self.statement(i + 1, returns_bool)
            self.condition(k + 1, self.match[k + 1], "while")
            return self.match[k + 1] + 2, "control"
        if s == "try":
            k, _ = self.statement(i + 1, returns_bool)
            while self.tok(k).text == "catch":
                k, _ = self.statement(self.match[k + 1] + 1, returns_bool)
            return k, "control"
        if s in ("case", "default"):
            k = i
            while self.tok(k).text != ":":
                k += 1
            return k + 1, "label"
        end = self.end_of_statement(i)
        if s == "return":
            self.return_mutants(i, end, returns_bool)
            return end + 1, "return"
        if s in ("break", "continue"):
            self.add(i, end, "", f"{s} removed")
            return end + 1, "jump"
        if s == ";":
            return i + 1, "empty"
        if (re.fullmatch(r"[A-Z][A-Z0-9_]*", s) and self.tok(i + 1).text == "("
                and self.tok(self.match[i + 1] + 1).text != ";"):
            return self.match[i + 1] + 1, "macro"  # a macro that expands to statements
        if self.is_expression(i):
            self.add(i, end, "", "statement removed")
            return end + 1, "expr"
        return end + 1, "decl"

    def declared(self, first, last):
        """The name a declaration statement declares."""
        k = first
        while k < last and self.tokens[k].text not in ("=", "(", "{", "[", ";"):
            k += 1
        return self.tok(k - 1).text

    def is_expression(self, i):
        t = self.tok(i)
        if t.text in ("*", "(", "++", "--", "::"):
            return True
        if t.kind != "ident" or (t.text in KEYWORDS and t.text not in (
                "this", "static_cast", "reinterpret_cast", "delete", "throw")):
            return False
        j = i + 1
        while True:
            if self.tok(j).text == "::" and self.tok(j + 1).kind == "ident":
                j += 2
            elif j in self.template:
                j += 1
            else:
                break
        return self.tok(j).text in ("(", ".", "->", "[", "=", "+=", "-=", "*=", "/=", "%=", "&=",
                                    "|=", "^=", "<<=", ">>=", "++", "--")

    def return_mutants(self, i, end, returns_bool):
        if end == i + 1:
            self.add(i, end, "", "return removed")
            return
        if end == i + 2 and (self.tok(i + 1).kind == "number" or self.tok(i + 1).text in (
                VALUE_KEYWORDS | set(BOOLEANS)) or self.tok(i + 1).text == "{"):
            return  # a literal: the token mutants change it
        # The value is still worked out, so that a parameter used only there stays used (an
        # unused one is an error) and calls keep their effects; only the result changes.
        value = self.text[self.tokens[i + 1].start:self.tokens[end - 1].end]
        for constant in (("true", "false") if returns_bool else ("{}",)):
            self.add(i, end, f"{{ static_cast<void>({value}); return {constant}; }}",
                     f"return value → {constant}")

    def condition(self, open_, close, keyword):
        inner = self.tokens[open_ + 1:close]
        if len(inner) == 1 and inner[0].kind != "ident" or inner and inner[0].text in BOOLEANS:
            return  # a literal condition: the token mutants change it
        if inner[0].text == "!" and self.postfix_only(open_ + 2, close):
            return  # the same as the mutant without that !
        a, b = self.tokens[open_ + 1], self.tokens[close - 1]
        self.add_span(a.start, b.end, a.line, b.line,
                      "!(" + self.text[a.start:b.end] + ")", f"{keyword} condition negated")
        # Operands of a lone || (or a lone && when there is no ||), when each holds a call: the
        # order of calls with effects matters.
        top, depth = [], 0
        for k in range(open_ + 1, close):
            s = self.tokens[k].text
            depth += s in ("(", "[", "{")
            depth -= s in (")", "]", "}")
            if depth == 0 and s in ("||", "&&", "?", "=", ","):
                top.append(k)
        ors = [k for k in top if self.tokens[k].text == "||"]
        ands = [k for k in top if self.tokens[k].text == "&&"]
        split = ors if ors else ands
        if len(split) != 1 or any(self.tokens[k].text in ("?", "=", ",") for k in top):
            return
        k = split[0]
        calls = [any(self.tokens[m].text == "(" and self.tokens[m - 1].kind == "ident"
                     for m in range(lo, hi)) for lo, hi in ((open_ + 1, k), (k + 1, close))]
        if all(calls):
            self.swap(open_ + 1, k - 1, k + 1, close - 1,
                      f"operands of {self.tokens[k].text} swapped")

    def postfix_only(self, lo, hi):
        """Whether lo..hi is one operand such as a.b(c)[d], with no operator between parts."""
        k = lo
        while k < hi:
            if self.tokens[k].text in ("(", "[") and k > lo:
                k = self.match[k] + 1
            elif self.tokens[k].kind == "ident" or self.tokens[k].text in (".", "->", "::"):
                k += 1
            elif k in self.template:
                k += 1
            else:
                return False
        return True

    def for_condition(self, open_):
        semicolons = [k for k in range(open_ + 1, self.match[open_])
                      if self.tokens[k].text == ";"]
        if len(semicolons) == 2 and semicolons[1] > semicolons[0] + 1:
            a, b = self.tokens[semicolons[0] + 1], self.tokens[semicolons[1] - 1]
            self.add_span(a.start, b.end, a.line, b.line, "!(" + self.text[a.start:b.end] + ")",
                          "for condition negated")

    def table(self, brace):
        """Adjacent items of an initializer list after =, swapped."""
        items, first, k, close = [], brace + 1, brace + 1, self.match[brace]
        while k < close:
            if self.tokens[k].text in ("(", "[", "{"):
                k = self.match[k]
            elif self.tokens[k].text == ",":
                items.append((first, k - 1))
                first = k + 1
            k += 1
        if first < close:
            items.append((first, close - 1))
        for a, b in zip(items, items[1:]):
            self.swap(a[0], a[1], b[0], b[1], "swapped with the next row")

    def swap(self, a0, a1, b0, b1, description):
        ta, tb = self.tokens, self.text
        first, second = tb[ta[a0].start:ta[a1].end], tb[ta[b0].start:ta[b1].end]
        if first != second:
            between = tb[ta[a1].end:ta[b0].start]
            self.add_span(ta[a0].start, ta[b1].end, ta[a0].line, ta[b1].line,
                          second + between + first, description)

    @staticmethod
    def unique(found):
        """Numbers descriptions that repeat on one line: (1st), (2nd), ..."""
        groups = {}
        for m in found:
            groups.setdefault((m.line, m.description), []).append(m)
        for group in groups.values():
            if len(group) > 1:
                for n, m in enumerate(group, 1):
                    m.description += f" ({ordinal(n)})"
        return found


def ordinal(n):
    return f"{n}{'th' if 10 <= n % 100 <= 20 else {1: 'st', 2: 'nd', 3: 'rd'}.get(n % 10, 'th')}"


# ---- Choosing what to mutate -------------------------------------------------------------------


def sources(arguments):
    """The files named, relative to the repository, or every mutable file."""
    mutable = mutable_files()
    if not arguments:
        return mutable
    chosen = []
    for argument in arguments:
        path = Path(argument).resolve()
        if not path.is_file():
            path = (ROOT / argument).resolve()
        try:
            relative = path.relative_to(ROOT)
        except ValueError:
            relative = Path(argument)
        if not path.is_file() or str(relative) not in mutable:
            raise SystemExit(f"mutate: {argument} is not a .cpp or .h file in "
                             f"{', '.join(GAME_FOLDERS)}, nor one of platform/'s player rules "
                             f"({', '.join(player_rule_files())})")
        chosen.append(str(relative))
    return chosen


def changed_lines(base):
    """{file: set of changed line numbers, or None for a new file} since base."""
    def git(*args):
        result = subprocess.run(["git", *args], cwd=ROOT, capture_output=True, text=True)
        if result.returncode != 0:
            raise SystemExit(f"mutate: git {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    changed, current = {}, None
    for line in git("diff", "-U0", "--no-color", base, "--", *FOLDERS).splitlines():
        if line.startswith("+++ "):
            current = None if line == "+++ /dev/null" else line[6:]
        elif line.startswith("@@") and current:
            start, count = re.search(r"\+(\d+)(?:,(\d+))?", line).groups()
            count = 1 if count is None else int(count)
            changed.setdefault(current, set()).update(range(int(start), int(start) + count))
    for path in git("ls-files", "--others", "--exclude-standard", "--", *FOLDERS).split():
        changed[path] = None
    return changed


# ---- The list of equivalent mutants in docs/testing.md -----------------------------------------


@dataclass
class Equivalent:
    file: str
    content: str
    mutation: str
    reason: str
    doc_line: int


def unquote(cell):
    cell = cell.strip().replace("\\|", "|")
    for fence in ("``", "`"):
        if len(cell) >= 2 * len(fence) and cell.startswith(fence) and cell.endswith(fence):
            return cell[len(fence):-len(fence)].strip()
    return cell


def read_equivalents(text):
    """The rows of the table under the heading "Equivalent mutants"."""
    entries, inside = [], False
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("#"):
            inside = line.lstrip("#").strip().lower().startswith("equivalent mutants")
        elif inside and line.startswith("|"):
            cells = re.split(r"(?<!\\)\|", line.strip())[1:-1]
            if len(cells) != 4 or re.fullmatch(r"[\s:-]*", cells[0]) or cells[0].strip() == "File":
                continue
            file, content, mutation, reason = (unquote(c) for c in cells)
            entries.append(Equivalent(file, content, mutation, reason, number))
    return entries


# ---- Building and running ----------------------------------------------------------------------


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


# What a mutant leaves unused (a parameter that only a removed call read, say) is no error: the
# mutant is still a change of behaviour that the tests should catch. Every other warning is.
UNUSED_ALLOWED = ["-Wno-unused-parameter", "-Wno-unused-variable", "-Wno-unused-function",
                  "-Wno-unused-but-set-variable", "-Wno-unused-but-set-parameter"]


@dataclass
class Build:
    """A preset's build of the tests: the plain one, or the one with the sanitizers."""
    preset: str
    path: Path
    preload: str = None  # a library preloaded into every test run

    @property
    def test_program(self):
        return self.path / "tests" / "host" / "kelvo_host_tests"


PLAIN = Build("mutate", ROOT / "build" / "mutate")
# AddressSanitizer and UBSan, with their own leak check: what the plain build cannot see, such
# as a read or write past a buffer that does not crash.
SANITIZED = Build("mutate-asan", ROOT / "build" / "mutate-asan")


class Workshop:
    """A build's commands, and one private folder per worker for objects and libraries."""

    def __init__(self, build, jobs):
        self.where = build.path
        self.compile = {}  # source -> (directory, arguments, object)
        self.library = {}  # source -> the library its object goes into
        for entry in json.loads((build.path / "compile_commands.json").read_text()):
            source = Path(entry["file"]).resolve()
            command = entry.get("output", entry["command"])
            library = next((name for name in LIBRARIES if f"/{name}.dir/" in command), None)
            if library:
                arguments = shlex.split(entry["command"])
                output = arguments[arguments.index("-o") + 1]
                arguments[arguments.index(entry["file"])] = "{source}"
                relative = str(source.relative_to(ROOT))
                self.compile[relative] = (entry["directory"], arguments, output)
                self.library[relative] = library
        self.precompiled = {}  # source -> its precompiled includes, when they could be made
        self.links = {name: shlex.split(
            (build.path / "CMakeFiles" / f"{name}.dir" / "link.txt").read_text())
            for name in LIBRARIES}
        self.mutated = {}  # worker folder -> the library there that holds a mutant
        self.includers = {}  # header -> sources whose objects include it
        for source, (directory, _, output) in self.compile.items():
            depfile = Path(directory, output + ".d")
            for header in re.findall(r"(\S+\.h)\b", depfile.read_text()):
                header = Path(directory, header).resolve()
                if header.is_relative_to(ROOT):
                    self.includers.setdefault(str(header.relative_to(ROOT)), []).append(source)
        self.workers = queue.Queue()
        for n in range(jobs):
            folder = build.path / "mutants" / f"worker{n}"
            shutil.rmtree(folder, ignore_errors=True)
            (folder / "src").mkdir(parents=True)
            self.workers.put(folder)

    def precompile(self, source):
        """Precompiles the #include lines that open a .cpp file, so that a mutant of it compiles
        in half the time (a mutant never touches those lines), and checks that the unmutated
        file compiles the way its mutants will."""
        lines = []
        for line in (ROOT / source).read_text().splitlines():
            if line.strip() and not line.startswith(("#include", "//")):
                break
            lines.append(line)
        folder = self.where / "mutants" / "precompiled"
        header = folder / (source + ".h")
        header.parent.mkdir(parents=True, exist_ok=True)
        header.write_text("\n".join(lines) + "\n")
        directory, arguments, output = self.compile[source]
        command = [str(header) + ".gch" if a == output else a for a in arguments]
        at = command.index("{source}")
        command[at:at + 1] = ["-x", "c++-header", str(header)]
        if run(command, cwd=directory).returncode == 0:
            self.precompiled[source] = str(header)
            if self.compile_one(folder, source, ROOT / source, True) is None:
                return
            del self.precompiled[source]
        error = self.compile_one(folder, source, ROOT / source, False)
        if error is not None:
            raise SystemExit(f"mutate: {source} does not compile unmutated:\n{error}")

    def compile_one(self, folder, source, path, precompiled):
        """Compiles source, read from path, into folder; the error if it fails. The precompiled
        includes hold the original headers: not for a header's mutant."""
        directory, arguments, output = self.compile[source]
        obj = folder / (source + ".o")
        obj.parent.mkdir(parents=True, exist_ok=True)
        command = [arguments[0], "-iquote", str(folder / "src")] + [
            str(obj) if a == output else a for a in arguments[1:]] + UNUSED_ALLOWED
        command[command.index("{source}")] = str(path)
        if precompiled and source in self.precompiled:
            command[1:1] = ["-include", self.precompiled[source]]
        result = run(command, cwd=directory)
        return result.stderr if result.returncode != 0 else None

    def build(self, folder, mutant=None, text=None):
        """Compiles the mutant's objects and links the worker's libraries of them, and those an
        earlier mutant left there again unmutated (every library, for no mutant); the error if it
        fails."""
        replaced, mutated = {}, set()
        if mutant:
            overlay = folder / "src" / mutant.file
            overlay.parent.mkdir(parents=True, exist_ok=True)
            overlay.write_text(text)
            # A header's mutant recompiles every object that includes it.
            targets = self.includers.get(mutant.file, []) if mutant.file.endswith(".h") else [
                mutant.file]
            try:
                for source in targets:
                    error = self.compile_one(
                        folder, source, overlay if source == mutant.file else ROOT / source,
                        not mutant.file.endswith(".h"))
                    if error is not None:
                        return error
                    replaced[self.compile[source][2]] = str(folder / (source + ".o"))
                    mutated.add(self.library[source])
            finally:
                overlay.unlink()
        libraries = mutated | self.mutated.get(folder, set()) if mutant else set(LIBRARIES)
        for library in sorted(libraries):
            command = [replaced.get(a, a) for a in self.links[library]]
            command[command.index("-o") + 1] = str(folder / f"lib{library}.so")
            result = run(command, cwd=self.where)
            if result.returncode != 0:
                self.mutated[folder] = libraries  # whatever it left there, linked again next time
                return result.stderr
        self.mutated[folder] = mutated
        return None


def leak_checker():
    """GCC's LeakSanitizer runtime, which finds leaks in a program built without sanitizers."""
    result = run(["c++", "-print-file-name=liblsan.so"])
    path = Path(result.stdout.strip()).resolve()
    return str(path) if result.returncode == 0 and path.is_file() else None


def run_tests(build, folder, test_filter=None, timeout=None):
    """(exit code or None on time-out, output) of the build's test program against folder's
    library."""
    command = [str(build.test_program), "--gtest_fail_fast", "--gtest_brief=1"]
    if test_filter:
        command.append("--gtest_filter=" + test_filter)
    # Every symbol bound at start-up, as in the host build's one static program: a lazily bound
    # first call of the game's would run the dynamic linker where its locals are about to go,
    # and overwrite what a test left there to show a local the code forgot to set.
    env = dict(os.environ, LD_LIBRARY_PATH=str(folder), LD_BIND_NOW="1")
    if build.preload:
        env["LD_PRELOAD"] = build.preload
    try:
        result = run(command, cwd=build.test_program.parent, env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, ""
    return result.returncode, result.stdout + result.stderr


class Tester:
    """Runs the tests for one mutant: the suites likely to catch it first, then the rest."""

    def __init__(self, build, timeout):
        self.build, self.timeout = build, timeout
        listing = build.path / "mutants" / "tests.json"
        result = run([str(build.test_program), "--gtest_list_tests",
                      f"--gtest_output=json:{listing}"], cwd=build.test_program.parent)
        if result.returncode != 0:
            raise SystemExit("mutate: the test program cannot list its tests:\n" + result.stdout)
        self.suites = {}  # suite -> the stem of its test file, e.g. game_test
        for suite in json.loads(listing.read_text())["testsuites"]:
            files = {Path(t.get("file", "")).stem for t in suite["testsuite"]}
            self.suites[suite["name"]] = files.pop() if len(files) == 1 else ""
        self.catchers = {}  # source file -> {suite: mutants caught}
        self.lock = threading.Lock()

    def first_suites(self, source):
        stem = Path(source).stem
        with self.lock:
            caught = dict(self.catchers.get(source, {}))
        named = [s for s, f in self.suites.items() if f.startswith(stem + "_test")]
        ranked = sorted(caught, key=lambda s: -caught[s])
        return ranked + [s for s in named if s not in caught]

    def test(self, folder, source):
        """'caught' (with the failing test), 'timeout' or 'survived'."""
        first = self.first_suites(source)
        filters = [":".join(s + ".*" for s in first), "-" + ":".join(s + ".*" for s in first)]
        for test_filter in (filters if first else [None]):
            code, output = run_tests(self.build, folder, test_filter, self.timeout)
            if code is None:
                return "timeout", f"no result within {self.timeout:.0f} s"
            if code != 0:
                failed = re.search(r"^\[  FAILED  \] (\S+)\.(\S+)", output, re.M)
                if failed:
                    with self.lock:
                        counts = self.catchers.setdefault(source, {})
                        counts[failed.group(1)] = counts.get(failed.group(1), 0) + 1
                return "caught", failed.group(1) + "." + failed.group(2) if failed else (
                    f"exit code {code}")
        return "survived", ""


# ---- A run -------------------------------------------------------------------------------------


@dataclass
class Result:
    mutant: Mutant
    outcome: str  # caught, timeout, survived, equivalent or not built
    detail: str = ""


def format_survivor(m):
    return f"{m.where()}: `{m.content}` | {m.description}"


def tally(results):
    count = {o: 0 for o in ("caught", "timeout", "survived", "equivalent", "not built")}
    for r in results:
        count[r.outcome] += 1
    return count


def summary(results, stale_rows=0):
    """The closing line and the exit status: a survivor or a stale row of the list fails."""
    c = tally(results)
    total = c["caught"] + c["timeout"] + c["equivalent"] + c["survived"]
    line = (f"{total} mutants, {c['caught'] + c['timeout']} caught, {c['equivalent']} equivalent, "
            f"{c['survived']} survived")
    if stale_rows:
        line += f"; {stale_rows} stale rows in the list of equivalent mutants"
    return line, 1 if c["survived"] > 0 or stale_rows > 0 else 0


def classify(results, equivalents):
    """Survivors listed as equivalent become equivalent; returns the listed mutants that were
    caught (in either build) or not built, which the list should not hold. Run after the second
    chance, so that a listed row is held to the sanitizer build too."""
    listed = {(e.file, e.content, e.mutation): e for e in equivalents}
    wrong = []
    for r in results:
        entry = listed.get((r.mutant.file, r.mutant.content, r.mutant.description))
        if entry and r.outcome == "survived":
            r.outcome = "equivalent"
        elif entry:
            wrong.append((entry, r))
    return wrong


def stale(equivalents, mutants, whole_files):
    """Entries of fully mutated files that match no mutant any more."""
    made = {(m.file, m.content, m.description) for m in mutants}
    return [e for e in equivalents
            if e.file in whole_files and (e.file, e.content, e.mutation) not in made]


def minutes(seconds):
    return f"{int(seconds // 60)}m{int(seconds % 60):02d}s"


def prepare(build, jobs):
    """Configures and builds the preset, and checks that the unmutated tests pass against each
    worker's library: (workshop, tester, seconds a run)."""
    log = build.path.parent / f"{build.preset}.log"
    build.path.parent.mkdir(exist_ok=True)
    with open(log, "w") as out:
        for command in (["cmake", "--preset", build.preset],
                        ["cmake", "--build", "--preset", build.preset, "--target",
                         "kelvo_host_tests"]):
            if subprocess.run(command, cwd=ROOT, stdout=out, stderr=subprocess.STDOUT).returncode:
                raise SystemExit(f"mutate: the {build.preset} build failed; see {log}")
    workshop = Workshop(build, jobs)
    started = time.monotonic()
    for folder in list(workshop.workers.queue):
        error = workshop.build(folder)
        if error:
            raise SystemExit("mutate: the game's library does not link:\n" + error)
        code, output = run_tests(build, folder)
        if code != 0:
            print(output[-3000:])
            raise SystemExit(f"mutate: the unmutated tests fail in the {build.preset} build; "
                             "mutation testing needs them to pass first")
    per_run = (time.monotonic() - started) / jobs
    return workshop, Tester(build, timeout=max(30.0, 10 * per_run)), per_run


def second_chance(results, retry):
    """Gives the survivors, listed as equivalent or not, to retry, which runs them in the
    sanitizer build and answers their results in order; a survivor caught there is caught.
    retry is not called when nothing survived. Returns how many were given and caught."""
    survivors = [r for r in results if r.outcome == "survived"]
    if not survivors:
        return 0, 0
    caught = 0
    for r, again in zip(survivors, retry([r.mutant for r in survivors]), strict=True):
        # A time-out there is no finding of the sanitizers, only of their cost.
        if again.outcome == "caught":
            r.outcome, r.detail = "caught", again.detail + " (sanitizers)"
            print(f"caught in the sanitizer build: {format_survivor(r.mutant)}", flush=True)
            caught += 1
    return len(survivors), caught


def judge(results, equivalents, retry):
    """A folder's results after its run in the plain build: the survivors' second chance, then
    the list of equivalents, so that a listed row is held to both builds. Returns how many
    survivors were given a second run, how many of them it caught, and the stale rows found
    (as classify)."""
    given, caught = second_chance(results, retry)
    return given, caught, classify(results, equivalents)


def evaluate(workshop, tester, mutant, text):
    folder = workshop.workers.get()
    try:
        error = workshop.build(folder, mutant, mutant.apply(text))
        if error is not None:
            return Result(mutant, "not built", error.strip().splitlines()[0] if error else "")
        outcome, detail = tester.test(folder, mutant.file)
        return Result(mutant, outcome, detail)
    finally:
        workshop.workers.put(folder)


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="scripts/mutate", description="Mutation testing of the game's sources against the "
        "host unit tests. A survivor gets a second run in the sanitizer build (mutate-asan); one "
        "that survives both and is listed in docs/testing.md is equivalent. Ends with "
        "'N mutants, K caught, E equivalent, S survived' and exits non-zero when S > 0 or when a "
        "listed row is stale (its mutant caught, not built, or not made).")
    parser.add_argument("files", nargs="*", help="sources to mutate (default: every .cpp and .h "
                        "in app/, game/, graphics/ and scene/)")
    parser.add_argument("--changed", nargs="?", const="HEAD", metavar="BASE",
                        help="only lines changed since BASE (default HEAD: the uncommitted "
                        "changes); give files before it")
    parser.add_argument("--list", action="store_true", help="print the mutants, run nothing")
    parser.add_argument("-j", "--jobs", type=int, default=2, help="mutants at a time (2)")
    parser.add_argument("--survivors", metavar="FILE",
                        help="also append each folder's survivors to FILE when it is done")
    args = parser.parse_args(argv)

    files = sources(args.files)
    types = type_names()
    texts = {f: (ROOT / f).read_text() for f in files}
    mutants = [m for f in files for m in Generator(f, texts[f], types).mutants()]
    whole_files = set(files)
    if args.changed:
        changed = changed_lines(args.changed)
        whole_files = {f for f in files if f in changed and changed[f] is None}
        mutants = [m for m in mutants if m.file in changed and (
            changed[m.file] is None or changed[m.file] & set(range(m.line, m.end_line + 1)))]

    if args.list:
        for m in mutants:
            print(f"{m.where()}: {m.description}    | {m.content}")
        print(f"{len(mutants)} mutants in {len({m.file for m in mutants})} files")
        return 0

    if not mutants:
        print("Nothing to mutate.")
        print(summary([])[0])
        return 0
    equivalents = read_equivalents(EQUIVALENTS.read_text()) if EQUIVALENTS.exists() else []
    # GCC's LeakSanitizer runtime: the host build's leak check without its instrumentation.
    PLAIN.preload = leak_checker()
    workshop, tester, per_run = prepare(PLAIN, args.jobs)
    print(f"Baseline: the unmutated tests pass ({per_run:.1f} s a run); a mutant's tests time out "
          f"after {tester.timeout:.0f} s. {len(mutants)} mutants, {args.jobs} at a time.",
          flush=True)

    results, wrong = [], []
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs)
    list(pool.map(workshop.precompile, sorted({m.file for m in mutants if m.file.endswith(".cpp")})))
    sanitized = []  # the sanitizer build's workshop and tester, once a survivor needs them

    def retry(survivors):
        if not sanitized:
            print(f"Building {SANITIZED.preset} for the survivors' second chance.", flush=True)
            sanitized.extend(prepare(SANITIZED, args.jobs)[:2])
        files = sorted({m.file for m in survivors if m.file.endswith(".cpp")}
                       - set(sanitized[0].precompiled))
        list(pool.map(sanitized[0].precompile, files))
        return list(pool.map(lambda m: evaluate(*sanitized, m, texts[m.file]), survivors))
    for folder in FOLDERS:
        batch = [m for m in mutants if m.file.split("/")[0] == folder]
        if not batch:
            continue
        started = time.monotonic()
        done = list(pool.map(lambda m: evaluate(workshop, tester, m, texts[m.file]), batch))
        given, caught, found = judge(done, equivalents, retry)
        wrong += found
        if given:
            print(f"{folder}/: {caught} of the {given} survivors caught in the sanitizer build",
                  flush=True)
        results += done
        c = tally(done)
        survivors = [r.mutant for r in done if r.outcome == "survived"]
        for m in survivors:
            print(f"survived: {format_survivor(m)}", flush=True)
        print(f"{folder}/: {len(done) - c['not built']} mutants, {c['caught'] + c['timeout']} "
              f"caught ({c['timeout']} by time-out), {c['equivalent']} equivalent, "
              f"{c['survived']} survived; {c['not built']} not built; "
              f"{minutes(time.monotonic() - started)}", flush=True)
        if args.survivors:
            with open(args.survivors, "a") as out:
                out.write(f"# {folder}/: {c['survived']} survived\n")
                out.writelines(format_survivor(m) + "\n" for m in survivors)
    pool.shutdown()

    for entry, r in wrong:
        how, detail = r.outcome, r.detail
        if detail.endswith(" (sanitizers)"):
            how, detail = "caught in the sanitizer build", detail[:-len(" (sanitizers)")]
        if detail:
            how += f" ({detail})"
        print(f"docs/testing.md:{entry.doc_line}: stale, listed as equivalent but {how}: "
              f"{r.mutant.where()} {r.mutant.description}")
    unmatched = stale(equivalents, mutants, whole_files)
    for entry in unmatched:
        print(f"docs/testing.md:{entry.doc_line}: stale, matches no mutant: {entry.file} "
              f"`{entry.content}` {entry.mutation}")
    not_built = tally(results)["not built"]
    if not_built:
        print(f"{not_built} mutants did not build; they are dropped and not counted")
    line, status = summary(results, len(wrong) + len(unmatched))
    print(line)
    return status


if __name__ == "__main__":
    sys.exit(main())
