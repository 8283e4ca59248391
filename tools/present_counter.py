#!/usr/bin/python3
"""Counts a window's presents from outside the program, with the X server's DAMAGE extension.

Every present of an OpenGL window on X (a buffer swap: Mesa's software drivers put the picture
into the window) damages the window, and the server reports each damage to any client that asked
for it. This tool asks for the raw rectangles (`XDamageReportRawRectangles`): one `DamageNotify`
per drawing request, stamped with the server's time in milliseconds, and nothing to re-arm. (The
lighter `XDamageReportNonEmpty` reports once until the client subtracts the damage; a present
that comes before the subtract is merged into the last one and never counted: at hundreds of
presents a second on a busy machine it counted 490 of 860.) A present is counted when a report
arrives without its "more" bit, which marks a request whose damage came in several rectangles.

Presents are timed by the server's stamps, so a counter that falls behind (a busy machine) still
sees when each one happened; a span is marked by the server's time too (a property change on a
window of the counter's own), so only presents inside it count.

Used by the end-to-end tests (tests/e2e/test_pace.py) and by hand or by other tools:

    /usr/bin/python3 tools/present_counter.py --display :99 0x200006 5
    /usr/bin/python3 tools/present_counter.py --display :99 0x200006 5 --json

prints the presents in a span of 5 s: their count, the rate a second and the intervals'
percentiles (ms). From Python (the module needs python3-xlib, which Debian's /usr/bin/python3 has):

    import present_counter
    span = present_counter.measure(0x200006, 5.0, display=":99")
    span.count, span.rate, span.percentile(50), span.times

    with present_counter.PresentCounter(0x200006, display=":99") as counter:
        start = counter.mark()
        ...                        # anything: the counter collects as the server reports
        span = counter.span(start, counter.mark())
"""

import argparse
import json
import sys
import threading
import time
from dataclasses import dataclass, field

from Xlib import X, Xatom, display as xdisplay
from Xlib.ext import damage

# DamageNotify's level carries this bit while more reports of the same request follow.
_MORE = 0x80


def _elapsed_ms(since, until):
    """Milliseconds between two server stamps (32-bit, wrapping after 49 days)."""
    return (until - since) & 0xFFFFFFFF


def percentile(values, p):
    """The p-th percentile (0 to 100) of values, by linear interpolation; None when empty."""
    if not values:
        return None
    ordered = sorted(values)
    rank = (len(ordered) - 1) * p / 100.0
    low = int(rank)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (rank - low)


@dataclass
class Span:
    """The presents between two server stamps: `times` in ms after `start` (the span's first
    moment), `duration` in ms."""
    start: int
    duration: int
    times: list = field(default_factory=list)

    @property
    def count(self):
        return len(self.times)

    @property
    def seconds(self):
        return self.duration / 1000.0

    @property
    def rate(self):
        """Presents a second over the span."""
        return self.count / self.seconds if self.duration > 0 else 0.0

    @property
    def intervals(self):
        """Milliseconds between each present and the next (whole ms: the server's stamps)."""
        return [b - a for a, b in zip(self.times, self.times[1:])]

    def percentile(self, p):
        return percentile(self.intervals, p)

    def summary(self):
        return {"count": self.count, "seconds": round(self.seconds, 3),
                "rate": round(self.rate, 2),
                "interval_ms": {f"p{p}": self.percentile(p) for p in (1, 5, 50, 95, 99)},
                "longest_ms": max(self.intervals, default=None)}


class PresentCounter:
    """Collects the presents of `window` (an X window id) on `display` (None: $DISPLAY) from
    `start()` (or entering a with-block) until `stop()`, on a thread and connection of its own."""

    def __init__(self, window, display=None):
        self.window = int(window)
        self.display_name = display
        self._presents = []  # server stamps, in arrival order (the server's order)
        self._marks = {}     # mark number -> server stamp (None until stamped)
        self._sent = []      # mark numbers sent, not yet stamped, in order
        self._lock = threading.Condition()
        self._stop = False
        self._thread = None
        self._error = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        self._display = xdisplay.Display(self.display_name)
        if not self._display.has_extension(damage.extname):
            raise RuntimeError("the X server has no DAMAGE extension")
        self._display.damage_query_version()
        target = self._display.create_resource_object("window", self.window)
        self._damage = target.damage_create(damage.DamageReportRawRectangles)
        # A window of the counter's own, never shown: a property change on it is stamped with
        # the server's time, in the same stream as the reports.
        root = self._display.screen().root
        self._clock = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent,
                                         event_mask=X.PropertyChangeMask)
        self._mark_atom = self._display.intern_atom("KELVO_PRESENT_COUNTER_MARK")
        self._next_mark = 0
        self._display.sync()  # a bad window id fails here, not on the thread
        self._thread = threading.Thread(target=self._collect, name="present-counter",
                                        daemon=True)
        self._thread.start()

    def stop(self):
        if self._thread is None:
            return
        with self._lock:
            self._stop = True
        self._thread.join(10)
        self._thread = None
        try:
            self._display.close()
        except Exception:
            pass

    def _collect(self):
        notify = self._display.extension_event.DamageNotify
        try:
            while True:
                with self._lock:
                    if self._stop:
                        return
                    # Marks are sent from here, the one user of the connection.
                    for number in sorted(n for n, stamp in self._marks.items()
                                         if stamp is None and n not in self._sent):
                        self._clock.change_property(self._mark_atom, Xatom.INTEGER, 32, [number])
                        self._sent.append(number)
                    self._display.flush()
                while self._display.pending_events():
                    event = self._display.next_event()
                    with self._lock:
                        if event.type == notify:
                            if not event.level & _MORE:
                                self._presents.append(event.timestamp)
                        elif event.type == X.PropertyNotify and event.atom == self._mark_atom:
                            # Stamped in the order they were sent.
                            self._marks[self._sent.pop(0)] = event.time
                            self._lock.notify_all()
                time.sleep(0.002)
        except Exception as e:  # the display went away: the waiting caller hears of it
            with self._lock:
                self._error = e
                self._lock.notify_all()

    def mark(self, timeout=30.0):
        """The server's time now (ms, 32-bit): stamps a property change and waits for it."""
        with self._lock:
            number = self._next_mark
            self._next_mark += 1
            self._marks[number] = None
            deadline = time.monotonic() + timeout
            while self._marks[number] is None:
                if self._error is not None:
                    raise RuntimeError(f"the present counter stopped: {self._error!r}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("the X server did not stamp the counter's mark")
                self._lock.wait(min(left, 0.05))
            return self._marks.pop(number)

    def span(self, start, end):
        """The presents after the stamp `start` up to and including `end` (both from mark())."""
        with self._lock:
            times = [_elapsed_ms(start, t) for t in self._presents
                     if 0 < _elapsed_ms(start, t) <= _elapsed_ms(start, end)]
        return Span(start, _elapsed_ms(start, end), times)

    def count(self):
        """Presents seen since start()."""
        with self._lock:
            return len(self._presents)


def measure(window, seconds, display=None):
    """The presents of `window` over the next `seconds` (wall clock; the span itself is the
    server's)."""
    with PresentCounter(window, display) as counter:
        start = counter.mark()
        time.sleep(seconds)
        return counter.span(start, counter.mark())


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("window", help="the window's id (decimal or 0x...)")
    parser.add_argument("seconds", type=float, help="how long to count")
    parser.add_argument("--display", help="the X display (default: $DISPLAY)")
    parser.add_argument("--json", action="store_true",
                        help="print the summary and every present's time as JSON")
    args = parser.parse_args(argv[1:])
    span = measure(int(args.window, 0), args.seconds, args.display)
    if args.json:
        print(json.dumps({**span.summary(), "times_ms": span.times}))
    else:
        s = span.summary()
        print(f"{s['count']} presents in {s['seconds']} s: {s['rate']} a second; intervals (ms) "
              + ", ".join(f"{k} {v}" for k, v in s["interval_ms"].items())
              + f", longest {s['longest_ms']}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
