# SPDX-License-Identifier: MIT
"""The C++ wrapper's section of the benchmark report: the standard scrape
written from C++ values through promfmt.hpp (writer promfmt_cxx) beside the
bare C calls fed pre-built JSON text (writer promfmt), both measured in the
same process and round, and the wrapper's targets (PASS/MISS informational).
The wrapper's target is its ratio to the C calls timed in alternate scrapes
of its own benchmark (c_ns_per_sample), which a machine whose speed drifts
during the round cannot tilt; the ratio of the two benchmarks run apart is
shown beside it."""
import statistics

import targets

WRITERS = [("promfmt", "C interface, labels as pre-built JSON text"),
           ("promfmt_cxx", "C++ wrapper, labels as std::string_view pairs")]
MAX_RATIO = 1.3


def allocations(res, writer, workload):
    """The most allocations per sample any round reported, or None."""
    rounds = res.extra.get((writer, workload), {}).values()
    counts = [r["allocs_per_sample"] for r in rounds if "allocs_per_sample" in r]
    return max(counts) if counts else None


def paired_c(res):
    """Per round, the C calls' ns per sample timed between the wrapper's
    scrapes in the wrapper's own benchmark."""
    rounds = res.extra.get(("promfmt_cxx", "standard"), {})
    return {r: b["c_ns_per_sample"] for r, b in rounds.items() if b.get("c_ns_per_sample")}


def paired_ratio(res):
    """Median [min, max] of the per-round ratios of the wrapper to the C
    calls of the same benchmark, or None."""
    wrapper = res.rounds.get(("promfmt_cxx", "standard"), {})
    c = paired_c(res)
    per_round = [wrapper[r] / c[r] for r in wrapper if r in c]
    if not per_round:
        return None
    return statistics.median(per_round), min(per_round), max(per_round)


def ratio_row(res):
    what = "standard scrape: C++ wrapper ÷ C interface, in alternate scrapes"
    r = paired_ratio(res)
    if r is None:
        return [what, "—", "≤ %.2f×" % MAX_RATIO, "—"]
    return [what, "%.2f× [%.2f–%.2f]" % r, "≤ %.2f×" % MAX_RATIO,
            "PASS" if r[0] <= MAX_RATIO else "MISS"]


def apart_row(res):
    """The same ratio from the two benchmarks run apart, for comparison."""
    what = "the same, from the two benchmarks run apart (informational)"
    r = res.ratio("promfmt_cxx", "promfmt", "standard")
    return [what, "—" if r is None else "%.2f× [%.2f–%.2f]" % r, "", ""]


class PairedC:
    """The C calls' figures of the wrapper's benchmark, shaped as the
    report's cell() reads a writer's."""

    def __init__(self, res):
        self.ns = list(paired_c(res).values())

    def values(self, writer, workload):
        return self.ns


def section(out, res, cell):
    if not res.has("promfmt_cxx"):
        return
    rows = []
    for writer, what in WRITERS:
        a = allocations(res, writer, "standard")
        rows.append([what, cell(res, writer, "standard"), "—" if a is None else "%.2f" % a])
    rows.append(["C interface, timed between the wrapper's scrapes",
                 cell(PairedC(res), "promfmt", "standard"), "—"])
    out.table("C++ wrapper (promfmt.hpp): standard scrape from C++ values",
              ["writer", "CPU ns/sample, median [min–max]", "allocations/sample (steady state)"],
              rows)
    out.table("C++ wrapper targets (ratio: median of the per-round ratios [min–max]; the "
              "wrapper's benchmark times a scrape through the C calls between each two of "
              "its own, so both see the same machine)",
              ["target", "this run", "goal", ""],
              [ratio_row(res), apart_row(res),
               targets.at_most_row("allocations per sample through the wrapper (standard scrape)",
                                   allocations(res, "promfmt_cxx", "standard"), "0", 0.0)])
