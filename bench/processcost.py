#!/usr/bin/env python3
"""What groups of running processes cost over a stretch of time, for running-cost.sh.

    processcost.py SECONDS GROUP [GROUP ...]      GROUP: process ids joined by commas

One line per group: CPU nanoseconds, the same from /proc/PID/stat (clock ticks), context switches,
VmRSS and Pss in kB at the end (sums over the group's processes).

CPU time is the process's CPU clock (clock_gettime on its CLOCK_PROCESS_CPUTIME_ID), the kernel's
nanosecond sum over all its threads, those that ended included: the figure /proc/PID/stat's
utime + stime gives in whole ticks, too coarse for a process that takes 0.01 % of a core.

Context switches (voluntary + nonvoluntary) are kept per thread by the kernel; a process's
/proc/PID/status shows its main thread's only and nothing in /proc keeps the count of threads that
ended. So every thread's count is read from /proc/PID/task/*/status every 0.1 s and each thread
counts what it did between the first and the last time it was seen; a thread that ends loses only
what it did after its last reading (a pool thread ends after 30 s of idleness: next to nothing).
"""
import os
import sys
import time

INTERVAL = 0.1
TICK_NS = 1_000_000_000 // os.sysconf("SC_CLK_TCK")


def cpu_clock(pid):
    return time.clock_gettime_ns(((~pid) << 3) | 2)  # CPUCLOCK_SCHED of the whole process


def stat_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def thread_switches(pid, seen):
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                count = 0
                for line in f:
                    if "ctxt_switches:" in line:
                        count += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            continue
        seen[(pid, int(tid))] = count


def memory(pid):
    rss = pss = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                pss = int(line.split()[1])
    return rss, pss


def main():
    seconds = float(sys.argv[1])
    groups = [[int(p) for p in g.split(",")] for g in sys.argv[2:]]
    pids = [p for g in groups for p in g]
    first = {}
    for pid in pids:
        thread_switches(pid, first)
    cpu_start = {pid: cpu_clock(pid) for pid in pids}
    ticks_start = {pid: stat_ticks(pid) for pid in pids}
    last = dict(first)
    end = time.monotonic() + seconds
    while True:
        now = time.monotonic()
        if now >= end:
            break
        time.sleep(min(INTERVAL, end - now))
        for pid in pids:
            thread_switches(pid, last)
    cpu_end = {pid: cpu_clock(pid) for pid in pids}
    ticks_end = {pid: stat_ticks(pid) for pid in pids}
    for pid in pids:
        thread_switches(pid, last)
    for group in groups:
        cpu = sum(cpu_end[p] - cpu_start[p] for p in group)
        ticks = sum(ticks_end[p] - ticks_start[p] for p in group) * TICK_NS
        switches = sum(n - first.get(key, 0) for key, n in last.items() if key[0] in group)
        rss = pss = 0
        for p in group:
            r, s = memory(p)
            rss += r
            pss += s
        print(cpu, ticks, switches, rss, pss)


if __name__ == "__main__":
    main()
