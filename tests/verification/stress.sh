#!/bin/sh
# Runs one shop's scenario table many times over, at several speed-ups and
# clock starts, with many processes at once so that the part threads contend
# for the cores, and sums up what the narrative checkers saw.
#
# usage: stress.sh NAME TEST_BINARY GTEST_FILTER
# PAINTSHOP_STRESS_REPEAT  repetitions of the table per process (default 1)
# PAINTSHOP_STRESS_JOBS    processes at once (default: twice the cores)
#
# The processes overload the machine on purpose, so a line may reach the
# runner late by any time: the runs on this clock judge the order and the
# safety of the narratives alone, never a duration, which simulation
# judges exactly instead.
set -u
name=$1 binary=$2 filter=$3
repeat=${PAINTSHOP_STRESS_REPEAT:-1}
processes=${PAINTSHOP_STRESS_JOBS:-$(($(nproc) * 2))}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

for speedup in 10 20 40; do
    j=1
    while [ "$j" -le "$processes" ]; do
        # Each process moves its clock starts by a different odd stretch, so
        # the seeded shops draw differently in every run.
        (
            PAINTSHOP_TEST_CLOCK=accelerated \
            PAINTSHOP_TEST_SPEEDUP=$speedup \
            PAINTSHOP_TEST_CLOCK_SHIFT=$((j * 3607 + speedup)) \
            PAINTSHOP_TEST_LOG="$work/log" \
                "$binary" --gtest_filter="$filter" --gtest_repeat="$repeat" \
                --gtest_brief=1 >"$work/out.$speedup.$j" 2>&1
            echo $? >"$work/status.$speedup.$j"
        ) &
        j=$((j + 1))
    done
    wait
done
failed=$(grep -L '^0$' "$work"/status.* | wc -l)

runs=$(grep -c '^run ' "$work/log")
lines=$(awk '/^run / { n += $2 } END { print n + 0 }' "$work/log")
broken=$(grep -c '^broken ' "$work/log")
if [ "$broken" -gt 0 ] || [ "$failed" -gt 0 ]; then
    grep -h -B2 -A20 'Failure' "$work"/out.* | head -n 200
fi
echo "$name: $runs runs, $lines lines checked, $broken rules broken"
[ "$broken" -eq 0 ] && [ "$failed" -eq 0 ] && [ "$runs" -gt 0 ]
