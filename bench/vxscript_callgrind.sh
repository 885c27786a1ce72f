#!/bin/sh
# Instructions executed by each program of bench/vxscript.cpp on each side, counted by valgrind's
# callgrind, beside the wall-clock ratios that benchmark prints: instruction counts do not depend
# on what else the machine is running.
#
# Every side runs as a whole process: VXScript as the server running the program as its --script
# main loop, Lua and Python as their interpreters on the program's file. Each program runs once,
# cold, on every side. Each side also runs the program's ".empty" twin: the same source, loaded and
# compiled, printing the same result without calling run(). Its count (start-up, compilation,
# printing, exit) is subtracted from the program's, so what is compared is run() alone. Every run's
# output is checked against the result the program must give.
#
# Usage: bench/vxscript_callgrind.sh [program ...]   (default: every program)
#   BUILD=<folder>  the build folder (default build)
#   TOP=<n>         also print the n functions (file:function) with the most instructions of each
#                   VXScript run, start-up included
#   KEEP=<folder>   keep the callgrind files there instead of deleting them
set -eu

BUILD=${BUILD:-build}
TOP=${TOP:-0}
LUA=/usr/bin/lua5.4
PYTHON=/usr/bin/python3
bench="$BUILD/bench/vexel_bench_vxscript"
server="$BUILD/vexel_server"

for tool in valgrind callgrind_annotate; do
    command -v "$tool" >/dev/null 2>&1 || { echo "vxscript_callgrind: $tool not installed (tools/install-deps.sh)" >&2; exit 1; }
done
for file in "$bench" "$server" "$LUA" "$PYTHON"; do
    [ -x "$file" ] || { echo "vxscript_callgrind: $file missing (build first: make build)" >&2; exit 1; }
done

if [ -n "${KEEP:-}" ]; then
    work=$KEEP
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
work=$(cd "$work" && pwd)
VEXEL_VXSCRIPT_EXPORT="$work" "$bench" >/dev/null

# count <name> <expected output> <command...>: the command's instructions, after checking that the
# last line it printed is the expected result.
count() {
    name=$1
    expected=$2
    shift 2
    out="$work/$name.callgrind"
    if ! valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >"$work/$name.stdout" 2>"$work/$name.log"; then
        echo "vxscript_callgrind: $name failed; see $work/$name.log" >&2
        return 1
    fi
    got=$(tail -n 1 "$work/$name.stdout")
    if [ "$got" != "$expected" ]; then
        echo "vxscript_callgrind: $name printed '$got', expected '$expected'" >&2
        return 1
    fi
    sed -n 's/^totals: *//p' "$out"
}

# run_side <side> <program>: the instructions of run() on that side (program minus its empty twin).
run_side() {
    side=$1
    program=$2
    expected=$(cat "$work/$program.result")
    case $side in
    vexel)
        full=$(count "$program.vexel" "$expected" "$server" --path "$work" --script "res://$program.vx")
        empty=$(count "$program.empty.vexel" "$expected" "$server" --path "$work" --script "res://$program.empty.vx")
        ;;
    lua)
        full=$(count "$program.lua" "$expected" "$LUA" "$work/$program.lua")
        empty=$(count "$program.empty.lua" "$expected" "$LUA" "$work/$program.empty.lua")
        ;;
    python)
        full=$(count "$program.python" "$expected" "$PYTHON" "$work/$program.py")
        empty=$(count "$program.empty.python" "$expected" "$PYTHON" "$work/$program.empty.py")
        ;;
    esac
    echo "$full $empty" >"$work/$program.$side.counts"
    echo $((full - empty))
}

if [ $# -gt 0 ]; then
    programs="$*"
else
    programs=$(cat "$work/programs")
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

printf '%-18s %15s %15s %15s %10s %10s\n' "instructions" "vexel" "lua" "python" "/ lua" "/ python"
report=""
for program in $programs; do
    [ -f "$work/$program.result" ] || { echo "vxscript_callgrind: no program named $program" >&2; exit 1; }
    vexel=$(run_side vexel "$program")
    lua=$(run_side lua "$program")
    python=$(run_side python "$program")
    printf '%-18s %15s %15s %15s %10s %10s\n' "$program" "$vexel" "$lua" "$python" \
        "$(ratio "$vexel" "$lua")" "$(ratio "$vexel" "$python")"
    for side in vexel lua python; do
        read -r full empty <"$work/$program.$side.counts"
        report="$report$(printf '  %-18s %-7s %15s - %15s (empty run)' "$program" "$side" "$full" "$empty")
"
    done
done
printf '\nwhole runs, each minus its empty twin:\n%s' "$report"

if [ "$TOP" -gt 0 ]; then
    for program in $programs; do
        printf '\n== %s: top %s functions of the VXScript run (whole process)\n' "$program" "$TOP"
        callgrind_annotate --inclusive=no "$work/$program.vexel.callgrind" 2>/dev/null |
            awk '/^-+$/ { rule++; next } rule >= 6 && NF { print }' |
            sed -E 's#  [^ :]*/([^/ :]*):#  \1:#; s#  \?\?\?:#  #; s# \[[^]]*\]$##' | head -n "$TOP"
    done
fi
